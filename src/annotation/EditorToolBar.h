#pragma once

#include <QWidget>

namespace sw {

class AnnotationState;
class EditorButton;
class ZoomControl;

// The row of the ten drawing tools, the picture buttons (Rot L, Rot R, Flip H, Flip V, Crop)
// and the zoom control. Choosing a tool writes the state; the picture buttons are signals for
// the editor. Main thread only.
class EditorToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit EditorToolBar(AnnotationState &state, QWidget *parent = nullptr);

    void setCropping(bool cropping);
    ZoomControl *zoom() const { return m_zoom; }
    QList<EditorButton *> toolButtons() const { return m_tools; }
    // The picture button with this label ("Rot L" ... "Crop").
    EditorButton *pictureButton(const QString &label) const;
    // Narrower than the row with labels: every button shows its symbol only.
    bool isCompact() const { return m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rotateLeft();
    void rotateRight();
    void flipHorizontal();
    void flipVertical();
    void toggleCrop();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void setCompact(bool compact);
    int rowWidth(bool compact) const;

    AnnotationState &m_state;
    QList<EditorButton *> m_tools;
    QList<EditorButton *> m_pictureButtons;
    ZoomControl *m_zoom = nullptr;
    bool m_compact = false;
};

} // namespace sw
