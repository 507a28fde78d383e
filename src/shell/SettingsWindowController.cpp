/*
 * Keeps at most one current settings window and opens it on request or on Ctrl+comma, which an
 * application-wide event filter catches. Each new window receives the services and the snippets
 * factory as they stand at that moment.
 */
#include "shell/SettingsWindowController.h"

#include "settings/window/SettingsWindow.h"
#include "ui/KeyEvents.h"

#include <QApplication>
#include <QKeyEvent>

namespace sw {

namespace {

constexpr quint32 CarbonKeyComma = 43;

// The key's position decides when it is known, so the shortcut stays on the same physical key
// across layouts; the typed character counts only otherwise. Further modifiers do not prevent a
// match, and repeats from a held key are ignored.
bool isOpenSettingsKey(const QKeyEvent &event, const KeyboardLayout *layout)
{
    if (!event.modifiers().testFlag(Qt::ControlModifier) || event.isAutoRepeat())
        return false;
    if (const auto code = carbonKeyCodeByPosition(event, layout))
        return *code == CarbonKeyComma;
    return event.key() == Qt::Key_Comma;
}

} // namespace

SettingsWindowController::SettingsWindowController(SettingsPaneServices services,
                                                   WindowServices *windows, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_windows(windows)
{
    qApp->installEventFilter(this);
}

SettingsWindowController::~SettingsWindowController()
{
    delete m_window.data();
}

bool SettingsWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void SettingsWindowController::openSettings()
{
    if (isVisible()) {
        m_window->present();
        return;
    }
    // A window hidden some other way is replaced by a fresh one.
    if (m_window)
        m_window->deleteLater();
    m_window = new SettingsWindow(m_services, m_windows);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    // Handed over before the window is presented, so the Snippets section can be filled from its
    // first showing.
    if (m_snippetsFactory)
        m_window->setSnippetsPaneFactory(m_snippetsFactory);
    connect(m_window, &SettingsWindow::closeRequested, this,
            &SettingsWindowController::closeSettings);
    m_window->placeOnScreen();
    m_window->present();
}

void SettingsWindowController::closeSettings()
{
    if (!m_window)
        return;
    SettingsWindow *window = m_window;
    // Cleared at once, so window() returns null and openSettings builds a new window even while
    // the old one awaits deletion.
    m_window = nullptr;
    window->hide();
    window->deleteLater();
}

void SettingsWindowController::setSnippetsPaneFactory(std::function<QWidget *()> factory)
{
    m_snippetsFactory = std::move(factory);
    // An open window gets the factory immediately; the stored copy serves windows opened later.
    if (m_window)
        m_window->setSnippetsPaneFactory(m_snippetsFactory);
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets only: each key also passes its window first.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        isOpenSettingsKey(*static_cast<QKeyEvent *>(event), m_services.keyboardLayout)) {
        openSettings();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sw
