/*
 * Holds HistoryReader and the string routines in jsondecode against slower or independent answers:
 * a byte-by-byte loop, the reference decoder, the bytes HistoryWriter produced, and the narrow
 * vector code against the wide. Many inputs are built from element(), withElement() and
 * replaced(), then go through readBytes(), which reads them in one pass and again in parts on
 * several threads and compares the two before handing out the items. Tests that need offsets, raw
 * bytes or a real file call the reader directly. The vector width is a setting that outlasts a
 * test, so the tests that change it set it back.
 */
#include "ReferenceHistoryCodec.h"
#include "support/OtherSpellings.h"

#include "core/HistoryReader.h"
#include "core/HistoryWriter.h"
#include "core/ItemText.h"
#include "core/JsonStringDecoding.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string_view>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;

// The one id for which rtfExists answers true. The default id of element() differs from it in the
// first digit, 0 instead of 1, so a row has to name this id to regain rich text.
const QUuid WithRichText(QStringLiteral("{1b9c3a2e-4c1d-4a8e-9f3e-1a2b3c4d5e6f}"));

bool rtfExists(const QUuid &id)
{
    return id == WithRichText;
}

// What a callback was given, kept for later: the item is moved in and the bytes are copied, so
// both can be compared after the reader has returned.
struct ReadElement
{
    CodableClipboardItem item;
    qint64 offset;
    QByteArray bytes;
};

// The file read in parts on several threads, in the file's order; nothing when that fails.
std::optional<QList<ReadElement>> readInParts(const QByteArray &bytes, int threads,
                                              qsizetype partBytes, qsizetype *partCount = nullptr)
{
    const int fd = ::memfd_create("history", MFD_CLOEXEC);
    // Writing leaves the file position at the end, so it goes back to 0; the check after reading
    // expects to find it there still.
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ADD_FAILURE() << "no file in memory";
        return std::nullopt;
    }
    std::mutex lock;
    // Threads may finish in any order, but the map keeps the parts sorted by number, so joining
    // its lists gives the file's order. A part enters the map with its first element, so partCount
    // leaves out parts that gave none.
    std::map<qsizetype, QList<ReadElement>> parts;
    const bool ok = HistoryReader::readInParallel(
        fd, threads, partBytes, rtfExists, [&](qsizetype part, HistoryReader::Element &e) {
            // The callback can run on several threads, and operator[] may insert into the map, so
            // both the lookup and the append need the lock.
            const std::lock_guard locked(lock);
            parts[part].append({std::move(e.item), e.offset, e.bytes.toByteArray()});
        });
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the file position moved";
    ::close(fd);
    if (!ok)
        return std::nullopt;
    QList<ReadElement> all;
    for (auto &[part, elements] : parts)
        all.append(elements);
    if (partCount)
        *partCount = qsizetype(parts.size());
    return all;
}

// Read in one pass; read in parts too, which must fail where the pass fails and otherwise
// (unless it declines) give the same elements.
std::optional<QList<CodableClipboardItem>> readBytes(const QByteArray &bytes,
                                                     QString *error = nullptr)
{
    QList<ReadElement> elements;
    const bool ok = HistoryReader::read(
        QByteArrayView(bytes), rtfExists,
        [&elements](HistoryReader::Element &e) {
            elements.append({std::move(e.item), e.offset, e.bytes.toByteArray()});
        },
        error);
    // Parts of one byte ask for as many cuts as the reader will make, so that even the short files
    // of these tests can be split.
    const auto parts = readInParts(bytes, 3, 1);
    EXPECT_TRUE(ok || !parts) << "read in parts, though one pass fails";
    if (ok && parts) {
        EXPECT_EQ(parts->size(), elements.size());
        // The size check above does not stop the test, so the loop keeps to the shorter list.
        for (qsizetype i = 0; i < std::min(parts->size(), elements.size()); ++i) {
            EXPECT_TRUE(parts->at(i).item == elements[i].item) << i;
            EXPECT_EQ(parts->at(i).offset, elements[i].offset) << i;
            EXPECT_EQ(parts->at(i).bytes, elements[i].bytes) << i;
        }
    }
    if (!ok)
        return std::nullopt;
    QList<CodableClipboardItem> items;
    for (ReadElement &e : elements)
        items.append(std::move(e.item));
    return items;
}

// A small valid element with id, content, timestamp and type. The extra text goes in just before
// the closing brace, so it has to begin with its own comma, and a key repeated there comes after
// the first one.
QByteArray element(const QByteArray &extra = {},
                   const QByteArray &id = "0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F")
{
    return "{\"id\":\"" + id +
           "\",\"content\":\"x\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\"" + extra +
           "}";
}

// The plain element comes first, so a fault in extra is met only after one sound element, and the
// file must still fail as a whole.
QByteArray withElement(const QByteArray &extra)
{
    return "[" + element() + "," + element(extra) + "]";
}

// Changes every occurrence, in its own copy. With two elements in the file, a pattern meant for
// the last one alone has to include the closing }], as the unknown type row does.
QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    return bytes.replace(from, to);
}

