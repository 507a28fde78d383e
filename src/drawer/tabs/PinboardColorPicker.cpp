#include "drawer/tabs/PinboardColorPicker.h"

#include "drawer/cards/CardTexts.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

constexpr int rowCount = 2;
constexpr int margin = 6;

} // namespace

PinboardColorPicker::PinboardColorPicker(PinboardColor currentColor,
                                         std::function<void(PinboardColor)> onColorChange,
                                         QList<PinboardColor> colors, int colorsPerRow,
                                         QWidget *parent)
    : QWidget(parent)
    , m_currentColor(currentColor)
    , m_onColorChange(std::move(onColorChange))
    , m_colors(std::move(colors))
    , m_colorsPerRow(std::max(colorsPerRow, 0))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QList<std::optional<PinboardColor>> PinboardColorPicker::cells() const
{
    QList<std::optional<PinboardColor>> cells;
    for (int i = 0; i < rowCount * m_colorsPerRow; ++i)
        cells.append(i < m_colors.size() ? std::optional(m_colors.at(i)) : std::nullopt);
    return cells;
}

QRect PinboardColorPicker::cellRect(int index) const
{
    if (index < 0 || index >= rowCount * m_colorsPerRow)
        return {};
    const int row = index / m_colorsPerRow;
    const int column = index % m_colorsPerRow;
    // The rows are centred in the column the menu gives the picker.
    const int rowWidth = m_colorsPerRow * cellSide;
    const int left = (width() - rowWidth) / 2;
    return {left + column * cellSide, margin + row * (cellSide + rowSpacing), cellSide, cellSide};
}

QSize PinboardColorPicker::sizeHint() const
{
    return {m_colorsPerRow * cellSide + 2 * margin,
            rowCount * cellSide + (rowCount - 1) * rowSpacing + 2 * margin};
}

void PinboardColorPicker::chooseCell(int index)
{
    const auto all = cells();
    if (index < 0 || index >= all.size() || !all.at(index))
        return;
    if (m_onColorChange)
        m_onColorChange(*all.at(index));
}

void PinboardColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto all = cells();
    for (int i = 0; i < all.size(); ++i) {
        if (!all.at(i))
            continue;
        const QColor color = CardTexts::pinboardColor(*all.at(i));
        const QRectF disc = QRectF(cellRect(i)).adjusted(5, 5, -5, -5);
        if (*all.at(i) == m_currentColor) {
            // A small filled dot inside a ring: the chosen colour.
            painter.setPen(QPen(color, 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(disc.adjusted(0.8, 0.8, -0.8, -0.8));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(disc.adjusted(4, 4, -4, -4));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(disc);
        }
    }
}

void PinboardColorPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < rowCount * m_colorsPerRow; ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            chooseCell(i);
            return;
        }
    }
}

} // namespace sw
