/*
 * Carries a screen capture from the request to its result, either recognized text or a screenshot.
 * An overlay capture freezes the desktop into m_frozen, then shows a panel over that picture,
 * which follows the pointer between screens until a mouse button goes down. A text region is
 * cropped from the frozen picture and recognized, and its text goes to the pasteboard, the history
 * and an editor. Both screenshot paths meet in handleScreenshot(), which encodes in the background
 * before finishScreenshot() updates the clipboard and shows a floating thumbnail. Panel and card
 * handlers hold a QPointer to the controller, as they may run after it is gone.
 */
#include "shell/CaptureController.h"

#include "capture/FloatingOverlayLayout.h"
#include "capture/FloatingOverlayPanel.h"
#include "capture/ScreenCapturePanel.h"
#include "capture/ScreenshotCapturePanel.h"
#include "capture/ScreenshotImages.h"
#include "core/ClipboardManager.h"
#include "core/ImageHash.h"
#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/PasteboardImageData.h"
#include "core/SettingsManager.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/WindowServices.h"
#include "platform/Workspace.h"
#include "shell/CaptureAlerts.h"
#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace sw {

namespace {

// Marks history items as coming from this program, under the name of the feature that made them.
// The identifier is the one cacheOwnIcon() files the icon under, so the two must stay the same.
SourceApp ownSource(const QString &name)
{
    return SourceApp{Workspace::OwnBundleIdentifier, name};
}

// Centres a 500 by 400 frame in the part of the primary screen that panels leave free. An area of
// 1920 by 1040 at the origin gives x = 960 - 250 = 710 and y = 520 - 200 = 320. With no screen at
// all, a fixed frame is used.
QRect editorFrameOnMainScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(100, 100, 500, 400);
    // The area's middle; QRect::center() lies half a pixel up and left of it.
    const QRect area = screen->availableGeometry();
    return QRect(area.x() + area.width() / 2 - 250, area.y() + area.height() / 2 - 200, 500, 400);
}

// Blends position and size separately, rounding each to whole pixels: from x 100 to x 200 at t =
// 0.25 gives 125. At t = 1 the result is exactly the target, so no rounding error is left when an
// animation ends.
QRect lerp(const QRect &from, const QRect &to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}

} // namespace

