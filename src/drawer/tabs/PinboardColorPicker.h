#pragma once

#include "core/Pinboard.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace sw {

// The colour row of a pinboard tab's context menu: exactly two rows of colorsPerRow cells, cell c
// of row r offering colors[r * colorsPerRow + c], empty past the end; colours beyond the two rows
// are not offered. The current colour shows a dot in a ring, the others a plain disc. Choosing a
// cell calls onColorChange, also for the current colour. With the keyboard, the arrows move a
// cursor ringed over the cells (starting on the current colour) and Space or Return choose it.
// A screen reader reads a list named "Color" of radio buttons named by their colours
// (PinboardColorPickerAccessible). Main thread only.
class PinboardColorPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cellSide = 24;
    static constexpr int rowSpacing = 4;

    PinboardColorPicker(PinboardColor currentColor,
                        std::function<void(PinboardColor)> onColorChange,
                        QList<PinboardColor> colors, int colorsPerRow, QWidget *parent = nullptr);

    PinboardColor currentColor() const { return m_currentColor; }
    // The cells row by row; an empty cell is absent.
    QList<std::optional<PinboardColor>> cells() const;
    // Where a cell sits in the widget (row-major index); empty past the last cell.
    QRect cellRect(int index) const;
    // Chooses the colour of the cell, as a click on it does.
    void chooseCell(int index);
    // The cell under the keyboard cursor.
    int cursorCell() const { return m_cursor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void moveCursor(int to);

    PinboardColor m_currentColor;
    std::function<void(PinboardColor)> m_onColorChange;
    QList<PinboardColor> m_colors;
    int m_colorsPerRow;
    int m_cursor = 0;
};

} // namespace sw
