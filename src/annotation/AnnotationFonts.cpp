#include "annotation/AnnotationFonts.h"

#include <QGuiApplication>

#include <algorithm>

namespace sw::AnnotationFonts {

namespace {

QFont sized(double pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // Qt's pixel sizes are whole; a size below one pixel would be refused.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont textFont(double pixelSize)
{
    return sized(pixelSize, QFont::Medium);
}

QFont badgeFont(double pixelSize)
{
    return sized(pixelSize, QFont::Bold);
}

} // namespace sw::AnnotationFonts
