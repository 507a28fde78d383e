#include "shell/ImageEditorWindows.h"

#include "platform/ActiveWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace sw {

namespace {

// How far each further editor on the same spot moves down and right.
constexpr int CascadeStep = 32;

} // namespace

QRect ImageEditorWindows::cascadedFrame(QRect frame, const QList<QRect> &openFrames,
                                        const QRect &workArea)
{
    // A new editor on an open one's exact frame looked as if nothing had opened.
    for (int tries = 0; tries < 32 && openFrames.contains(frame); ++tries) {
        frame.translate(CascadeStep, CascadeStep);
        if (!workArea.isEmpty() && !workArea.contains(frame))
            frame.moveTopLeft(workArea.topLeft());
    }
    return frame;
}

ImageEditorWindows::ImageEditorWindows(const ImageEditorServices &services,
                                       ActiveWindow *activeWindow, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_activeWindow(activeWindow)
{
}

ImageEditorWindows::~ImageEditorWindows()
{
    for (const QPointer<ImageEditorPanel> &panel : std::as_const(m_windows)) {
        if (panel) {
            panel->disconnect(this);
            delete panel.data();
        }
    }
}

ImageEditorPanel *ImageEditorWindows::open(const QImage &image, const QByteArray &pngData,
                                           const QRect &frame)
{
    QList<QRect> openFrames;
    for (const QPointer<ImageEditorPanel> &open : std::as_const(m_windows)) {
        if (open && open->isVisible())
            openFrames.append(open->geometry());
    }
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    const QRect area = screen ? screen->availableGeometry() : QRect();
    auto *panel =
        new ImageEditorPanel(image, pngData, cascadedFrame(frame, openFrames, area), m_services);
    connect(panel, &ImageEditorPanel::editorClosed, this, &ImageEditorWindows::didClose);
    m_windows.append(panel);
    setRegular(true);
    panel->show();
    panel->raise();
    panel->activateWindow();
    // A window manager may refuse Qt's request: a click on a thumbnail (which takes no focus)
    // counts as no activation, and when the drawer it was opened from goes while it still has
    // the keyboard, the window manager hands it to the window focused before (an older editor,
    // or the program the drawer was opened over). Once mapped, the editor asks as the user
    // would, again and again while it is not the active window, until it has held it a while.
    if (m_activeWindow) {
        if (QWindow *window = panel->windowHandle())
            window->installEventFilter(this);
        // Guarded by the panel, which this object deletes when it goes.
        m_services.scheduler.after(ActivationInterval, panel,
                                   [this, panel] { askForKeyboard(panel, ActivationRequests, 0); });
    }
    return panel;
}

void ImageEditorWindows::askForKeyboard(ImageEditorPanel *panel, int checksLeft, int heldFor)
{
    if (!panel->isVisible() || checksLeft <= 0 || m_used.contains(panel))
        return;
    if (panel->isActiveWindow()) {
        if (++heldFor >= ActivationHeldChecks)
            return;
    } else {
        heldFor = 0;
        panel->raise();
        m_activeWindow->activate(ActiveWindow::WindowId(panel->winId()));
    }
    m_services.scheduler.after(ActivationInterval, panel, [this, panel, checksLeft, heldFor] {
        askForKeyboard(panel, checksLeft - 1, heldFor);
    });
}

bool ImageEditorWindows::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    for (const QPointer<ImageEditorPanel> &panel : std::as_const(m_windows)) {
        if (panel && panel->windowHandle() == watched) {
            watched->removeEventFilter(this);
            m_used.append(panel);
            break;
        }
    }
    return false;
}

void ImageEditorWindows::didClose(ImageEditorPanel *panel)
{
    m_windows.removeIf(
        [panel](const QPointer<ImageEditorPanel> &open) { return !open || open.data() == panel; });
    m_used.removeIf(
        [panel](const QPointer<ImageEditorPanel> &open) { return !open || open.data() == panel; });
    if (panel)
        panel->deleteLater();
    if (m_windows.isEmpty())
        setRegular(false);
}

QList<ImageEditorPanel *> ImageEditorWindows::windows() const
{
    QList<ImageEditorPanel *> open;
    for (const QPointer<ImageEditorPanel> &panel : m_windows) {
        if (panel)
            open.append(panel.data());
    }
    return open;
}

bool ImageEditorWindows::isAnyVisible() const
{
    for (const QPointer<ImageEditorPanel> &panel : m_windows) {
        if (panel && panel->isVisible())
            return true;
    }
    return false;
}

void ImageEditorWindows::setRegular(bool regular)
{
    if (m_regular == regular)
        return;
    m_regular = regular;
    Q_EMIT activationPolicyChanged(regular);
}

} // namespace sw
