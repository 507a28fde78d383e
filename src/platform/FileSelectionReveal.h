#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

namespace sw {

// Shows several files selected together in one file-manager window: one
// org.freedesktop.FileManager1.ShowItems call with every URI. When no file manager answers, the
// folder that holds them all is opened instead, and only when it is a folder: the files
// themselves are never opened, since paths from the clipboard may name programs or launchers.
// Relative paths are left out. Main thread only; nothing waits for the file manager.
class FileSelectionReveal
{
public:
    static constexpr std::chrono::milliseconds replyTimeout{5000};
    // Opens a folder; the desktop's handler by default.
    using OpenFolder = std::function<bool(const QUrl &)>;

    explicit FileSelectionReveal(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 OpenFolder openFolder = {});

    void reveal(const QStringList &paths) const;
    // The deepest folder holding every path: "/a/b" for "/a/b/c" and "/a/b/d/e"; "/" when they
    // share nothing more; empty when there is no absolute path.
    static QString commonFolder(const QStringList &paths);

private:
    QDBusConnection m_bus;
    OpenFolder m_openFolder;
};

} // namespace sw
