/*
 * Turns an archive stream into checked values in one pass, then takes the images from a second
 * pass. The first pass walks the top-level object, hands each known section to its own reader,
 * charges the budget as it goes and ends in either the decoded archive or one error.
 * restoreImages() needs that decoded result to know which images belong to items, and a reader
 * that stands at the start of the file again. Sections may come in any order, so whatever depends
 * on two of them is settled after the last.
 */
#include "transfer/ArchiveReader.h"

#include "core/HistoryReader.h"
#include "core/ImageStore.h"
#include "core/ImportJournal.h"
#include "core/IsoDate.h"
#include "core/ItemImages.h"
#include "core/Uuid.h"
#include "platform/IdKey.h"
#include "platform/Log.h"
#include "transfer/Base64Stream.h"
#include "transfer/ImportBudget.h"
#include "transfer/ImportTextSpill.h"
#include "transfer/JsonStreamReader.h"
#include "transfer/ValueCost.h"

#include <QFileInfo>
#include <QSet>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace sw {

namespace {

using Json = nlohmann::json;
using Decoded = StashwellArchive::Decoded;

// The top-level object is one level, its arrays and objects a second.
constexpr int ValueDepth = StashwellArchive::MaxNesting - 1;
// An item lies inside the top-level object and the items array, so it has one level less to nest
// in than a whole section.
constexpr int ElementDepth = StashwellArchive::MaxNesting - 2;
// What a kept item costs besides its strings.
constexpr qint64 ItemOverhead = 512;

// The order must match KeyNames, because keyIndex() returns a position that is cast to Key.
// KeyCount stays last: it sizes the name table and the flags of the keys seen.
enum Key { Version, ExportedAt, Items, Images, RichText, Pinboards, Snippets, KeyCount };
constexpr const char *KeyNames[KeyCount] = {"version",  "exportedAt", "items",   "images",
                                            "richText", "pinboards",  "snippets"};

// Answers -1 for a name it does not know, which readDocument() takes as a value to skip and not as
// damage.
int keyIndex(const QByteArray &key)
{
    for (int k = 0; k < KeyCount; ++k) {
        if (key == KeyNames[k])
            return k;
    }
    return -1;
}

std::optional<QUuid> uuidKey(const QByteArray &key)
{
    return parseUuid(QString::fromUtf8(key));
}

// The size is passed along so that a text with a null character inside is not cut there.
QString toQString(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A missing field and one of another type both give no value; an empty string is a value like any
// other.
std::optional<QString> textField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get_ref<const std::string &>());
}

// One element that lacks a field, or has one of the wrong type, refuses the whole list, so a
// partial list never reaches the result. Fields with other names are ignored.
std::optional<QList<ArchiveSnippet>> readSnippets(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<ArchiveSnippet> out;
    for (const Json &element : value) {
        if (!element.is_object())
            return std::nullopt;
        const auto idText = element.find("id");
        const auto enabled = element.find("isEnabled");
        if (idText == element.end() || !idText->is_string() || enabled == element.end() ||
            !enabled->is_boolean())
            return std::nullopt;
        const auto id = parseUuid(toQString(idText->get_ref<const std::string &>()));
        auto name = textField(element, "name");
        auto trigger = textField(element, "trigger");
        auto content = textField(element, "content");
        if (!id || !name || !trigger || !content)
            return std::nullopt;
        out.append(ArchiveSnippet{*id, std::move(*name), std::move(*trigger), std::move(*content),
                                  enabled->get<bool>()});
    }
    return out;
}

