#pragma once

#include <QAbstractButton>

#include <optional>

namespace sw {

// A square icon button of the drawer header: the symbol on a 32 × 32 square that highlights
// under the pointer and takes clicks over its whole area. Main thread only.
class HeaderIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int side = 32;

    HeaderIconButton(const QString &icon, const std::optional<QString> &helpText,
                     QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_hovered = false;
};

} // namespace sw
