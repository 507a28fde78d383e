/*
 * Builds capture failures through two factories and flattens them into text or a PlatformError.
 * The case alone picks the wording; the underlying error contributes only its description, and
 * only for CaptureFailed.
 */
#include "capture/ScreenCaptureError.h"

namespace sw {

ScreenCaptureError::ScreenCaptureError(Case kind, PlatformError underlying)
    : m_case(kind)
    , m_underlying(std::move(underlying))
{
}

ScreenCaptureError ScreenCaptureError::captureFailed(PlatformError underlying)
{
    return {Case::CaptureFailed, std::move(underlying)};
}

ScreenCaptureError ScreenCaptureError::noDisplay()
{
    return {Case::NoDisplay, {}};
}

QString ScreenCaptureError::errorDescription() const
{
    switch (m_case) {
    case Case::CaptureFailed:
        return QStringLiteral("Screen capture failed: ") + m_underlying.description;
    case Case::NoDisplay:
        // Leaves the switch for the shared return below, which gives every path a result.
        break;
    }
    return QStringLiteral("Could not find a display to capture.");
}

PlatformError ScreenCaptureError::asError() const
{
    return {QStringLiteral("ScreenCaptureError"), errorDescription()};
}

} // namespace sw
