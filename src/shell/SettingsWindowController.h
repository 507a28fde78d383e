#pragma once

#include "settings/panes/SettingsPaneServices.h"
#include "settings/window/SettingsWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace sw {

class WindowServices;

// Owns the one settings window: opens it (a new window on General, centred), brings a visible
// one forward with its section kept, and closes and releases it on its close request. Ctrl+, in
// any of the program's windows opens it too. Main thread only.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    // The services must outlive the controller; windows may be null.
    SettingsWindowController(SettingsPaneServices services, WindowServices *windows,
                             QObject *parent = nullptr);
    ~SettingsWindowController() override;

    void openSettings();
    // Closes the window if there is one; it is deleted on a later turn, since the request may
    // come from one of its own buttons.
    void closeSettings();
    // The window while it is open (visible or not), else null.
    SettingsWindow *window() const { return m_window; }
    bool isVisible() const;

    // Makes the Snippets section's content, each time the section is shown.
    void setSnippetsPaneFactory(std::function<QWidget *()> factory);
    // What the Storage pane's transfers and the sync group use, from the next window on.
    void setArchiveActions(ArchiveActions *archive) { m_services.archive = archive; }
    void setSyncStatusSource(SyncStatusSource *sync) { m_services.sync = sync; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SettingsPaneServices m_services;
    WindowServices *m_windows;
    QPointer<SettingsWindow> m_window;
    std::function<QWidget *()> m_snippetsFactory;
};

} // namespace sw
