#pragma once

#include <QByteArray>
#include <QColor>

namespace sw::test {

// A valid PNG of the given size filled with one colour (32-bit with alpha), made by Qt alone so
// that the code under test never makes its own test pictures.
QByteArray pngBytes(int width, int height, QRgb color = 0xff336699);

} // namespace sw::test