CaptureController::CaptureController(const CaptureServices &services, CaptureHooks hooks,
                                     QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_hooks(std::move(hooks))
    , m_captureManager(*services.capturer, services.scheduler)
    , m_layoutAnimation(new FrameAnimation(services.scheduler, this))
{
    Q_ASSERT(services.capturer);
    // Recognition is optional: without a recognizer m_ocrManager stays null, and
    // startTextCapture() does nothing.
    if (services.recognizer)
        m_ocrManager = std::make_unique<OCRManager>(*services.recognizer, services.scheduler);
}

// Stops the timer first, so that it can't put up a new panel, then closes the cards and panels
// that are still open. The lists hold QPointers, so windows already deleted read as null and are
// skipped.
CaptureController::~CaptureController()
{
    stopPointerFollow();
    for (const QPointer<FloatingOverlayPanel> &card : m_floatingOverlayWindows) {
        if (card)
            card->close();
    }
    if (m_screenCaptureWindow)
        m_screenCaptureWindow->teardown();
    if (m_screenshotCaptureWindow)
        m_screenshotCaptureWindow->teardown();
}

ScreenCapturePanel *CaptureController::screenCaptureWindow() const
{
    return m_screenCaptureWindow;
}

ScreenshotCapturePanel *CaptureController::screenshotCaptureWindow() const
{
    return m_screenshotCaptureWindow;
}

// Asked again at each step of a capture rather than remembered, because the pointer can change
// screens in between. The result may be null, and callers give up or keep the present panel then.
QScreen *CaptureController::screenUnderPointer() const
{
    return m_hooks.screenUnderPointer ? m_hooks.screenUnderPointer()
                                      : ScreenCaptureManager::screenUnderMouse();
}

void CaptureController::startTextCapture()
{
    if (m_ocrManager)
        startCapture(Overlay::Text);
}

void CaptureController::startScreenshotCapture()
{
    startCapture(Overlay::Screenshot);
}

// Counts an overlay as open from the moment its freeze is requested. Until the picture arrives
// there is no window to look at, and without m_starting a second key press in that gap would start
// a second capture.
bool CaptureController::isOverlayOpen(Overlay overlay) const
{
    if (m_starting == overlay)
        return true;
    const QWidget *window = overlay == Overlay::Text
                                ? static_cast<const QWidget *>(m_screenCaptureWindow.data())
                                : static_cast<const QWidget *>(m_screenshotCaptureWindow.data());
    return window && window->isVisible();
}

void CaptureController::startCapture(Overlay overlay)
{
    if (isOverlayOpen(overlay))
        return;
    // The drawer and the paste stack go before the permission check, so they are closed even if
    // only the alert follows.
    if (m_hooks.hideDrawer)
        m_hooks.hideDrawer();
    if (m_hooks.closePasteStack)
        m_hooks.closePasteStack();
    if (!m_services.windows || !m_services.windows->canCaptureScreen()) {
        showPermissionAlert();
        return;
    }
    // Checked before freezing, so that m_starting isn't set for a capture that has no screen to
    // appear on.
    if (!screenUnderPointer())
        return;
    // The overlay shows a frozen picture: taken first, without our windows in it.
    m_starting = overlay;
    m_captureManager.freezeWithoutOwnWindows(this, [this, overlay](FrozenDesktop desktop) {
        // Cleared before anything can return early; otherwise isOverlayOpen() would report this
        // overlay as open for good and refuse later captures.
        m_starting.reset();
        m_frozen = std::move(desktop);
        // The pointer may have moved to another screen, or the screen may have gone, while the
        // picture was being taken.
        QScreen *screen = screenUnderPointer();
        if (!screen)
            return;
        showPanel(overlay, screen);
        startPointerFollow(overlay);
    });
}

void CaptureController::showPanel(Overlay overlay, QScreen *screen)
{
    if (overlay == Overlay::Text)
        showScreenCapturePanel(screen);
    else
        showScreenshotCapturePanel(screen);
}

// Polls the pointer and rebuilds the panel when it enters another screen. The earlier timer is
// stopped first, so only one overlay follows the pointer at a time, even if a text capture starts
// while a screenshot overlay is open.
void CaptureController::startPointerFollow(Overlay overlay)
{
    stopPointerFollow();
    m_pointerFollowTimer = m_services.scheduler.every(PointerFollowInterval, this, [this, overlay] {
        const bool buttonDown = m_hooks.isMouseButtonDown
                                    ? m_hooks.isMouseButtonDown()
                                    : QGuiApplication::mouseButtons() != Qt::NoButton;
        if (buttonDown) {
            // The user has begun to drag: the overlay stays for the rest of this capture.
            stopPointerFollow();
            return;
        }
        // A null screen, as when the pointer is on none, leaves the present panel where it is.
        // Comparing with m_captureScreen, which showing a panel sets, avoids rebuilding it on each
        // tick.
        QScreen *screen = screenUnderPointer();
        if (screen && screen != m_captureScreen)
            showPanel(overlay, screen);
    });
}

// May be called when no timer runs; the capture and cancel handlers, the drag check and the
// destructor all call it without asking first.
void CaptureController::stopPointerFollow()
{
    m_pointerFollowTimer.cancel();
    m_pointerFollowTimer = {};
}

void CaptureController::showScreenCapturePanel(QScreen *screen)
{
    if (m_screenCaptureWindow) {
        // Replaced without an outcome, so the pointer-follow timer keeps running.
        m_screenCaptureWindow->onCapture = nullptr;
        m_screenCaptureWindow->onCancel = nullptr;
        m_screenCaptureWindow->teardown();
    }
    m_captureScreen = screen;
    const CaptureTarget target = CaptureTarget::fromScreen(*screen);
    // Every panel of one capture gets the same frozen image, so moving to another screen shows the
    // same moment and takes no new picture that might include the overlay itself.
    auto *panel = new ScreenCapturePanel(screen->geometry(), m_frozen.image, target.scale,
                                         m_services.scheduler, m_services.windows);
    panel->setupContent();
    // Numbers the text panels so that a hand-over can be matched to its panel. If panel 3 reports
    // after panel 4 has been shown, 3 no longer equals m_textPanel and panel 4 is left open and
    // tracked.
    const int token = ++m_textPanel;
    QPointer<CaptureController> self(this);
    // The handler keeps its own copy of the desktop, because a later capture replaces m_frozen and
    // a late hand-over must still be cropped from the picture its user saw.
    const FrozenDesktop desktop = m_frozen;
    panel->onCapture = [self, target, desktop, token](const QRectF &rect) {
        if (self)
            self->captureScreenRegion(rect, target, desktop, token);
    };
    panel->onCancel = [self] {
        if (!self)
            return;
        self->stopPointerFollow();
        self->m_screenCaptureWindow = nullptr;
    };
    // Keys the panel has no use for are offered to the capture shortcuts, which may not reach us
    // otherwise while the panel monitors the keyboard. The answer is false when there is no hook
    // or the controller is gone.
    panel->onOtherKey = [self](const QKeyEvent &event) {
        return self && self->m_hooks.handleCaptureHotKey &&
               self->m_hooks.handleCaptureHotKey(event);
    };
    m_screenCaptureWindow = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->installKeyMonitor();
}

// Crops the selected region and passes it to recognition. The crop is made from the panel's own
// desktop copy, so it works even when the panel has been replaced. A failed crop and a failed
// recognition end in the same alert.
void CaptureController::captureScreenRegion(const QRectF &rect, const CaptureTarget &target,
                                            const FrozenDesktop &desktop, int panel)
{
    // A late hand-over of an earlier panel leaves a newer one alone.
    if (panel == m_textPanel) {
        stopPointerFollow();
        m_screenCaptureWindow = nullptr;
    }
    const CaptureResult captured = ScreenCaptureManager::captureRegion(desktop, rect, target);
    if (!captured.succeeded()) {
        // A result can fail without naming an error; a general one stands in, so that the alert
        // has something to describe.
        showOCRFailed(OCRError::screenCaptureFailed(
            captured.error.value_or(PlatformError{QStringLiteral("ScreenCaptureError"), {}})));
        return;
    }
    if (!m_ocrManager)
        return;
    QPointer<CaptureController> self(this);
    m_ocrManager->recognizeText(captured.image, this, [self](OCRResult result) {
        if (!self)
            return;
        if (result.succeeded())
            self->handleOCRResult(result.text);
        else
            self->showOCRFailed(*result.error);
    });
}

// Lets history items from ownSource() find an icon under our identifier. A null window icon is not
// cached, so it can't replace one stored earlier.
void CaptureController::cacheOwnIcon() const
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ItemImages::cacheAppIcon(Workspace::OwnBundleIdentifier, icon);
}

