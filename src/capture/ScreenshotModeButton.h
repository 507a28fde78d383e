#pragma once

#include "capture/ScreenshotCaptureMode.h"

#include <QAbstractButton>

namespace sw {

// One mode of the screenshot overlay's picker: its symbol and name, black on white while it is
// the current mode, white on clear otherwise; between the two while the overlay eases the change.
// One radio button of the picker to a screen reader, checked while current. Main thread only.
class ScreenshotModeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ScreenshotModeButton(ScreenshotCaptureMode mode, QWidget *parent = nullptr);

    ScreenshotCaptureMode mode() const { return m_mode; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    // 1 current (black on white), 0 not (white on clear), or a blend while switching.
    double highlight() const { return m_highlight; }
    void setHighlight(double highlight);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QFont labelFont() const;

    ScreenshotCaptureMode m_mode;
    bool m_current = false;
    double m_highlight = 0;
};

} // namespace sw
