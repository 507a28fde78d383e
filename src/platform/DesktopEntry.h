#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw {

// The [Desktop Entry] group of one .desktop file: what we need to name an application, find its
// icon and match its windows. Other groups and malformed lines are ignored.
// A plain value; parse() is safe from any thread, icon() from the main thread only.
struct DesktopEntry
{
    // Desktop-file id: the path under the applications folder without ".desktop", with '/'
    // turned into '-' (applications/foo/bar.desktop is "foo-bar").
    QString id;
    QString path;
    QString type;
    QString name;                           // Name=
    QHash<QString, QString> localizedNames; // Name[locale]= by locale ("de", "pt_BR", "sr@latin")
    QString icon;
    QString startupWmClass;
    QString exec;
    bool noDisplay = false;
    bool hidden = false;
    // Every key of the group, unescaped, including the ones above (last occurrence wins).
    QHash<QString, QString> values;

    // Parses file contents; none when there is no [Desktop Entry] group.
    static std::optional<DesktopEntry> parse(const QByteArray &contents, const QString &id = {},
                                             const QString &path = {});
    // Reads and parses a file of at most a few hundred KiB; none when unreadable or not an entry.
    static std::optional<DesktopEntry> load(const QString &path, const QString &id);

    // Name in the first of the locales that has one (each tried as lang_COUNTRY@MODIFIER,
    // lang_COUNTRY, lang@MODIFIER, lang), else Name=.
    QString localizedName(const QStringList &locales = preferredLocales()) const;
    // The user's message locales: LANGUAGE's list, then LC_ALL, LC_MESSAGES or LANG.
    static QStringList preferredLocales();

    // The icon named by Icon=: an absolute file, a theme icon, or a legacy pixmap; null if none.
    QIcon loadIcon() const;

    // A desktop-entry boolean ("true"/"false", also "1"/"0"); fallback when absent or unclear.
    bool boolValue(const QString &key, bool fallback) const;
};

} // namespace sw
