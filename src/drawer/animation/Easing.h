#pragma once

#include <QEasingCurve>
#include <QPointF>

namespace sw {

namespace detail {

inline QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

inline double eased(const QEasingCurve &curve, double progress)
{
    if (progress >= 1)
        return 1;
    if (progress <= 0)
        return 0;
    return curve.valueForProgress(progress);
}

} // namespace detail

// The standard ease-out timing curve (cubic Bézier 0, 0, 0.58, 1): progress 0..1 in, eased
// progress out. Safe from any thread once built; the curve is made on first use.
inline double easeOut(double progress)
{
    static const QEasingCurve curve = detail::cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
    return detail::eased(curve, progress);
}

// The standard ease-in timing curve (cubic Bézier 0.42, 0, 1, 1).
inline double easeIn(double progress)
{
    static const QEasingCurve curve = detail::cubicBezier(QPointF(0.42, 0), QPointF(1, 1));
    return detail::eased(curve, progress);
}

} // namespace sw
