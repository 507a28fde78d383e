#pragma once

#include <QFont>

namespace sw {

// The fonts of the settings window: the system font (or its monospaced design) at a size in
// points, which are Qt's device-independent pixels, with a weight and letter spacing in points.
QFont settingsFont(int points, QFont::Weight weight = QFont::Normal, bool monospaced = false,
                   qreal tracking = 0);

} // namespace sw
