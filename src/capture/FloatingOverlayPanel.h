#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>

namespace sw {

class Announcer;
class Clock;
class FloatingOverlayView;
class FrameAnimation;
class Pasteboard;
class Scheduler;
class WindowServices;

// The floating thumbnail shown after a screenshot: Copy puts the PNG on the clipboard (the
// history records it like any copy), Save writes it where the user chooses, Annotate opens the
// annotation editor, Dismiss removes it. A borderless panel that takes the focus only on request
// (takeKeyboard, for a keyboard or screen reader user: the actions show, Tab walks them, Return
// or Space runs one, Escape asks to hand the keyboard back), on every desktop, above ordinary
// windows. It stays until one of its actions removes it through its owner. Main thread only.
class FloatingOverlayPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 240;
    static constexpr std::chrono::milliseconds FadeDuration{200};

    struct Hooks
    {
        // Takes the card out of its owner's list and lays out the rest; empty once the owner is
        // gone (then no action removes the card).
        std::function<void(FloatingOverlayPanel *)> removeCard;
        // The annotation editor on the picture, in that frame.
        std::function<void(const QImage &, const QByteArray &, const QRect &)> openImageEditor;
        // Asks where to save under the suggested file name; empty when cancelled.
        std::function<QString(const QString &suggestedName)> chooseSaveFile;
        // The file could not be written: the alert with the system's words.
        std::function<void(const QString &error)> reportSaveError;
        // Escape while the card has the keyboard: the owner hands it back.
        std::function<void()> onKeyboardDone;
    };

    FloatingOverlayPanel(const QImage &thumbnail, const QByteArray &pngData, Pasteboard &pasteboard,
                         const Clock &clock, Scheduler &scheduler, WindowServices *windows,
                         Hooks hooks, QWidget *parent = nullptr);

    const QImage &thumbnailImage() const { return m_thumbnail; }
    const QByteArray &pngData() const { return m_pngData; }
    FloatingOverlayView *view() const { return m_view; }
    // Tells a screen reader of the screenshot the thumbnail shows, which takes no focus.
    Announcer *announcer() const { return m_announcer; }
    Hooks &hooks() { return m_hooks; }

    void copyToClipboard();
    void saveToFile();
    void openInEditor();
    void dismiss();
    // Fades out in 0.2 s, then runs completion.
    void fadeOut(std::function<void()> completion);

    // Accepts the focus, shows the actions and puts the keyboard on Copy.
    void takeKeyboard();
    // No longer accepts the focus; the actions follow the pointer again.
    void releaseKeyboard();
    bool hasKeyboard() const { return m_hasKeyboard; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void removeCard();

    QImage m_thumbnail;
    QByteArray m_pngData;
    Pasteboard &m_pasteboard;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    Hooks m_hooks;
    FloatingOverlayView *m_view;
    Announcer *m_announcer;
    FrameAnimation *m_fade = nullptr;
    bool m_hasKeyboard = false;
};

} // namespace sw
