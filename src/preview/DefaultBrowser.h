#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace sw {

class Scheduler;

// The name of the desktop's default web browser, for "Open in <browser>". Asked once per process
// (`xdg-settings get default-web-browser`, then the desktop entry's Name) and cached: no process
// runs per drawing. Main thread only.
class DefaultBrowser
{
public:
    // Asks for the browser on a worker now, so that the first link preview does not wait for
    // the desktop's answer. Nothing when the name is known or a test lookup is set.
    static void prefetch(Scheduler &scheduler, const QObject *context);

    // The desktop entry of the default browser: its id (file name without ".desktop") and Name.
    struct Entry
    {
        QString id;
        QString name;
    };
    using Lookup = std::function<std::optional<Entry>()>;

    // The cached name; the first call runs the lookup.
    static QString name();
    // Replaces the lookup and forgets the cached name (tests).
    static void setLookup(Lookup lookup);

    // The name for an entry: the well-known identifiers by table; else the entry's Name, else its
    // id, with every " Helper" removed and the first letter upper-cased. No entry: "Browser".
    static QString nameFor(const std::optional<Entry> &entry);
    // The application's file name without its extension, " Helper" removed, first letter upper.
    static QString nameFromFile(const QString &fileName);

private:
    static std::optional<Entry> systemLookup();
    // The default browser's desktop file name from xdg-settings; empty when unknown. Any thread.
    static QString defaultBrowserFile();
    // The entry for a desktop file name. Main thread only.
    static std::optional<Entry> entryForFile(const QString &file);
};

} // namespace sw
