#pragma once

#include <QImage>
#include <QtGlobal>

namespace sw {

// The largest image of a _NET_WM_ICON value (width, height, then width × height ARGB pixels,
// repeated). Reading stops at the first image whose size is zero, larger than 1024 on a side or
// longer than the data left; a null image when none is complete. Safe from any thread.
QImage largestWmIcon(const quint32 *data, qsizetype count);

} // namespace sw
