#include "drawer/filters/FilterPillButton.h"

#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {
namespace {

constexpr int symbolSide = 11;
constexpr int spacing = 4;
constexpr int paddingX = 10;
constexpr int paddingY = 5;

} // namespace

FilterPillButton::FilterPillButton(FilterTag tag, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCheckable(true);
    setText(filterTagString(tag));
    setAccessibleName(QStringLiteral("Show ") + filterTagString(tag));
}

QString FilterPillButton::symbolFor(FilterTag tag)
{
    switch (tag) {
    case FilterTag::All:
        return QStringLiteral("tray.full");
    case FilterTag::Links:
        return QStringLiteral("link");
    case FilterTag::Images:
        return QStringLiteral("photo");
    case FilterTag::Files:
        return QStringLiteral("doc");
    case FilterTag::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FilterTag::Colors:
        return QStringLiteral("paintpalette");
    case FilterTag::Emails:
        return QStringLiteral("envelope");
    case FilterTag::Json:
        return QStringLiteral("curlybraces");
    case FilterTag::Phones:
        return QStringLiteral("phone");
    }
    return {};
}

void FilterPillButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    // The label's weight changes with the selection, and with it the pill's width.
    updateGeometry();
    update();
}

double FilterPillButton::backgroundOpacity() const
{
    if (m_selected)
        return 0.18;
    return m_hovered ? 0.1 : 0.05;
}

QFont FilterPillButton::labelFont() const
{
    QFont font(this->font());
    font.setPixelSize(11);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

QSize FilterPillButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int content = symbolSide + spacing + metrics.horizontalAdvance(text());
    return {content + 2 * paddingX, std::max(metrics.height(), symbolSide) + 2 * paddingY};
}

void FilterPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    QColor tint = Palette::textPrimary(pal);
    tint.setAlphaF(backgroundOpacity());
    painter.fillRect(rect(), tint);

    const QColor foreground = m_selected ? Palette::textPrimary(pal) : Palette::textSecondary(pal);
    const QFontMetrics metrics(labelFont());
    const int content = symbolSide + spacing + metrics.horizontalAdvance(text());
    const int x = (width() - content) / 2;
    SymbolIcon::paint(painter, symbolFor(m_tag),
                      QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), foreground);
    painter.setFont(labelFont());
    painter.setPen(foreground);
    painter.drawText(QRect(x + symbolSide + spacing, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

void FilterPillButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterPillButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace sw
