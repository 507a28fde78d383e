#pragma once

#include "capture/CaptureTarget.h"
#include "capture/OCRManager.h"
#include "capture/ScreenCaptureManager.h"
#include "core/ClipboardItem.h"
#include "platform/ActiveWindow.h"
#include "platform/HotKeyService.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScreen>

class QKeyEvent;

#include <functional>
#include <memory>
#include <optional>

namespace sw {

class ClipboardManager;
class Clock;
class FloatingOverlayPanel;
class FrameAnimation;
class ImageStore;
class Pasteboard;
class ScreenCapturePanel;
class ScreenCapturer;
class ScreenshotCapturePanel;
class SettingsManager;
class TextRecognizer;
class WindowServices;

// What captures work with; all outlive the controller. Without a capturer nothing is captured;
// without a recognizer text capture does nothing.
struct CaptureServices
{
    Scheduler &scheduler;
    const Clock &clock;
    Pasteboard &pasteboard;
    SettingsManager &settings;
    // The history, made on first use by its owner.
    std::function<ClipboardManager &()> clipboardManager;
    const ImageStore &imageStore;
    ScreenCapturer *capturer = nullptr;
    const TextRecognizer *recognizer = nullptr;
    WindowServices *windows = nullptr;
    // The window a thumbnail given the keyboard hands it back to; null: none.
    ActiveWindow *activeWindow = nullptr;
};

// What captures ask of the rest of the program. Every hook may be left empty; the alerts and
// the save dialog have defaults.
struct CaptureHooks
{
    // Hides the drawer without pasting.
    std::function<void()> hideDrawer;
    // Removes the paste stack's key monitor, closes its window and stops the stack.
    std::function<void()> closePasteStack;
    // The rich-text editor on a recognised text, in that frame.
    std::function<void(const ClipboardItem &, const QRect &)> openEditor;
    // The annotation editor on a screenshot, in that frame.
    std::function<void(const QImage &, const QByteArray &, const QRect &)> openImageEditor;
    std::function<void()> showScreenRecordingPermissionAlert;
    std::function<void(const OCRError &)> showOCRFailedAlert;
    std::function<QString(const QString &suggestedName)> chooseSaveFile;
    std::function<void(const QString &error)> showSaveFailedAlert;
    // The screen a capture opens on (by default the one under the pointer, else the primary).
    std::function<QScreen *()> screenUnderPointer;
    // Whether a mouse button is down (the overlay stops following the pointer).
    std::function<bool()> isMouseButtonDown;
    // A key pressed in an overlay, which holds the keyboard so that no hot key reaches its grab:
    // runs the capture hot key it is, if any, and says whether it was one.
    std::function<bool(const QKeyEvent &)> handleCaptureHotKey;
    // Grabs the key that moves the keyboard into the newest thumbnail, for as long as the
    // handle lives (while thumbnails show); empty: no such key.
    std::function<HotKeyHandle(std::function<void()>)> grabThumbnailKey;
};

// The shell's side of screenshots and text recognition: the three entry points (hot keys,
// status menu, drawer), the shared capture start with its pointer-follow timer, the hand-over of
// a region to recognition, the handling of recognised text and of screenshots, and the stack of
// floating thumbnails. Main thread only.
class CaptureController : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds PointerFollowInterval{80};
    static constexpr std::chrono::milliseconds LayoutDuration{350};
    static constexpr int ThumbnailMaxWidth = 280;
    static inline const QString OCRSourceName = QStringLiteral("Stashwell OCR");
    static inline const QString ScreenshotSourceName = QStringLiteral("Stashwell Screenshot");

    CaptureController(const CaptureServices &services, CaptureHooks hooks,
                      QObject *parent = nullptr);
    ~CaptureController() override;

    CaptureHooks &hooks() { return m_hooks; }

    // Shift+Super+`: drag over text; it goes to the clipboard, the history and the editor.
    void startTextCapture();
    // Shift+Super+4: the area, window and full-screen overlay.
    void startScreenshotCapture();
    // Shift+Super+3: the screen under the pointer at once.
    void captureFullscreenScreenshot();

    void handleOCRResult(const QString &text);
    // PNG encoding, hashing and the image file go to a worker; the rest follows on a later turn.
    void handleScreenshot(const QImage &image);
    void showFloatingOverlay(const QImage &thumbnail, const QByteArray &png);
    void layoutFloatingOverlays();
    // The thumbnails' key: the newest one takes the keyboard, shows its actions and gives the
    // keyboard back to the window the user was in when it goes or on Escape (an editor it
    // opened keeps it).
    void focusNewestThumbnail();

    ScreenCapturePanel *screenCaptureWindow() const;
    ScreenshotCapturePanel *screenshotCaptureWindow() const;
    QScreen *captureScreen() const { return m_captureScreen; }
    bool isQuickCapturing() const { return m_isQuickCapturing; }
    bool isPointerFollowing() const { return m_pointerFollowTimer.isActive(); }
    const QList<QPointer<FloatingOverlayPanel>> &floatingOverlayWindows() const
    {
        return m_floatingOverlayWindows;
    }
    // A thumbnail is showing: the drawer stays when the program stops being active.
    bool hasVisibleFloatingOverlay() const;

private:
    enum class Overlay { Text, Screenshot };

    struct Screenshot
    {
        QUuid id;
        std::optional<QByteArray> png;
        QString imageHash;
        QImage thumbnail;
        bool fileWritten = false;
        QString writeError;
    };

    void startCapture(Overlay overlay);
    bool isOverlayOpen(Overlay overlay) const;
    void showPanel(Overlay overlay, QScreen *screen);
    void showScreenCapturePanel(QScreen *screen);
    void showScreenshotCapturePanel(QScreen *screen);
    void startPointerFollow(Overlay overlay);
    void stopPointerFollow();
    void captureScreenRegion(const QRectF &rect, const CaptureTarget &target,
                             const FrozenDesktop &desktop, int panel);
    void finishScreenshot(const QImage &image, bool autoCopy, Screenshot shot);
    void removeCard(FloatingOverlayPanel *panel);
    void returnThumbnailKeyboard(FloatingOverlayPanel *panel);
    QScreen *screenUnderPointer() const;
    void cacheOwnIcon() const;
    void showPermissionAlert();
    void showOCRFailed(const OCRError &error);
    void reportSaveError(const QString &error);

    CaptureServices m_services;
    CaptureHooks m_hooks;
    ScreenCaptureManager m_captureManager;
    std::unique_ptr<OCRManager> m_ocrManager;
    QPointer<ScreenCapturePanel> m_screenCaptureWindow;
    QPointer<ScreenshotCapturePanel> m_screenshotCaptureWindow;
    QPointer<QScreen> m_captureScreen;
    bool m_isQuickCapturing = false;
    // An overlay whose desktop is being frozen: a second press waits for it.
    std::optional<Overlay> m_starting;
    // The desktop frozen at the capture start; moving to another screen reuses it.
    FrozenDesktop m_frozen;
    // Tells a text panel's late hand-over from the current panel's.
    int m_textPanel = 0;
    TaskHandle m_pointerFollowTimer;
    QList<QPointer<FloatingOverlayPanel>> m_floatingOverlayWindows;
    FrameAnimation *m_layoutAnimation;
    HotKeyHandle m_thumbnailKey;
    std::optional<ActiveWindow::WindowId> m_thumbnailReturn;
};

} // namespace sw
