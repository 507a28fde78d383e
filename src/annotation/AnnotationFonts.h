#pragma once

#include <QFont>

namespace sw {

// Fonts of annotation texts and step numbers, sized in pixels so that a picture's resolution
// never changes how large they come out. Main thread or any thread with a font database.
namespace AnnotationFonts {
// The text tool's font: the application font, medium weight.
QFont textFont(double pixelSize);
// The step badges' number: bold.
QFont badgeFont(double pixelSize);
} // namespace AnnotationFonts

} // namespace sw
