#include "platform/cloud/RecordStore.h"

namespace sw {

namespace {

// The number a change tag begins with: the part before the first '-' (CouchDB's revisions,
// "N-" and a hash), or all of it.
std::optional<quint64> generationOf(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QStringView digits = QStringView(text).left(dash < 0 ? text.size() : dash);
    if (digits.isEmpty() || digits.size() > 19)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return digits.toULongLong();
}

} // namespace

bool isChangeTagAtMost(const QString &tag, const QString &known)
{
    if (tag == known)
        return true;
    const auto generation = generationOf(tag);
    const auto knownGeneration = generationOf(known);
    return generation && knownGeneration && *generation <= *knownGeneration;
}

} // namespace sw
