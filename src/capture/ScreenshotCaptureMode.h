#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sw {

// How the screenshot overlay picks what to capture. The order is the picker's and Tab's.
enum class ScreenshotCaptureMode { Area, Window, Fullscreen };

namespace ScreenshotCaptureModes {

QList<ScreenshotCaptureMode> allCases();
// "Area", "Window", "Fullscreen".
QString rawValue(ScreenshotCaptureMode mode);
// Exactly the three raw values, case-sensitive.
std::optional<ScreenshotCaptureMode> fromRawValue(const QString &raw);
// The symbol beside the name in the picker.
QString icon(ScreenshotCaptureMode mode);
// Area → Window → Fullscreen → Area.
ScreenshotCaptureMode next(ScreenshotCaptureMode mode);

} // namespace ScreenshotCaptureModes
} // namespace sw
