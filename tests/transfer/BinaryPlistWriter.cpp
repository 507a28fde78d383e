/*
 * Turns a QVariant tree into a binary property list in two stages. Writer::add() walks the tree
 * depth first and gives each value a numbered object, in which containers name their children by
 * number. raw() then lays the objects out after the header, followed by their offsets and a
 * trailer that tells a reader where to start. Tests can call raw() alone with objects of their
 * own, since it checks nothing.
 */
#include "transfer/BinaryPlistWriter.h"

#include <QtEndian>

#include <cstring>

namespace sw::test {

namespace {

// Most significant byte first: 0x1234 in two bytes gives 12 34. Bits above the given width are
// dropped.
void appendBig(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The low half of the marker holds counts up to 14, and 15 says that the count follows. An ASCII
// text of 40 characters starts 5F 12 00 00 00 28.
void appendMarker(QByteArray &out, int type, qsizetype count)
{
    if (count < 15) {
        out.append(char((type << 4) | int(count)));
        return;
    }
    out.append(char((type << 4) | 0xF));
    out.append(char(0x12)); // a 4-byte integer follows
    appendBig(out, quint64(count), 4);
}

class Writer
{
public:
    int add(const QVariant &value)
    {
        // The number is taken before the children are added, so the root is object 0, as write()
        // expects.
        const int index = int(m_objects.size());
        m_objects.append(QByteArray());
        // Built apart from the list, because the recursive calls append to m_objects and may move
        // its elements.
        QByteArray out;
        switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            QList<int> keys, values;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                keys.append(add(it.key()));
                values.append(add(it.value()));
            }
            // All key numbers come before all value numbers. For {a: 1, b: 2} the objects are map
            // 0, a 1, 1 2, b 3, 2 4, and the references read 1 3, then 2 4.
            appendMarker(out, 0xD, map.size());
            for (int k : keys)
                appendBig(out, quint64(k), 2);
            for (int v : values)
                appendBig(out, quint64(v), 2);
            break;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            QList<int> refs;
            for (const QVariant &v : list)
                refs.append(add(v));
            appendMarker(out, 0xA, list.size());
            for (int r : refs)
                appendBig(out, quint64(r), 2);
            break;
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                appendMarker(out, 0x5, text.size());
                out.append(text.toLatin1());
            } else {
                // One character outside ASCII turns the whole text into UTF-16. The count is in
                // 16-bit units, not bytes: "héllo" has count 5 and takes 10 bytes.
                appendMarker(out, 0x6, text.size());
                for (QChar c : text)
                    appendBig(out, c.unicode(), 2);
            }
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendMarker(out, 0x4, bytes.size());
            out.append(bytes);
            break;
        }
        case QMetaType::Bool:
            out.append(char(value.toBool() ? 0x09 : 0x08));
            break;
        case QMetaType::Double: {
            out.append(char(0x23));
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            appendBig(out, bits, 8);
            break;
        }
        // Negative numbers go out in two's complement, so -5 ends in FB. A type without its own
        // case lands here too, and is written as 0 if it does not convert.
        default:
            out.append(char(0x13));
            appendBig(out, quint64(value.toLongLong()), 8);
            break;
        }
        m_objects[index] = out;
        return index;
    }

    QList<QByteArray> m_objects;
};

} // namespace

QByteArray BinaryPlistWriter::write(const QVariant &value)
{
    Writer writer;
    writer.add(value);
    // References above are two bytes wide.
    return raw(writer.m_objects, 0, 2);
}

QByteArray BinaryPlistWriter::raw(const QList<QByteArray> &objects, quint64 top, int refSize)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out.append(object);
    }
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        appendBig(out, offset, 4);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    // Only recorded here: it must match the width already used inside the objects.
    out.append(char(refSize));
    appendBig(out, quint64(objects.size()), 8);
    appendBig(out, top, 8);
    appendBig(out, table, 8);
    return out;
}

} // namespace sw::test
