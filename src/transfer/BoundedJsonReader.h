#pragma once

#include <QByteArrayView>
#include <QVariant>

#include <optional>

namespace sw {

class ImportBudget;

// Reads a JSON array or object from hostile bytes into QVariants (QVariantMap, QVariantList,
// QString, qint64, double, bool, null), charging every value it builds to the budget, so a
// small document of millions of tiny values is refused before it unfolds. Nesting is capped.
// Nothing comes back for bad JSON, another top-level value, or a spent budget. Safe from any
// thread.
namespace BoundedJsonReader {

inline constexpr int MaxDepth = 128;

std::optional<QVariant> read(QByteArrayView bytes, ImportBudget &budget);

} // namespace BoundedJsonReader
} // namespace sw
