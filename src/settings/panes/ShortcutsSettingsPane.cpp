/*
 * Edits the global hot keys and lists the fixed navigation keys. One table of title, getter,
 * setter and default drives the recorders, and one index names the same shortcut in the table, in
 * the Hotkey enum and in m_recorders. Values go from the settings to the recorders in loadConfigs
 * and back in save. Loading, saving and resetting all end in shareConfigs, which tells each
 * recorder what the others hold.
 */
#include "settings/panes/ShortcutsSettingsPane.h"

#include "core/SettingsManager.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsRow.h"
#include "settings/panes/SettingsShortcutRow.h"
#include "ui/HotkeyRecorderView.h"

#include <QHBoxLayout>

namespace sw {

namespace {

// Pointers to the accessors let the same loops serve every hot key.
struct HotkeyRow
{
    const char *title;
    HotkeyDictionary (SettingsManager::*getter)() const;
    void (SettingsManager::*setter)(const HotkeyDictionary &);
    const HotkeyConfig &(*fallback)();
};

// The rows must stand in the order of the Hotkey enum, because save uses an enum value as the
// index. A missing row would still compile and leave null pointers in the last entry.
const std::array<HotkeyRow, ShortcutsSettingsPane::HotkeyCount> &hotkeyRows()
{
    static const std::array<HotkeyRow, ShortcutsSettingsPane::HotkeyCount> rows = {{
        {"Open clipboard history", &SettingsManager::historyHotkey,
         &SettingsManager::setHistoryHotkey, &HotkeyConfig::defaultHistory},
        {"Open paste stack", &SettingsManager::pasteStackHotkey,
         &SettingsManager::setPasteStackHotkey, &HotkeyConfig::defaultPasteStack},
        {"Vizi Rudivu (OCR)", &SettingsManager::ocrHotkey, &SettingsManager::setOcrHotkey,
         &HotkeyConfig::defaultOCR},
        {"Take screenshot", &SettingsManager::screenshotHotkey,
         &SettingsManager::setScreenshotHotkey, &HotkeyConfig::defaultScreenshot},
        {"Capture full screen", &SettingsManager::fullscreenScreenshotHotkey,
         &SettingsManager::setFullscreenScreenshotHotkey,
         &HotkeyConfig::defaultFullscreenScreenshot},
    }};
    return rows;
}

// The drawer's keys, written with the key symbols; ⌘ is Ctrl inside our windows.
constexpr std::pair<const char *, const char *> NavigationKeys[] = {
    {"Move between items", "\u2190 \u2192"},
    {"Paste item", "\u21A9"},
    {"Paste as plain text", "\u21E7\u21A9"},
    {"Copy without closing", "\u2318C"},
    {"Preview", "Space"},
    {"Edit text", "Hold Space"},
    {"Delete item", "\u232B"},
    {"Undo delete", "\u2318Z"},
    {"Search", "Just type"},
    {"Switch pinboard", "\u2318\u2190 \u2318\u2192"},
    {"Quick paste", "\u23181\u20139, \u23180"},
};

// Starts from the default look, so fields not set here keep their defaults.
OutlineButton::Look resetLook()
{
    OutlineButton::Look look;
    look.text = PaletteColor::textSecondary;
    look.outline = PaletteColor::surfaceBorder;
    look.fillOnHover = false;
    return look;
}

} // namespace

ShortcutsSettingsPane::ShortcutsSettingsPane(const SettingsPaneServices &services, QWidget *parent)
    : SettingsPane(QStringLiteral("Shortcuts"), parent)
    , m_settings(services.settings)
    , m_reset(new OutlineButton(QStringLiteral("Reset"), resetLook()))
    , m_navigation(new SettingsGroupBox(QStringLiteral("Navigation")))
{
    auto *global = new SettingsGroupBox(QStringLiteral("Global Hotkeys"));
    // Each recorder is given its own default and the whole list, so the list is complete before
    // the first recorder is made.
    QList<HotkeyConfig> defaults;
    for (const HotkeyRow &row : hotkeyRows())
        defaults.append(row.fallback());
    for (int i = 0; i < HotkeyCount; ++i) {
        auto *view = new HotkeyRecorderView(QString::fromUtf8(hotkeyRows()[i].title),
                                            defaults.at(i), defaults, services.keyboardLayout,
                                            services.scheduler, services.clock);
        m_recorders[i] = view;
        global->addRow(view);
        // The index is captured by value, so each recorder's signal saves its own row.
        connect(view, &HotkeyRecorderView::changed, this, [this, i] { save(Hotkey(i)); });
    }
    auto *resetRow = new SettingsRow(nullptr, 8);
    // The button was made without a parent; adding it to the row's layout makes the row its owner.
    // With no text in the row, it sits at the right.
    resetRow->setTrailing(m_reset);
    m_reset->setAccessibleName(QStringLiteral("Reset all global shortcuts to their defaults"));
    global->addRow(resetRow);
    connect(m_reset, &QAbstractButton::clicked, this, &ShortcutsSettingsPane::resetToDefaults);
    addElement(global);

    for (const auto &[title, keys] : NavigationKeys)
        m_navigation->addRow(
            new SettingsShortcutRow(QString::fromUtf8(title), QString::fromUtf8(keys)));
    addElement(m_navigation);

    // Runs last because loadConfigs uses every entry of m_recorders, and those are null until the
    // loop above has filled them.
    loadConfigs();
}

void ShortcutsSettingsPane::loadConfigs()
{
    for (int i = 0; i < HotkeyCount; ++i) {
        const HotkeyRow &row = hotkeyRows()[i];
        m_recorders[i]->setConfig(
            HotkeyConfig::fromDictionary((m_settings.*row.getter)(), row.fallback()));
    }
    shareConfigs();
}

QList<HotkeyConfig> ShortcutsSettingsPane::currentConfigs() const
{
    // Reads the recorders and not the settings, so the list is what the rows show at this moment.
    QList<HotkeyConfig> configs;
    for (HotkeyRecorderView *view : m_recorders)
        configs.append(view->config());
    return configs;
}

void ShortcutsSettingsPane::resetToDefaults()
{
    m_settings.resetHotkeysToDefaults();
    // The rows take their defaults from the table and are not read back from the settings, so the
    // table has to agree with what resetHotkeysToDefaults stores.
    for (int i = 0; i < HotkeyCount; ++i)
        m_recorders[i]->setConfig(hotkeyRows()[i].fallback());
    shareConfigs();
}

void ShortcutsSettingsPane::save(Hotkey hotkey)
{
    // Only the changed hot key is written, but all recorders get the new list, since the old
    // combination is now free and the new one taken.
    const HotkeyRow &row = hotkeyRows()[hotkey];
    (m_settings.*row.setter)(m_recorders[hotkey]->config().toDictionary());
    shareConfigs();
}

void ShortcutsSettingsPane::shareConfigs()
{
    // Each recorder refuses what another one holds.
    const QList<HotkeyConfig> configs = currentConfigs();
    // The list is taken once before the loop, so every recorder gets the same one, its own entry
    // included.
    for (HotkeyRecorderView *view : m_recorders)
        view->setAllConfigs(configs);
}

} // namespace sw
