#pragma once

#include <QImage>
#include <QWidget>

namespace sw {

class Clock;
class ImageEditorView;
class KeyboardLayout;
class Pasteboard;
class Scheduler;

// What an editor window works with; everything outlives the window.
struct ImageEditorServices
{
    Pasteboard &pasteboard;
    Scheduler &scheduler;
    const Clock &clock;
    const KeyboardLayout *keyboardLayout = nullptr;
};

// The image editor's window: a resizable top-level window without a title bar (the header moves
// it, a size grip resizes it), at least 800 × 600, shown in the taskbar. While it is the active
// window it turns keys into the editor's commands: Escape always; with a text field focused
// nothing else; Ctrl+Z / Ctrl+Shift+Z, Delete, Ctrl+W (closes), Ctrl+S / Ctrl+Return and the
// digits 1-0 for the tools. Main thread only.
class ImageEditorPanel : public QWidget
{
    Q_OBJECT
public:
    ImageEditorPanel(const QImage &image, const QByteArray &pngData, const QRect &contentRect,
                     const ImageEditorServices &services, QWidget *parent = nullptr);
    ~ImageEditorPanel() override;

    ImageEditorView *view() const { return m_view; }
    // Removes the key commands, tells whoever listens and closes the window.
    void closeEditor();

Q_SIGNALS:
    void saved(const QImage &image, const QByteArray &png);
    // Closed without saving (Ctrl+W, the close button, Escape), before editorClosed().
    void cancelled();
    void editorClosed(ImageEditorPanel *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKeyPress(QKeyEvent *event);
    void removeKeyMonitor();

    ImageEditorView *m_view;
    const KeyboardLayout *m_keyboardLayout;
    bool m_monitoring = false;
    bool m_closed = false;
};

} // namespace sw
