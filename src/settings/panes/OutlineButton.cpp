/*
 * Draws a flat button by hand from its Look, with hover tracked by the enter and leave events,
 * which each request a repaint. sizeHint() and paintEvent() count on the same padding, symbol size
 * and gap, so a change to one must be made in the other or the title no longer fits. The
 * upper-cased title is what is measured and drawn; assistive technologies get it in its given
 * case.
 */
#include "settings/panes/OutlineButton.h"

#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsSymbol.h"
#include "ui/PeopleText.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

namespace sw {

namespace {

constexpr int SymbolSize = 10;
constexpr int SymbolGap = 5;

QColor systemRed()
{
    return QColor(0xFF, 0x3B, 0x30);
}

} // namespace

OutlineButton::OutlineButton(const QString &title, QWidget *parent)
    : OutlineButton(title, Look{}, parent)
{
}

OutlineButton::OutlineButton(const QString &title, const Look &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(textForPeople(title).toUpper())
    , m_look(look)
{
    setText(m_title);
    setFont(settingsFont(10, QFont::Bold, true, 0.5));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab but not by a click, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(textForPeople(title));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OutlineButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A title 60 wide with padding 14 gives 88, and 103 with a symbol (10 for it, 5 for the gap).
    int width = metrics.horizontalAdvance(m_title) + 2 * m_look.horizontalPadding;
    if (!m_look.symbol.isEmpty())
        width += SymbolSize + SymbolGap;
    return {width, metrics.height() + 2 * m_look.verticalPadding};
}

void OutlineButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OutlineButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OutlineButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    QColor text = Palette::color(m_look.text, p);
    QColor outline = Palette::color(m_look.outline, p);
    if (m_look.destructive) {
        text = systemRed();
        outline = systemRed();
        outline.setAlphaF(0.3);
    }
    // The half-pixel inset centres the 1-wide pen on the outermost pixels; on the edge itself half
    // the line would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The text colour changes before the focus frame, symbol and title are drawn, so all three
    // take the background grey on the fill.
    if (m_hovered && m_look.fillOnHover) {
        painter.fillRect(rect(), outline);
        text = Palette::surfaceBackground(p);
    }
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    if (hasFocus()) {
        painter.setPen(QPen(text, 1, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
    }
    QRectF content =
        QRectF(rect()).adjusted(m_look.horizontalPadding, 0, -m_look.horizontalPadding, 0);
    if (!m_look.symbol.isEmpty()) {
        const QRectF symbolBox(content.left(), (height() - SymbolSize) / 2.0, SymbolSize,
                               SymbolSize);
        SettingsSymbol::paint(painter, m_look.symbol, symbolBox, text);
        // With padding 14 the symbol spans 14 to 24 and the title is centred in what remains from
        // 29 on.
        content.setLeft(symbolBox.right() + SymbolGap);
    }
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignCenter, m_title);
}

} // namespace sw
