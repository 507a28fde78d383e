/*
 * Builds the closing page of the guide: a heading, a list of shortcut rows and a note about the
 * menu bar. The rows start without keys; refreshKeys reads the texts from the services, fills the
 * key caps and lines up the columns. It runs at the end of construction and again, through the
 * scheduler, after a hotkey setting changes. The scheduler and the services are held by reference
 * and must outlive the widget.
 */
#include "settings/DoneStep.h"

#include "core/SettingsManager.h"
#include "settings/GuideLabel.h"
#include "settings/GuideList.h"
#include "settings/GuideSymbol.h"
#include "settings/ShortcutKeyCaps.h"
#include "settings/ShortcutRow.h"
#include "settings/StepHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sw {

namespace {

struct ShortcutEntry
{
    // Points to the member, not to the function in it, so each refresh calls whatever the services
    // hold at that time.
    std::function<QString()> OnboardingServices::*text;
    const char *title;
    const char *detail;
};

// Row i shows entry i, so this order is both the display order and the index that refreshKeys
// relies on. The heading's "Three more shortcuts" counts these entries by hand.
const ShortcutEntry Entries[] = {
    {&OnboardingServices::pasteStackShortcutText, "Paste stack",
     "Copy several things, then paste them one after another."},
    {&OnboardingServices::screenshotShortcutText, "Screenshot",
     "Capture an area, window or the full screen, then annotate and copy."},
    {&OnboardingServices::ocrShortcutText, "Vizi Rudivu",
     "Select any area of the screen and copy the text in it."},
};

} // namespace

DoneStep::DoneStep(SettingsManager &settings, Scheduler &scheduler,
                   const OnboardingServices &services, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_services(services)
{
    auto *list = new GuideList(this);
    for (const ShortcutEntry &entry : Entries) {
        auto *row = new ShortcutRow(QStringList(), QString::fromUtf8(entry.title),
                                    QString::fromUtf8(entry.detail), list);
        m_rows.append(row);
        list->addRow(row);
    }

    auto *note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(
        new GuideSymbol(QStringLiteral("paperclip"), 12, &OnboardingStyle::textTertiary, this));
    note->addWidget(new GuideLabel(
        QStringLiteral("Stashwell lives in the menu bar. Settings and Quit are there."), 12,
        QFont::Normal, &OnboardingStyle::textTertiary, this));
    note->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(
        new StepHeader(QStringLiteral("You’re set"),
                       QStringLiteral("Stashwell is already saving everything you "
                                      "copy. Three more shortcuts when you want them:"),
                       this));
    layout->addWidget(list);
    layout->addLayout(note);
    layout->addStretch(1);

    refreshKeys();
    // The settings announce a change before they store it, so the texts are read a turn later.
    connect(&settings, &SettingsManager::pasteStackHotkeyChanged, this, &DoneStep::scheduleRefresh);
    connect(&settings, &SettingsManager::screenshotHotkeyChanged, this, &DoneStep::scheduleRefresh);
    connect(&settings, &SettingsManager::ocrHotkeyChanged, this, &DoneStep::scheduleRefresh);
}

void DoneStep::refreshKeys()
{
    int column = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setKeys(
            keyCapsFromShortcutText(renderShortcutText(m_services.*(Entries[i].text))));
        column = std::max(column, m_rows[i]->comboWidth());
    }
    // The widest combination is known only after every row has its new keys, hence the second
    // pass: widths of 60, 90 and 75 give all three rows a 90-wide column.
    for (ShortcutRow *row : m_rows)
        row->setComboColumnWidth(column);
}

void DoneStep::scheduleRefresh()
{
    m_scheduler.post(this, [this] { refreshKeys(); });
}

} // namespace sw
