#pragma once

#include <QtGlobal>

// Modifier masks as stored in hot-key settings, written out so tests do not restate the code.
namespace sw::testmasks {
inline constexpr quint32 Cmd = 256;
inline constexpr quint32 Shift = 512;
inline constexpr quint32 Opt = 2048;
inline constexpr quint32 Ctrl = 4096;
} // namespace sw::testmasks
