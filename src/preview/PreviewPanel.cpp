/*
 * Hosts one PreviewView in a frameless window, replaces it for each item and glides the window
 * from frame to frame. setContent builds the view and relays its callbacks to the shell; retarget
 * starts the glide, then calls setContent with the final frame so that the arrow is aimed for
 * where the window will stop. Each change of size leads to updateMask, which cuts the window's
 * shape anew. The constructor makes no view, so the panel has nothing to show until setContent is
 * called.
 */
#include "preview/PreviewPanel.h"

#include "preview/ArrowShape.h"
#include "preview/ArrowStrip.h"
#include "preview/PreviewEditingState.h"
#include "preview/PreviewView.h"
#include "ui/AccessibleFactory.h"
#include "ui/Easing.h"
#include "ui/FrameAnimation.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

PreviewPanel::PreviewPanel(const ClipboardItem &item, const PreviewServices &services,
                           double arrowTargetX, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_item(item)
    , m_services(services)
    , m_editingState(new PreviewEditingState(this))
    , m_arrowTargetX(arrowTargetX)
    , m_move(new FrameAnimation(services.scheduler, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Stashwell Preview"));
    setAccessibleName(QStringLiteral("Preview"));
    giveAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("StashwellPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::setContent(const ClipboardItem &item, std::optional<QRect> frame)
{
    // The arrow is placed relative to the frame: a target at 700 with a frame starting at 500
    // gives 200.
    const QRect reference = frame.value_or(geometry());
    const double arrowX = m_arrowTargetX - reference.left();
    // The callbacks are looked up when they are called, so setCallbacks also takes effect on a
    // view that already exists.
    QPointer<PreviewPanel> self(this);
    PreviewCallbacks forView;
    // Each callback reaches the shell through the panel, and does nothing once it is gone.
    forView.onDismiss = [self] {
        if (self && self->m_callbacks.onDismiss)
            self->m_callbacks.onDismiss();
    };
    forView.onOpenEditor = [self](const ClipboardItem &i, const QRect &r) {
        if (self && self->m_callbacks.onOpenEditor)
            self->m_callbacks.onOpenEditor(i, r);
    };
    forView.onOpenImageEditor = [self](const ClipboardItem &i) {
        if (self && self->m_callbacks.onOpenImageEditor)
            self->m_callbacks.onOpenImageEditor(i);
    };
    forView.onCloseAll = [self] {
        if (self && self->m_callbacks.onCloseAll)
            self->m_callbacks.onCloseAll();
    };
    auto *view = new PreviewView(item, m_services, *m_editingState, arrowX, forView, this);
    // The old view's focused control goes away with it, so an active panel must hand the focus to
    // the new view. An inactive one leaves the focus alone.
    const bool hadKeyboard = isActiveWindow();
    if (m_view) {
        layout()->removeWidget(m_view);
        m_view->hide();
        // Deleted later rather than at once, because a handler of the old view may still be
        // running when this is called.
        m_view->deleteLater();
    }
    m_view = view;
    layout()->addWidget(view);
    // A child added to a window already on screen stays hidden until shown; in a hidden panel it
    // appears together with the panel.
    if (isVisible())
        view->show();
    updateMask();
    if (hadKeyboard)
        if (QWidget *first = view->firstFocus())
            first->setFocus(Qt::OtherFocusReason);
}

void PreviewPanel::takeKeyboard()
{
    raise();
    activateWindow();
    if (m_view)
        if (QWidget *first = m_view->firstFocus())
            first->setFocus(Qt::OtherFocusReason);
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(focusWidget());
    // The keypad's Enter carries KeypadModifier, so that one is ignored; with Shift, Ctrl or Alt
    // the key goes to the base class.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (button && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto *tool = qobject_cast<QToolButton *>(button);
        // showMenu() returns only once the menu has closed.
        if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
            tool->showMenu();
        else
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::retarget(const ClipboardItem &item, const QRect &frame, double arrowTargetX)
{
    // Stored before setContent, which reads it to place the arrow.
    m_arrowTargetX = arrowTargetX;
    // Taken from where the window is now, so a retarget in the middle of a glide goes on from
    // there.
    const QRect start = geometry();
    m_move->start(MoveDuration, [this, start, frame](double progress) {
        const double t = easeInOut(progress);
        // Rounded to whole pixels: from 100 to 301 at t = 0.5 gives 200.5, so 201.
        const auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
        setGeometry(mix(start.x(), frame.x()), mix(start.y(), frame.y()),
                    mix(start.width(), frame.width()), mix(start.height(), frame.height()));
    });
    setContent(item, frame);
}

bool PreviewPanel::isMoving() const
{
    return m_move->isRunning();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask is relative to the window, so a glide step that only moves the panel needs no new
    // one.
    updateMask();
}

void PreviewPanel::updateMask()
{
    // Without a compositor the clear parts would be drawn black: the window takes the shape of
    // the card and the arrow instead.
    if (!m_view)
        return;
    // The layout is applied at once because the arrow's rectangle is read below, and a view just
    // built has not been laid out yet.
    m_view->resize(size());
    if (QLayout *l = m_view->layout())
        l->activate();
    // The card's rectangle stops short of the bottom strip, where only the arrow is added. The
    // lower bound keeps the height from going negative in a very low window.
    QRegion shape(0, 0, width(), std::max(0, height() - int(ArrowShape::height)));
    const ArrowStrip *strip = m_view->arrowStrip();
    const QPainterPath arrow =
        ArrowShape::path(strip->arrowRect().translated(0, height() - ArrowShape::height));
    shape += QRegion(arrow.toFillPolygon().toPolygon());
    setMask(shape);
}

} // namespace sw
