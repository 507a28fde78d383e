#pragma once

class QPainter;
class QWidget;

namespace sw {

// The mark of a control that has the keyboard: a 1-point outline in the secondary text grey just
// inside its edge, and one in the background colour inside that, so that it shows on dark
// controls too. Drawn last, over the control, and only while hasKeyboardFocus().
void paintFocusRing(QPainter &painter, const QWidget &widget);

// Whether the widget has the focus and the keyboard gave it (Tab or Backtab was the window's
// last focus change): a window's first focus, given on activation, is no choice of the user.
bool hasKeyboardFocus(const QWidget &widget);

} // namespace sw
