/*
 * Hands links to Qt's desktop services and paths to the file manager, turning away local files and
 * invalid URLs.
 */
#include "platform/Workspace.h"

#include "platform/FileManagerReveal.h"

#include <QDesktopServices>

namespace sw {

bool Workspace::openURL(const QUrl &url)
{
    if (!url.isValid() || url.isLocalFile())
        return false;
    return QDesktopServices::openUrl(url);
}

void Workspace::revealFile(const QString &path)
{
    FileManagerReveal().reveal(path);
}

} // namespace sw
