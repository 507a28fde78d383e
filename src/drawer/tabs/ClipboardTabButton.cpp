/*
 * Draws the header's Clipboard tab by hand from one set of rectangles. layoutParts() places the
 * symbol, title and count from left to right; sizeHint() takes the width from the last of them,
 * and paintEvent() draws into the same rectangles, so measuring and painting agree. HeaderTab
 * resizes the tab to that hint when its form or count changes.
 */
#include "drawer/tabs/ClipboardTabButton.h"

#include "drawer/tabs/HeaderTabAccessible.h"
#include "drawer/tabs/TabFonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {
namespace {

const QString clipboardSymbol = QStringLiteral("sparkle.text.clipboard");
constexpr int symbolSide = 14;

} // namespace

ClipboardTabButton::ClipboardTabButton(QWidget *parent)
    : HeaderTab(parent)
{
    installHeaderTabAccessibility();
    // The title is painted rather than set as the button's text, so the accessible name has to be
    // given here. It also stays in the compact form, where no title is drawn.
    setAccessibleName(QStringLiteral("Clipboard"));
}

ClipboardTabButton::Parts ClipboardTabButton::layoutParts() const
{
    Parts parts;
    const QFontMetrics countMetrics(tabCountFont(font()));
    if (isCompact()) {
        // Spacing 5, at least 28 × 28, padded 6 on each side.
        int x = 6;
        const int height = 28;
        parts.symbol = QRect(x, (height - symbolSide) / 2, symbolSide, symbolSide);
        x += symbolSide;
        // Tests whether a count was given, not its value: a count of 0 is still shown.
        if (itemCount()) {
            x += 5;
            parts.count = QRect(x, 0, countMetrics.horizontalAdvance(countText()), height);
        }
        return parts;
    }
    // Spacing 7, padded 14 left and right and 7 above and below; the count sits on a badge.
    const QFontMetrics titleMetrics(tabTitleFont(font()));
    const int height = titleMetrics.height() + 14;
    int x = 14;
    parts.symbol = QRect(x, (height - symbolSide) / 2, symbolSide, symbolSide);
    x += symbolSide + 7;
    parts.title = QRect(x, 0, titleMetrics.horizontalAdvance(shownTitle()), height);
    // QRect::right() is the last column inside the box, hence the 1. A title at 35 that is 60 wide
    // has its right at 94, so x becomes 95 and the badge starts at 102.
    x = parts.title.right() + 1;
    if (itemCount()) {
        x += 7;
        const int badgeHeight = countMetrics.height() + 4;
        // paintCount() centres the number, so the extra 12 leaves 6 on each side and the extra 4
        // in height leaves 2 above and below.
        parts.count = QRect(x, (height - badgeHeight) / 2,
                            countMetrics.horizontalAdvance(countText()) + 12, badgeHeight);
    }
    return parts;
}

QSize ClipboardTabButton::sizeHint() const
{
    const Parts parts = layoutParts();
    const QRect last =
        parts.count.isEmpty() ? (parts.title.isEmpty() ? parts.symbol : parts.title) : parts.count;
    // A count 8 wide starts at 25 and ends at 33; with 6 of padding that makes 39, which the
    // minimum raises to 40.
    if (isCompact())
        return {std::max(28 + 12, last.right() + 1 + 6), 28};
    // The height must match the one layoutParts() uses, or the parts would sit off centre.
    return {last.right() + 1 + 14, QFontMetrics(tabTitleFont(font())).height() + 14};
}

void ClipboardTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    // Filled before the painter is moved, so the colour covers the whole widget and not just the
    // hinted area.
    if (const QColor fill = backgroundColor(); fill.isValid())
        painter.fillRect(rect(), fill);

    const Parts parts = layoutParts();
    // Centre the drawn content when the widget is laid out taller or wider than its hint.
    painter.translate((width() - sizeHint().width()) / 2, (height() - sizeHint().height()) / 2);
    SymbolIcon::paint(painter, clipboardSymbol, parts.symbol, Palette::textPrimary(pal));
    if (!parts.title.isEmpty()) {
        painter.setFont(tabTitleFont(font()));
        painter.setPen(Palette::textPrimary(pal));
        painter.drawText(parts.title, Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
    }
    paintCount(painter, parts.count);
    paintFocusRing(painter, *this);
}

} // namespace sw
