#pragma once

#include "platform/PlatformError.h"

#include <QString>

namespace sw {

// The capture service's own failures. Failures of the platform's grab reach callers unchanged,
// as their PlatformError.
class ScreenCaptureError
{
public:
    enum class Case { CaptureFailed, NoDisplay };

    static ScreenCaptureError captureFailed(PlatformError underlying);
    static ScreenCaptureError noDisplay();

    Case kind() const { return m_case; }
    // "Screen capture failed: …" or "Could not find a display to capture."
    QString errorDescription() const;
    // This failure as an error of its own type, the way callers pass errors on.
    PlatformError asError() const;

private:
    ScreenCaptureError(Case kind, PlatformError underlying);

    Case m_case;
    PlatformError m_underlying;
};

} // namespace sw
