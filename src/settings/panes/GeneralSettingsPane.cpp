/*
 * Assembles the pane's groups and binds each switch to its setting. The sync group is added only
 * when the services offer an enabled sync source, and it is the one part with logic of its own
 * after construction: its status row follows the source's text and is hidden while the sync
 * setting is off. updateSyncStatus() serves both as the first fill and as the handler of later
 * changes, and it also passes changes on to the announcer.
 */
#include "settings/panes/GeneralSettingsPane.h"

#include "core/SettingsManager.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsInfoRow.h"
#include "settings/panes/SettingsToggleRow.h"
#include "settings/panes/SyncStatusSource.h"
#include "ui/Announcer.h"

namespace sw {

GeneralSettingsPane::GeneralSettingsPane(const SettingsPaneServices &services, QWidget *parent)
    : SettingsPane(QStringLiteral("General"), parent)
    , m_services(services)
{
    SettingsManager &s = services.settings;
    Scheduler &scheduler = services.scheduler;
    // Used only within this constructor, so capturing the locals by reference is enough. The order
    // of the calls is the order in which rows are added to a group.
    const auto toggle = [&](SettingsGroupBox *group, const char *title, const char *subtitle,
                            bool (SettingsManager::*getter)() const,
                            void (SettingsManager::*setter)(bool),
                            void (SettingsManager::*changed)(bool)) {
        auto *row =
            new SettingsToggleRow(QString::fromUtf8(title), QString::fromUtf8(subtitle), scheduler);
        row->bind(s, getter, setter, changed);
        group->addRow(row);
    };

    SettingsGroupBox *startup = addGroup(QStringLiteral("Startup"));
    toggle(startup, "Launch at login", "Start Stashwell when you log in",
           &SettingsManager::launchAtLogin, &SettingsManager::setLaunchAtLogin,
           &SettingsManager::launchAtLoginChanged);

    // Checked once, here: a source that becomes enabled later brings no group to a pane already
    // built. The sync methods below use the pointer without a null check and rely on this
    // condition. The place of the call puts the group between Startup and Clipboard.
    if (services.sync && services.sync->isEnabled())
        addSyncGroup();

    SettingsGroupBox *clipboard = addGroup(QStringLiteral("Clipboard"));
    toggle(clipboard, "Monitor clipboard", "Automatically capture clipboard changes",
           &SettingsManager::monitorClipboard, &SettingsManager::setMonitorClipboard,
           &SettingsManager::monitorClipboardChanged);
    toggle(clipboard, "Deduplicate items", "Avoid saving duplicate clipboard entries",
           &SettingsManager::deduplicateItems, &SettingsManager::setDeduplicateItems,
           &SettingsManager::deduplicateItemsChanged);
    toggle(clipboard, "Detect links", "Fetch metadata for copied URLs",
           &SettingsManager::detectLinks, &SettingsManager::setDetectLinks,
           &SettingsManager::detectLinksChanged);

    SettingsGroupBox *behavior = addGroup(QStringLiteral("Behavior"));
    toggle(behavior, "Paste after selecting", "Automatically paste when selecting an item",
           &SettingsManager::pasteAfterSelecting, &SettingsManager::setPasteAfterSelecting,
           &SettingsManager::pasteAfterSelectingChanged);
    toggle(behavior, "Play sound effects", "", &SettingsManager::playSoundEffects,
           &SettingsManager::setPlaySoundEffects, &SettingsManager::playSoundEffectsChanged);
}

// Registers the group with the pane and in m_groups while it is still empty; the caller adds the
// rows afterwards. groups() therefore lists the groups in the order of their creation.
SettingsGroupBox *GeneralSettingsPane::addGroup(const QString &title)
{
    auto *group = new SettingsGroupBox(title);
    addElement(group);
    m_groups.append(group);
    return group;
}

void GeneralSettingsPane::addSyncGroup()
{
    SettingsManager &s = m_services.settings;
    m_syncGroup = addGroup(QStringLiteral("iCloud"));
    auto *syncRow = new SettingsToggleRow(
        QStringLiteral("Sync with iCloud"),
        QStringLiteral("Keep clips, pinboards and snippets in step with Stashwell on your iPhone"),
        m_services.scheduler);
    syncRow->bind(s, &SettingsManager::syncEnabled, &SettingsManager::setSyncEnabled,
                  &SettingsManager::syncEnabledChanged);
    m_syncGroup->addRow(syncRow);
    m_syncStatus = new SettingsInfoRow(QStringLiteral("Status"), QString());
    // Has to exist before the status signal is connected, since updateSyncStatus() uses it without
    // a null check.
    m_announcer = new Announcer(this);
    m_syncGroup->addRow(m_syncStatus);
    // Fills the row from the source's present text; the connection below brings only later
    // changes.
    updateSyncStatus();
    m_syncGroup->setRowVisible(m_syncStatus, s.syncEnabled());
    // The setting signals before it stores: the value comes with the signal.
    connect(&s, &SettingsManager::syncEnabledChanged, this,
            [this](bool on) { m_syncGroup->setRowVisible(m_syncStatus, on); });
    // Stays connected while the row is hidden, so the text is current when the row appears again,
    // and changes are announced even with the setting off.
    connect(m_services.sync, &SyncStatusSource::statusTextChanged, this,
            &GeneralSettingsPane::updateSyncStatus);
}

void GeneralSettingsPane::updateSyncStatus()
{
    // The row's own value serves as the memory of what was last shown, so it must be compared
    // before it is overwritten. An empty text counts as "Starting…": two empty texts in a row
    // announce nothing, while the first real status after it is announced.
    const QString text = m_services.sync->statusText();
    const QString shown = text.isEmpty() ? QStringLiteral("Starting\u2026") : text;
    // A change is told to a screen reader wherever the focus is; the first value is only shown.
    if (!m_syncStatus->value().isEmpty() && shown != m_syncStatus->value())
        m_announcer->announce(QStringLiteral("Sync status: ") + shown);
    m_syncStatus->setValue(shown);
}

} // namespace sw
