#pragma once

#include <QtGlobal>

namespace sw::ValueCost {

// What a parsed value costs in memory, as readers charge it to an import's budget: the value
// itself with its place in a list or map, plus its payload (text is held as UTF-16).
inline constexpr qint64 Value = 64;

inline constexpr qint64 text(qint64 utf8Bytes)
{
    return Value + 2 * utf8Bytes;
}

inline constexpr qint64 bytes(qint64 n)
{
    return Value + n;
}

} // namespace sw::ValueCost
