#pragma once

#include "core/Pinboard.h"

#include <QString>

namespace sw {

// One pinboard list read from the other application's store.
struct PasteList
{
    qint64 key = 0;
    QString name;
    PinboardColor color = PinboardColor::Red;
    qint64 index = 0;
};

} // namespace sw
