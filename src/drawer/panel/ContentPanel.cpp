#include "drawer/panel/ContentPanel.h"

#include "core/SettingsManager.h"
#include "drawer/drag/DragState.h"
#include "drawer/panel/DrawerResizeHandle.h"
#include "platform/Clock.h"
#include "platform/WindowServices.h"
#include "ui/AccessibleRole.h"
#include "ui/Easing.h"
#include "ui/FocusRing.h"
#include "ui/NavigationState.h"
#include "ui/OwnedWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace sw {

ContentPanel::ContentPanel(ClipboardManager *clipboardManager, PinboardManager *pinboardManager,
                           SettingsManager &settings, Scheduler &scheduler, const Clock &clock,
                           QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_clipboardManager(clipboardManager)
    , m_pinboardManager(pinboardManager)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_navigationState(new NavigationState(this))
    , m_slide(scheduler, clock)
{
    setObjectName(QStringLiteral("ContentPanel"));
    // A window of its own for a screen reader, announced by name as it takes the focus.
    setAccessibleRole(this, QAccessible::Window);
    setAccessibleName(accessibleWindowName());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    auto *placeholder = new QWidget;
    placeholder->setAutoFillBackground(true);
    setContentWidget(placeholder);
    m_handle = new DrawerResizeHandle(this);
    connect(m_handle, &DrawerResizeHandle::dragged, this, [this](int globalY) {
        if (m_screen)
            resize(double(m_screen->availableGeometry().bottom() + 1 - globalY));
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ContentPanel::focusWindowChanged);
}

ContentPanel::~ContentPanel()
{
    m_slide.stop();
}

void ContentPanel::setContentWidget(QWidget *content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    layoutChildren();
}

void ContentPanel::setSearching(bool searching)
{
    m_searching = searching;
    if (!searching)
        m_navigatedFromSearch = false;
}

bool ContentPanel::isTabControlFocused() const
{
    const QWidget *focus = QApplication::focusWidget();
    // Only the header's buttons and tabs take the focus by Tab alone; fields and the card strip
    // take it by click too. The first of them may get the focus when the window is activated:
    // Space and Return stay the drawer's until the user tabs to a control.
    return focus && isAncestorOf(focus) && focus->focusPolicy() == Qt::TabFocus &&
           hasKeyboardFocus(*focus);
}

QString ContentPanel::accessibleWindowName()
{
    return QStringLiteral("Stashwell");
}

double ContentPanel::openingHeight(double stored)
{
    // Below one point the window would be empty; X cannot even map it.
    return std::isfinite(stored) && stored >= 1 ? stored : DefaultHeight;
}

double ContentPanel::clampedHeight(double requested, double workAreaHeight)
{
    const double limit = std::min(0.4 * workAreaHeight, MaximumHeight);
    return std::min(limit, std::max(requested, MinimumHeight));
}

bool ContentPanel::setupAndShow(QScreen *screen)
{
    if (!screen)
        return false;
    m_screen = screen;
    const QRect area = screen->availableGeometry();
    // A height beyond the work area would put the header and the handle off the screen.
    const int height =
        qRound(std::min(openingHeight(m_settings.drawerHeight()), double(area.height())));
    m_restingFrame = QRect(area.left(), area.bottom() + 1 - height, area.width(), height);
    applySlide(0);
    winId(); // the native window, so that its states are in place before it maps
    if (m_windows)
        m_windows->setOnAllDesktops(windowHandle());
    show();
    raise();
    activateWindow();
    startSlide(true);
    return true;
}

void ContentPanel::animateSlideOut(std::function<void()> completion)
{
    if (!m_screen) {
        if (completion)
            completion();
        return;
    }
    const bool alreadyLeaving = m_slide.isRunning() && !m_slidingIn;
    m_slideOutCompletion = std::move(completion);
    if (!alreadyLeaving)
        startSlide(false);
}

void ContentPanel::startSlide(bool in)
{
    m_slidingIn = in;
    // A slide-out that interrupts the slide-in starts from where the panel is, keeping its pace.
    const double from = m_fraction;
    const double span = in ? 1.0 - from : from;
    const Scheduler::Duration duration{qRound64(double(SlideDuration.count()) * span)};
    m_slide.start(
        duration,
        [this, in, from, span](double t) {
            // The usual ease-out for arriving and ease-in for leaving.
            const double eased = in ? easeOut(t) : easeIn(t);
            applySlide(in ? from + span * eased : from - span * eased);
        },
        [this, in] {
            if (in) {
                Q_EMIT slidIn();
            } else if (auto completion = std::exchange(m_slideOutCompletion, {})) {
                completion();
            }
        });
}

void ContentPanel::applySlide(double fraction)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    const int visible = qRound(m_restingFrame.height() * m_fraction);
    // X windows cannot be empty; one line at the bottom edge stands for "none".
    const int height = std::max(1, visible);
    setGeometry(m_restingFrame.left(), m_restingFrame.bottom() + 1 - height, m_restingFrame.width(),
                height);
    // The fade needs a compositor; the offscreen platform only complains about it.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(m_fraction);
    layoutChildren();
}

void ContentPanel::layoutChildren()
{
    const int full = m_restingFrame.isValid() ? m_restingFrame.height() : height();
    // The content keeps its full height and hangs from the top edge, so it rises with the panel
    // (a short window shows its top). X keeps a resized window's old top rows where they were
    // (Qt asks for north-west bit gravity): with the content moving with the top edge they are
    // still right, and no stale copy of the header shows before the next paint.
    if (m_content)
        m_content->setGeometry(0, 0, width(), full);
    if (m_handle) {
        m_handle->setGeometry(0, 0, width(), DrawerResizeHandle::Thickness);
        m_handle->raise();
    }
}

void ContentPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ContentPanel::resize(double requested)
{
    if (!m_screen)
        return;
    const QRect area = m_screen->availableGeometry();
    const double height = clampedHeight(requested, area.height());
    const int rounded = std::max(1, qRound(height));
    m_restingFrame =
        QRect(m_restingFrame.left(), area.bottom() + 1 - rounded, m_restingFrame.width(), rounded);
    if (!m_slide.isRunning())
        applySlide(1);
    m_settings.setDrawerHeight(height);
}

QRect ContentPanel::editorFrame() const
{
    const QRect frame = m_restingFrame.isValid() ? m_restingFrame : geometry();
    const double side = frame.height() - 64 - (m_settings.showKeyboardHints() ? 28 : 0);
    const int index = m_navigationState->selectedIndex();
    double x = frame.left() + 20 + index * (side + 14) + side / 2 - 250;
    if (m_screen) {
        const QRect area = m_screen->availableGeometry();
        x = std::max(double(area.left() + 16), std::min(double(area.right() + 1 - 516), x));
    }
    return QRect(qRound(x), frame.top() - 12 - 400, 500, 400);
}

void ContentPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_content && m_content->geometry().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    close();
}

void ContentPanel::setKeyCompanions(std::function<QList<QWidget *>()> companions)
{
    m_keyCompanions = std::move(companions);
}

bool ContentPanel::ownsWindow(const QWindow *window) const
{
    return isOwnedWindow(this, window);
}

void ContentPanel::focusWindowChanged(QWindow *window)
{
    if (window && window == windowHandle()) {
        m_wasKey = true;
        return;
    }
    if (!m_wasKey || ownsWindow(window))
        return;
    m_wasKey = false;
    Q_EMIT resignedKey();
    m_scheduler.post(this, [this] { hideIfInactive(); });
}

void ContentPanel::hideIfInactive()
{
    if (DragState::shared().draggedItemId())
        return;
    QWindow *key = QGuiApplication::focusWindow();
    // The focus came back (a window manager passing it through on the way, a popup closing).
    if (ownsWindow(key))
        return;
    if (m_keyCompanions) {
        for (QWidget *window : m_keyCompanions()) {
            if (window && window->isVisible() && isOwnedWindow(window, key))
                return;
        }
    }
    Q_EMIT dismissRequested(false);
}

} // namespace sw
