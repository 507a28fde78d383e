#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace sw::test {

// Writes property lists in the binary form, for fixtures of the other application's store:
// maps, lists, texts, bytes, integers, reals and Booleans. Every value is its own object (no
// sharing). raw() lays out hand-made objects, for hostile lists (cycles, bad references).
class BinaryPlistWriter
{
public:
    static QByteArray write(const QVariant &value);
    // objects[i] is the encoded object i; top is the root's index. References are 1 byte.
    static QByteArray raw(const QList<QByteArray> &objects, quint64 top, int refSize = 1);
};

} // namespace sw::test
