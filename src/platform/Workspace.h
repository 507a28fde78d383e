#pragma once

#include "platform/RunningApplication.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// The desktop around us: which application is in front, which run, their icons; opening links
// and showing files. Main thread only.
class Workspace
{
public:
    static inline const QString OwnBundleIdentifier = QStringLiteral("com.varnhollow.Stashwell");

    virtual ~Workspace() = default;

    // The application owning the active window; our own windows report OwnBundleIdentifier.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Applications with windows, in the window manager's order.
    virtual QList<RunningApplication> runningApplications() const = 0;
    // The desktop entry of an installed application, if any.
    virtual std::optional<QString> applicationPath(const QString &bundleIdentifier) const = 0;
    // The icon of an installed application; null when none is found.
    virtual QIcon iconForApplication(const QString &bundleIdentifier) const = 0;

    // Opens a link (mailto:, facetime:...) with the desktop's handler; false when none took it.
    // Not for local files, which could be programs.
    virtual bool openURL(const QUrl &url);
    // Shows the file or folder selected in the file manager, else opens its parent folder;
    // never opens or runs the file itself, and does not wait for the file manager.
    virtual void revealFile(const QString &path);
};

} // namespace sw
