/*
 * Measures reading and writing RTF, on a mixed document of about 100 KB and on extreme inputs. The
 * mixed document is built paragraph by paragraph until its written form reaches the wanted size;
 * the read benchmark keeps only those bytes, while the write benchmark keeps the document. The
 * extreme inputs are assembled directly as RTF text, and their shape and size come from the
 * benchmark's arguments.
 */
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <benchmark/benchmark.h>

namespace {

using sw::richtext::RtfReader;
using sw::richtext::RtfWriter;

// A document like a long edited clipping: paragraphs of words in changing fonts, sizes,
// styles and colours, links, lists, alignment and some non-ASCII text.
void addParagraph(QTextCursor &cursor, int index)
{
    static const char *const Words[] = {"clipboard", "history",      "Stashwell", "caf\u00E9",
                                        "\u20AC12",  "\u65E5\u672C", "rich",      "text",
                                        "paragraph", "format"};
    // A fresh block format keeps the previous paragraph's alignment and list membership from
    // carrying over.
    QTextBlockFormat block;
    if (index % 7 == 3)
        block.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(block);
    // Indexes 6 to 9 become bulleted and 16 to 19 numbered, then the pattern repeats. Each call to
    // createList starts a new list, so every such paragraph is the first item of its own.
    if (index % 10 >= 6) {
        QTextListFormat list;
        list.setStyle(index % 20 >= 10 ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        cursor.createList(list);
    }
    for (int w = 0; w < 30; ++w) {
        QTextCharFormat format;
        // Adding the index shifts the styles by one word per paragraph. Remainders 0, 7 and 8 stay
        // plain, so formatted and plain words mix.
        switch ((index + w) % 9) {
        case 1:
            format.setFontWeight(QFont::Bold);
            break;
        case 2:
            format.setFontItalic(true);
            break;
        case 3:
            format.setFontUnderline(true);
            break;
        case 4:
            format.setForeground(QColor::fromHsv((w * 37) % 360, 200, 200));
            break;
        case 5:
            format.setFontFamilies({QStringLiteral("Menlo")});
            format.setFontPointSize(11);
            break;
        case 6:
            format.setAnchor(true);
            format.setAnchorHref(QStringLiteral("https://example.com/%1").arg(w));
            break;
        default:
            break;
        }
        // Word and style cycle with different lengths, 10 and 9, so their pairing varies: index 4
        // and w 6 give word 8, "paragraph", in bold.
        cursor.insertText(QString::fromUtf8(Words[(index * 3 + w) % 10]), format);
        // The empty format ends the word's run, so links and underlines don't reach over the
        // space.
        cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    }
}

std::unique_ptr<QTextDocument> documentOfSize(qsizetype rtfBytes)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    int index = 0;
    // Each check writes the whole document, so paragraphs go in by twenties up to nine tenths of
    // the target, 92,160 of 102,400 bytes, and singly after that. The result is at least the
    // target and may exceed it.
    while (RtfWriter::write(*doc).size() < rtfBytes * 9 / 10) {
        for (int i = 0; i < 20; ++i)
            addParagraph(cursor, index++);
    }
    while (RtfWriter::write(*doc).size() < rtfBytes)
        addParagraph(cursor, index++);
    return doc;
}

// The read alone: each document is destroyed outside the timed part, as the rich-text cache
// drops documents long after reading them.
void BM_ReadRtf100K(benchmark::State &state)
{
    const QByteArray rtf = RtfWriter::write(*documentOfSize(100 * 1024));
    for (auto _ : state) {
        auto result = RtfReader::read(rtf);
        benchmark::DoNotOptimize(result.document.get());
        state.PauseTiming();
        result.document.reset();
        // The result itself still goes out of scope in timed code, but its document is already
        // gone.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(BM_ReadRtf100K)->Unit(benchmark::kMillisecond);

void BM_WriteRtf100K(benchmark::State &state)
{
    const auto doc = documentOfSize(100 * 1024);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray rtf = RtfWriter::write(*doc);
        size = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["rtf_bytes"] = double(size);
}
BENCHMARK(BM_WriteRtf100K)->Unit(benchmark::kMillisecond);

// Hostile shapes, at growing sizes: the time per byte must stay flat (linear reading).
QByteArray hostile(int kind, int n)
{
    QByteArray rtf = "{\\rtf1 ";
    switch (kind) {
    case 0: // nesting far past the depth limit
        rtf += QByteArray(n, '{') + "x" + QByteArray(n, '}');
        break;
    case 1: // one list item per few bytes
        // The list is selected once, before the first item, and stays in force across the
        // paragraph breaks.
        rtf += "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid1}}"
               "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 ";
        for (int i = 0; i < n; ++i)
            rtf += "x\\par ";
        break;
    case 2: // a change of format on every character
        for (int i = 0; i < n; ++i)
            rtf += i % 2 ? "\\b x" : "\\b0 y";
        break;
    default: // fields inside fields
        // Each round leaves two groups open and only one brace follows the loop, so the input ends
        // with 2n groups open, 20,000 for an n of 10,000.
        for (int i = 0; i < n; ++i)
            rtf += "{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt ";
        break;
    }
    return rtf + "}";
}

void BM_ReadHostile(benchmark::State &state)
{
    const QByteArray rtf = hostile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        auto result = RtfReader::read(rtf);
        benchmark::DoNotOptimize(result.document.get());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
// Runs all eight pairs of kind and n. Compare bytes per second between the two sizes of one kind;
// here the time includes destroying the document.
BENCHMARK(BM_ReadHostile)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{0, 1, 2, 3}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

} // namespace
