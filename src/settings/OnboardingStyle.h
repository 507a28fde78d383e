#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace sw {

// Colours and fonts of the first-run guide. The colours are the program's palette greys for the
// application palette's appearance, resolved afresh on every call so that a change of theme
// shows on the next paint. Main thread only.
class OnboardingStyle
{
public:
    using ColorFn = QColor (*)();

    static bool isDark();

    static QColor surfaceBackground();
    static QColor surfaceRaised();
    static QColor surfaceElevated();
    static QColor surfaceBorder();
    static QColor textQuaternary();
    static QColor textTertiary();
    static QColor textSecondary();
    static QColor textStrong();
    static QColor textPrimary();

    // The system font at a size in device-independent pixels (the guide's "points").
    static QFont font(qreal size, QFont::Weight weight);
    static QFont monospacedFont(qreal size, QFont::Weight weight);

    // Whether to draw a focus ring: only for focus that the keyboard moved, not for a click or
    // the window's first focus.
    static bool showsFocus(const QWidget *widget);
};

} // namespace sw
