#pragma once

#include <QString>

namespace sw {

// A failure reported by a platform facility: what went wrong in words, and the name of the kind
// of failure (our own class name), which error texts quote.
struct PlatformError
{
    QString typeName;
    QString description;

    friend bool operator==(const PlatformError &, const PlatformError &) = default;
};

} // namespace sw
