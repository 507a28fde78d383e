/*
 * Sizes and places the stack's window around a view that does the listing, and passes the view's
 * requests on to the owner. A change of the stack or of the view mode ends in updateFrame(), which
 * works out the height from the item count and moves the window there, at once or in steps. Focus
 * is refused until takeKeyboard() lifts the window flag, and releaseKeyboard() sets it again. Work
 * that follows a stack change or a click is posted through the scheduler, so it runs after the
 * current handler has returned.
 */
#include "pastestack/PasteStackPanel.h"

#include "pastestack/PasteStackManager.h"
#include "pastestack/PasteStackView.h"
#include "platform/Scheduler.h"
#include "platform/WindowServices.h"
#include "ui/AccessibleFactory.h"
#include "ui/Announcer.h"
#include "ui/Easing.h"
#include "ui/FrameAnimation.h"
#include "ui/NavigationState.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace sw {
namespace {

using namespace std::chrono_literals;

constexpr int HeaderHeight = 44;
constexpr int EmptyStateHeight = 150;
constexpr int ItemRowHeight = 50;
constexpr int GridRowHeight = 102;
// Must equal the view's own GridColumns, or the height is worked out for the wrong number of rows.
constexpr int PanelGridColumns = 3;
constexpr int VerticalPadding = 16;
constexpr int MinHeight = 150;
constexpr int MaxHeight = 600;

} // namespace

PasteStackPanel::PasteStackPanel(PasteStackManager &manager, const StackItemContext &context,
                                 WindowServices *windows, Callbacks callbacks, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
    , m_manager(manager)
    , m_context(context)
    , m_callbacks(std::move(callbacks))
    , m_navigation(new NavigationState(this))
    , m_animation(new FrameAnimation(context.scheduler, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Paste Stack"));
    setAccessibleName(QStringLiteral("Paste Stack"));
    giveAccessibleRole(this, QAccessible::Window);
    if (windows) {
        windows->setNoFocusPanel(this);
        // Creates the native window now; before that windowHandle() is null.
        winId();
        windows->setOnAllDesktops(windowHandle());
    }

    // The view is this panel's child, so its callbacks never outlive the panel; the paste runs
    // a turn later and is dropped with the panel.
    PasteStackView::Callbacks viewCallbacks;
    viewCallbacks.onClose = [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    };
    // The panel keeps its own copy of the mode, because heights are also worked out when the stack
    // changes.
    viewCallbacks.onViewModeChanged = [this](PasteStackViewMode mode) {
        m_isGrid = mode == PasteStackViewMode::Grid;
        updateFrame(heightFor(m_manager.stackItems().size(), m_isGrid), true);
    };
    viewCallbacks.dismiss = [this](bool paste) {
        if (!paste)
            return;
        m_context.scheduler.post(this, [this] {
            if (m_callbacks.simulatePaste)
                m_callbacks.simulatePaste();
        });
    };
    m_view = new PasteStackView(manager, *m_navigation, context, std::move(viewCallbacks), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    updateFrame(heightFor(manager.stackItems().size(), m_isGrid), false);

    // The height follows the stack on the turn after it changed; a keyboard user stays on an
    // entry when the entries are made anew.
    connect(&m_manager, &PasteStackManager::stackItemsChanged, this, [this] {
        m_context.scheduler.post(this, [this] {
            updateFrame(heightFor(m_manager.stackItems().size(), m_isGrid), true);
            if (m_hasKeyboard && isActiveWindow() && !focusWidget())
                focusEntry();
        });
    });
}

void PasteStackPanel::takeKeyboard()
{
    m_hasKeyboard = true;
    winId();
    // The flag has to go before activateWindow(), as a window that refuses the focus cannot be
    // given it. The winId() call above makes sure there is a handle.
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    raise();
    activateWindow();
    focusEntry();
}

void PasteStackPanel::releaseKeyboard()
{
    if (!m_hasKeyboard)
        return;
    m_hasKeyboard = false;
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void PasteStackPanel::focusEntry()
{
    const QList<QWidget *> entries = m_view->entries();
    const int selected = m_navigation->selectedIndex();
    QWidget *target =
        selected >= 0 && selected < entries.size() ? entries.at(selected) : m_view->closeButton();
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

void PasteStackPanel::keyPressEvent(QKeyEvent *event)
{
    const QList<QWidget *> entries = m_view->entries();
    // This is -1 when the focus is on a header button or nowhere, so Delete then falls through to
    // the base class.
    const qsizetype entry = entries.indexOf(focusWidget());
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_callbacks.onKeyboardDone)
            m_callbacks.onKeyboardDone();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget())) {
            button->click();
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (entry >= 0) {
            // Selecting the entry first decides where the focus lands afterwards: deleting
            // position 1 of three leaves the selection at 1, now the former third entry.
            m_navigation->setSelectedIndex(int(entry));
            m_view->deleteItemAt(int(entry));
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PasteStackPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, such as a restore from minimized, and is
    // not a new opening.
    if (event->spontaneous())
        return;
    // The panel opens without the focus: its opening is told, with what it holds.
    m_view->announcer()->announce(QStringLiteral("Paste stack open, ") + m_view->countText());
}

// Left to QWidget's destructor, the view would be deleted only after the panel's own members were
// gone.
PasteStackPanel::~PasteStackPanel()
{
    // The view goes while the panel its callbacks reach is whole.
    delete m_view;
}

int PasteStackPanel::heightFor(qsizetype count, bool grid)
{
    if (count == 0)
        return EmptyStateHeight + HeaderHeight;
    // Rounds up to whole rows. Four items in the grid make (4 + 2) / 3 = 2 rows and 2 * 102 + 44 +
    // 16 = 264. One item in the list comes to 110 and is raised to 150; eleven come to 610 and are
    // cut to 600.
    const qsizetype rows = grid ? (count + PanelGridColumns - 1) / PanelGridColumns : count;
    const qsizetype height =
        rows * (grid ? GridRowHeight : ItemRowHeight) + HeaderHeight + VerticalPadding;
    return int(std::clamp<qsizetype>(height, MinHeight, MaxHeight));
}

QRect PasteStackPanel::frameFor(const QRect &workArea, int currentX, int height)
{
    // A work area 1920 wide starting at 0 gives 1920 - 320 - 16 = 1584. A panel the user has
    // dragged keeps its x, but is centred vertically again at the next update.
    const int x =
        currentX != 0 ? currentX : workArea.x() + workArea.width() - PanelWidth - ScreenPadding;
    const int y = workArea.y() + (workArea.height() - height) / 2;
    return QRect(x, y, PanelWidth, height);
}

void PasteStackPanel::updateFrame(int height, bool animated)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect target = frameFor(screen->availableGeometry(), x(), height);
    // An earlier animation must stop before the geometry is set or read, or its next frame would
    // pull the window back towards the old target. The new one starts from wherever the window is
    // now.
    m_animation->stop();
    if (!animated || !isVisible()) {
        setGeometry(target);
        return;
    }
    const QRect start = geometry();
    m_animation->start(200ms, [this, start, target](double progress) {
        const double t = easeInOut(progress);
        // Halfway from a height of 194 to 264, t is 0.5 and the result is 229.
        const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        setGeometry(QRect(target.x(), mix(start.y(), target.y()), PanelWidth,
                          mix(start.height(), target.height())));
    });
}

} // namespace sw
