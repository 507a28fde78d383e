/*
 * Turns the bytes of a property list into a tree of QVariants, or into nothing when a part of it
 * is malformed or over a limit. The entry point looks at the first bytes to pick the binary or the
 * XML reader, and a shared wrapper runs that reader and undoes its budget charges when it fails.
 * Both readers descend recursively, passing the depth down, counting values as they go and
 * charging the budget along the way. An empty optional travels up through each level and ends the
 * read, while an engaged optional holding a null QVariant is a real value.
 */
#include "transfer/PropertyList.h"

#include "transfer/ImportBudget.h"
#include "transfer/ValueCost.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <vector>

namespace sw::PropertyList {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of property-list dates.
constexpr double ReferenceDateOffset = 978307200.0;

// Shifts seconds counted from 2001 to the 1970 epoch and then to milliseconds: 0 becomes
// 978307200000.
std::optional<QDateTime> dateFromReference(double seconds)
{
    // Converting a NaN or an out-of-range double to qint64 is undefined, so both are refused
    // first. At the limit, 1e13 seconds give about 1e16 milliseconds, well below the 9.2e18 that
    // qint64 holds.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + ReferenceDateOffset) * 1000.0),
                                          Qt::UTC);
}

// Walks the binary form by object index: the trailer locates the offset table, the table locates
// each object, and containers name their children by index again. It borrows the input bytes,
// which must stay alive during read(), and serves one read, since the value count is not reset.
class BinaryReader
{
public:
    BinaryReader(QByteArrayView bytes, ImportBudget *budget)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.data()))
        , m_size(quint64(bytes.size()))
        , m_budget(budget)
    {
    }

    std::optional<QVariant> read()
    {
        // The smallest size is the 8-byte header plus the 32-byte trailer. It also keeps the
        // subtractions of 32 below from wrapping.
        if (m_size < 8 + 32 || std::memcmp(m_data, "bplist00", 8) != 0)
            return std::nullopt;
        const unsigned char *trailer = m_data + m_size - 32;
        // The trailer gives the two widths in bytes 6 and 7, then three 8-byte big-endian numbers:
        // object count, top object and table offset.
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const quint64 count = be(trailer + 8, 8);
        const quint64 top = be(trailer + 16, 8);
        const quint64 tableOffset = be(trailer + 24, 8);
        // be() can fold at most 8 bytes into its result, and a zero offset width would divide by
        // zero in the next check. That check divides instead of multiplying so a huge count cannot
        // wrap: with 100 bytes, a table at 60 and width 1, at most 100 - 32 - 60 = 8 objects fit.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return std::nullopt;
        // Each object takes at least one byte, so a count beyond the file's size is a lie.
        if (count == 0 || count > m_size || top >= count || tableOffset < 8 ||
            tableOffset > m_size - 32 || count > (m_size - 32 - tableOffset) / m_offsetSize)
            return std::nullopt;
        // These must be set before object() runs, because offsetOf(), refAt() and inside() measure
        // against them.
        m_count = count;
        m_tableOffset = tableOffset;
        m_onPath.assign(count, false);
        return object(top, 0);
    }

