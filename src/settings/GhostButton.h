#pragma once

#include <QAbstractButton>

namespace sw {

// A text-only button of the guide's footer; the text darkens while the pointer is over it.
class GhostButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit GhostButton(const QString &title, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace sw
