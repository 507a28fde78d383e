#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace sw {

class AnimatedValue;
class OverlayCornerButton;
class OverlayTextButton;
class Scheduler;

// A floating thumbnail's card: the picture filling 240 × 150 (cropped to keep its shape) with a
// thin border; while the pointer is over it, a dark layer with Dismiss and Annotate in the top
// corners and Copy above Save in the middle. The layer fades in and out over 0.15 s (at once
// without a scheduler, or while the card is not on screen); the buttons work while it shows.
// Main thread only.
class FloatingOverlayView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ContentWidth = 240;

    // The scheduler, when given, outlives the view.
    explicit FloatingOverlayView(const QImage &image, Scheduler *scheduler = nullptr,
                                 QWidget *parent = nullptr);

    std::function<void()> onCopy;
    std::function<void()> onSave;
    std::function<void()> onAnnotate;
    std::function<void()> onClose;

    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    // While kept (the card has the keyboard), the actions show whatever the pointer does.
    void setKeepsActionsShown(bool kept);
    // The dark layer's and the buttons' opacity: 0 hidden, 1 shown.
    double hoverOpacity() const;
    QSize sizeHint() const override;

    OverlayTextButton *copyButton() const { return m_copy; }
    OverlayTextButton *saveButton() const { return m_save; }
    OverlayCornerButton *annotateButton() const { return m_annotate; }
    OverlayCornerButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();
    void applyHoverOpacity();

    QImage m_image;
    bool m_isHovered = false;
    bool m_keepsActionsShown = false;
    AnimatedValue *m_hoverFade = nullptr;
    QWidget *m_layer;
    OverlayTextButton *m_copy;
    OverlayTextButton *m_save;
    OverlayCornerButton *m_dismiss;
    OverlayCornerButton *m_annotate;
};

} // namespace sw