private:
    // Reads n big-endian bytes, so 01 2C gives 300. It checks no bounds: the caller must have
    // proved the range lies in the data and that n is at most 8.
    quint64 be(const unsigned char *p, unsigned n) const
    {
        quint64 v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // The bytes [offset, offset + n) lie before the offset table.
    bool inside(quint64 offset, quint64 n) const
    {
        // Comparing n with the room left avoids computing offset + n, which could wrap for a
        // length taken from the input.
        return offset <= m_tableOffset && n <= m_tableOffset - offset;
    }

    // Needs index < m_count; read() has checked that the table holds that many entries. The result
    // lies past the header and before the table, so parse() may read the marker byte there without
    // another check.
    std::optional<quint64> offsetOf(quint64 index) const
    {
        const quint64 offset = be(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_tableOffset)
            return std::nullopt;
        return offset;
    }

    // Reads one object index from a container's body. The result is below m_count, which is what
    // object() needs to index m_onPath and the offset table.
    std::optional<quint64> refAt(quint64 position) const
    {
        if (!inside(position, m_refSize))
            return std::nullopt;
        const quint64 ref = be(m_data + position, m_refSize);
        if (ref >= m_count)
            return std::nullopt;
        return ref;
    }

    // The length that follows a marker whose low nibble is 0xF: an integer object.
    std::optional<quint64> length(quint64 &position, unsigned nibble) const
    {
        // A nibble below 0xF is itself the length, and position stays on the first payload byte.
        if (nibble != 0xF)
            return nibble;
        if (!inside(position, 1))
            return std::nullopt;
        const unsigned char marker = m_data[position];
        // Accepts markers 0x10 to 0x13, for lengths stored in 1, 2, 4 or 8 bytes. After marker
        // 0x5F, the bytes 10 14 give length 20 and move position on by 2.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return std::nullopt;
        const unsigned n = 1u << (marker & 0x0F);
        if (!inside(position + 1, n))
            return std::nullopt;
        // The value may be any 64-bit number, so callers bound it before multiplying or
        // allocating.
        const quint64 value = be(m_data + position + 1, n);
        position += 1 + n;
        return value;
    }

    // Builds the object at index, which must be below m_count. Containers call back into this for
    // each child, so the depth, count, cycle and budget checks sit here once.
    std::optional<QVariant> object(quint64 index, int depth)
    {
        // Each visit counts, so an object named from ten places is built, counted and charged ten
        // times. Only an index still being parsed further up the call chain is a cycle.
        if (depth > MaxDepth || ++m_values > MaxValues || m_onPath[index] ||
            !charge(ValueCost::Value))
            return std::nullopt;
        const auto start = offsetOf(index);
        if (!start)
            return std::nullopt;
        // The mark covers just the time spent inside this object; clearing it afterwards lets a
        // sibling refer to the same object.
        m_onPath[index] = true;
        auto result = parse(*start, depth);
        m_onPath[index] = false;
        return result;
    }

    // Decodes the object at an offset that offsetOf() has accepted. The high nibble of the marker
    // selects the kind and the low one carries a width or a length.
    std::optional<QVariant> parse(quint64 offset, int depth)
    {
        const unsigned char marker = m_data[offset];
        const unsigned nibble = marker & 0x0F;
        quint64 pos = offset + 1;
        switch (marker >> 4) {
        case 0x0:
            // Null comes back as an engaged optional, so a container keeps it as an element
            // instead of failing.
            if (marker == 0x00)
                return QVariant();
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            return std::nullopt;
        case 0x1: {
            if (nibble > 4)
                return std::nullopt;
            // The width is a power of two: nibbles 0 to 4 mean 1, 2, 4, 8 or 16 bytes.
            const unsigned n = 1u << nibble;
            if (!inside(pos, n))
                return std::nullopt;
            // 16-byte integers keep their low 64 bits; 8-byte ones are signed.
            const unsigned take = n > 8 ? 8 : n;
            // For 16 bytes this skips the first 8. Shorter values are zero-extended, so a single
            // byte FF reads as 255, while eight bytes of FF read as -1.
            const quint64 v = be(m_data + pos + (n - take), take);
            return QVariant(qint64(v));
        }
        case 0x2: {
            // Nibble 2 is a 4-byte float and nibble 3 an 8-byte double, the two widths real() can
            // handle.
            if (nibble != 2 && nibble != 3)
                return std::nullopt;
            return real(pos, 1u << nibble);
        }
        case 0x3: {
            if (marker != 0x33)
                return std::nullopt;
            const auto seconds = real(pos, 8);
            if (!seconds)
                return std::nullopt;
            const auto date = dateFromReference(seconds->toDouble());
            return date ? std::optional<QVariant>(*date) : std::nullopt;
        }
        case 0x4: {
            const auto n = length(pos, nibble);
            // inside() comes first so that n is no larger than the file when it is cast, and the
            // charge comes before the copy so a spent budget stops the allocation.
            if (!n || !inside(pos, *n) || !charge(qint64(*n)))
                return std::nullopt;
            return QVariant(
                QByteArray(reinterpret_cast<const char *>(m_data + pos), qsizetype(*n)));
        }
        case 0x5: {
            const auto n = length(pos, nibble);
            // QString stores two bytes per character, hence the doubled charge.
            if (!n || !inside(pos, *n) || !charge(2 * qint64(*n)))
                return std::nullopt;
            return QVariant(
                QString::fromLatin1(reinterpret_cast<const char *>(m_data + pos), qsizetype(*n)));
        }
        case 0x6: {
            const auto n = length(pos, nibble);
            // Here n counts 16-bit units, not bytes. The comparison with m_size must come before n
            // * 2: a length of 2^63 would double to 0 and pass inside().
            if (!n || *n > m_size || !inside(pos, *n * 2) || !charge(2 * qint64(*n)))
                return std::nullopt;
            QString text(qsizetype(*n), Qt::Uninitialized);
            for (quint64 i = 0; i < *n; ++i)
                text[qsizetype(i)] = QChar(char16_t(be(m_data + pos + 2 * i, 2)));
            return QVariant(text);
        }
        case 0x7: {
            const auto n = length(pos, nibble);
            // UTF-8 never decodes to more 16-bit units than it has bytes, so two per byte is an
            // upper bound on the text's size.
            if (!n || !inside(pos, *n) || !charge(2 * qint64(*n)))
                return std::nullopt;
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char *>(m_data + pos), qsizetype(*n)));
        }
        case 0x8: {
            // The nibble holds the width minus one, so marker 0x80 is followed by one byte. The
            // result is a plain qint64, which a caller cannot tell from an integer.
            const unsigned n = nibble + 1;
            if (n > 8 || !inside(pos, n))
                return std::nullopt;
            return QVariant(qint64(be(m_data + pos, n)));
        }
        // Sets share the array layout and become lists, with their stored order and duplicates
        // kept.
        case 0xA:
        case 0xC:
            return array(pos, nibble, depth);
        case 0xD:
            return dictionary(pos, nibble, depth);
        default:
            return std::nullopt;
        }
    }

    // Without a budget each charge succeeds; MaxDepth and MaxValues still apply.
    bool charge(qint64 n) { return !m_budget || m_budget->spend(n); }

    // be() yields the bit pattern in host order, and memcpy reinterprets it without breaking
    // aliasing rules. A 4-byte value is widened, so callers see a double in both cases.
    std::optional<QVariant> real(quint64 pos, unsigned n) const
    {
        if (!inside(pos, n))
            return std::nullopt;
        const quint64 bits = be(m_data + pos, n);
        if (n == 4) {
            float f;
            const quint32 b = quint32(bits);
            std::memcpy(&f, &b, 4);
            return QVariant(double(f));
        }
        double d;
        std::memcpy(&d, &bits, 8);
        return QVariant(d);
    }

    std::optional<QVariant> array(quint64 pos, unsigned nibble, int depth)
    {
        const auto n = length(pos, nibble);
        // The cap on n keeps n * m_refSize from wrapping, as m_count is at most the file's size,
        // and inside() then bounds what reserve() may allocate.
        if (!n || *n > m_count * 2 || !inside(pos, *n * m_refSize))
            return std::nullopt;
        QVariantList list;
        list.reserve(qsizetype(*n));
        for (quint64 i = 0; i < *n; ++i) {
            const auto ref = refAt(pos + i * m_refSize);
            if (!ref)
                return std::nullopt;
            auto value = object(*ref, depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
        return QVariant(std::move(list));
    }

    // The body holds n key references followed by n value references. With n = 2 and one-byte
    // references, the keys are at pos and pos + 1 and their values at pos + 2 and pos + 3. A
    // repeated key keeps the later value.
    std::optional<QVariant> dictionary(quint64 pos, unsigned nibble, int depth)
    {
        const auto n = length(pos, nibble);
        if (!n || *n > m_count * 2 || !inside(pos, *n * 2 * m_refSize))
            return std::nullopt;
        QVariantMap map;
        for (quint64 i = 0; i < *n; ++i) {
            const auto keyRef = refAt(pos + i * m_refSize);
            const auto valueRef = refAt(pos + (*n + i) * m_refSize);
            if (!keyRef || !valueRef)
                return std::nullopt;
            // Keys pass through object() as well, so they count towards MaxValues and are charged
            // like values.
            auto key = object(*keyRef, depth + 1);
            if (!key || key->typeId() != QMetaType::QString)
                return std::nullopt;
            auto value = object(*valueRef, depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(key->toString(), std::move(*value));
        }
        return QVariant(std::move(map));
    }

    const unsigned char *m_data;
    quint64 m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableOffset = 0;
    // Counts visits, not distinct objects, which is what bounds the expansion of shared
    // references.
    qint64 m_values = 0;
    // One flag per object, set while that object is being parsed.
    std::vector<bool> m_onPath;
    ImportBudget *m_budget;
};

// Pulls tokens from a QXmlStreamReader in one forward pass. The methods depend on its position:
// element() starts on a start tag and, when it succeeds, leaves the reader on the matching end
// tag. The input is wrapped without a copy, so it must outlive the reader.
class XmlReader
{
public:
    XmlReader(QByteArrayView bytes, ImportBudget *budget)
        : m_xml(QByteArray::fromRawData(bytes.data(), bytes.size()))
        , m_budget(budget)
    {
    }

    std::optional<QVariant> read()
    {
        if (!nextElement() || m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        if (!nextElement())
            return std::nullopt;
        auto value = element(0);
        if (!value)
            return std::nullopt;
        // Nothing but the closing tag may follow.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return std::nullopt;
        }
        // A document cut off after its value shows up as an error only once the loop above has run
        // to the end.
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    // Moves to the next start element; false at an end element, the end or an error.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            // Stray text between elements stops the walk on a text token, so the containers'
            // end-tag check then refuses the list.
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                return false;
        }
        return false;
    }

    // Reads to the matching end tag, failing on a child element. The charge follows the read
    // because the size is not known earlier.
    std::optional<QString> text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError() || !charge(2 * qint64(t.size())))
            return std::nullopt;
        return t;
    }

    bool charge(qint64 n) { return !m_budget || m_budget->spend(n); }

    std::optional<QVariant> element(int depth)
    {
        if (depth > MaxDepth || ++m_values > MaxValues || !charge(ValueCost::Value))
            return std::nullopt;
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return dictionary(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool value = name == QLatin1String("true");
            // Called to move on to the end tag; the text it returns is ignored.
            if (!text())
                return std::nullopt;
            return QVariant(value);
        }
        const auto t = text();
        if (!t)
            return std::nullopt;
        if (name == QLatin1String("string"))
            return QVariant(*t);
        if (name == QLatin1String("integer")) {
            bool ok = false;
            const qint64 v = t->trimmed().toLongLong(&ok);
            return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double v = t->trimmed().toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
        }
        if (name == QLatin1String("data")) {
            // Base64 is usually wrapped and indented, and the strict decoding below would refuse
            // that white space. "SGVs", a line break and "bG8=" become "SGVsbG8=", which decodes
            // to "Hello".
            QByteArray compact = t->toLatin1();
            compact.removeIf(
                [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
            auto bytes =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            return bytes ? std::optional<QVariant>(QVariant(*bytes)) : std::nullopt;
        }
        if (name == QLatin1String("date")) {
            const QDateTime date = QDateTime::fromString(t->trimmed(), Qt::ISODate);
            return date.isValid() ? std::optional<QVariant>(QVariant(date.toUTC())) : std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<QVariant> array(int depth)
    {
        QVariantList list;
        while (nextElement()) {
            auto value = element(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
        // nextElement() returns false for several reasons; only the array's own end tag means that
        // it is complete.
        if (m_xml.hasError() || !m_xml.isEndElement())
            return std::nullopt;
        return QVariant(std::move(list));
    }

    // Expects key and value elements in turn. A key with no value meets the end tag in the second
    // nextElement() and refuses the list; a repeated key keeps the later value. Keys are charged
    // for their text but do not count towards MaxValues.
    std::optional<QVariant> dictionary(int depth)
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return std::nullopt;
            const auto key = text();
            if (!key || !nextElement())
                return std::nullopt;
            auto value = element(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(*key, std::move(*value));
        }
        if (m_xml.hasError() || !m_xml.isEndElement())
            return std::nullopt;
        return QVariant(std::move(map));
    }

    QXmlStreamReader m_xml;
    qint64 m_values = 0;
    ImportBudget *m_budget;
};

} // namespace

namespace {

// A list that fails gives back what was charged for it: its values are gone.
template <typename Reader>
std::optional<QVariant> readWith(QByteArrayView bytes, ImportBudget *budget)
{
    // The caller may have spent on the same item already, so only charges made after this mark are
    // undone.
    const qint64 mark = budget ? budget->itemSpent() : 0;
    auto value = Reader(bytes, budget).read();
    if (!value && budget)
        budget->rollBack(mark);
    return value;
}

} // namespace

std::optional<QVariant> readBinary(QByteArrayView bytes, ImportBudget *budget)
{
    return readWith<BinaryReader>(bytes, budget);
}

std::optional<QVariant> readXml(QByteArrayView bytes, ImportBudget *budget)
{
    return readWith<XmlReader>(bytes, budget);
}

// Chooses by content alone. Another "bplist" version still goes to the binary reader, which
// refuses it, and empty input matches neither form.
std::optional<QVariant> read(QByteArrayView bytes, ImportBudget *budget)
{
    if (bytes.startsWith("bplist"))
        return readBinary(bytes, budget);
    // XML, possibly after a byte order mark or white space.
    const qsizetype probe = std::min<qsizetype>(bytes.size(), 64);
    if (QByteArrayView(bytes.data(), probe).contains('<'))
        return readXml(bytes, budget);
    return std::nullopt;
}

} // namespace sw::PropertyList
