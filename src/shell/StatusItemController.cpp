/*
 * Drives a tray item in two directions: settings changes flow out to its picture and tool tip, and
 * menu clicks flow back into the application. A change of the monitoring setting passes through
 * the scheduler before it touches the item, while the menu is put together on request from the
 * settings as they stand. Clicks go to small action methods that call a delegate hook, except that
 * pausing writes the setting and relies on its change signal to update the picture. The item,
 * settings and scheduler are held by reference, so they must outlive the controller.
 */
#include "shell/StatusItemController.h"

#include "platform/Scheduler.h"
#include "platform/StatusItem.h"
#include "ui/HotkeyConfig.h"

#include <QCoreApplication>
#include <QPointer>

namespace sw {

namespace {

// Carbon modifiers a menu can show: command, shift, option, control.
constexpr quint32 kShownModifiers = 256 | 512 | 2048 | 4096;

// Runs a delegate hook if one was set. Calling an empty std::function would throw
// std::bad_function_call, so an entry whose hook is missing does nothing when clicked.
void call(const std::function<void()> &operation)
{
    if (operation)
        operation();
}

QString toolTipFor(bool monitoring)
{
    return monitoring ? QStringLiteral("Stashwell")
                      : QStringLiteral("Stashwell (clipboard capture paused)");
}

} // namespace

StatusItemController::StatusItemController(StatusItem &statusItem, SettingsManager &settings,
                                           Scheduler &scheduler, StatusItemDelegate delegate,
                                           ShortcutTextProvider shortcutText, QObject *parent)
    : QObject(parent)
    , m_statusItem(statusItem)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_delegate(std::move(delegate))
    , m_shortcutText(std::move(shortcutText))
{
    m_statusItem.setImage(paperclipIcon(), true);
    // Assumes capture is on until the posted first value arrives; if it is paused, applyMonitoring
    // corrects the text on that later turn.
    m_statusItem.setToolTip(toolTipFor(true));
    connect(&m_statusItem, &StatusItem::menuAboutToShow, this,
            &StatusItemController::menuNeedsUpdate);
    // Shown last, once the picture, tool tip and menu handler are in place.
    m_statusItem.setVisible(true);

    // Like a subscription that hands out the current value first: every value, the current one
    // included, reaches the item on a later turn.
    connect(&m_settings, &SettingsManager::monitorClipboardChanged, this,
            &StatusItemController::deliverMonitoring);
    deliverMonitoring(m_settings.monitorClipboard());
}

StatusItemController::~StatusItemController()
{
    // The item outlives this object, so it must not keep entries that lead back here.
    m_statusItem.setMenu({});
    m_statusItem.setVisible(false);
}

void StatusItemController::deliverMonitoring(bool monitoring)
{
    // The value is captured here, not read again later: switching capture off and on quickly posts
    // false and then true, not the latest value twice.
    m_scheduler.post(this, [this, monitoring] { applyMonitoring(monitoring); });
}

void StatusItemController::applyMonitoring(bool monitoring)
{
    m_statusItem.setAppearsDisabled(!monitoring);
    m_statusItem.setToolTip(toolTipFor(monitoring));
}

StatusMenuEntry StatusItemController::entry(const QString &title, const char *symbol,
                                            void (StatusItemController::*action)())
{
    StatusMenuEntry e;
    e.title = title;
    e.symbolName = QLatin1String(symbol);
    // The action is stored in a menu this object does not own and may outlive it. The guarded
    // pointer turns a late click into nothing, where a plain this would dangle.
    QPointer<StatusItemController> self(this);
    e.action = [self, action] {
        if (self)
            (self.data()->*action)();
    };
    return e;
}

QString StatusItemController::shortcutText(const HotkeyDictionary &value,
                                           const HotkeyConfig &fallback) const
{
    HotkeyConfig config = HotkeyConfig::fromDictionary(value, fallback);
    // Drops the modifier bits a menu cannot show. The mask adds up to 6912, so a stored 1280 (1024
    // + 256) becomes 256.
    config.carbonModifiers &= kShownModifiers;
    // A key without a name gives the entry no shortcut at all, not a bare modifier list.
    if (HotkeyConfig::keyName(config.carbonKeyCode).isEmpty())
        return {};
    // The provider gets the masked config, not the stored dictionary, so both ways of wording the
    // shortcut leave out the same bits.
    return m_shortcutText ? m_shortcutText(config.toDictionary()) : config.shortcutText();
}

void StatusItemController::menuNeedsUpdate()
{
    const auto localShortcut = [](StatusMenuEntry e, const QKeySequence &keys) {
        e.keySequence = keys;
        e.shortcutText = keys.toString(QKeySequence::NativeText);
        return e;
    };
    // Fills in the text alone: unlike localShortcut, it leaves keySequence as entry made it, so
    // the item shows the hotkey without carrying its keys.
    const auto hotkey = [this](StatusMenuEntry e, const HotkeyDictionary &value,
                               const HotkeyConfig &fallback) {
        e.shortcutText = shortcutText(value, fallback);
        return e;
    };
    using C = StatusItemController;

    StatusMenuEntry pause =
        entry(QStringLiteral("Pause Clipboard Capture"), "pause.circle", &C::togglePause);
    pause.checkable = true;
    // The check mark is the inverse of the setting: it is set while monitoring is off.
    pause.checked = !m_settings.monitorClipboard();

    m_statusItem.setMenu({
        hotkey(entry(QStringLiteral("Open Clipboard History"), "clipboard", &C::openHistory),
               m_settings.historyHotkey(), HotkeyConfig::defaultHistory()),
        hotkey(entry(QStringLiteral("Open Paste Stack"), "square.stack.3d.up", &C::openPasteStack),
               m_settings.pasteStackHotkey(), HotkeyConfig::defaultPasteStack()),
        StatusMenuEntry::separator(),
        hotkey(entry(QStringLiteral("Take Screenshot"), "camera.viewfinder", &C::takeScreenshot),
               m_settings.screenshotHotkey(), HotkeyConfig::defaultScreenshot()),
        hotkey(entry(QStringLiteral("Capture Full Screen"), "macwindow", &C::captureFullScreen),
               m_settings.fullscreenScreenshotHotkey(),
               HotkeyConfig::defaultFullscreenScreenshot()),
        hotkey(entry(QStringLiteral("Vizi Rudivu (OCR)"), "text.viewfinder", &C::captureText),
               m_settings.ocrHotkey(), HotkeyConfig::defaultOCR()),
        StatusMenuEntry::separator(),
        pause,
        StatusMenuEntry::separator(),
        localShortcut(entry(QStringLiteral("Settings\u2026"), "gearshape", &C::openSettings),
                      QKeySequence(Qt::CTRL | Qt::Key_Comma)),
        entry(QStringLiteral("Setup Guide\u2026"), "questionmark.circle", &C::showSetupGuide),
        entry(QStringLiteral("Check for Updates\u2026"), "arrow.triangle.2.circlepath",
              &C::checkForUpdates),
        StatusMenuEntry::separator(),
        localShortcut(entry(QStringLiteral("Quit Stashwell"), "power", &C::quit),
                      QKeySequence(Qt::CTRL | Qt::Key_Q)),
    });
}

void StatusItemController::openHistory()
{
    call(m_delegate.showDrawer);
}

void StatusItemController::openPasteStack()
{
    call(m_delegate.togglePasteStack);
}

void StatusItemController::takeScreenshot()
{
    call(m_delegate.startScreenshotCapture);
}

void StatusItemController::captureFullScreen()
{
    call(m_delegate.captureFullscreenScreenshot);
}

void StatusItemController::captureText()
{
    call(m_delegate.startTextCapture);
}

void StatusItemController::togglePause()
{
    m_settings.setMonitorClipboard(!m_settings.monitorClipboard());
}

void StatusItemController::openSettings()
{
    call(m_delegate.openSettings);
}

void StatusItemController::showSetupGuide()
{
    call(m_delegate.showWelcome);
}

void StatusItemController::checkForUpdates()
{
    call(m_delegate.checkForUpdates);
}

void StatusItemController::quit()
{
    // Not routed through call(), because the Quit entry has to work without a hook too.
    if (m_delegate.quit)
        m_delegate.quit();
    else
        QCoreApplication::quit();
}

QIcon StatusItemController::paperclipIcon()
{
    return QIcon(QStringLiteral(":/icons/paperclip.svg"));
}

} // namespace sw
