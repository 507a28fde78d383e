#pragma once

#include "shell/PastePermissionAlert.h"

#include <QObject>

#include <functional>

namespace sw {

class KeystrokePoster;
class Scheduler;

// Types Ctrl+V into the focused window after the program put an item on the clipboard. Without
// permission to post keystrokes the item stays on the clipboard and the user is told once per
// run. It is the one owner of "a paste of ours is in flight": isSimulatingPaste() is true for
// 0.5 s after each paste posted here or elsewhere (a snippet's, notePastePosted()), so the paste
// stack can tell our own paste keys from the user's. Main thread only.
class PasteSimulator : public QObject
{
    Q_OBJECT
public:
    using AlertPresenter = std::function<PastePermissionAlert::Choice()>;

    PasteSimulator(KeystrokePoster &poster, Scheduler &scheduler, QObject *parent = nullptr);

    // Runs the alert; PastePermissionAlert::run() unless replaced (tests).
    void setAlertPresenter(AlertPresenter presenter) { m_presentAlert = std::move(presenter); }
    // What "Open System Settings" does. Linux has no setting that grants the permission, so by
    // default it does nothing.
    void setOpenSystemSettings(std::function<void()> open)
    {
        m_openSystemSettings = std::move(open);
    }

    // Callers write the clipboard first.
    void simulatePaste();
    // Someone else posted a paste of ours (a snippet's): it is in flight as well.
    void notePastePosted();
    void showPastePermissionAlert();

    bool isSimulatingPaste() const { return m_isSimulatingPaste; }
    bool hasWarnedAboutPastePermission() const { return m_hasWarnedAboutPastePermission; }

private:
    KeystrokePoster &m_poster;
    Scheduler &m_scheduler;
    AlertPresenter m_presentAlert;
    std::function<void()> m_openSystemSettings;
    bool m_isSimulatingPaste = false;
    bool m_hasWarnedAboutPastePermission = false;
};

} // namespace sw
