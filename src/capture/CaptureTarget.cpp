/*
 * Builds a CaptureTarget from a QScreen's name, geometry and device pixel ratio.
 */
#include "capture/CaptureTarget.h"

#include <QScreen>

namespace sw {

CaptureTarget CaptureTarget::fromScreen(const QScreen &screen)
{
    return {screen.name(), screen.geometry(), screen.devicePixelRatio()};
}

} // namespace sw
