#pragma once

#include <QAbstractButton>

namespace sw {

// "Copy" and "Save" on a floating thumbnail: a 120 × 32 label button, white when primary or
// hovered, dark and outlined otherwise. Main thread only.
class OverlayTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    OverlayTextButton(const QString &label, bool isPrimary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    bool isHovered() const { return m_isHovered; }
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_isPrimary;
    bool m_isHovered = false;
};

} // namespace sw
