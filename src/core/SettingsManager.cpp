/*
 * Holds the user's settings in memory and mirrors them to UserDefaults. The constructor registers
 * the defaults and loads the members through read(); after that each setter announces the change,
 * updates its member and writes its key, in that order. A directly connected slot therefore still
 * finds the old value in the object and has to take the new one from the signal's argument.
 * Setters do not compare with the old value, so setting the same value again signals and writes
 * again. The theme and the login item are also passed on to the platform objects, either of which
 * may be null.
 */
#include "core/SettingsManager.h"

#include "platform/Appearance.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

namespace sw {

namespace {

// Values go in as integer variants, the kind readHotkey() insists on when it loads them.
QVariantMap toVariantMap(const HotkeyDictionary &dictionary)
{
    QVariantMap map;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A stored shortcut counts only when every value is a whole number.
std::optional<HotkeyDictionary> readHotkey(const UserDefaults &defaults, const QString &key)
{
    const auto map = defaults.dictionaryForKey(key);
    // No stored dictionary and a malformed one both come out as nullopt, so callers handle them
    // with one value_or().
    if (!map)
        return std::nullopt;
    HotkeyDictionary out;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        // One bad value rejects the whole shortcut: a key code stored as the text "8" or as the
        // double 8.0 gives nullopt, so a stored modifier is never paired with a missing key code.
        // Which keys are present is not checked, and an empty map passes as an empty dictionary.
        const int type = it.value().typeId();
        if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong)
            return std::nullopt;
        out.insert(it.key(), it.value().toLongLong());
    }
    return out;
}

} // namespace

// The one place that spells the two entry names, shared by the registered defaults, the fallbacks
// in read() and the reset.
HotkeyDictionary hotkeyDictionary(qint64 keyCode, qint64 modifiers)
{
    return HotkeyDictionary{{QStringLiteral("keyCode"), keyCode},
                            {QStringLiteral("modifiers"), modifiers}};
}

// The key names here must match those in read() and in the setters, or a default would not reach
// its setting. syncEnabled has no entry, so until it is set its value is what boolForKey() answers
// for a key without a default.
QVariantMap SettingsManager::registeredDefaults()
{
    QVariantMap d;
    d.insert(key("launchAtLogin"), QVariant::fromValue(true));
    d.insert(key("monitorClipboard"), QVariant::fromValue(true));
    d.insert(key("deduplicateItems"), QVariant::fromValue(true));
    d.insert(key("detectLinks"), QVariant::fromValue(true));
    d.insert(key("pasteAfterSelecting"), QVariant::fromValue(true));
    d.insert(key("playSoundEffects"), QVariant::fromValue(false));
    d.insert(key("theme"), QVariant::fromValue(QStringLiteral("System")));
    d.insert(key("showSourceAppIcons"), QVariant::fromValue(true));
    d.insert(key("showTimestamps"), QVariant::fromValue(true));
    d.insert(key("showKeyboardHints"), QVariant::fromValue(true));
    d.insert(key("showLinkPreviews"), QVariant::fromValue(true));
    d.insert(key("showItemCount"), QVariant::fromValue(true));
    d.insert(key("syntaxHighlighting"), QVariant::fromValue(true));
    d.insert(key("ignoreConfidentialContent"), QVariant::fromValue(true));
    d.insert(key("ignoreTransientContent"), QVariant::fromValue(true));
    d.insert(key("ignoredAppBundleIDs"),
             QVariant::fromValue(QStringList{QStringLiteral("com.apple.keychainaccess"),
                                             QStringLiteral("com.apple.Passwords")}));
    // The shortcut numbers appear three times: here, as fallbacks in read() and in
    // resetHotkeysToDefaults(). Change them together, or a reset would give other shortcuts than a
    // first start.
    d.insert(key("historyHotkey"), toVariantMap(hotkeyDictionary(0, 768)));
    d.insert(key("pasteStackHotkey"), toVariantMap(hotkeyDictionary(8, 768)));
    d.insert(key("ocrHotkey"), toVariantMap(hotkeyDictionary(50, 768)));
    d.insert(key("screenshotHotkey"), toVariantMap(hotkeyDictionary(21, 768)));
    d.insert(key("fullscreenScreenshotHotkey"), toVariantMap(hotkeyDictionary(20, 768)));
    d.insert(key("screenshotAutoCopy"), QVariant::fromValue(true));
    d.insert(key("drawerHeight"), QVariant::fromValue(308.0));
    // The cast makes the variant hold a 64-bit integer, the same type setMaxHistorySize() writes;
    // a bare 0 would be stored as an int.
    d.insert(key("maxHistorySize"), QVariant::fromValue(qint64(0)));
    d.insert(key("clearOnQuit"), QVariant::fromValue(false));
    return d;
}

