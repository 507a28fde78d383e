#pragma once

#include <QWidget>

namespace sw {

class AnnotationState;
class EditorButton;

// The editor's top band: close, the title, undo and redo (enabled while their history holds
// something) and Reset. Dragging the band moves the window. Main thread only.
class EditorHeader : public QWidget
{
    Q_OBJECT
public:
    explicit EditorHeader(AnnotationState &state, QWidget *parent = nullptr);

    EditorButton *undoButton() const { return m_undo; }
    EditorButton *redoButton() const { return m_redo; }
    EditorButton *closeButton() const { return m_close; }
    EditorButton *resetButton() const { return m_reset; }

Q_SIGNALS:
    void closeRequested();
    void resetRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    AnnotationState &m_state;
    EditorButton *m_close;
    EditorButton *m_undo;
    EditorButton *m_redo;
    EditorButton *m_reset;
};

} // namespace sw