// Writes the pasteboard and the history before opening the editor, so the text is kept even when
// no editor hook is set. The editor gets the same item, with the id it has in the history.
void CaptureController::handleOCRResult(const QString &text)
{
    PasteboardContent content;
    content.setString(PasteboardType::String, text);
    m_services.pasteboard.write(content);
    cacheOwnIcon();
    ClipboardItem item;
    item.content = text;
    item.timestamp = m_services.clock.now();
    item.type = ClipboardItem::ClipboardType::Text;
    item.sourceApp = ownSource(OCRSourceName);
    m_services.clipboardManager().addToHistory(item);
    if (m_hooks.openEditor)
        m_hooks.openEditor(item, editorFrameOnMainScreen());
}

// Captures the whole screen under the pointer without an overlay. It refuses to start while an
// earlier quick capture is pending or the screenshot overlay is open or starting; a text overlay
// doesn't hold it back.
void CaptureController::captureFullscreenScreenshot()
{
    if (m_isQuickCapturing || isOverlayOpen(Overlay::Screenshot))
        return;
    if (!m_services.windows || !m_services.windows->canCaptureScreen()) {
        showPermissionAlert();
        return;
    }
    QScreen *screen = screenUnderPointer();
    if (!screen)
        return;
    // Remembered for the thumbnail, which showFloatingOverlay() places on the screen that was
    // captured.
    m_captureScreen = screen;
    m_isQuickCapturing = true;
    m_captureManager.captureFullScreen(CaptureTarget::fromScreen(*screen), this,
                                       [this](CaptureResult result) {
                                           // Reset on failure as well as success, or no further
                                           // quick capture could start.
                                           m_isQuickCapturing = false;
                                           if (result.succeeded())
                                               handleScreenshot(result.image);
                                       });
}

