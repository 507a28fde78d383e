#pragma once

#include <QByteArrayView>
#include <QVariant>

#include <optional>

namespace sw {

class ImportBudget;

// Reads property lists that come from another application's files, so every input is hostile:
// binary ("bplist00") and XML forms. Values become QVariants: QVariantMap (dictionaries; keys
// must be text, else the list is refused), QVariantList (arrays and sets), QString, QByteArray,
// qint64 (integers and archiver UIDs), double, bool, QDateTime (UTC), and a null QVariant.
//
// Bounded: nesting at most MaxDepth, and at most MaxValues values after expanding shared
// references (a binary list can name one object from many places), so a small file cannot
// unfold into a huge tree. A reference cycle, an offset or length outside the file, or any
// other fault refuses the whole list. With a budget, every value built (and its text or bytes)
// is charged to it, and a spent budget refuses the list too. Safe from any thread.
namespace PropertyList {

inline constexpr int MaxDepth = 128;
inline constexpr qint64 MaxValues = 1'000'000;

std::optional<QVariant> read(QByteArrayView bytes, ImportBudget *budget = nullptr);
std::optional<QVariant> readBinary(QByteArrayView bytes, ImportBudget *budget = nullptr);
std::optional<QVariant> readXml(QByteArrayView bytes, ImportBudget *budget = nullptr);

} // namespace PropertyList
} // namespace sw
