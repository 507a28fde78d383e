#pragma once

#include "ui/Palette.h"

#include <QAbstractButton>

namespace sw {

// The settings' plain outlined button: its title upper-cased in 10-point bold monospaced text,
// padded 14 × 5 (or as given), outlined 1 wide. Hovered, it is filled with the outline colour and
// its text takes the background grey; an optional symbol stands before the title. A colour of
// "red" draws text and outline in red (the outline at 0.3 opacity). Main thread only.
class OutlineButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        PaletteColor text = PaletteColor::textPrimary;
        PaletteColor outline = PaletteColor::textPrimary;
        bool fillOnHover = true;
        bool destructive = false;
        QString symbol;
        int horizontalPadding = 14;
        int verticalPadding = 5;
    };

    explicit OutlineButton(const QString &title, QWidget *parent = nullptr);
    OutlineButton(const QString &title, const Look &look, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    Look m_look;
    bool m_hovered = false;
};

} // namespace sw