void CaptureController::showScreenshotCapturePanel(QScreen *screen)
{
    if (m_screenshotCaptureWindow) {
        // The old panel's handlers are dropped before teardown, so it can't report a cancel that
        // would stop the pointer following the new one.
        m_screenshotCaptureWindow->onCapture = nullptr;
        m_screenshotCaptureWindow->onCancel = nullptr;
        m_screenshotCaptureWindow->teardown();
    }
    m_captureScreen = screen;
    auto *panel =
        new ScreenshotCapturePanel(CaptureTarget::fromScreen(*screen), m_frozen,
                                   *m_services.capturer, m_services.scheduler, m_services.windows);
    panel->setupContent();
    QPointer<CaptureController> self(this);
    QPointer<ScreenshotCapturePanel> reporter(panel);
    panel->onCapture = [self, reporter](const QImage &image) {
        if (!self)
            return;
        self->stopPointerFollow();
        self->handleScreenshot(image);
        // Only the panel that reported is forgotten, never a newer one.
        if (self->m_screenshotCaptureWindow == reporter || !reporter)
            self->m_screenshotCaptureWindow = nullptr;
    };
    panel->onCancel = [self] {
        if (!self)
            return;
        self->stopPointerFollow();
        self->m_screenshotCaptureWindow = nullptr;
    };
    panel->onOtherKey = [self](const QKeyEvent &event) {
        return self && self->m_hooks.handleCaptureHotKey &&
               self->m_hooks.handleCaptureHotKey(event);
    };
    m_screenshotCaptureWindow = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->installKeyMonitor();
}

// Encodes, scales, hashes and writes off the main thread, since a large picture would stall the
// windows. The work captures only copies and never the controller, and hands its result back to
// finishScreenshot().
void CaptureController::handleScreenshot(const QImage &image)
{
    // The setting is read once and passed along to both halves. If the user changes it during
    // encoding, the file written and the history entry made still agree.
    const bool autoCopy = m_services.settings.screenshotAutoCopy();
    const ImageStore store = m_services.imageStore;
    auto work = [image, autoCopy, store] {
        Screenshot shot;
        shot.id = QUuid::createUuid();
        shot.png = ScreenshotImages::pngRepresentation(image);
        // Without PNG data there is nothing to hash, write or show, so the shot returns with its
        // id alone; finishScreenshot() tests shot.png before each use.
        if (!shot.png)
            return shot;
        shot.thumbnail = ScreenshotImages::scaledImage(image, ThumbnailMaxWidth);
        if (autoCopy) {
            shot.imageHash = computeImageHash(*shot.png);
            // The file is stored under the shot's id, which finishScreenshot() also gives to the
            // history item; that shared id links the entry to its picture.
            shot.fileWritten = store.write(shot.id, *shot.png, &shot.writeError);
            if (!shot.fileWritten)
                logLine(QStringLiteral("[CaptureController] Could not write the screenshot's "
                                       "image file: ") +
                        shot.writeError);
        }
        return shot;
    };
    m_services.scheduler.background(std::move(work), this,
                                    [this, image, autoCopy](Screenshot shot) {
                                        finishScreenshot(image, autoCopy, std::move(shot));
                                    });
}

// Decides each outcome separately. With auto-copy, a failed file write still leaves the picture on
// the clipboard and shows the card, but skips the history and raises an alert. Without auto-copy
// only the card appears. If encoding failed, there is no card, and auto-copy records just the
// caption.
void CaptureController::finishScreenshot(const QImage &image, bool autoCopy, Screenshot shot)
{
    if (autoCopy) {
        if (shot.png) {
            if (const auto data = pasteboardImageData(*shot.png)) {
                PasteboardContent content;
                content.setData(data->second, data->first);
                m_services.pasteboard.write(content);
            }
        }
        ClipboardManager &clipboard = m_services.clipboardManager();
        cacheOwnIcon();
        ClipboardItem item;
        item.id = shot.id;
        item.content = ScreenshotImages::caption(image);
        item.timestamp = m_services.clock.now();
        item.type = ClipboardItem::ClipboardType::Image;
        item.sourceApp = ownSource(ScreenshotSourceName);
        if (shot.png) {
            item.hasImage = true;
            item.imageHash = shot.imageHash;
        }
        // An item must never point at a file that is not there.
        if (!shot.png || shot.fileWritten)
            clipboard.addToHistory(item);
    }
    if (shot.png) {
        showFloatingOverlay(shot.thumbnail, *shot.png);
        // The thumbnail takes no focus: what happened is told.
        m_floatingOverlayWindows.removeAll(nullptr);
        // The list can still be empty here, because showFloatingOverlay() adds no card when there
        // is no screen.
        if (!m_floatingOverlayWindows.isEmpty())
            m_floatingOverlayWindows.last()->announcer()->announce(
                autoCopy ? QStringLiteral("Screenshot copied to the clipboard")
                         : QStringLiteral("Screenshot taken"));
    }
    // Comes last, since the built-in alert blocks until it is closed; by then the card is up and
    // the clipboard is filled.
    if (autoCopy && shot.png && !shot.fileWritten)
        reportSaveError(QStringLiteral("It is on the clipboard, but could not be kept in the "
                                       "history: ") +
                        shot.writeError);
}

