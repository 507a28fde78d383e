/*
 * Switches starting at login by writing, removing and reading a desktop entry in the user's
 * autostart folder. A user entry decides alone when it exists; otherwise the first system-wide
 * entry found does. Disabling therefore takes two forms: the user entry is deleted when nothing
 * lies beneath it, and replaced by a hidden one when a system-wide entry would take over.
 */
#include "platform/XdgLoginItem.h"

#include "platform/DesktopEntry.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sw {

namespace {

QString configHome()
{
    // An unset, empty or relative variable falls back to ~/.config, since the XDG rules have
    // relative paths ignored.
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.config");
}

// One Exec argument: quoted when it holds a reserved character, with the characters that stay
// special inside quotes escaped, '%' doubled (it starts field codes), then escaped as a string.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    // An empty argument must be written as a pair of quotes, or it would vanish from the command
    // line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        needsQuotes = needsQuotes || reserved.contains(c);
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        quoted.append(c);
    }
    // Every character that got a backslash above is also in the reserved set, so the unquoted form
    // never needs one.
    quoted = needsQuotes ? u'"' + quoted + u'"' : argument;
    quoted.replace(u'%', QStringLiteral("%%"));
    // A reader undoes string escapes before it parses Exec, so backslashes double again: /opt/a$b
    // is "/opt/a\$b" after quoting and "/opt/a\\$b" in the file.
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            escaped.append(QStringLiteral("\\\\"));
            break;
        case '\n':
            escaped.append(QStringLiteral("\\n"));
            break;
        case '\t':
            escaped.append(QStringLiteral("\\t"));
            break;
        case '\r':
            escaped.append(QStringLiteral("\\r"));
            break;
        default:
            escaped.append(c);
        }
    }
    return escaped;
}

bool startsAtLogin(const QString &path)
{
    // An entry that fails to load counts as off, one without the GNOME key as on.
    const auto entry = DesktopEntry::load(path, {});
    return entry && !entry->hidden &&
           entry->boolValue(QStringLiteral("X-GNOME-Autostart-enabled"), true);
}

} // namespace

XdgLoginItem::XdgLoginItem(QString executable)
    : m_executable(std::move(executable))
{
}

QString XdgLoginItem::fileName()
{
    return Workspace::OwnBundleIdentifier + QStringLiteral(".desktop");
}

QString XdgLoginItem::userEntryPath()
{
    return configHome() + QStringLiteral("/autostart/") + fileName();
}

QString XdgLoginItem::systemEntryPath() const
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    // Folders are listed in order of precedence, so the first match wins; relative ones are
    // skipped.
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        const QString path = dir + QStringLiteral("/autostart/") + fileName();
        if (QDir::isAbsolutePath(dir) && QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString XdgLoginItem::executable() const
{
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

bool XdgLoginItem::isEnabled() const
{
    const QString user = userEntryPath();
    // Existence is enough to stop here: a hidden or unloadable user entry means off, whatever the
    // system-wide one says.
    if (QFileInfo::exists(user))
        return startsAtLogin(user);
    const QString system = systemEntryPath();
    return !system.isEmpty() && startsAtLogin(system);
}

bool XdgLoginItem::setEnabled(bool enabled)
{
    const QString path = userEntryPath();
    // Without a system-wide entry to mask, disabling is removing ours.
    if (!enabled && systemEntryPath().isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The old entry stays intact until commit() replaces it, and commit() also fails after a
    // failed write, so its result covers both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryContents(!enabled));
    return file.commit();
}

QByteArray XdgLoginItem::entryContents(bool hidden) const
{
    // Both values go into one arg() call, which substitutes in a single pass; chained calls could
    // expand a "%2" that is part of the path.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Stashwell\n"
                                  "Exec=%1\n"
                                  "X-GNOME-Autostart-enabled=%2\n")
                       .arg(execArgument(executable()), hidden ? u"false" : u"true");
    if (hidden)
        text += QStringLiteral("Hidden=true\n");
    return text.toUtf8();
}

} // namespace sw
