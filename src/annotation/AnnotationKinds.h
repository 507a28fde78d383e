#pragma once

#include <QString>

#include <optional>

namespace sw {

// The editor's tools, in the order of the tool bar and the digit keys (index 0 to 10).
enum class AnnotationTool {
    select,
    pencil,
    line,
    arrow,
    rectangle,
    ellipse,
    text,
    stepCounter,
    highlighter,
    blur,
    crop,
};
inline constexpr int AnnotationToolCount = 11;

// How rectangles and ellipses are painted.
enum class FillMode { stroke, fill, both };

enum class BlurStyle { gaussian, pixelate };

// The handles a selected annotation offers for resizing.
enum class ResizeHandle {
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    topCenter,
    bottomCenter,
    leftCenter,
    rightCenter,
    startPoint,
    endPoint,
    textSize,
    stepRadius,
};

// Names of the kinds: the raw value is the identifier ("stepCounter"), the display name is the
// label people read ("Step"), the icon name the symbol drawn for the tool. Parsing accepts the raw
// values only. Safe from any thread.
namespace AnnotationKinds {
QString rawValue(AnnotationTool tool);
QString displayName(AnnotationTool tool);
QString iconName(AnnotationTool tool);
std::optional<AnnotationTool> toolFromRawValue(const QString &raw);
// The tool at this index of the declared order; none outside 0..10.
std::optional<AnnotationTool> toolAt(int index);

QString rawValue(FillMode mode);
std::optional<FillMode> fillModeFromRawValue(const QString &raw);
QString rawValue(BlurStyle style);
std::optional<BlurStyle> blurStyleFromRawValue(const QString &raw);
} // namespace AnnotationKinds

} // namespace sw
