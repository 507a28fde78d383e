#pragma once

#include <QEasingCurve>

namespace sw {

// The standard timing curves every animation uses, as cubic Béziers: ease-in (0.42, 0, 1, 1),
// ease-out (0, 0, 0.58, 1) and ease-in-out (0.42, 0, 0.58, 1). The numbers take progress 0..1
// and give the eased progress, exactly 0 and 1 at the ends. Safe from any thread.
const QEasingCurve &easeInCurve();
const QEasingCurve &easeOutCurve();
const QEasingCurve &easeInOutCurve();

double easeIn(double progress);
double easeOut(double progress);
double easeInOut(double progress);

} // namespace sw