void CaptureController::reportSaveError(const QString &error)
{
    if (m_hooks.showSaveFailedAlert)
        m_hooks.showSaveFailedAlert(error);
    else
        CaptureAlerts::showSaveFailedAlert(error);
}

// Builds a card for the shot, connects it to this controller and adds it to the end of the list,
// so last() is the newest. If the captured screen has been unplugged, the primary one is used.
void CaptureController::showFloatingOverlay(const QImage &thumbnail, const QByteArray &png)
{
    QScreen *screen = m_captureScreen ? m_captureScreen.data() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QPointer<CaptureController> self(this);
    FloatingOverlayPanel::Hooks hooks;
    hooks.removeCard = [self](FloatingOverlayPanel *card) {
        if (self)
            self->removeCard(card);
    };
    hooks.openImageEditor = [self](const QImage &image, const QByteArray &data,
                                   const QRect &frame) {
        if (self && self->m_hooks.openImageEditor)
            self->m_hooks.openImageEditor(image, data, frame);
    };
    hooks.chooseSaveFile = [self](const QString &name) {
        if (!self)
            return QString();
        return self->m_hooks.chooseSaveFile ? self->m_hooks.chooseSaveFile(name)
                                            : CaptureAlerts::chooseScreenshotFile(name);
    };
    hooks.reportSaveError = [self](const QString &error) {
        if (self)
            self->reportSaveError(error);
    };
    // The hook doesn't say which card is finished, so the list is searched for the one that holds
    // the keyboard.
    hooks.onKeyboardDone = [self] {
        if (!self)
            return;
        for (const QPointer<FloatingOverlayPanel> &card : self->m_floatingOverlayWindows) {
            if (card && card->hasKeyboard())
                self->returnThumbnailKeyboard(card);
        }
    };
    auto *card =
        new FloatingOverlayPanel(thumbnail, png, m_services.pasteboard, m_services.clock,
                                 m_services.scheduler, m_services.windows, std::move(hooks));
    // The card starts at its entering frame and fully transparent; layoutFloatingOverlays() then
    // slides it into the stack and fades it in. It must be in the list before that call to be
    // given a place.
    card->setGeometry(
        FloatingOverlayLayout::enteringFrame(screen->availableGeometry(), card->size()));
    card->setWindowOpacity(0);
    m_floatingOverlayWindows.append(card);
    card->show();
    layoutFloatingOverlays();
    // One shortcut serves all cards: it is grabbed with the first, kept while more arrive, and
    // released by removeCard() when the last one goes.
    if (m_thumbnailKey.isEmpty() && m_hooks.grabThumbnailKey) {
        // The key is this object's (m_thumbnailKey lets go of it with this object); the post is
        // guarded by it. On a later turn, as the other shortcuts act.
        m_thumbnailKey = m_hooks.grabThumbnailKey(
            [this] { m_services.scheduler.post(this, [this] { focusNewestThumbnail(); }); });
    }
}

void CaptureController::focusNewestThumbnail()
{
    m_floatingOverlayWindows.removeAll(nullptr);
    if (m_floatingOverlayWindows.isEmpty())
        return;
    FloatingOverlayPanel *card = m_floatingOverlayWindows.last();
    const bool anyHasKeyboard =
        std::any_of(m_floatingOverlayWindows.cbegin(), m_floatingOverlayWindows.cend(),
                    [](const QPointer<FloatingOverlayPanel> &c) { return c && c->hasKeyboard(); });
    // Remembers where the keyboard came from only when no card has it yet. Pressing the shortcut
    // again from one card to a newer one would otherwise replace the user's application with our
    // own card as the window to return to.
    if (!anyHasKeyboard && m_services.activeWindow)
        m_thumbnailReturn = m_services.activeWindow->activeWindow();
    card->takeKeyboard();
}

