#pragma once

#include "annotation/ImageEditorPanel.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

namespace sw {

class ActiveWindow;

// The open image editors, any number at once, each independent. The program counts as a
// regular application (in the taskbar) while at least one is open and returns to an accessory
// one when the last closes. Main thread only.
class ImageEditorWindows : public QObject
{
    Q_OBJECT
public:
    // How often a new editor asks the window manager for the keyboard while it does not have it,
    // and how many times at most.
    static constexpr Scheduler::Duration ActivationInterval{100};
    static constexpr int ActivationRequests = 20;
    // Checks in a row the editor must hold the keyboard before it stops watching (a window
    // manager may give a new window the keyboard and take it back a moment later), unless the
    // user types or clicks in it first.
    static constexpr int ActivationHeldChecks = 3;

    // activeWindow: how a new editor asks for the keyboard as the user would; null leaves it to
    // Qt's own request.
    explicit ImageEditorWindows(const ImageEditorServices &services,
                                ActiveWindow *activeWindow = nullptr, QObject *parent = nullptr);
    ~ImageEditorWindows() override;

    // Opens an editor on the picture in this frame (at least 800 × 600), in front and active.
    // Every way of opening one (a thumbnail's Annotate, the preview's Edit) comes through here.
    ImageEditorPanel *open(const QImage &image, const QByteArray &pngData, const QRect &frame);
    // An editor closed: it is forgotten and deleted on a later turn.
    void didClose(ImageEditorPanel *panel);

    QList<ImageEditorPanel *> windows() const;
    // The frame moved down and right past every open editor's identical frame, back to the work
    // area's corner where it would leave it.
    static QRect cascadedFrame(QRect frame, const QList<QRect> &openFrames, const QRect &workArea);
    bool isAnyVisible() const;
    bool isRegularActivation() const { return m_regular; }

Q_SIGNALS:
    void activationPolicyChanged(bool regular);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRegular(bool regular);
    // Runs only while the panel exists: its own scheduler calls are guarded by it.
    void askForKeyboard(ImageEditorPanel *panel, int checksLeft, int heldFor);

    ImageEditorServices m_services;
    ActiveWindow *m_activeWindow;
    QList<QPointer<ImageEditorPanel>> m_windows;
    // Editors the user has typed or clicked in: they have had the keyboard, and asking for it
    // again could take it from where the user went next.
    QList<QPointer<ImageEditorPanel>> m_used;
    bool m_regular = false;
};

} // namespace sw
