#pragma once

#include "ui/Palette.h"

#include <QColor>
#include <QPalette>

class QFrame;
class QLabel;
class QWidget;

namespace sw {

// Small pieces every band of the image editor uses. Main thread only.
namespace EditorStyle {
// The system colours of the editor's blue, green and red accents.
inline const QColor blue{0, 122, 255};
inline const QColor green{52, 199, 89};
inline const QColor red{255, 59, 48};

// A vertical divider of this height.
QFrame *divider(int height, QWidget *parent);
// A label in the secondary text colour at this pixel size, monospaced when asked.
QLabel *secondaryLabel(int pixelSize, bool monospaced, QWidget *parent);
// Paints the widget's background in the raised surface colour of its palette.
void setRaisedBackground(QWidget *widget);
// Keeps a role of the widget's palette at this grey of the appearance the widget inherits (its
// parent's palette, or the application's for a window), now and after every change of it.
void followGrey(QWidget *widget, QPalette::ColorRole role, PaletteColor grey);
} // namespace EditorStyle

} // namespace sw
