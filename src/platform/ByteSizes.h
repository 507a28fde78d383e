#pragma once

#include <QtGlobal>

namespace sw {

// Sizes in bytes, so that limits read as they are meant ("50 * MiB").
inline constexpr qint64 KiB = 1024;
inline constexpr qint64 MiB = 1024 * KiB;

} // namespace sw
