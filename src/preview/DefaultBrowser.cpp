#include "preview/DefaultBrowser.h"

#include "platform/DesktopEntryIndex.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace sw {

namespace {

struct Cache
{
    DefaultBrowser::Lookup lookup;
    std::optional<QString> name;
};

Cache &cache()
{
    static Cache c;
    return c;
}

QString cleaned(QString name)
{
    name.remove(QStringLiteral(" Helper"));
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

} // namespace

QString DefaultBrowser::name()
{
    Cache &c = cache();
    if (!c.name)
        c.name = nameFor(c.lookup ? c.lookup() : systemLookup());
    return *c.name;
}

void DefaultBrowser::setLookup(Lookup lookup)
{
    cache().lookup = std::move(lookup);
    cache().name.reset();
}

QString DefaultBrowser::nameFor(const std::optional<Entry> &entry)
{
    if (!entry || (entry->id.isEmpty() && entry->name.isEmpty()))
        return QStringLiteral("Browser");
    static const QHash<QString, QString> known{
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Edge")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave")},
        {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi")},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")},
        {QStringLiteral("com.arc.browser"), QStringLiteral("Arc")},
    };
    if (const auto hit = known.constFind(entry->id); hit != known.constEnd())
        return *hit;
    if (!entry->name.isEmpty())
        return cleaned(entry->name);
    return cleaned(entry->id);
}

QString DefaultBrowser::nameFromFile(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return cleaned(dot > 0 ? fileName.left(dot) : fileName);
}

void DefaultBrowser::prefetch(Scheduler &scheduler, const QObject *context)
{
    if (cache().name || cache().lookup)
        return;
    scheduler.background([] { return defaultBrowserFile(); }, context,
                         [](const QString &file) {
                             if (!cache().name && !cache().lookup)
                                 cache().name = nameFor(entryForFile(file));
                         });
}

std::optional<DefaultBrowser::Entry> DefaultBrowser::systemLookup()
{
    return entryForFile(defaultBrowserFile());
}

QString DefaultBrowser::defaultBrowserFile()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(500);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<DefaultBrowser::Entry> DefaultBrowser::entryForFile(const QString &file)
{
    if (file.isEmpty())
        return std::nullopt;
    Entry entry;
    entry.id = file.endsWith(QStringLiteral(".desktop")) ? file.chopped(8) : file;
    if (const auto desktop = DesktopEntryIndex().findById(entry.id))
        entry.name = desktop->name;
    if (entry.name.isEmpty())
        entry.name = nameFromFile(file);
    return entry;
}

} // namespace sw
