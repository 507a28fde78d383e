/*
 * Builds each Bézier curve on first use and maps progress through one helper that pins both ends
 * and asks the curve only for what lies between.
 */
#include "ui/Easing.h"

#include <QPointF>

namespace sw {

namespace {

QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    // The spline starts at (0, 0) by itself, so one segment ending at (1, 1) makes the whole
    // curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

double eased(const QEasingCurve &curve, double progress)
{
    // Out-of-range progress is clamped here, before the curve's numeric solving: 1.2 gives exactly
    // 1 and -0.1 gives exactly 0.
    if (progress >= 1)
        return 1;
    if (progress <= 0)
        return 0;
    return curve.valueForProgress(progress);
}

} // namespace

const QEasingCurve &easeInCurve()
{
    static const QEasingCurve curve = cubicBezier(QPointF(0.42, 0), QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOutCurve()
{
    static const QEasingCurve curve = cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve;
}

const QEasingCurve &easeInOutCurve()
{
    static const QEasingCurve curve = cubicBezier(QPointF(0.42, 0), QPointF(0.58, 1));
    return curve;
}

double easeIn(double progress)
{
    return eased(easeInCurve(), progress);
}

double easeOut(double progress)
{
    return eased(easeOutCurve(), progress);
}

double easeInOut(double progress)
{
    return eased(easeInOutCurve(), progress);
}

} // namespace sw
