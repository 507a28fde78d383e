/*
 * Scans the application folders into one list of entries, with several hashes that map ids and
 * window classes to positions in that list. Lookups are const and trigger the first scan
 * themselves, which is why the tables are mutable. A scan also records the modification time of
 * each folder it met, and rescanIfChanged() compares these with the disk to decide whether to
 * build everything anew.
 */
#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace sw {

namespace {

QString folded(const QString &s)
{
    return s.toCaseFolded();
}

// A missing folder gives an invalid time. Invalid times compare equal, so a folder that stays
// missing is no change, while one that appears or vanishes is.
QDateTime folderTime(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.lastModified() : QDateTime();
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirectories)
    : m_fixedDirectories(std::move(applicationDirectories))
{
}

QStringList DesktopEntryIndex::dataDirectories()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty variable is not an absolute path either, so it gets the default too.
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are invalid and ignored, as the base-directory rules say.
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    // Cleaned before comparing, so "/usr/share/" and "/usr/share" count as one. The first
    // occurrence stays, which keeps the order of precedence.
    for (QString &dir : dirs)
        dir = QDir::cleanPath(dir);
    dirs.removeDuplicates();
    return dirs;
}

QStringList DesktopEntryIndex::defaultApplicationDirectories()
{
    QStringList dirs;
    for (const QString &dir : dataDirectories())
        dirs << dir + QStringLiteral("/applications");
    return dirs;
}

QStringList DesktopEntryIndex::directories() const
{
    return m_fixedDirectories.isEmpty() ? defaultApplicationDirectories() : m_fixedDirectories;
}

std::optional<DesktopEntry> DesktopEntryIndex::findById(const QString &id) const
{
    ensureScanned();
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return std::nullopt;
    return m_entries.at(*it);
}

std::optional<DesktopEntry> DesktopEntryIndex::findByWmClass(const QString &instance,
                                                             const QString &wmClass) const
{
    ensureScanned();
    const QString names[] = {instance, wmClass};
    // Tries both names in one table before the caller moves on to the next, so a class that
    // matches StartupWMClass beats an instance that matches only an id. Tables with folded keys
    // need the name folded as well.
    const auto lookup = [&](const QHash<QString, qsizetype> &table,
                            bool fold) -> std::optional<DesktopEntry> {
        for (const QString &name : names) {
            if (name.isEmpty())
                continue;
            const auto it = table.constFind(fold ? folded(name) : name);
            if (it != table.cend())
                return m_entries.at(*it);
        }
        return std::nullopt;
    };
    if (auto entry = lookup(m_byStartupWmClass, false))
        return entry;
    if (auto entry = lookup(m_byIdFolded, true))
        return entry;
    return lookup(m_byLastComponentFolded, true);
}

QList<DesktopEntry> DesktopEntryIndex::entries() const
{
    ensureScanned();
    return m_entries;
}

void DesktopEntryIndex::rescan()
{
    scan();
}

bool DesktopEntryIndex::rescanIfChanged()
{
    if (!m_scanned) {
        scan();
        return true;
    }
    // A changed environment shows as roots we never looked at.
    bool changed = false;
    for (const QString &root : directories())
        changed = changed || !m_folderTimes.contains(root);
    // A folder's time changes when something in it is added, removed or renamed. A file edited in
    // place leaves it alone, so that needs rescan().
    for (auto it = m_folderTimes.cbegin(); !changed && it != m_folderTimes.cend(); ++it)
        changed = folderTime(it.key()) != it.value();
    if (changed)
        scan();
    return changed;
}

void DesktopEntryIndex::ensureScanned() const
{
    if (!m_scanned)
        scan();
}

void DesktopEntryIndex::scan() const
{
    m_scanned = true;
    m_entries.clear();
    m_byId.clear();
    m_byIdFolded.clear();
    m_byLastComponentFolded.clear();
    m_byStartupWmClass.clear();
    m_folderTimes.clear();

    // Ids met so far, hidden ones included: a Hidden=true entry masks the same id further down.
    QSet<QString> seen;
    for (const QString &root : directories()) {
        // Recorded even when the folder does not exist, so that its later creation is noticed.
        m_folderTimes.insert(root, folderTime(root));
        if (!m_folderTimes.value(root).isValid())
            continue;
        QStringList relativePaths;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const QDir rootDir(root);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            // Subfolders are recorded too, because a file added in one does not touch the time of
            // the root.
            if (info.isDir())
                m_folderTimes.insert(path, info.lastModified());
            else if (path.endsWith(QLatin1String(".desktop")))
                relativePaths << rootDir.relativeFilePath(path);
        }
        // Directory order is arbitrary; sorting makes it repeatable which entry wins a shared
        // name.
        relativePaths.sort();
        for (const QString &relative : relativePaths) {
            // ".desktop" has 8 characters: "foo/bar.desktop" becomes "foo/bar", then "foo-bar".
            QString id = relative.chopped(8);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Marked before loading, so an unreadable file or one of another type masks the id in
            // later folders as well.
            seen.insert(id);
            auto entry = DesktopEntry::load(root + u'/' + relative, id);
            if (!entry || entry->hidden)
                continue;
            if (!entry->type.isEmpty() && entry->type != u"Application")
                continue;
            index(std::move(*entry));
        }
    }
}

void DesktopEntryIndex::index(DesktopEntry entry) const
{
    // Where several entries share a name, the first one (the user's, then by folder order) wins.
    const auto insertFirst = [](QHash<QString, qsizetype> &table, const QString &key, qsizetype i) {
        if (!key.isEmpty() && !table.contains(key))
            table.insert(key, i);
    };
    // The position the entry will take once it is appended at the end. The append comes last
    // because it moves away the strings used as keys.
    const qsizetype i = m_entries.size();
    // Needs no check for duplicates, since scan() passes each id once. Folded ids can still
    // collide, as "Foo" and "foo" do.
    m_byId.insert(entry.id, i);
    insertFirst(m_byIdFolded, folded(entry.id), i);
    insertFirst(m_byStartupWmClass, entry.startupWmClass, i);
    // "org.example.Viewer" is also found as "viewer". An id without a dot is left out here, being
    // covered by the folded ids.
    const qsizetype dot = entry.id.lastIndexOf(u'.');
    if (dot > 0)
        insertFirst(m_byLastComponentFolded, folded(entry.id.mid(dot + 1)), i);
    m_entries << std::move(entry);
}

} // namespace sw