// A string's end is its first quote no backslash escapes, or a control character not escaped;
// a backslash as the last byte waits for what it escapes. Runs of backslashes, quotes and
// controls at every place around the 32-byte blocks the scan takes at once, against the
// byte-by-byte rule.
TEST(HistoryReaderTest, AStringEndsAtItsFirstQuoteNoBackslashEscapes)
{
    // The rule in its plainest form. A backslash takes the next byte with it, whatever that is, so
    // an escaped control character does not end the string; a backslash with nothing after it is
    // itself the place returned, and a string without an end gives end.
    const auto byteByByte = [](const char *p, const char *end) {
        for (; p < end; ++p) {
            if (*p == '\\') {
                if (p + 1 == end)
                    return p;
                ++p;
            } else if (*p == '"' || static_cast<unsigned char>(*p) < 0x20) {
                // The byte is tested as unsigned: where char is signed, \xc3 would be negative and
                // pass for a control character.
                return p;
            }
        }
        return end;
    };
    std::mt19937 random(17);
    // The backslash stands in twice, so it is drawn twice as often as the others and runs of it
    // come up more.
    const char alphabet[] = {'a', '\\', '\\', '"', '\n', 'n', '\xc3', '\xa9', ' ', '\x1f'};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(size_t(random() % 300), 'x');
        // Mostly plain, with a few of the bytes that matter, often in runs.
        for (char &c : bytes)
            c = random() % 8 == 0 ? alphabet[random() % std::size(alphabet)] : 'x';
        if (!bytes.empty() && random() % 2) {
            // A run of one to four backslashes somewhere.
            const size_t at = random() % bytes.size();
            // The run is cut at the buffer's end; when it reaches there, the last backslash may
            // have nothing to escape.
            std::fill_n(bytes.begin() + long(at),
                        std::min<size_t>(1 + random() % 4, bytes.size() - at), '\\');
        }
        const char *begin = bytes.data();
        const char *end = begin + bytes.size();
        // The second start, a third of the way in, shifts the blocks against the bytes and can
        // fall between a backslash and what it escapes; both scans must then take the byte there
        // as unescaped.
        for (const char *from : {begin, begin + bytes.size() / 3}) {
            ASSERT_EQ(jsondecode::findStringEnd(from, end) - begin, byteByByte(from, end) - begin)
                << bytes;
        }
    }
    // The cases that matter most, spelled out: escapes across a block's last byte, with a block
    // after it and without.
    for (const int at : {29, 30, 31, 32, 33, 61, 62, 63, 64, 65, 126, 127}) {
        // With at = 31 and the first tail, the backslash is the last byte of a 32-byte block and
        // the quote it escapes the first of the next, so the string ends at 34, not 32. The two
        // long tails put further blocks after the escape; the short ones end within a few bytes of
        // it.
        for (const std::string &tail : std::initializer_list<std::string>{
                 "\\\"x\"", "\\\\\"", "\\\\\\\"\"", "\\\n\"", "\\",
                 "\\\"" + std::string(80, 'x') + "\"", "\\\\" + std::string(80, 'x') + "\""}) {
            const std::string bytes = std::string(size_t(at), 'x') + tail;
            SCOPED_TRACE(bytes);
            const char *begin = bytes.data();
            const char *end = begin + bytes.size();
            EXPECT_EQ(jsondecode::findStringEnd(begin, end) - begin,
                      byteByByte(begin, end) - begin);
        }
    }
}

// Surveying a string's bytes without decoding them: never more units than the decoder gives
// (the same when no backslash is escaped), and a \u escape always seen. Lengths cross the
// vector loop's blocks and the point where its lane counters are summed.
TEST(HistoryReaderTest, SurveyCountsNoMoreUnitsThanTheDecoderGives)
{
    const struct
    {
        const char *piece; // as between a string's quotes
        bool unicodeEscape;
        bool exact;
    } rows[] = {
        {"plain words ", false, true},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac ", false, true},
        {"\xf0\x9f\x98\x80\xf0\x9f\x91\x8d", false, true},
        {"line\\nbreak\\t\\\"q\\\" a\\/b ", false, true},
        {"back\\\\slash ", false, false},
        {"\\\\u0041 ", true, false}, // an escaped backslash before a u counts as \u too
        {"x\\u00e9y ", true, false},
    };
    for (const auto &row : rows) {
        for (const int repeats : {1, 3, 40, 700}) {
            std::string bytes;
            for (int r = 0; r < repeats; ++r)
                bytes += row.piece;
            SCOPED_TRACE(row.piece + (" x" + std::to_string(repeats)));
            // One unit per byte is room enough: one to three UTF-8 bytes give one unit, four give
            // two, and escapes shrink as well.
            std::vector<char16_t> out(bytes.size() + 1);
            const char *problem = nullptr;
            jsondecode::Decoded decoded;
            const char16_t *end = jsondecode::decodeString(
                bytes.data(), bytes.data() + bytes.size(), out.data(), &problem, &decoded);
            ASSERT_NE(end, nullptr) << problem;
            const qsizetype units = end - out.data();
            const jsondecode::Survey survey =
                jsondecode::surveyString(bytes.data(), bytes.data() + bytes.size());
            EXPECT_EQ(survey.unicodeEscape, row.unicodeEscape);
            if (!row.unicodeEscape) {
                EXPECT_LE(survey.unitsAtLeast, units);
            }
            if (row.exact) {
                EXPECT_EQ(survey.unitsAtLeast, units);
            }
        }
    }
}

