#pragma once

#include "ui/Palette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace sw::PreviewStyle {

// The application font at a size in points (drawn as pixels, like every font of ours).
QFont font(double size, QFont::Weight weight = QFont::Normal);
// The monospaced system font at a size.
QFont monospaceFont(double size);
// A label in a palette colour; the colour follows later palette changes of the label.
QLabel *label(const QString &text, double size, PaletteColor color,
              QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);
// Fills the widget's background with a palette colour (and keeps it filled).
void fill(QWidget *widget, PaletteColor color);

} // namespace sw::PreviewStyle
