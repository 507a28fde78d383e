/*
 * Maps the capture modes to their names and symbols and steps through them. The list from allCases
 * drives both the parsing and the cycling, so a mode absent from it can neither be parsed nor
 * reached by next.
 */
#include "capture/ScreenshotCaptureMode.h"

namespace sw::ScreenshotCaptureModes {

QList<ScreenshotCaptureMode> allCases()
{
    return {ScreenshotCaptureMode::Area, ScreenshotCaptureMode::Window,
            ScreenshotCaptureMode::Fullscreen};
}

QString rawValue(ScreenshotCaptureMode mode)
{
    switch (mode) {
    case ScreenshotCaptureMode::Area:
        return QStringLiteral("Area");
    case ScreenshotCaptureMode::Window:
        return QStringLiteral("Window");
    case ScreenshotCaptureMode::Fullscreen:
        break;
    }
    return QStringLiteral("Fullscreen");
}

std::optional<ScreenshotCaptureMode> fromRawValue(const QString &raw)
{
    // Searching through rawValue keeps each name in one place, so both directions agree.
    for (ScreenshotCaptureMode mode : allCases()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString icon(ScreenshotCaptureMode mode)
{
    switch (mode) {
    case ScreenshotCaptureMode::Area:
        return QStringLiteral("rectangle.dashed");
    case ScreenshotCaptureMode::Window:
        return QStringLiteral("macwindow");
    case ScreenshotCaptureMode::Fullscreen:
        break;
    }
    return QStringLiteral("rectangle.inset.filled");
}

ScreenshotCaptureMode next(ScreenshotCaptureMode mode)
{
    const QList<ScreenshotCaptureMode> all = allCases();
    // Fullscreen has index 2, and (2 + 1) % 3 = 0 leads back to Area.
    return all.at((all.indexOf(mode) + 1) % all.size());
}

} // namespace sw::ScreenshotCaptureModes