TEST(HistoryReaderTest, BadFilesFailWhole)
{
    // The faults cover the array itself, the types of known keys, strings, UTF-8, numbers and
    // nesting. A braced id is refused although QUuid reads that form, as WithRichText shows. The
    // nesting row puts 1023 arrays into an element inside the file's array, 1025 levels in all.
    // The fractional date is changed in the second element only, as its pattern ends in }].
    const struct
    {
        const char *name;
        QByteArray bytes;
        // Qt's parser, which read the file before, let these through; RFC 8259 does not.
        bool qtAccepted = false;
    } rows[] = {
        {"empty file", ""},
        {"only spaces", "  \n"},
        {"an object", "{}"},
        {"a string", "\"[]\""},
        {"unclosed array", "["},
        {"unclosed element", "[" + element().chopped(1)},
        {"data after the array", "[] x"},
        {"second array", "[][]"},
        {"trailing comma", "[" + element() + ",]"},
        {"missing comma", "[" + element() + element() + "]"},
        {"number element", "[" + element() + ",1]"},
        {"null element", "[null]"},
        {"array element", "[[]]"},
        {"unknown type", replaced(withElement({}), "\"text\"}]", "\"video\"}]")},
        {"fractional date",
         replaced(withElement({}), "09Z\",\"type\":\"text\"}]", "09.250Z\",\"type\":\"text\"}]")},
        {"date without zone", "[" + replaced(element(), "09Z", "09") + "]"},
        {"impossible date", "[" + replaced(element(), "01-31", "02-30") + "]"},
        {"missing type", "[" + replaced(element(), ",\"type\":\"text\"", "") + "]"},
        {"missing id", "[" + replaced(element(), "\"id\"", "\"ID\"") + "]"},
        {"null id",
         "[" + replaced(element(), "\"0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F\"", "null") + "]"},
        {"bad id", "[" + element({}, "ZB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F") + "]"},
        {"braced id", "[" + element({}, "{0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F}") + "]"},
        {"numeric content", "[" + replaced(element(), "\"x\"", "5") + "]"},
        {"null content", "[" + replaced(element(), "\"x\"", "null") + "]"},
        {"mistyped hasImage", withElement(",\"hasImage\":\"yes\"")},
        {"mistyped hasRTF", withElement(",\"hasRTF\":1")},
        {"mistyped imageHash", withElement(",\"imageHash\":5")},
        {"mistyped link flag", withElement(",\"linkFetched\":\"true\"")},
        {"mistyped link title", withElement(",\"linkTitle\":true")},
        {"paths not an array", withElement(",\"fileURLPaths\":\"/tmp\"")},
        {"path not a string", withElement(",\"fileURLPaths\":[\"/a\",null]")},
        {"unknown tag", withElement(",\"detectedTags\":[\"phone\",\"fax\"]")},
        {"tags not an array", withElement(",\"detectedTags\":\"code\"")},
        {"source without name", withElement(",\"sourceApp\":{\"bundleIdentifier\":\"a\"}")},
        {"source with null name", withElement(",\"sourceApp\":{\"name\":null}")},
        {"source name mistyped", withElement(",\"sourceApp\":{\"name\":1}")},
        {"source identifier mistyped",
         withElement(",\"sourceApp\":{\"bundleIdentifier\":3,\"name\":\"a\"}")},
        {"source not an object", withElement(",\"sourceApp\":\"Editor\"")},
        {"unterminated string", "[{\"id\":\"0B9C"},
        {"unknown escape", withElement(",\"x\":\"\\q\""), true},
        {"short unicode escape", withElement(",\"x\":\"\\u12\"")},
        {"bad unicode escape", withElement(",\"x\":\"\\u12G4\"")},
        {"raw control character", "[" + replaced(element(), "\"x\"", "\"a\tb\"") + "]", true},
        {"invalid UTF-8", "[" + replaced(element(), "\"x\"", "\"\xff\"") + "]"},
        {"overlong UTF-8", "[" + replaced(element(), "\"x\"", "\"\xc0\x80\"") + "]"},
        {"encoded surrogate", "[" + replaced(element(), "\"x\"", "\"\xed\xa0\x80\"") + "]"},
        {"truncated UTF-8", "[" + replaced(element(), "\"x\"", "\"\xe2\x82\"") + "]"},
        {"beyond U+10FFFF", "[" + replaced(element(), "\"x\"", "\"\xf4\x90\x80\x80\"") + "]"},
        {"invalid UTF-8 in an unknown key", withElement(",\"\xff\":1")},
        {"leading zero", withElement(",\"n\":01")},
        {"bare minus", withElement(",\"n\":-")},
        {"no fraction digits", withElement(",\"n\":1."), true},
        {"no integer digits", withElement(",\"n\":.5"), true},
        {"no exponent digits", withElement(",\"n\":1e")},
        {"plus sign", withElement(",\"n\":+1")},
        {"misspelt literal", withElement(",\"n\":tru")},
        {"capital literal", withElement(",\"n\":True")},
        {"unquoted key", withElement(",n:1")},
        {"missing colon", withElement(",\"n\" 1")},
        {"nesting too deep",
         withElement(",\"n\":" + QByteArray(1023, '[') + QByteArray(1023, ']'))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(readBytes(row.bytes, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
        // The first reader must refuse the row too unless the row is marked, so a difference
        // between the two readers has to be written down in the table.
        EXPECT_EQ(test::referenceDecode(row.bytes, rtfExists).has_value(), row.qtAccepted);
    }
}

TEST(HistoryReaderTest, AnyValidSpellingReadsLikeTheFirstReader)
{
    const QByteArray id = "0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F";
    // With repeated keys the last value counts, and a bad one before it does no harm: the type
    // goes from text through the unknown video to file, hasImage from a string to true, and the
    // null clears the first sourceApp. The time 10:05:09+02:00 is the same instant as 08:05:09Z.
    // Rows near the end hold texts and nested objects that look like the start of an element,
    // where a split into parts could go wrong.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"empty array", "[]"},
        {"byte order mark and spaces",
         "\xEF\xBB\xBF \r\n\t[ " + replaced(replaced(element(), "\":", "\" : "), ",\"", " ,\n\"") +
             " ]\n"},
        {"keys in another order",
         "[{\"type\":\"url\",\"linkHasIcon\":true,\"timestamp\":\"2025-01-31T10:05:09+02:00\","
         "\"content\":\"https://a.example\",\"linkFetched\":true,\"id\":\"" +
             id.toLower() + "\"}]"},
        {"unknown keys of every kind",
         withElement(",\"n\":-0.5e+10,\"m\":0,\"o\":{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\"},"
                     "\"t\":true,\"f\":false,\"z\":null,\"e\":[],\"d\":{}")},
        {"escaped key names", "[" + replaced(element(), "\"id\"", "\"\\u0069d\"") + "]"},
        {"repeated keys, last wins",
         withElement(",\"content\":\"second\",\"sourceApp\":{\"name\":\"A\"},\"sourceApp\":null,"
                     "\"type\":\"video\",\"type\":\"file\",\"hasImage\":\"no\",\"hasImage\":true")},
        {"nulls for optional keys",
         withElement(",\"hasImage\":null,\"imageHash\":null,\"fileURLPaths\":null,"
                     "\"sourceApp\":null,\"rtfBase64\":null,\"detectedTags\":null,"
                     "\"linkFetched\":null,\"linkTitle\":null,\"linkHasImage\":null,"
                     "\"linkHasIcon\":null,\"hasRTF\":null")},
        {"escapes",
         "[" +
             replaced(
                 element(), "\"x\"",
                 "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\ud83d\\ude00 \\ud800 \\u0000\"") +
             "]"},
        {"raw UTF-8", "[" +
                          replaced(element(), "\"x\"",
                                   "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 "
                                   "\xef\xbf\xbf\xf4\x8f\xbf\xbf\"") +
                          "]"},
        {"every optional key",
         withElement(",\"hasImage\":true,\"imageHash\":\"ab\",\"hasRTF\":false,"
                     "\"fileURLPaths\":[\"/a b\",\"\"],\"sourceApp\":{\"x\":[1],"
                     "\"bundleIdentifier\":\"org.example\",\"name\":\"Ed\"},\"rtfBase64\":\"e30=\","
                     "\"detectedTags\":[\"json\",\"code\",\"code\"],\"linkFetched\":false,"
                     "\"linkTitle\":\"T\",\"linkHasImage\":false,\"linkHasIcon\":true")},
        {"empty containers and text",
         "[" + replaced(element(",\"fileURLPaths\":[],\"detectedTags\":[]"), "\"x\"", "\"\"") +
             "]"},
        {"objects shaped like elements inside an unknown key",
         withElement(",\"x\":[{\"a\":1}, {\"id\":\"" + id +
                     "\",\"content\":\"y\",\"timestamp\":\"2025-01-31T08:05:09Z\","
                     "\"type\":\"text\"}]")},
        {"element openings inside texts",
         "[" + replaced(element(), "\"x\"", "\"},{\\\"id\\\":\\\"\"") + "," +
             replaced(element(), "\"x\"", "\"}, \"") + "]"},
        {"rich text regained from the store",
         "[" + element({}, "1B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F") + "]"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const auto items = readBytes(row.bytes, &error);
        ASSERT_TRUE(items.has_value()) << qPrintable(error);
        // Both readers get the same rtfExists, so the row with the id of the stored rich text
        // checks that they regain it alike.
        const auto expected = test::referenceDecode(row.bytes, rtfExists);
        ASSERT_TRUE(expected.has_value());
        ASSERT_EQ(items->size(), expected->size());
        for (qsizetype i = 0; i < items->size(); ++i) {
            EXPECT_TRUE(items->at(i) == expected->at(i)) << i;
            EXPECT_EQ(items->at(i).content, expected->at(i).content);
        }
    }
}

// Damaged files: whatever the damage, no crash, and a file the reader takes is one the first
// reader took too, with the same items (the reader is the stricter of the two).
TEST(HistoryReaderTest, DamagedFilesNeverCrashAndNeverReadDifferently)
{
    const QByteArray good =
        withElement(",\"hasImage\":true,\"imageHash\":\"ab\",\"fileURLPaths\":[\"/a\"],"
                    "\"sourceApp\":{\"bundleIdentifier\":\"org.example\",\"name\":\"Ed\"},"
                    "\"detectedTags\":[\"code\"],\"linkFetched\":true,\"linkTitle\":\"T\\u00e9\","
                    "\"n\":[1.5e3,{\"a\":null}]");
    // Structural characters, pieces of literals and numbers, and bytes that are wrong or
    // incomplete in UTF-8, so that an edit can give something nearly valid. The array ends in a
    // zero byte, which the sizeof(alphabet) - 1 below leaves out.
    const char alphabet[] = "{}[]\":,\\ntfu0123456789abcdef-eE.+ \x01\x7f\xc3\xa9\xff";
    quint32 seed = 12345;
    const auto random = [&seed](quint32 bound) {
        // Unsigned arithmetic wraps, as the generator needs, and the fixed seed repeats the same
        // damage in each run. The lowest eight bits are dropped, as in such a generator they
        // repeat after few steps.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        // One to three edits. The loop ends early once the bytes are gone, since random(0) would
        // divide by zero.
        for (quint32 edits = 1 + random(3); edits > 0 && !bytes.isEmpty(); --edits) {
            const qsizetype at = random(quint32(bytes.size()));
            switch (random(4)) {
            case 0:
                bytes[at] = alphabet[random(sizeof(alphabet) - 1)];
                break;
            case 1:
                bytes.remove(at, 1 + random(8));
                break;
            case 2:
                bytes.insert(at, alphabet[random(sizeof(alphabet) - 1)]);
                break;
            default:
                bytes.truncate(at);
            }
        }
        const auto items = readBytes(bytes);
        // A refusal needs no comparison, since this reader may refuse what the first one took.
        if (!items)
            continue;
        ++accepted;
        const auto expected = test::referenceDecode(bytes, rtfExists);
        ASSERT_TRUE(expected.has_value()) << bytes.constData();
        ASSERT_EQ(items->size(), expected->size());
        for (qsizetype i = 0; i < items->size(); ++i)
            EXPECT_TRUE(items->at(i) == expected->at(i)) << bytes.constData();
    }
    // Without this the test would pass with nothing compared if the reader refused everything.
    EXPECT_GT(accepted, 100) << "the damage should leave some files readable";
}

// The reference decoder is left out, as it would lose the mark. At the start of the file itself
// the same three bytes are skipped, as the byte order mark row above shows.
TEST(HistoryReaderTest, TextKeepsALeadingByteOrderMark)
{
    // Qt's parser dropped U+FEFF at the start of a string; it is text like any other.
    const auto items = readBytes("[" + replaced(element(), "\"x\"", "\"\xef\xbb\xbfx\"") + "]");
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->first().content, QStringLiteral("\uFEFFx"));
}

// An element's bytes run from its opening to its closing brace, without the spaces and commas
// around it. The first starts at 2, after the bracket and a space; the second follows the first
// one's 108 bytes and the three of space, comma and newline, at 2 + 108 + 3 = 113.
TEST(HistoryReaderTest, ElementsComeWithTheirExactBytes)
{
    const QByteArray first = element();
    const QByteArray second = element(",\"hasRTF\":true");
    const QByteArray file = "[ " + first + " ,\n" + second + "]";
    QList<QByteArray> seen;
    QList<qint64> offsets;
    ASSERT_TRUE(HistoryReader::read(
        QByteArrayView(file), rtfExists,
        [&](HistoryReader::Element &e) {
            seen.append(e.bytes.toByteArray());
            offsets.append(e.offset);
        },
        nullptr));
    EXPECT_EQ(seen, (QList<QByteArray>{first, second}));
    EXPECT_EQ(offsets, (QList<qint64>{2, 2 + first.size() + 3}));
}

// Texts far longer than one read of the file, with escapes and multi-byte characters at every
// alignment, read back from a file exactly, with each element's bytes where the file has them.
TEST(HistoryReaderTest, LongTextsAcrossReadsOfTheFile)
{
    QList<CodableClipboardItem> items;
    for (int i = 0; i < 6; ++i) {
        CodableClipboardItem item;
        item.id = QUuid::createUuid();
        item.timestamp = QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC).addSecs(i);
        // Fourteen fixed UTF-16 units plus a run of x that grows by seven with each item, so that
        // the quotes, escapes and wide characters fall at different distances from the edges of a
        // read. The first piece has 15 units and is repeated 60,000 times, giving 900,000.
        const QString piece = QStringLiteral("line \"%1\"\t\u00e9\u65e5\U0001F600\\\n")
                                  .arg(QString(i * 7 + 1, QLatin1Char('x')));
        item.content = piece.repeated(900000 / int(piece.size()) + i * 3001);
        // A lone surrogate has no valid UTF-8 form; the expected text is changed to match the file
        // further down.
        if (i == 2)
            item.content = item.content.whole().text() + QChar(0xD800); // written as '?'
        item.sourceApp = CodableSourceApp{std::nullopt, QStringLiteral("Editor")};
        items.append(item);
    }
    const QByteArray bytes = HistoryWriter::encode(items);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    QList<CodableClipboardItem> read;
    bool bytesMatch = true;
    QString error;
    const bool ok = HistoryReader::read(
        fd, rtfExists,
        [&](HistoryReader::Element &e) {
            bytesMatch = bytesMatch && bytes.mid(e.offset, e.bytes.size()) == e.bytes;
            // The text's place in the element: right after its key, up to its closing quote.
            const QByteArray key = "\"content\":\"";
            // contentStart and contentEnd count from the element's first byte, not from the start
            // of the file.
            const qsizetype at = e.bytes.toByteArray().indexOf(key) + key.size();
            bytesMatch = bytesMatch && e.contentStart == at && e.bytes[e.contentEnd] == '"' &&
                         e.contentPlain;
            read.append(std::move(e.item));
        },
        &error);
    ::close(fd);
    ASSERT_TRUE(ok) << qPrintable(error);
    ASSERT_EQ(read.size(), items.size());
    EXPECT_TRUE(bytesMatch);
    // The file holds a question mark where the surrogate was, so the expected item is given one
    // too; the length stays the same.
    QString withMark = items[2].content.whole().text();
    withMark.back() = QLatin1Char('?');
    items[2].content = withMark;
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_TRUE(read[i] == items[i]) << i;
}

// A text is decoded while its end is sought; a fault in it is told as for any other string: the
// first control character or the end of the file wins over a bad character before it, and a
// bad character names the byte after the string. Short, and longer than one read of the file.
TEST(HistoryReaderTest, AFaultInATextIsToldAsInAnyString)
{
    const QByteArray lengthy(1536 * 1024, 'a'); // beyond one read of the file
    const QByteArray head = "[{\"id\":\"0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F\",\"content\":\"";
    const QByteArray tail = "\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\"}]";
    // A '|' marks the byte after it as the place of the fault and is taken out before the text is
    // used. One literal is split after \xff because the b that follows is a hex digit and would be
    // read as part of the escape.
    const struct
    {
        const char *name;
        QByteArray text; // as between the quotes
        const char *what;
        bool atEndOfString; // the byte after the closing quote, else the first marked '|'
    } rows[] = {
        {"unknown escape", "a\\qb", "an unknown escape", true},
        {"malformed unicode escape", "\\u12G4", "a malformed \\u escape", true},
        {"invalid UTF-8",
         "a\xff"
         "b",
         "invalid UTF-8", true},
        {"truncated UTF-8", "a\xe2\x82", "invalid UTF-8", true},
        {"control character after a bad escape", "\\q|\tb", "a control character in a string",
         false},
        {"control character after invalid UTF-8", "\xff|\x01", "a control character in a string",
         false},
        {"long, bad escape at the end", lengthy + "\\q", "an unknown escape", true},
        {"long, invalid UTF-8 early, control character late", "\xff" + lengthy + "|\n",
         "a control character in a string", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray text = row.text;
        const qsizetype mark = text.indexOf('|');
        if (mark >= 0)
            text.remove(mark, 1);
        const QByteArray bytes = head + text + tail;
        // The head is 57 bytes. The unknown escape row has 4 bytes of text, so the byte after its
        // closing quote is 57 + 4 + 1 = 62. In the row with a tab after a bad escape the mark
        // stands at 2, so the tab itself, at 59, is named.
        const qsizetype at = row.atEndOfString ? head.size() + text.size() + 1 : head.size() + mark;
        const QString expected =
            QStringLiteral("malformed JSON at byte %1: %2").arg(at).arg(QLatin1String(row.what));
        QString error;
        EXPECT_FALSE(readBytes(bytes, &error).has_value());
        EXPECT_EQ(error, expected);
        const int fd = ::memfd_create("history", MFD_CLOEXEC);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        QString fromFile;
        // The same bytes read through a descriptor must give the very same message and position as
        // when they are all in memory.
        EXPECT_FALSE(HistoryReader::read(
            fd, rtfExists, [](HistoryReader::Element &) {}, &fromFile));
        ::close(fd);
        EXPECT_EQ(fromFile, expected);
    }
    // A file that ends inside a text, short or long, even within an escape or a character.
    for (const QByteArray &text : {QByteArray("abc"), QByteArray("a\\u00"), QByteArray("a\xe2"),
                                   lengthy + "\\", lengthy + "\xf0\x9f"}) {
        // No closing quote or tail follows, so the fault is the missing rest: the place named is
        // the file's length, 60 for abc after the 57 bytes of head. An escape or character cut
        // short here counts as the end of the file, not as malformed.
        const QByteArray bytes = head + text;
        const int fd = ::memfd_create("history", MFD_CLOEXEC);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        QString error;
        EXPECT_FALSE(HistoryReader::read(
            fd, rtfExists, [](HistoryReader::Element &) {}, &error));
        ::close(fd);
        EXPECT_EQ(
            error,
            QStringLiteral("malformed JSON at byte %1: unexpected end of file").arg(bytes.size()))
            << text.right(4).toHex().constData();
    }
}

// A text decodes the same, 16 or 32 bytes at a time, with any character or escape at any place
// around those steps, and a fault there is still found.
TEST(HistoryReaderTest, EveryVectorWidthDecodesAlike)
{
    const QByteArray head = "[{\"id\":\"0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F\",\"content\":\"";
    const QByteArray tail = "\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\"}]";
    const struct
    {
        QByteArray bytes;
        QString text; // null: a fault
    } pieces[] = {
        {"\\n", QStringLiteral("\n")},
        {"\\\"", QStringLiteral("\"")},
        {"\\/", QStringLiteral("/")},
        {"\\u00e9", QStringLiteral("\u00e9")},
        {"\xc3\xa9", QStringLiteral("\u00e9")},
        {"\xe6\x97\xa5", QStringLiteral("\u65e5")},
        {"\xf0\x9f\x98\x80", QStringLiteral("\U0001F600")},
        {"\\ud83d\\ude00", QStringLiteral("\U0001F600")},
        {"\x7f", QStringLiteral("\x7f")},
        {"\xff", QString()},
        {"\\q", QString()},
    };
    for (const bool wide : {false, true}) {
        // The setter answers false when it cannot give this width, and the round is then left out.
        if (!jsondecode::setWideVectorsForTesting(wide))
            continue;
        for (const auto &piece : pieces) {
            // The piece slides through 70 letters, a before and b after, so it meets the edges at
            // 16, 32 and 64 in each alignment, and a letter lost or doubled next to it shows up.
            for (int at = 0; at < 70; ++at) {
                const QByteArray bytes =
                    head + QByteArray(at, 'a') + piece.bytes + QByteArray(70 - at, 'b') + tail;
                QString error;
                const auto items = readBytes(bytes, &error);
                if (piece.text.isNull()) {
                    EXPECT_FALSE(items.has_value()) << wide << ' ' << at;
                    continue;
                }
                ASSERT_TRUE(items.has_value()) << qPrintable(error) << ' ' << wide << ' ' << at;
                EXPECT_EQ(items->first().content.whole().text(),
                          QString(at, u'a') + piece.text + QString(70 - at, u'b'))
                    << piece.bytes.constData() << ' ' << wide << ' ' << at;
            }
        }
    }
    // The width outlives this test, so the wide one is set again, or the narrow one where the wide
    // is refused.
    if (!jsondecode::setWideVectorsForTesting(true))
        jsondecode::setWideVectorsForTesting(false);
}

// Strings of escapes, longer characters and faults packed close together, at every place against
// the vectors' blocks, decode alike whatever the width: the same units, stop, place and flags.
TEST(HistoryReaderTest, EveryVectorWidthDecodesPackedEscapesAlike)
{
    if (!jsondecode::setWideVectorsForTesting(true))
        GTEST_SKIP() << "no AVX2 here";
    // Runs on the way out of a failed ASSERT too, which could otherwise leave the narrow code on
    // for later tests.
    const auto restore = qScopeGuard([] { jsondecode::setWideVectorsForTesting(true); });
    // The order counts twice: the nine pieces at the front are the ones drawn most often, and the
    // position of \q divides the 22 that decode from those that stop the decoder.
    const char *const pieces[] = {
        "a",
        "ab",
        "\\n",
        "\\t",
        "\\r",
        "\\b",
        "\\f",
        "\\\"",
        "\\/",
        "\\\\",
        "\\u00e9",
        "\\u0041",
        "\\ud83d\\ude00",
        "\\ud800",
        "\xc3\xa9",
        "\xe6\x97\xa5",
        "\xf0\x9f\x98\x80",
        "\xc2\x80",
        "\xdf\xbf",
        "\xe0\xa0\x80",
        "\xed\x9f\xbf",
        "\xef\xbf\xbf",
        // From here on each piece stops the decoding, at once or with the next piece.
        "\\q",
        "\\",
        "\x01",
        "\xff",
        "\"",
        "\x80",
        "\xc3",
        "\xe6\x97",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xed\xa0\x80",
    };
    // What the two widths must agree on, gathered so that one comparison covers it; at is an
    // offset from the start of the bytes.
    struct Result
    {
        std::u16string units;
        qsizetype at;
        jsondecode::DecodeStop stop;
        bool plain;
        bool escapedSurrogate;
        bool operator==(const Result &) const = default;
    };
    const auto decode = [](const QByteArray &bytes) {
        // One unit per byte and 64 to spare. decodeToQuote advances the pointer past the units it
        // wrote, and the resize afterwards cuts the string there; what lies beyond is no part of
        // the result.
        std::u16string out(size_t(bytes.size()) + 64, u'\0');
        char16_t *to = out.data();
        jsondecode::Decoded decoded;
        jsondecode::DecodeStop stop;
        const char *at = jsondecode::decodeToQuote(
            bytes.constData(), bytes.constData() + bytes.size(), to, &decoded, &stop);
        out.resize(size_t(to - out.data()));
        return Result{out, at - bytes.constData(), stop, decoded.plain, decoded.escapedSurrogate};
    };
    std::mt19937 random(20261216);
    // Searching for a string_view compares the characters; two plain pointers would be compared by
    // address. The result here is 22.
    const size_t decodable =
        size_t(std::find(std::begin(pieces), std::end(pieces), std::string_view("\\q")) -
               std::begin(pieces));
    for (int round = 0; round < 4000; ++round) {
        // Mostly short escapes among letters, as texts have them; now and then the rest, in
        // every other round only what decodes, so that long strings of it meet every block.
        const size_t rest = round % 2 ? decodable : std::size(pieces);
        QByteArray bytes(int(random() % 40), 'x');
        while (bytes.size() < 160) {
            // Three times in four this takes one of the first nine pieces, otherwise any piece the
            // round allows, which may be one of those again.
            const size_t k = random() % 4 == 0 ? random() % rest : random() % 9;
            bytes += pieces[k];
        }
        jsondecode::setWideVectorsForTesting(false);
        const Result narrow = decode(bytes);
        jsondecode::setWideVectorsForTesting(true);
        const Result wide = decode(bytes);
        ASSERT_TRUE(wide == narrow)
            << bytes.toStdString() << "\nwide stops at " << wide.at << ", narrow at " << narrow.at;
    }
}

// A long text leaves memory unless it holds a lone surrogate (stored as '?', so it stays whole):
// only a \\u escape can give one, in whatever neighbourhood.
TEST(HistoryReaderTest, ALongTextStaysWholeExactlyWhenItHoldsALoneSurrogate)
{
    // A surrogate is lone when its partner does not stand right beside it in the proper order. An
    // escaped d83d before a raw pair gives d83d d83d de00, where the first is alone; a raw pair
    // before an escaped de00 leaves the last alone; a reversed pair leaves both alone.
    const struct
    {
        const char *name;
        QByteArray end; // the text's last bytes as in the file
        bool lone;
    } rows[] = {
        {"plain", "", false},
        {"escaped pair", "\\ud83d\\ude00", false},
        {"escaped pair in capitals", "\\uD83D\\uDE00", false},
        {"raw pair", "\xf0\x9f\x98\x80", false},
        {"escapes of other characters", "\\u00e9\\u4e00\\uffff\\u0041", false},
        {"escaped high alone", "\\ud800", true},
        {"escaped low alone", "\\udc00x", true},
        {"escaped pair reversed", "\\ude00\\ud83d", true},
        {"escaped high before a raw pair", "\\ud83d\xf0\x9f\x98\x80", true},
        {"raw pair before an escaped low", "\xf0\x9f\x98\x80\\ude00", true},
        {"escaped high before another escape", "\\ud83d\\u0041", true},
    };
    const QByteArray start(3 * ItemText::HeadCharacters, 'a'); // long, with a short head
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto items =
            readBytes("[" + replaced(element(), "\"x\"", "\"" + start + row.end + "\"") + "]");
        ASSERT_TRUE(items.has_value());
        // Decoding the end alone gives the units expected after the letters, lone surrogates
        // included, without repeating them in the table.
        const std::optional<QString> end = HistoryReader::decodeText(row.end);
        ASSERT_TRUE(end.has_value());
        const QString expected = QString::fromLatin1(start) + *end;
        const ItemText &content = items->first().content;
        EXPECT_EQ(content.whole().text(), expected);
        EXPECT_EQ(content.isLong(), !row.lone);
        // A text that came through the reader and one built straight from the string must make the
        // same choice.
        EXPECT_EQ(content.isLong(), ItemText(expected).isLong());
    }
}

// Histories our writer wrote, or another program spelled, are read in parts exactly as in one
// pass, however the parts fall and however many threads read them.
TEST(HistoryReaderTest, PartsOnSeveralThreadsReadLikeOnePass)
{
    QList<CodableClipboardItem> items;
    for (int i = 0; i < 60; ++i) {
        CodableClipboardItem item;
        item.id = QUuid::createUuid();
        item.timestamp = QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC).addSecs(i);
        // Texts that look like the place where an element begins.
        item.content = QStringLiteral("%1 },{\"id\":\"%2\" }, {")
                           .arg(i)
                           .arg(QString(i * 37 % 500, QLatin1Char('x')));
        if (i % 7 == 0)
            item.sourceApp = CodableSourceApp{QStringLiteral("org.example"), QStringLiteral("Ed")};
        // A path can hold the opening of an element just as content can, so neither may mislead
        // the search for places to split.
        if (i % 11 == 0)
            item.fileURLPaths = QStringList{QStringLiteral("/a},{\"id\":\"")};
        items.append(item);
    }
    for (const test::Spelling spelling : {test::Spelling::Ours, test::Spelling::Spaced,
                                          test::Spelling::Indented, test::Spelling::Escaped}) {
        const QByteArray bytes = test::respelled(HistoryWriter::encode(items), spelling);
        QList<ReadElement> expected;
        ASSERT_TRUE(HistoryReader::read(
            QByteArrayView(bytes), rtfExists,
            [&](HistoryReader::Element &e) {
                expected.append({std::move(e.item), e.offset, e.bytes.toByteArray()});
            },
            nullptr));
        ASSERT_EQ(expected.size(), items.size());
        for (const int threads : {1, 2, 5}) {
            for (const qsizetype partBytes : {1, 300, 4000, 1 << 20}) {
                SCOPED_TRACE(QStringLiteral("spelling %1, %2 threads, parts of %3")
                                 .arg(int(spelling))
                                 .arg(threads)
                                 .arg(partBytes)
                                 .toStdString());
                qsizetype partCount = 0;
                const auto parts = readInParts(bytes, threads, partBytes, &partCount);
                // Declining, which readBytes puts up with, is not allowed here: these files must
                // be readable in parts.
                ASSERT_TRUE(parts.has_value());
                // Reading everything as one part would pass the comparisons below, so small parts
                // must show that the file was really divided. partCount holds only parts that gave
                // elements.
                if (partBytes < 4000) {
                    EXPECT_GT(partCount, 2) << "split where elements begin";
                }
                ASSERT_EQ(parts->size(), expected.size());
                for (qsizetype i = 0; i < parts->size(); ++i) {
                    EXPECT_TRUE(parts->at(i).item == expected[i].item) << i;
                    EXPECT_EQ(parts->at(i).offset, expected[i].offset) << i;
                    EXPECT_EQ(parts->at(i).bytes, expected[i].bytes) << i;
                }
            }
        }
    }
}

} // namespace
} // namespace sw
