#pragma once

#include "capture/CaptureTarget.h"
#include "capture/RegionSelection.h"
#include "capture/ScreenCaptureManager.h"
#include "capture/ScreenshotCaptureMode.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace sw {

class AnimatedValue;
class CaptureHintBar;
class Scheduler;
class ScreenshotModeButton;

// The content of the screenshot overlay over one screen: the frozen picture under a light tint,
// and one of three modes: drag an area, click the window under the pointer (the smallest one
// holding it, from the frozen picture), or click anywhere for the whole screen. Each capture runs
// on a later turn and ends in onCapture(image) or, when it fails, onCancel(); the view never
// shows an error. A new mode eases in over 0.15 s: the picker's highlight moves and the old
// mode's drawing fades out as the new one fades in; the new mode acts at once. Main thread only.
class ScreenshotCaptureOverlayView : public QWidget
{
    Q_OBJECT
public:
    // All outlive the view.
    ScreenshotCaptureOverlayView(const CaptureTarget &target, ScreenCaptureManager &captureManager,
                                 const FrozenDesktop &desktop, Scheduler &scheduler,
                                 QWidget *parent = nullptr);

    std::function<void(const QImage &)> onCapture;
    std::function<void()> onCancel;

    ScreenshotCaptureMode mode() const { return m_mode; }
    const RegionSelection &selection() const { return m_selection; }
    const QList<CapturableWindow> &availableWindows() const { return m_availableWindows; }
    // In desktop points.
    std::optional<QRect> hoveredWindowFrame() const { return m_hoveredWindowFrame; }
    bool isLoadingWindows() const { return m_isLoadingWindows; }
    // How much of the mode's drawing and picker highlight shows: 1 current, 0 gone.
    double modeOpacity(ScreenshotCaptureMode mode) const;
    ScreenshotModeButton *modeButton(ScreenshotCaptureMode mode) const;

    // The picker: switches to the mode and forgets the drag and the highlighted window.
    void selectMode(ScreenshotCaptureMode mode);
    // Tab: the next mode.
    void cycleMode();
    // Return or Space: what a click would capture in this mode: the area being dragged, the
    // window under the pointer, or the whole screen. Nothing without an area or a window.
    void captureAsClicked();

Q_SIGNALS:
    // The mode changed, by the picker or by Tab.
    void modeSelected(sw::ScreenshotCaptureMode mode);

public:
    // Places the crosshair at the pointer.
    void showAtPointer();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void modeChanged();
    void loadWindows();
    void updateHoveredWindow(const QPointF &point);
    std::optional<CapturableWindow> windowUnderPoint(const QPointF &viewPoint) const;
    void captureArea(const QRectF &rect);
    void captureHoveredWindow(const CapturableWindow &window);
    void captureWholeScreen();
    void finish(const CaptureResult &result);
    void paintMode(QPainter &painter, ScreenshotCaptureMode mode);
    void paintWindowMode(QPainter &painter);
    void paintInstructionCard(QPainter &painter, const QString &symbol, int symbolSize,
                              qreal symbolOpacity, const QString &text, int textSize,
                              qreal textOpacity, int spacing, int padding);
    void placeHintBar();
    void refreshPicker();

    CaptureTarget m_target;
    ScreenCaptureManager &m_captureManager;
    const FrozenDesktop &m_desktop;
    Scheduler &m_scheduler;
    ScreenshotCaptureMode m_mode = ScreenshotCaptureMode::Area;
    RegionSelection m_selection;
    QList<CapturableWindow> m_availableWindows;
    std::optional<QRect> m_hoveredWindowFrame;
    bool m_isLoadingWindows = false;
    // Bumped by every load, so a late answer for an earlier entry into window mode is dropped.
    int m_windowLoad = 0;
    CaptureHintBar *m_hintBar;
    QList<ScreenshotModeButton *> m_modeButtons;
    // One per mode, in the order of allCases().
    QList<AnimatedValue *> m_modeFades;
};

} // namespace sw