SettingsManager::SettingsManager(UserDefaults &defaults, LoginItem *loginItem,
                                 Appearance *appearance, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItem(loginItem)
    , m_appearance(appearance)
{
    // Has to come before read(), which counts on the registered values for keys the user has never
    // set. Nothing is applied here: the loaded theme reaches the Appearance only through a later
    // applyTheme() or setTheme().
    m_defaults.registerDefaults(registeredDefaults());
    read();
}

// Assigns the members directly rather than through the setters, so loading emits no signal and
// writes nothing back.
void SettingsManager::read()
{
    // The live login-item state wins over the stored key.
    m_launchAtLogin = m_loginItem && m_loginItem->isEnabled();
    m_monitorClipboard = m_defaults.boolForKey(key("monitorClipboard"));
    m_syncEnabled = m_defaults.boolForKey(key("syncEnabled"));
    m_deduplicateItems = m_defaults.boolForKey(key("deduplicateItems"));
    m_detectLinks = m_defaults.boolForKey(key("detectLinks"));
    m_pasteAfterSelecting = m_defaults.boolForKey(key("pasteAfterSelecting"));
    m_playSoundEffects = m_defaults.boolForKey(key("playSoundEffects"));
    m_theme = m_defaults.stringForKey(key("theme")).value_or(QStringLiteral("System"));
    m_showSourceAppIcons = m_defaults.boolForKey(key("showSourceAppIcons"));
    m_showTimestamps = m_defaults.boolForKey(key("showTimestamps"));
    m_showKeyboardHints = m_defaults.boolForKey(key("showKeyboardHints"));
    m_showLinkPreviews = m_defaults.boolForKey(key("showLinkPreviews"));
    m_showItemCount = m_defaults.boolForKey(key("showItemCount"));
    m_syntaxHighlighting = m_defaults.boolForKey(key("syntaxHighlighting"));
    m_ignoreConfidentialContent = m_defaults.boolForKey(key("ignoreConfidentialContent"));
    m_ignoreTransientContent = m_defaults.boolForKey(key("ignoreTransientContent"));
    // The fallback is needed besides the registered default: a stored shortcut with a wrong value
    // type is found under its key, but readHotkey() turns it down.
    m_historyHotkey =
        readHotkey(m_defaults, key("historyHotkey")).value_or(hotkeyDictionary(0, 768));
    m_pasteStackHotkey =
        readHotkey(m_defaults, key("pasteStackHotkey")).value_or(hotkeyDictionary(8, 768));
    m_ocrHotkey = readHotkey(m_defaults, key("ocrHotkey")).value_or(hotkeyDictionary(50, 768));
    m_screenshotHotkey =
        readHotkey(m_defaults, key("screenshotHotkey")).value_or(hotkeyDictionary(21, 768));
    m_fullscreenScreenshotHotkey = readHotkey(m_defaults, key("fullscreenScreenshotHotkey"))
                                       .value_or(hotkeyDictionary(20, 768));
    m_screenshotAutoCopy = m_defaults.boolForKey(key("screenshotAutoCopy"));
    m_drawerHeight = m_defaults.doubleForKey(key("drawerHeight"));
    // Without a usable list this falls back to an empty one, not to the identifiers in
    // registeredDefaults().
    m_ignoredAppBundleIDs =
        m_defaults.stringArrayForKey(key("ignoredAppBundleIDs")).value_or(QStringList());
    m_maxHistorySize = m_defaults.integerForKey(key("maxHistorySize"));
    m_clearOnQuit = m_defaults.boolForKey(key("clearOnQuit"));
}

// Setters pass the bare setting name, and key() turns it into the stored key just as it does in
// read(), so both sides stay in step.
void SettingsManager::write(const char *name, const QVariant &value)
{
    m_defaults.setValue(key(name), value);
}

void SettingsManager::setLaunchAtLogin(bool value)
{
    Q_EMIT willChange();
    Q_EMIT launchAtLoginChanged(value);
    m_launchAtLogin = value;
    write("launchAtLogin", QVariant::fromValue(value));
    // Comes after the assignment, because updateLoginItem() takes the wanted state from
    // m_launchAtLogin.
    updateLoginItem();
}

// Like most setters here it only records and announces the choice; acting on it is up to whoever
// listens to the signal.
void SettingsManager::setSyncEnabled(bool value)
{
    Q_EMIT willChange();
    Q_EMIT syncEnabledChanged(value);
    m_syncEnabled = value;
    write("syncEnabled", QVariant::fromValue(value));
}

void SettingsManager::setMonitorClipboard(bool value)
{
    Q_EMIT willChange();
    Q_EMIT monitorClipboardChanged(value);
    m_monitorClipboard = value;
    write("monitorClipboard", QVariant::fromValue(value));
}

void SettingsManager::setDeduplicateItems(bool value)
{
    Q_EMIT willChange();
    Q_EMIT deduplicateItemsChanged(value);
    m_deduplicateItems = value;
    write("deduplicateItems", QVariant::fromValue(value));
}

void SettingsManager::setDetectLinks(bool value)
{
    Q_EMIT willChange();
    Q_EMIT detectLinksChanged(value);
    m_detectLinks = value;
    write("detectLinks", QVariant::fromValue(value));
}

void SettingsManager::setPasteAfterSelecting(bool value)
{
    Q_EMIT willChange();
    Q_EMIT pasteAfterSelectingChanged(value);
    m_pasteAfterSelecting = value;
    write("pasteAfterSelecting", QVariant::fromValue(value));
}

void SettingsManager::setPlaySoundEffects(bool value)
{
    Q_EMIT willChange();
    Q_EMIT playSoundEffectsChanged(value);
    m_playSoundEffects = value;
    write("playSoundEffects", QVariant::fromValue(value));
}

void SettingsManager::setTheme(const QString &value)
{
    Q_EMIT willChange();
    Q_EMIT themeChanged(value);
    m_theme = value;
    write("theme", QVariant::fromValue(value));
    // Comes after the assignment, because applyTheme() reads m_theme. The name is stored and
    // passed on as given, without a check against a list of known themes.
    applyTheme();
}

void SettingsManager::setShowSourceAppIcons(bool value)
{
    Q_EMIT willChange();
    Q_EMIT showSourceAppIconsChanged(value);
    m_showSourceAppIcons = value;
    write("showSourceAppIcons", QVariant::fromValue(value));
}

void SettingsManager::setShowTimestamps(bool value)
{
    Q_EMIT willChange();
    Q_EMIT showTimestampsChanged(value);
    m_showTimestamps = value;
    write("showTimestamps", QVariant::fromValue(value));
}

void SettingsManager::setShowKeyboardHints(bool value)
{
    Q_EMIT willChange();
    Q_EMIT showKeyboardHintsChanged(value);
    m_showKeyboardHints = value;
    write("showKeyboardHints", QVariant::fromValue(value));
}

void SettingsManager::setShowLinkPreviews(bool value)
{
    Q_EMIT willChange();
    Q_EMIT showLinkPreviewsChanged(value);
    m_showLinkPreviews = value;
    write("showLinkPreviews", QVariant::fromValue(value));
}

void SettingsManager::setShowItemCount(bool value)
{
    Q_EMIT willChange();
    Q_EMIT showItemCountChanged(value);
    m_showItemCount = value;
    write("showItemCount", QVariant::fromValue(value));
}

void SettingsManager::setSyntaxHighlighting(bool value)
{
    Q_EMIT willChange();
    Q_EMIT syntaxHighlightingChanged(value);
    m_syntaxHighlighting = value;
    write("syntaxHighlighting", QVariant::fromValue(value));
}

void SettingsManager::setIgnoreConfidentialContent(bool value)
{
    Q_EMIT willChange();
    Q_EMIT ignoreConfidentialContentChanged(value);
    m_ignoreConfidentialContent = value;
    write("ignoreConfidentialContent", QVariant::fromValue(value));
}

void SettingsManager::setIgnoreTransientContent(bool value)
{
    Q_EMIT willChange();
    Q_EMIT ignoreTransientContentChanged(value);
    m_ignoreTransientContent = value;
    write("ignoreTransientContent", QVariant::fromValue(value));
}

// Replaces the whole list and does not look for repeats; addIgnoredApp() does that before it calls
// this.
void SettingsManager::setIgnoredAppBundleIDs(const QStringList &value)
{
    Q_EMIT willChange();
    Q_EMIT ignoredAppBundleIDsChanged(value);
    m_ignoredAppBundleIDs = value;
    write("ignoredAppBundleIDs", QVariant::fromValue(value));
}

void SettingsManager::setHistoryHotkey(const HotkeyDictionary &value)
{
    Q_EMIT willChange();
    Q_EMIT historyHotkeyChanged(value);
    m_historyHotkey = value;
    // The member and the signal keep the typed dictionary; only the stored copy is turned into a
    // variant map.
    write("historyHotkey", toVariantMap(value));
}

void SettingsManager::setPasteStackHotkey(const HotkeyDictionary &value)
{
    Q_EMIT willChange();
    Q_EMIT pasteStackHotkeyChanged(value);
    m_pasteStackHotkey = value;
    write("pasteStackHotkey", toVariantMap(value));
}

void SettingsManager::setOcrHotkey(const HotkeyDictionary &value)
{
    Q_EMIT willChange();
    Q_EMIT ocrHotkeyChanged(value);
    m_ocrHotkey = value;
    write("ocrHotkey", toVariantMap(value));
}

void SettingsManager::setScreenshotHotkey(const HotkeyDictionary &value)
{
    Q_EMIT willChange();
    Q_EMIT screenshotHotkeyChanged(value);
    m_screenshotHotkey = value;
    write("screenshotHotkey", toVariantMap(value));
}

void SettingsManager::setFullscreenScreenshotHotkey(const HotkeyDictionary &value)
{
    Q_EMIT willChange();
    Q_EMIT fullscreenScreenshotHotkeyChanged(value);
    m_fullscreenScreenshotHotkey = value;
    write("fullscreenScreenshotHotkey", toVariantMap(value));
}

void SettingsManager::setScreenshotAutoCopy(bool value)
{
    Q_EMIT willChange();
    Q_EMIT screenshotAutoCopyChanged(value);
    m_screenshotAutoCopy = value;
    write("screenshotAutoCopy", QVariant::fromValue(value));
}

// The height is kept as given, with no limits applied, and each call writes the key, so a caller
// that follows a drag writes at every step.
void SettingsManager::setDrawerHeight(double value)
{
    Q_EMIT willChange();
    Q_EMIT drawerHeightChanged(value);
    m_drawerHeight = value;
    write("drawerHeight", QVariant::fromValue(value));
}

void SettingsManager::setMaxHistorySize(qint64 value)
{
    Q_EMIT willChange();
    Q_EMIT maxHistorySizeChanged(value);
    m_maxHistorySize = value;
    write("maxHistorySize", QVariant::fromValue(value));
}

void SettingsManager::setClearOnQuit(bool value)
{
    Q_EMIT willChange();
    Q_EMIT clearOnQuitChanged(value);
    m_clearOnQuit = value;
    write("clearOnQuit", QVariant::fromValue(value));
}

void SettingsManager::applyTheme()
{
    // Without an Appearance the theme is still kept and stored, just not shown.
    if (m_appearance)
        m_appearance->applyTheme(m_theme);
}

// The member keeps the requested value even if the session refuses it, until read() asks the login
// item again.
void SettingsManager::updateLoginItem()
{
    // A failure is not reported; the next start shows what the session really does.
    if (m_loginItem)
        m_loginItem->setEnabled(m_launchAtLogin);
}

void SettingsManager::addIgnoredApp(const QString &bundleIdentifier)
{
    // An identifier already listed, compared with case, causes no signal and no write.
    if (m_ignoredAppBundleIDs.contains(bundleIdentifier))
        return;
    // Edits a copy, so that the member still holds the old list while the setter announces the
    // change.
    QStringList list = m_ignoredAppBundleIDs;
    list.append(bundleIdentifier);
    setIgnoredAppBundleIDs(list);
}

void SettingsManager::removeIgnoredApp(const QString &bundleIdentifier)
{
    QStringList list = m_ignoredAppBundleIDs;
    // Unlike addIgnoredApp(), this goes on to signal and write even when the identifier was not
    // listed.
    list.removeAll(bundleIdentifier);
    setIgnoredAppBundleIDs(list);
}

// Goes through the setters, so each shortcut is announced and stored by itself. Listeners are
// called between the steps: when historyHotkeyChanged arrives, the other four shortcuts still have
// their old values.
void SettingsManager::resetHotkeysToDefaults()
{
    setHistoryHotkey(hotkeyDictionary(0, 768));
    setPasteStackHotkey(hotkeyDictionary(8, 768));
    setOcrHotkey(hotkeyDictionary(50, 768));
    setScreenshotHotkey(hotkeyDictionary(21, 768));
    setFullscreenScreenshotHotkey(hotkeyDictionary(20, 768));
}

} // namespace sw
