/*
 * Paints a grid of colours and turns clicks and keys into one callback. Painting, hit testing, the
 * keyboard cursor and the accessibility nodes share one row-major cell index, with cells() giving
 * the content and cellRect() the place. Mouse and keyboard both end in chooseCell, which reports
 * the colour but leaves m_currentColor as the constructor set it. The cursor is separate from the
 * chosen colour, and moving it chooses nothing.
 */
#include "drawer/tabs/PinboardColorPicker.h"

#include "drawer/cards/CardTexts.h"
#include "drawer/tabs/PinboardColorPickerAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

constexpr int rowCount = 2;
constexpr int margin = 6;

QAccessibleInterface *pickerFactory(const QString &key, QObject *object)
{
    // The key is compared with the picker's own class name, so a subclass is served as well when
    // Qt reaches this name in its chain of base classes.
    if (key != QLatin1String(PinboardColorPicker::staticMetaObject.className()))
        return nullptr;
    auto *picker = qobject_cast<PinboardColorPicker *>(object);
    return picker ? new PinboardColorPickerAccessible(picker) : nullptr;
}

} // namespace

// A negative colorsPerRow becomes 0, which leaves no cells; cellRect then rejects every index
// before it would divide by 0.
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
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Color"));
    // indexOf gives -1 for a colour that is not in the list, and the cursor then starts on cell 0.
    m_cursor = std::max(0, int(m_colors.indexOf(m_currentColor)));
}

QList<std::optional<PinboardColor>> PinboardColorPicker::cells() const
{
    QList<std::optional<PinboardColor>> cells;
    // The length is fixed by the grid and not by the colours: 7 colours at 4 per row give 8 cells,
    // the last one empty.
    for (int i = 0; i < rowCount * m_colorsPerRow; ++i)
        cells.append(i < m_colors.size() ? std::optional(m_colors.at(i)) : std::nullopt);
    return cells;
}

QRect PinboardColorPicker::cellRect(int index) const
{
    // With 4 per row and a width of 108, index 6 is row 1, column 2: left is (108 - 96) / 2 = 6,
    // so the cell starts at x = 6 + 48 = 54 and y = 6 + 28 = 34.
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
    // 4 per row gives 96 + 12 = 108 wide and 48 + 4 + 12 = 64 high.
    return {m_colorsPerRow * cellSide + 2 * margin,
            rowCount * cellSide + (rowCount - 1) * rowSpacing + 2 * margin};
}

void PinboardColorPicker::chooseCell(int index)
{
    // Empty cells and indexes outside the grid are ignored here, so callers can pass an index
    // unchecked.
    const auto all = cells();
    if (index < 0 || index >= all.size() || !all.at(index))
        return;
    if (m_onColorChange)
        m_onColorChange(*all.at(index));
}

void PinboardColorPicker::moveCursor(int to)
{
    // The cursor stays on filled cells. With 7 colours at 4 per row, Down from cell 3 aims at 7
    // and is refused, while Left from cell 4 goes to 3, the end of the row above.
    const int filled = int(std::min<qsizetype>(m_colors.size(), rowCount * m_colorsPerRow));
    if (to < 0 || to >= filled || to == m_cursor)
        return;
    m_cursor = to;
    update();
    // Keyboard focus stays on the picker while the cursor moves, so Qt has no focus change of its
    // own to report; the cell is announced by hand, and only when accessibility is in use.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(this)->child(to)) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void PinboardColorPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveCursor(m_cursor - 1);
        break;
    case Qt::Key_Right:
        moveCursor(m_cursor + 1);
        break;
    case Qt::Key_Up:
        moveCursor(m_cursor - m_colorsPerRow);
        break;
    case Qt::Key_Down:
        moveCursor(m_cursor + m_colorsPerRow);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCell(m_cursor);
        break;
    default:
        // Returning before accept() keeps the base class's verdict, so a key not used here can
        // travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrows are accepted even when the cursor cannot move, so they do not leave the picker at its
    // edges.
    event->accept();
}

void PinboardColorPicker::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    // Announces the cell under the cursor, so a screen reader lands on a colour and not just on
    // the list.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *cell =
                QAccessible::queryAccessibleInterface(this)->child(m_cursor)) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void PinboardColorPicker::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PinboardColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto all = cells();
    // The range test matters when there are no cells: the cursor is then still 0.
    if (hasFocus() && m_cursor < all.size() && all.at(m_cursor)) {
        // The keyboard cursor: a ring around the whole cell.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(cellRect(m_cursor)).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    for (int i = 0; i < all.size(); ++i) {
        if (!all.at(i))
            continue;
        const QColor color = CardTexts::pinboardColor(*all.at(i));
        // Insetting a 24 pixel cell by 5 on each side leaves a disc of 14.
        const QRectF disc = QRectF(cellRect(i)).adjusted(5, 5, -5, -5);
        if (*all.at(i) == m_currentColor) {
            // A small filled dot inside a ring: the chosen colour.
            painter.setPen(QPen(color, 1.6));
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on the outline, so the inset of half its width keeps the ring's
            // outer edge at 14, the same as a plain disc. The dot inside is 14 - 8 = 6 across.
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
        // The margins and the gap between the rows belong to no cell, so a release there chooses
        // nothing.
        if (cellRect(i).contains(event->position().toPoint())) {
            chooseCell(i);
            return;
        }
    }
}

} // namespace sw
