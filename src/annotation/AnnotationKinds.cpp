/*
 * Converts the tool, fill and blur enumerations to text and back. Tool names sit in one table
 * indexed by the enumerator's value, so a lookup is an array access and parsing scans the same
 * table. Fill and blur parsers instead call rawValue for each enumerator and compare, so both
 * directions share one spelling.
 */
#include "annotation/AnnotationKinds.h"

#include <array>

namespace sw::AnnotationKinds {

namespace {

struct ToolNames
{
    const char *raw;
    const char *display;
    const char *icon;
};

// Row i belongs to the enumerator with value i. Swapping two rows would still compile but mislabel
// both tools.
constexpr std::array<ToolNames, AnnotationToolCount> toolNames{{
    {"select", "Select", "cursorarrow"},
    {"pencil", "Pencil", "pencil.tip"},
    {"line", "Line", "line.diagonal"},
    {"arrow", "Arrow", "arrow.up.right"},
    {"rectangle", "Rectangle", "rectangle"},
    {"ellipse", "Ellipse", "circle"},
    {"text", "Text", "textformat"},
    {"stepCounter", "Step", "number.circle.fill"},
    {"highlighter", "Highlighter", "highlighter"},
    {"blur", "Blur", "drop.halffull"},
    {"crop", "Crop", "crop"},
}};

const ToolNames &namesOf(AnnotationTool tool)
{
    // The index is not range-checked, so the value must be a declared enumerator; toolAt makes
    // that check for plain integers.
    return toolNames[static_cast<size_t>(tool)];
}

} // namespace

QString rawValue(AnnotationTool tool)
{
    return QString::fromLatin1(namesOf(tool).raw);
}

QString displayName(AnnotationTool tool)
{
    return QString::fromLatin1(namesOf(tool).display);
}

QString iconName(AnnotationTool tool)
{
    return QString::fromLatin1(namesOf(tool).icon);
}

std::optional<AnnotationTool> toolFromRawValue(const QString &raw)
{
    for (int i = 0; i < AnnotationToolCount; ++i) {
        // The match is exact and case-sensitive: "pencil" gives index 1, "Pencil" gives nothing.
        if (raw == QLatin1String(toolNames[size_t(i)].raw))
            return static_cast<AnnotationTool>(i);
    }
    return std::nullopt;
}

std::optional<AnnotationTool> toolAt(int index)
{
    if (index < 0 || index >= AnnotationToolCount)
        return std::nullopt;
    return static_cast<AnnotationTool>(index);
}

QString rawValue(FillMode mode)
{
    switch (mode) {
    case FillMode::stroke:
        return QStringLiteral("stroke");
    case FillMode::fill:
        return QStringLiteral("fill");
    case FillMode::both:
        return QStringLiteral("both");
    }
    // Reached only by a value outside the declared enumerators; the result is a null string.
    return {};
}

std::optional<FillMode> fillModeFromRawValue(const QString &raw)
{
    for (FillMode mode : {FillMode::stroke, FillMode::fill, FillMode::both}) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QString rawValue(BlurStyle style)
{
    return style == BlurStyle::gaussian ? QStringLiteral("gaussian") : QStringLiteral("pixelate");
}

std::optional<BlurStyle> blurStyleFromRawValue(const QString &raw)
{
    for (BlurStyle style : {BlurStyle::gaussian, BlurStyle::pixelate}) {
        if (raw == rawValue(style))
            return style;
    }
    return std::nullopt;
}

} // namespace sw::AnnotationKinds
