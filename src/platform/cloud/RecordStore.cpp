#include "platform/cloud/RecordStore.h"

namespace sw {

namespace {

// The number a token or sequence begins with: all of it (pouchdb-server, CouchDB 1), or the
// part before the first '-' (CouchDB 2 and 3: "N-" and an opaque rest, N the sum of the
// shards' own numbers).
std::optional<quint64> sequenceNumber(const QString &text)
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

bool isTokenAhead(const QString &token, const QString &sequence)
{
    const auto held = sequenceNumber(token);
    const auto latest = sequenceNumber(sequence);
    return held && latest && *held > *latest;
}

bool isChangeTagAtMost(const QString &tag, const QString &known)
{
    if (tag == known)
        return true;
    const auto generation = sequenceNumber(tag);
    const auto knownGeneration = sequenceNumber(known);
    return generation && knownGeneration && *generation <= *knownGeneration;
}

} // namespace sw
