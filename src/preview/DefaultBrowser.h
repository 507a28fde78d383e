#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace sw {

class Scheduler;

// The name of the desktop's default web browser, for "Open in <browser>". Asked for only when a
// window is about to show it (`xdg-settings get default-web-browser` on a worker, then the
// desktop entry's Name), once per process, and cached: no process runs at start nor per drawing,
// and the main thread never waits for the desktop's answer. Main thread only.
class DefaultBrowser
{
public:
    // The desktop entry of the default browser: its id (file name without ".desktop") and Name.
    struct Entry
    {
        QString id;
        QString name;
    };
    using Lookup = std::function<std::optional<Entry>()>;

    // The name when an earlier ask() has been answered; nothing otherwise. Never asks.
    static std::optional<QString> knownName();
    // Calls `answer` with the name: at once when known, else on a later main-queue turn once the
    // lookup (started now on a worker unless one is under way) is done, unless `context` is gone.
    static void ask(Scheduler &scheduler, const QObject *context,
                    std::function<void(const QString &)> answer);
    // Replaces the lookup and forgets the cached name (tests). A test lookup runs on the main
    // thread, in the answer's turn.
    static void setLookup(Lookup lookup);

    // The name for an entry: the well-known identifiers by table; else the entry's Name, else its
    // id, with every " Helper" removed and the first letter upper-cased. No entry: "Browser".
    static QString nameFor(const std::optional<Entry> &entry);
    // The application's file name without its extension, " Helper" removed, first letter upper.
    static QString nameFromFile(const QString &fileName);

private:
    // The default browser's desktop file name from xdg-settings; empty when unknown. Any thread.
    static QString defaultBrowserFile();
    // The entry for a desktop file name. Main thread only.
    static std::optional<Entry> entryForFile(const QString &file);
};

} // namespace sw
