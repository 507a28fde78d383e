#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace sw {

// Shows a file selected in the desktop's file manager through
// org.freedesktop.FileManager1.ShowItems. When no file manager answers (none registered, an
// error, no reply in time), the parent folder is opened instead, and only when it is a folder:
// the file itself is never opened, since a path from the clipboard may name a program or a
// desktop launcher. Main thread only; nothing waits for the file manager.
class FileManagerReveal
{
public:
    static constexpr std::chrono::milliseconds replyTimeout{5000};
    // Opens a folder; the desktop's handler by default.
    using OpenFolder = std::function<bool(const QUrl &)>;

    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(),
                               OpenFolder openFolder = {});

    void reveal(const QString &path) const;
    // The folder that holds the path: "/a/b" for "/a/b/c" and "/a/b/c/"; "/" for "/a".
    static QString parentFolder(const QString &path);

private:
    QDBusConnection m_bus;
    OpenFolder m_openFolder;
};

} // namespace sw
