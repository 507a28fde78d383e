#pragma once

#include "platform/DesktopEntryIndex.h"
#include "platform/Workspace.h"

#include <memory>

namespace sw {

struct X11WorkspaceSession;

// The workspace read from the window manager's EWMH properties on Qt's own X connection.
// An application is identified by its desktop entry, found from the window's
// _GTK_APPLICATION_ID / _KDE_NET_WM_DESKTOP_FILE, else its WM_CLASS (see
// DesktopEntryIndex::findByWmClass); without one, by its WM_CLASS class. Windows of this process
// report Workspace::OwnBundleIdentifier. Without an X connection (offscreen platform) there is no
// frontmost application and no running one.
// Main thread only; each call is a few X round trips.
class X11Workspace : public Workspace
{
public:
    explicit X11Workspace(std::shared_ptr<DesktopEntryIndex> entries = {});
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    // One entry per application and process, at the place of its first window in
    // _NET_CLIENT_LIST; regular when any of its windows is.
    QList<RunningApplication> runningApplications() const override;
    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override;
    QIcon iconForApplication(const QString &bundleIdentifier) const override;

    DesktopEntryIndex &desktopEntries() const { return *m_entries; }

private:
    X11WorkspaceSession *session() const;
    std::optional<DesktopEntry> entryFor(const QString &desktopIdHint, const QString &instance,
                                         const QString &wmClass) const;

    std::shared_ptr<DesktopEntryIndex> m_entries;
    mutable std::unique_ptr<X11WorkspaceSession> m_session;
    mutable bool m_triedSession = false;
};

} // namespace sw