void CaptureController::returnThumbnailKeyboard(FloatingOverlayPanel *panel)
{
    panel->releaseKeyboard();
    // Taken and cleared in one step, so a target is used at most once and a later return can't
    // activate an outdated window, even if this one stops early below.
    const std::optional<ActiveWindow::WindowId> target = std::exchange(m_thumbnailReturn, {});
    // An editor the card opened (Annotate) has the keyboard now: it keeps it.
    QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus != panel->windowHandle())
        return;
    if (target && m_services.activeWindow)
        m_services.activeWindow->activate(*target);
}

// Gives every remaining card its place in the stack and moves them there together. Null entries
// are removed first, because sizes, starts, targets and opacities are matched to the cards by
// index.
void CaptureController::layoutFloatingOverlays()
{
    m_floatingOverlayWindows.removeAll(nullptr);
    QScreen *screen = m_captureScreen ? m_captureScreen.data() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QList<QSize> sizes;
    for (const QPointer<FloatingOverlayPanel> &card : m_floatingOverlayWindows)
        sizes.append(card->size());
    const QList<QRect> targets =
        FloatingOverlayLayout::stackedFrames(screen->availableGeometry(), sizes);
    QList<QRect> starts;
    QList<qreal> opacities;
    // Read from the cards as they stand now, so a layout begun while cards are still moving
    // carries on from there without a jump.
    for (const QPointer<FloatingOverlayPanel> &card : m_floatingOverlayWindows) {
        starts.append(card->geometry());
        opacities.append(card->windowOpacity());
    }
    // The animation works on a copy of the list, which keeps the indexes valid if cards are added
    // or removed meanwhile; a card deleted during the slide turns null and is skipped.
    const QList<QPointer<FloatingOverlayPanel>> cards = m_floatingOverlayWindows;
    m_layoutAnimation->start(LayoutDuration, [cards, starts, targets, opacities](double p) {
        // Eases in and out: at p = 0.25 the curve gives t = 0.125, so a new card with opacity 0 is
        // at 0.125. A card already at 1 stays at 1 throughout.
        const double t = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(p);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (!cards.at(i))
                continue;
            cards.at(i)->setGeometry(lerp(starts.at(i), targets.at(i), t));
            cards.at(i)->setWindowOpacity(opacities.at(i) + (1 - opacities.at(i)) * t);
        }
    });
}

// Takes the card out of the list before anything else, so the shortcut can't pick it and the
// others close the gap while it is still fading. The keyboard goes back before the fade, so the
// user doesn't wait for it.
void CaptureController::removeCard(FloatingOverlayPanel *panel)
{
    m_floatingOverlayWindows.removeAll(panel);
    if (panel->hasKeyboard())
        returnThumbnailKeyboard(panel);
    m_floatingOverlayWindows.removeAll(nullptr);
    if (m_floatingOverlayWindows.isEmpty())
        m_thumbnailKey.release();
    // The card may be deleted before the fade ends, so the callback checks it instead of holding a
    // plain pointer.
    QPointer<FloatingOverlayPanel> card(panel);
    panel->fadeOut([card] {
        if (card)
            card->close();
    });
    layoutFloatingOverlays();
}

// Cards that are fading out have left the list already and no longer count as visible here.
bool CaptureController::hasVisibleFloatingOverlay() const
{
    return std::any_of(
        m_floatingOverlayWindows.cbegin(), m_floatingOverlayWindows.cend(),
        [](const QPointer<FloatingOverlayPanel> &card) { return card && card->isVisible(); });
}

void CaptureController::showPermissionAlert()
{
    if (m_hooks.showScreenRecordingPermissionAlert)
        m_hooks.showScreenRecordingPermissionAlert();
    else
        CaptureAlerts::showScreenRecordingPermissionAlert();
}

void CaptureController::showOCRFailed(const OCRError &error)
{
    if (m_hooks.showOCRFailedAlert)
        m_hooks.showOCRFailedAlert(error);
    else
        CaptureAlerts::showOCRFailedAlert(error);
}

} // namespace sw
