/*
 * Turns the text of a .desktop file into a DesktopEntry and answers questions about it. load()
 * bounds the file size and hands the bytes to parse(), which first collects every key of the group
 * in values and then fills the named fields from there. Names are chosen later by matching the
 * user's locales against the localized names, and icons are looked up only when loadIcon() is
 * called.
 */
#include "platform/DesktopEntry.h"

#include "platform/ByteSizes.h"
#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sw {

namespace {

// Real entries are a few KiB; anything far larger is not one and is not worth reading.
constexpr qint64 MaxEntryBytes = 512 * KiB;

// Works from left to right and consumes both characters of an escape, so an escaped backslash
// followed by "s" gives a backslash and an "s", not a space. A lone backslash at the end is kept.
QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        default:
            // Unknown escapes (\; in lists) stay as written.
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

// "lang_COUNTRY.ENCODING@MODIFIER" -> the lookup keys in the order the desktop-entry rules give.
QStringList localeVariants(const QString &locale)
{
    QString lang = locale;
    QString modifier;
    // The modifier comes last in the string, so it is cut off before the encoding; the other way
    // round it would be lost with it. "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin, sr.
    const qsizetype at = lang.indexOf(u'@');
    if (at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    const qsizetype dot = lang.indexOf(u'.');
    if (dot >= 0)
        lang.truncate(dot);
    QString country;
    const qsizetype underscore = lang.indexOf(u'_');
    if (underscore >= 0) {
        country = lang.mid(underscore + 1);
        lang.truncate(underscore);
    }
    if (lang.isEmpty())
        return {};
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        keys << lang + u'_' + country;
    if (!modifier.isEmpty())
        keys << lang + u'@' + modifier;
    keys << lang;
    return keys;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &contents, const QString &id,
                                                const QString &path)
{
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool sawGroup = false;
    bool inGroup = false;

    const QString text = QString::fromUtf8(contents);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Each header switches the state, so keys of later groups, such as actions with their
            // own Name, cannot overwrite those of the main group.
            inGroup = line == u"[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // Only the first '=' separates, so a value may contain more of them. A line that starts
        // with '=' has no key and is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        // Trimmed before unescaping, so that a space written as an escape at either end of the
        // value survives.
        entry.values.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
    if (!sawGroup)
        return std::nullopt;

    const auto &v = entry.values;
    entry.type = v.value(QStringLiteral("Type"));
    entry.name = v.value(QStringLiteral("Name"));
    entry.icon = v.value(QStringLiteral("Icon"));
    entry.startupWmClass = v.value(QStringLiteral("StartupWMClass"));
    entry.exec = v.value(QStringLiteral("Exec"));
    entry.noDisplay = entry.boolValue(QStringLiteral("NoDisplay"), false);
    entry.hidden = entry.boolValue(QStringLiteral("Hidden"), false);
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        const QString &key = it.key();
        // "Name[de]" has 8 characters, so 2 are taken from position 5: "de". The size check leaves
        // out "Name[]", which has no locale.
        if (key.startsWith(u"Name[") && key.endsWith(u']') && key.size() > 6)
            entry.localizedNames.insert(key.mid(5, key.size() - 6), it.value());
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString &path, const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > MaxEntryBytes)
        return std::nullopt;
    // The read is capped too, as the file may have grown since its size was checked.
    return parse(file.read(MaxEntryBytes), id, path);
}

QString DesktopEntry::localizedName(const QStringList &locales) const
{
    // All variants of one locale are tried before the next locale: for de_AT then fr, a Name[de]
    // wins over a Name[fr]. An empty translation counts as absent.
    if (!localizedNames.isEmpty()) {
        for (const QString &locale : locales) {
            for (const QString &key : localeVariants(locale)) {
                const auto it = localizedNames.constFind(key);
                if (it != localizedNames.cend() && !it->isEmpty())
                    return *it;
            }
        }
    }
    return name;
}

QStringList DesktopEntry::preferredLocales()
{
    QString messages;
    // The first variable that is not empty decides, so LC_ALL=C gives an empty list even when LANG
    // names a language.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = qEnvironmentVariable(var);
        if (!messages.isEmpty())
            break;
    }
    // The C locale means untranslated text, whatever LANGUAGE says (as gettext does).
    if (messages == u"C" || messages == u"POSIX" || messages.startsWith(u"C."))
        return {};
    QStringList locales;
    // LANGUAGE goes ahead of the locale: "de:fr" with LANG=de_AT.UTF-8 gives de, fr, de_AT.UTF-8.
    for (const QString &language : qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts))
        locales << language;
    if (!messages.isEmpty())
        locales << messages;
    return locales;
}

QIcon DesktopEntry::loadIcon() const
{
    if (icon.isEmpty())
        return {};
    // An absolute path is final: when the file is gone the icon is null, with no search by name.
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    if (QIcon::hasThemeIcon(icon))
        return QIcon::fromTheme(icon);
    // Names are meant without extension, yet some entries carry one.
    QString bare = icon;
    for (const char *ext : {".png", ".svg", ".xpm"}) {
        if (bare.endsWith(QLatin1String(ext))) {
            // Each of the extensions is 4 characters long. The name stays shortened for the
            // pixmaps search below, so "foo.png" is looked for there as foo.png, foo.svg and
            // foo.xpm, not as foo.png.png.
            bare.chop(4);
            if (QIcon::hasThemeIcon(bare))
                return QIcon::fromTheme(bare);
        }
    }
    // Older applications install their icon in <data dir>/pixmaps only.
    for (const QString &dir : DesktopEntryIndex::dataDirectories()) {
        for (const char *ext : {".png", ".svg", ".xpm"}) {
            const QString candidate = dir + QStringLiteral("/pixmaps/") + bare + QLatin1String(ext);
            if (QFileInfo(candidate).isFile())
                return QIcon(candidate);
        }
    }
    return {};
}

// The comparison is case-sensitive, so "True" gives the fallback.
bool DesktopEntry::boolValue(const QString &key, bool fallback) const
{
    const QString value = values.value(key).trimmed();
    if (value == u"true" || value == u"1")
        return true;
    if (value == u"false" || value == u"0")
        return false;
    return fallback;
}

} // namespace sw
