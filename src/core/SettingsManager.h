/*
 * Holds the program's preferences as typed fields in memory, so a getter is a plain inline read
 * that does not touch the store. Each preference has four parts that belong together: getter,
 * setter, change signal carrying the new value, and field; a new preference needs all four. A
 * subscriber interested in one setting connects to that setting's signal, while willChange()
 * serves one that has to react to changes in general. The store, the login item and the appearance
 * object come in through the constructor.
 */
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace sw {

// Forward declarations are enough here because the header uses these types only through pointers
// and a reference. Code that calls into them has to include their own headers.
class Appearance;
class LoginItem;
class UserDefaults;

// A shortcut as stored: {"keyCode": Carbon key code, "modifiers": Carbon modifier mask}.
using HotkeyDictionary = QMap<QString, qint64>;
// The key code comes first and the modifier mask second. Both are qint64, so swapped arguments
// compile without complaint.
HotkeyDictionary hotkeyDictionary(qint64 keyCode, qint64 modifiers);

// Every preference of the program, each persisted under "Stashwell." plus its name.
// Setting a value: willChange() is emitted, then the property's own signal with the new value
// (before it is stored, so a subscriber that reads the store back must wait a turn), then the
// value is stored and written through, then its side effect runs (login item, theme).
// Main thread only.
class SettingsManager : public QObject
{
    Q_OBJECT
public:
    // The store is taken by reference and so must exist before the manager. Passing a parent hands
    // ownership to it in the usual Qt way: the parent deletes the manager.
    SettingsManager(UserDefaults &defaults, LoginItem *loginItem, Appearance *appearance,
                    QObject *parent = nullptr);

    // key("theme") gives "Stashwell.theme". The name is read as Latin-1, so keep it to ASCII.
    // Changing the prefix or a name makes values already stored under the old key unreachable.
    static QString key(const char *name)
    {
        return QStringLiteral("Stashwell.") + QLatin1String(name);
    }
    // Static, so the defaults can be obtained without a manager or a store.
    static QVariantMap registeredDefaults();
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool syncEnabled() const { return m_syncEnabled; }
    bool monitorClipboard() const { return m_monitorClipboard; }
    bool deduplicateItems() const { return m_deduplicateItems; }
    bool detectLinks() const { return m_detectLinks; }
    bool pasteAfterSelecting() const { return m_pasteAfterSelecting; }
    bool playSoundEffects() const { return m_playSoundEffects; }
    QString theme() const { return m_theme; }
    bool showSourceAppIcons() const { return m_showSourceAppIcons; }
    bool showTimestamps() const { return m_showTimestamps; }
    bool showKeyboardHints() const { return m_showKeyboardHints; }
    bool showLinkPreviews() const { return m_showLinkPreviews; }
    bool showItemCount() const { return m_showItemCount; }
    bool syntaxHighlighting() const { return m_syntaxHighlighting; }
    bool ignoreConfidentialContent() const { return m_ignoreConfidentialContent; }
    bool ignoreTransientContent() const { return m_ignoreTransientContent; }
    // Returned by value: editing the returned list changes only the caller's copy. Only a call on
    // the manager changes the preference and tells subscribers.
    QStringList ignoredAppBundleIDs() const { return m_ignoredAppBundleIDs; }
    // Look entries up with contains() or value(). A missing entry reads as 0 through value(), and
    // 0 is also the Carbon key code of the A key, so a zero key code does not mean that no
    // shortcut is set.
    HotkeyDictionary historyHotkey() const { return m_historyHotkey; }
    HotkeyDictionary pasteStackHotkey() const { return m_pasteStackHotkey; }
    HotkeyDictionary ocrHotkey() const { return m_ocrHotkey; }
    HotkeyDictionary screenshotHotkey() const { return m_screenshotHotkey; }
    HotkeyDictionary fullscreenScreenshotHotkey() const { return m_fullscreenScreenshotHotkey; }
    bool screenshotAutoCopy() const { return m_screenshotAutoCopy; }
    double drawerHeight() const { return m_drawerHeight; }
    qint64 maxHistorySize() const { return m_maxHistorySize; }
    bool clearOnQuit() const { return m_clearOnQuit; }

    // Slots connected directly on this thread run before the setter returns. A slot that sets the
    // same preference again therefore re-enters the setter while the outer call is still
    // unfinished.
    void setLaunchAtLogin(bool value);
    void setSyncEnabled(bool value);
    void setMonitorClipboard(bool value);
    void setDeduplicateItems(bool value);
    void setDetectLinks(bool value);
    void setPasteAfterSelecting(bool value);
    void setPlaySoundEffects(bool value);
    void setTheme(const QString &value);
    void setShowSourceAppIcons(bool value);
    void setShowTimestamps(bool value);
    void setShowKeyboardHints(bool value);
    void setShowLinkPreviews(bool value);
    void setShowItemCount(bool value);
    void setSyntaxHighlighting(bool value);
    void setIgnoreConfidentialContent(bool value);
    void setIgnoreTransientContent(bool value);
    // Takes the complete list, whereas addIgnoredApp() and removeIgnoredApp() take a single bundle
    // identifier.
    void setIgnoredAppBundleIDs(const QStringList &value);
    void setHistoryHotkey(const HotkeyDictionary &value);
    void setPasteStackHotkey(const HotkeyDictionary &value);
    void setOcrHotkey(const HotkeyDictionary &value);
    void setScreenshotHotkey(const HotkeyDictionary &value);
    void setFullscreenScreenshotHotkey(const HotkeyDictionary &value);
    void setScreenshotAutoCopy(bool value);
    void setDrawerHeight(double value);
    void setMaxHistorySize(qint64 value);
    void setClearOnQuit(bool value);

    // This and updateLoginItem() are the side effects named above, offered as calls of their own,
    // so they can be run without setting a value.
    void applyTheme();
    void updateLoginItem();
    void addIgnoredApp(const QString &bundleIdentifier);
    void removeIgnoredApp(const QString &bundleIdentifier);
    void resetHotkeysToDefaults();

Q_SIGNALS:
    // Carries neither a name nor a value, so a slot cannot tell from it which preference is about
    // to change.
    void willChange();
    void launchAtLoginChanged(bool value);
    void syncEnabledChanged(bool value);
    void monitorClipboardChanged(bool value);
    void deduplicateItemsChanged(bool value);
    void detectLinksChanged(bool value);
    void pasteAfterSelectingChanged(bool value);
    void playSoundEffectsChanged(bool value);
    void themeChanged(const QString &value);
    void showSourceAppIconsChanged(bool value);
    void showTimestampsChanged(bool value);
    void showKeyboardHintsChanged(bool value);
    void showLinkPreviewsChanged(bool value);
    void showItemCountChanged(bool value);
    void syntaxHighlightingChanged(bool value);
    void ignoreConfidentialContentChanged(bool value);
    void ignoreTransientContentChanged(bool value);
    void ignoredAppBundleIDsChanged(const QStringList &value);
    void historyHotkeyChanged(const HotkeyDictionary &value);
    void pasteStackHotkeyChanged(const HotkeyDictionary &value);
    void ocrHotkeyChanged(const HotkeyDictionary &value);
    void screenshotHotkeyChanged(const HotkeyDictionary &value);
    void fullscreenScreenshotHotkeyChanged(const HotkeyDictionary &value);
    void screenshotAutoCopyChanged(bool value);
    void drawerHeightChanged(double value);
    void maxHistorySizeChanged(qint64 value);
    void clearOnQuitChanged(bool value);

private:
    void read();
    void write(const char *name, const QVariant &value);

    // Kept as a reference, so the store has to outlive this object.
    UserDefaults &m_defaults;
    LoginItem *m_loginItem;
    Appearance *m_appearance;
    // The initialisers here only make sure that no bool or number is ever read uninitialised. The
    // preferences' real defaults belong in registeredDefaults().
    bool m_launchAtLogin = false;
    bool m_syncEnabled = false;
    bool m_monitorClipboard = false;
    bool m_deduplicateItems = false;
    bool m_detectLinks = false;
    bool m_pasteAfterSelecting = false;
    bool m_playSoundEffects = false;
    QString m_theme;
    bool m_showSourceAppIcons = false;
    bool m_showTimestamps = false;
    bool m_showKeyboardHints = false;
    bool m_showLinkPreviews = false;
    bool m_showItemCount = false;
    bool m_syntaxHighlighting = false;
    bool m_ignoreConfidentialContent = false;
    bool m_ignoreTransientContent = false;
    QStringList m_ignoredAppBundleIDs;
    HotkeyDictionary m_historyHotkey;
    HotkeyDictionary m_pasteStackHotkey;
    HotkeyDictionary m_ocrHotkey;
    HotkeyDictionary m_screenshotHotkey;
    HotkeyDictionary m_fullscreenScreenshotHotkey;
    bool m_screenshotAutoCopy = false;
    // A height, unlike the global y coordinate that DrawerResizeHandle reports, so the two cannot
    // be exchanged without a conversion.
    double m_drawerHeight = 0;
    qint64 m_maxHistorySize = 0;
    bool m_clearOnQuit = false;
};

} // namespace sw
