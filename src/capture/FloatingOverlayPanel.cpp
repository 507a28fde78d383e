/*
 * Runs the life of one screenshot card: it hosts the view, turns the view's callbacks into
 * clipboard, file and editor work, and asks its owner through the hooks to take the card away. The
 * full PNG bytes are what the three actions work from; the thumbnail is only shown. Keyboard focus
 * is refused at first, and takeKeyboard and releaseKeyboard switch that on the native window.
 */
#include "capture/FloatingOverlayPanel.h"

#include "capture/FloatingOverlayLayout.h"
#include "capture/FloatingOverlayView.h"
#include "capture/OverlayTextButton.h"
#include "capture/ScreenshotImages.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/WindowServices.h"
#include "ui/AccessibleFactory.h"
#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace sw {

FloatingOverlayPanel::FloatingOverlayPanel(const QImage &thumbnail, const QByteArray &pngData,
                                           Pasteboard &pasteboard, const Clock &clock,
                                           Scheduler &scheduler, WindowServices *windows,
                                           Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_thumbnail(thumbnail)
    , m_pngData(pngData)
    , m_pasteboard(pasteboard)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_hooks(std::move(hooks))
    , m_view(new FloatingOverlayView(thumbnail, &scheduler, this))
    , m_announcer(new Announcer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Screenshot thumbnail"));
    giveAccessibleRole(this, QAccessible::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const int height = std::max(100, m_view->sizeHint().height());
    setFixedSize(Width, height);
    // The callbacks hold a guarded pointer, so one that is called after the panel is destroyed
    // does nothing.
    QPointer<FloatingOverlayPanel> self(this);
    const auto call = [self](void (FloatingOverlayPanel::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    m_view->onCopy = call(&FloatingOverlayPanel::copyToClipboard);
    m_view->onSave = call(&FloatingOverlayPanel::saveToFile);
    m_view->onAnnotate = call(&FloatingOverlayPanel::openInEditor);
    m_view->onClose = call(&FloatingOverlayPanel::dismiss);
    // With window services, windowHandle() is null until create() has made the native window,
    // hence the order. Without them, Qt's own attribute and flag keep the card from taking the
    // focus.
    if (windows) {
        windows->setNoFocusPanel(this);
        // The desktop request goes with the native window, before it maps.
        create();
        windows->setOnAllDesktops(windowHandle());
    } else {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    }
}

// The order matters: the native window must exist before its flag can be changed, the flag must be
// cleared before activation is requested, and the actions must show before Copy can hold the
// focus. The flag is changed on the QWindow because QWidget::setWindowFlag would hide a card that
// is already on screen.
void FloatingOverlayPanel::takeKeyboard()
{
    m_hasKeyboard = true;
    winId();
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    m_view->setKeepsActionsShown(true);
    raise();
    activateWindow();
    m_view->copyButton()->setFocus(Qt::TabFocusReason);
}

void FloatingOverlayPanel::releaseKeyboard()
{
    // Makes a repeated call, or one without an earlier takeKeyboard, harmless.
    if (!m_hasKeyboard)
        return;
    m_hasKeyboard = false;
    m_view->setKeepsActionsShown(false);
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void FloatingOverlayPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed here even without a hook. The panel does not release the keyboard itself;
    // that is left to the owner.
    if (event->key() == Qt::Key_Escape) {
        if (m_hooks.onKeyboardDone)
            m_hooks.onKeyboardDone();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and Enter click the focused button. With no button in focus, the key goes on to
        // the base class.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget())) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Each action calls this as its last step, so none of them uses the card after the owner has taken
// it.
void FloatingOverlayPanel::removeCard()
{
    if (m_hooks.removeCard)
        m_hooks.removeCard(this);
}

void FloatingOverlayPanel::copyToClipboard()
{
    PasteboardContent content;
    content.setData(PasteboardType::PNG, m_pngData);
    // The history records the picture as a new copy.
    m_pasteboard.writeAsCopy(content);
    removeCard();
}

void FloatingOverlayPanel::saveToFile()
{
    const QString name = ScreenshotImages::screenshotFileName(m_clock.now());
    // A missing hook counts as a cancelled choice: the path is empty, nothing is written and the
    // card stays.
    const QString path = m_hooks.chooseSaveFile ? m_hooks.chooseSaveFile(name) : QString();
    if (path.isEmpty())
        return;
    QFile file(path);
    // QFile buffers its writes, so a full disk may show up only at flush(); all three steps must
    // succeed before the card may go.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(m_pngData) != m_pngData.size() || !file.flush()) {
        // The card stays, so the picture is not lost with the failed file.
        if (m_hooks.reportSaveError)
            m_hooks.reportSaveError(file.errorString());
        return;
    }
    file.close();
    removeCard();
}

void FloatingOverlayPanel::openInEditor()
{
    // Decodes the full picture, not the thumbnail; if that fails, the card stays.
    QImage image;
    if (!image.loadFromData(m_pngData, "PNG"))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QRect frame = FloatingOverlayLayout::editorFrame(screen ? &visible : nullptr);
    if (m_hooks.openImageEditor)
        m_hooks.openImageEditor(image, m_pngData, frame);
    removeCard();
}

void FloatingOverlayPanel::dismiss()
{
    removeCard();
}

void FloatingOverlayPanel::fadeOut(std::function<void()> completion)
{
    if (!m_fade)
        m_fade = new FrameAnimation(m_scheduler, this);
    // Starts from the present opacity, so a half-faded card does not jump back to full. The curve
    // begins gently: from 1, progress 0.5 gives 0.75. The panel is not hidden or closed here;
    // whatever follows is up to completion.
    const qreal start = windowOpacity();
    QPointer<FloatingOverlayPanel> self(this);
    m_fade->start(
        FadeDuration,
        [self, start](double progress) {
            if (self)
                self->setWindowOpacity(start * (1 - progress * progress));
        },
        std::move(completion));
}

} // namespace sw
