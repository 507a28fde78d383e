#include "settings/WelcomeWindowController.h"

#include "ui/AccessibleRole.h"

#include "platform/UserDefaults.h"
#include "settings/OnboardingView.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace sw {

namespace {

constexpr QSize WindowSize(760, 480);
// Room left between the guide and the drawer below it.
constexpr int DrawerGap = 12;

} // namespace

WelcomeWindowController::WelcomeWindowController(UserDefaults &defaults, Scheduler &scheduler,
                                                 const Clock &clock, OnboardingServices services,
                                                 QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_services(std::move(services))
    , m_window(new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint))
{
    // Titled and closable only: no minimise or maximise, no resizing. The title stays empty, as
    // the guide names itself in its rail.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setFixedSize(WindowSize);
    m_window->setObjectName(QStringLiteral("welcomeWindow"));
    // Without a title, a screen reader still names the window as the rail does. A dialog, whose
    // description (the step's text) a screen reader reads on entering it.
    setAccessibleRole(m_window, QAccessible::Dialog);
    m_window->setAccessibleName(QStringLiteral("Stashwell Setup"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_window->installEventFilter(this);
}

WelcomeWindowController::~WelcomeWindowController()
{
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    m_window->hide();
    // The creator may drop the controller from inside the window's own close handling.
    m_window->deleteLater();
}

void WelcomeWindowController::show(SettingsManager &settings, std::function<void()> onComplete)
{
    m_onComplete = std::move(onComplete);

    // The guide-finished action may outlive the controller, so it needs nothing of it: only the
    // view runs it, and the view lives inside the window it closes.
    QWidget *window = m_window;
    UserDefaults &defaults = m_defaults;
    auto finished = [window, &defaults] {
        defaults.setValue(OnboardingView::hasSeenWelcomeKey(), true);
        window->close();
    };

    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = new OnboardingView(settings, m_defaults, m_scheduler, m_clock, m_services,
                                OnboardingStep::Permissions, finished, m_window);
    m_window->layout()->addWidget(m_view);
    m_window->setFixedSize(WindowSize);
    m_window->setAccessibleDescription(m_view->stepText());
    connect(m_view, &OnboardingView::stepTextChanged, m_window,
            [window = m_window.data()](const QString &text) {
                window->setAccessibleDescription(text);
            });
}

QPoint WelcomeWindowController::placement(QSize frameSize, const QRect &workArea, int drawerHeight)
{
    const int x = workArea.x() + (workArea.width() - frameSize.width()) / 2;
    const int centred = workArea.y() + (workArea.height() - frameSize.height()) / 2;
    const int clear =
        workArea.y() + workArea.height() - drawerHeight - DrawerGap - frameSize.height();
    // On a short screen the top of the area: the footer's buttons then stay above the drawer.
    return {x, std::max(workArea.y(), std::min(centred, clear))};
}

bool WelcomeWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void WelcomeWindowController::onboardingHotkeyPressed()
{
    if (m_view)
        m_view->onboardingHotkeyPressed();
}

bool WelcomeWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The completion may delete this controller: touch nothing after it.
    if (watched == m_window && event->type() == QEvent::Close) {
        windowWillClose();
        return false;
    }
    // Not minimisable: a window manager may iconify it anyway (its own menu or keys, whatever
    // the hints say); the guide comes straight back, so it is never lost behind a taskbar.
    if (watched == m_window && event->type() == QEvent::WindowStateChange &&
        m_window->windowState().testFlag(Qt::WindowMinimized)) {
        m_scheduler.post(this, [this] {
            if (!m_window || !m_window->windowState().testFlag(Qt::WindowMinimized))
                return;
            m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
            m_window->raise();
            m_window->activateWindow();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WelcomeWindowController::windowWillClose()
{
    m_defaults.setValue(OnboardingView::hasSeenWelcomeKey(), true);
    if (!m_onComplete)
        return;
    // Emptied before it runs, so a close from inside the completion calls nobody.
    const std::function<void()> complete = std::move(m_onComplete);
    m_onComplete = nullptr;
    complete();
}

} // namespace sw
