#pragma once

#include "core/ClipboardItem.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QTextDocument;

namespace sw {

class KeyboardLayout;
class RTFStore;
class RichTextEditorView;

// The floating window of one rich-text editor. While it is the focused window, Escape (with any
// modifiers) and Ctrl+W cancel, Ctrl+Return and Ctrl+S save (keypad Enter does not); either road
// ends in closeEditor(). A save is answered by this panel's own view only, so two editors of one
// item save independently. Main thread only.
class RichTextEditorPanel : public QWidget
{
    Q_OBJECT
public:
    RichTextEditorPanel(const ClipboardItem &item, const RTFStore *rtfStore, const QRect &frame,
                        const KeyboardLayout *layout = nullptr, QWidget *parent = nullptr);
    ~RichTextEditorPanel() override;

    const ClipboardItem &item() const { return m_item; }
    RichTextEditorView *view() const { return m_view; }

    // Called with the edited document; the panel closes afterwards.
    std::function<void(const QTextDocument &)> onSave;
    std::function<void()> onCancel;

    // The key monitor: true when the key was taken.
    bool handleKeyDown(const QKeyEvent &event);
    // The editor was opened by holding this key, which is still down: its auto-repeats are not
    // typed. X11 repeats a held key as release-and-press pairs sharing a time stamp, the press
    // not always marked as a repeat; the first press that is neither marked nor paired with the
    // release before it is a new press and ends the swallowing.
    void swallowHeldKey(int qtKey);
    // The key monitor's part for the held key: true when the press or release is swallowed.
    bool takeHeldKey(const QKeyEvent &event);
    // Removes the key monitor, tells whoever listens (closed()) and closes the window.
    void closeEditor();
    bool isKeyMonitorInstalled() const { return m_monitorInstalled; }

Q_SIGNALS:
    // The editor closed itself; the owner drops it from its list.
    void closed(sw::RichTextEditorPanel *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void removeKeyMonitor();

    ClipboardItem m_item;
    const KeyboardLayout *m_layout;
    RichTextEditorView *m_view;
    bool m_monitorInstalled = false;
    bool m_closing = false;
    int m_heldKey = 0;
    quint64 m_heldReleaseTime = 0;
    QPoint m_dragOffset;
};

} // namespace sw
