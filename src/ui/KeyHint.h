#pragma once

#include <QString>

namespace sw {

// One entry of a key-hint bar: the keys as written with the key symbols ("⌘C", "⇧↩", "esc")
// and what they do. The bar renders the keys for people (⌘ as Ctrl).
struct KeyHint
{
    QString keys;
    QString label;

    // Keys followed directly by label; equal entries share it and are expected not to repeat.
    QString identity() const { return keys + label; }

    friend bool operator==(const KeyHint &, const KeyHint &) = default;
};

} // namespace sw