// An integer as the JSON reader of old took one: no fraction or exponent, within 64 bits.
std::optional<qint64> integerText(const QByteArray &text)
{
    // Refuses the notation, not the value: 1.0 and 1e3 fail although both are whole numbers.
    if (text.contains('.') || text.contains('e') || text.contains('E'))
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Holds the state of a single reading. run() moves the result out at the end, so an object serves
// for one call only.
class FirstPass
{
public:
    FirstPass(JsonStreamReader &in, ImportBudget &budget, bool keepImages, ImportTextSpill *spill)
        : m_in(in)
        , m_budget(budget)
        , m_keepImages(keepImages)
        , m_spill(spill)
    {
    }

    // The order of the checks decides which error is reported. Going over the budget also makes
    // readDocument() fail, so that case is tested before the general one. After a cancel the
    // budget's refusal says nothing about size, and the failed reading is reported as unreadable.
    std::variant<Decoded, DataArchiveError> run()
    {
        m_in.skipByteOrderMark();
        const bool ok = readDocument();
        if (m_tooLarge && !m_budget.isCancelled()) {
            const bool one = m_budget.refusedBy() != ImportBudget::Limit::Total;
            return DataArchiveError::tooLarge(one, one ? m_budget.limits().itemBytes
                                                       : m_budget.limits().totalBytes);
        }
        if (!ok)
            return DataArchiveError{DataArchiveError::Kind::Unreadable};
        // Items that did not say whether they have rich text have it when the archive holds it;
        // the rich text comes after the items in the file.
        for (qsizetype i = 0; i < m_out.items.size(); ++i) {
            if (m_askedRtf[size_t(i)])
                m_out.items[i].hasRTF = m_out.richText.contains(m_out.items[i].id);
        }
        // Only now, with the whole file known to be good, does the version count: a damaged
        // file of any version is damaged.
        if (m_version > StashwellArchive::FormatVersion)
            return DataArchiveError{DataArchiveError::Kind::NewerVersion, m_version};
        // A file with a lower number passes too, and its result carries the current version from
        // here on.
        m_out.version = StashwellArchive::FormatVersion;
        return std::move(m_out);
    }

private:
    // Accepts the document only when each known key came exactly once and nothing follows the
    // object. nextKey() also ends the loop on an error, so failed() has to be asked before the end
    // is believed.
    bool readDocument()
    {
        if (!m_in.beginObject())
            return false;
        bool seen[KeyCount] = {};
        QByteArray key;
        while (m_in.nextKey(key)) {
            const int k = keyIndex(key);
            if (k < 0) {
                if (!m_in.skipValue(ValueDepth))
                    return false;
                continue;
            }
            // The repeated key is refused before its value is read; a second items array would
            // otherwise be appended to the first.
            if (seen[k] || !readField(Key(k)))
                return false;
            seen[k] = true;
        }
        if (m_in.failed() || !m_in.atEnd())
            return false;
        for (bool s : seen) {
            if (!s)
                return false;
        }
        return true;
    }

    bool readField(Key key)
    {
        switch (key) {
        case Version: {
            QByteArray text;
            if (!m_in.readNumber(text))
                return false;
            const auto v = integerText(text);
            m_version = v.value_or(0);
            return v.has_value();
        }
        case ExportedAt: {
            QByteArray text;
            if (!m_in.readString(text, 256))
                return false;
            const auto date = parseIsoDate(QString::fromUtf8(text));
            m_out.exportedAt = date.value_or(QDateTime());
            return date.has_value();
        }
        case Items:
            return readItems();
        case Images:
            return readBlobs(m_keepImages ? &m_out.images : nullptr);
        case RichText:
            return readBlobs(&m_out.richText);
        case Pinboards:
            return readPinboards();
        case Snippets:
            return readSnippetArray();
        case KeyCount:
            break;
        }
        return false;
    }

    // The value's exact bytes, within what one item may take.
    bool capture(QByteArray &raw, int depth)
    {
        // `raw` may already hold an opening bracket from readItems(). The bracket is charged with
        // the value, which is why the export check counts one byte more per item.
        m_budget.beginItem();
        const qint64 left = m_budget.itemLeft();
        if (m_in.captureValue(raw, left, depth) && m_budget.spend(raw.size()))
            return true;
        // The value's full size is unknown once reading stopped at the cap, so the smallest size
        // that does not fit is reported: one byte more than was left.
        if (m_in.overCap())
            m_budget.refuse(left + 1);
        m_tooLarge = m_in.overCap() || m_budget.itemOverBudget();
        return false;
    }

    // Charges memory that stays in use until the import ends. A refusal marks the file as too
    // large, so that run() does not report it as damaged.
    bool keep(qint64 bytes)
    {
        if (m_budget.keep(bytes))
            return true;
        m_tooLarge = true;
        return false;
    }

    bool readItems()
    {
        if (!m_in.beginArray())
            return false;
        QByteArray raw;
        QString error;
        while (m_in.nextElement()) {
            if (m_in.peekValue() != '{')
                return false;
            // The history reader expects an array, so each item is wrapped as an array of one.
            // Assigning here also drops the previous item's bytes.
            raw = QByteArrayLiteral("[");
            if (!capture(raw, ElementDepth))
                return false;
            raw.append(']');
            // The history file's own reader decodes each item, so both files take exactly the
            // same items.
            bool asked = false;
            int count = 0;
            qint64 held = 0;
            const bool ok = HistoryReader::read(
                raw,
                [&asked](const QUuid &) {
                    // Asked for an item that does not state whether it has rich text. That section
                    // may not have been read yet, so the answer is a provisional no, and run()
                    // corrects it.
                    asked = true;
                    return false;
                },
                [this, &count, &held](HistoryReader::Element &element) {
                    const ItemText &text = element.item.content;
                    const qint64 textBytes =
                        element.contentStart < 0 ? 0 : element.contentEnd - element.contentStart;
                    const bool spilled =
                        m_spill && element.contentStart >= 0 &&
                        m_spill->place(text, element.bytes.sliced(element.contentStart, textBytes));
                    // Must come before the item is moved out, because `text` refers to the content
                    // inside it.
                    held = ArchiveReader::itemHeld(element.bytes.size(), textBytes, text, spilled);
                    m_out.items.append(std::move(element.item));
                    ++count;
                },
                &error);
            // An element the reader passed over, or took as several, shows in the count and
            // refuses the file.
            if (!ok || count != 1 || !keep(held))
                return false;
            m_askedRtf.push_back(asked);
        }
        return !m_in.failed();
    }

    // An object of UUID text to base64 bytes; the bytes are kept in `into`, or only checked.
    bool readBlobs(IdHash<QByteArray> *into)
    {
        if (!m_in.beginObject())
            return false;
        QByteArray key;
        while (m_in.nextKey(key, 64)) {
            const auto id = uuidKey(key);
            if (!id)
                return false;
            m_budget.beginItem();
            QByteArray bytes;
            // The limit works only together with an output. Images that are merely checked
            // therefore pass here at any size, and restoreImages() leaves out the ones that are
            // too large.
            Base64Stream base64(into ? &bytes : nullptr, m_budget.itemLeft());
            if (!m_in.readString([&base64](QByteArrayView piece) { return base64.feed(piece); }) ||
                !base64.finish()) {
                // Decoding stops for invalid text as well as for size, and only the latter may be
                // reported as too large.
                m_tooLarge = base64.overLimit();
                if (m_tooLarge)
                    m_budget.refuse(base64.decodedSize());
                return false;
            }
            if (into) {
                if (!keep(ValueCost::bytes(bytes.size())))
                    return false;
                into->insert(*id, std::move(bytes));
            }
        }
        return !m_in.failed();
    }

    bool readPinboards()
    {
        QByteArray raw;
        if (m_in.peekValue() != '[' || !capture(raw, ValueDepth))
            return false;
        auto pinboards = decodePinboards(raw);
        if (!pinboards || !keep(ArchiveReader::listHeld(raw.size())))
            return false;
        m_out.pinboards = std::move(*pinboards);
        return true;
    }

    bool readSnippetArray()
    {
        QByteArray raw;
        // The document tree of a few snippets costs several times their text.
        if (m_in.peekValue() != '[' || !capture(raw, ValueDepth) ||
            !m_budget.spend(ArchiveReader::SnippetParseFactor * raw.size())) {
            m_tooLarge = m_tooLarge || m_budget.itemOverBudget();
            return false;
        }
        // The last argument turns exceptions off: bad syntax gives a discarded value, which is
        // handled as a refused list.
        const Json document = Json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
        auto snippets = document.is_discarded() ? std::nullopt : readSnippets(document);
        if (!snippets || !keep(ArchiveReader::listHeld(raw.size())))
            return false;
        m_out.snippets = std::move(*snippets);
        return true;
    }

    JsonStreamReader &m_in;
    ImportBudget &m_budget;
    bool m_keepImages;
    ImportTextSpill *m_spill;
    Decoded m_out;
    qint64 m_version = 0;
    // Runs parallel to m_out.items: one entry per item, true when its rich text flag has to be
    // settled in run().
    std::vector<bool> m_askedRtf;
    // Tells a limit from damage, since the readers return false for both.
    bool m_tooLarge = false;
};

// exists() follows a link and is false when its target is missing. Such a link still occupies the
// name, so it counts as an existing file.
bool imageFileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// Counts two bytes for each UTF-16 unit of the text and for each byte of the element outside it.
// An element of 1300 bytes with 1000 bytes of short ASCII text gives 512 + 600 + 2000 = 3112. A
// long text of 50000 units with a head of 200 and the same 300 bytes around it gives 1512 when
// spilled, and 101512 when held whole.
qint64 ArchiveReader::itemHeld(qint64 elementBytes, qint64 contentBytes, const ItemText &content,
                               bool spilled)
{
    // A long text held whole also holds its head.
    const qint64 units =
        content.isLong() ? content.head().size() + (spilled ? 0 : content.size()) : content.size();
    return ItemOverhead + 2 * std::max<qint64>(0, elementBytes - contentBytes) + 2 * units;
}

// The raw bytes count double because text that is mostly ASCII grows to two bytes per character:
// 1000 bytes give 2512.
qint64 ArchiveReader::listHeld(qint64 rawBytes)
{
    return ItemOverhead + 2 * rawBytes;
}

std::variant<Decoded, DataArchiveError> ArchiveReader::read(JsonStreamReader &in,
                                                            ImportBudget &budget, Images images,
                                                            ImportTextSpill *spill)
{
    return FirstPass(in, budget, images == Images::Keep, spill).run();
}

bool ArchiveReader::restoreImages(JsonStreamReader &in, const Decoded &archive,
                                  const ImageStore &images, ImportBudget &budget,
                                  QList<QUuid> *written, ImportJournal *journal)
{
    // The ids still to be written. An id leaves the set after its attempt, so a repeated entry is
    // skipped.
    IdSet wanted;
    for (const CodableClipboardItem &item : archive.items) {
        if (item.hasImage)
            wanted.insert(item.id);
    }
    in.skipByteOrderMark();
    if (!in.beginObject())
        return false;
    QByteArray key;
    while (in.nextKey(key)) {
        if (key != "images") {
            if (!in.skipValue(ValueDepth))
                return false;
            continue;
        }
        if (!in.beginObject())
            return false;
        while (in.nextKey(key, 64)) {
            const auto id = uuidKey(key);
            // Skipping is enough here, even for a key that is no UUID: the entry belongs to no
            // item that needs a file.
            if (!id || !wanted.contains(*id) || imageFileExists(images.filePath(*id))) {
                if (!in.skipValue(ValueDepth))
                    return false;
                continue;
            }
            budget.beginItem();
            QByteArray bytes;
            Base64Stream base64(&bytes, budget.itemLeft());
            bool over = false;
            // Past the allowance the rest of the text is still read, to go on to the next one.
            const bool read = in.readString([&](QByteArrayView piece) {
                // The first piece over the limit frees the output and returns true, so the reader
                // runs on to the end of the string. Invalid base64 returns false and ends the
                // whole reading.
                if (!over && !base64.feed(piece)) {
                    over = base64.overLimit();
                    bytes = QByteArray();
                    return over;
                }
                return true;
            });
            if (!read)
                return false;
            if (over) {
                logLine(QStringLiteral("[StashwellArchive] Left out the image of %1: too large "
                                       "to import")
                            .arg(uuidString(*id)));
                continue;
            }
            // Noted before it exists, so a crash from here on leaves nothing unknown behind.
            if (base64.finish() && (!journal || journal->note(ImportJournal::Kind::Image, *id)) &&
                images.write(*id, bytes)) {
                ItemImages::forgetImage(*id);
                // Lists only files this call created. A failed write leaves its id out but does
                // not stop the loop, so a true result does not mean that every image was written.
                if (written)
                    written->append(*id);
            }
            wanted.remove(*id);
        }
        // Nothing after the images is needed here.
        return !in.failed();
    }
    return !in.failed();
}

} // namespace sw
