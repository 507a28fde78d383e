#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// Stored identifiers are the canonical 36-character text with upper-case digits.
QString uuidString(const QUuid &id);
// Accepts exactly the canonical 8-4-4-4-12 form, in either case (no braces, no spaces).
std::optional<QUuid> parseUuid(QStringView text);

} // namespace sw
