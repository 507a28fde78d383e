#pragma once

#include <QString>

#include <optional>

namespace sw {

// The application a copy came from.
struct SourceApp
{
    std::optional<QString> bundleIdentifier;
    QString name = QStringLiteral("Unknown");

    friend bool operator==(const SourceApp &, const SourceApp &) = default;
};

} // namespace sw
