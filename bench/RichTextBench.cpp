// Deciding whether an edited 10,000-character document is rich, and writing its RTF.
#include "core/RichText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// Builds the text through a cursor and hands ownership to the caller. With formattedAtEnd, the
// sole bold run comes after all the plain text.
std::unique_ptr<QTextDocument> editedDocument(bool formattedAtEnd)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    QTextCharFormat plain;
    plain.setFontPointSize(13.0);
    for (int i = 0; i < 125; ++i) // 125 paragraphs of 80 characters
        cursor.insertText(QString(79, QLatin1Char('x')) + QLatin1Char('\n'), plain);
    if (formattedAtEnd) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // The last newline opened an empty 126th paragraph, and the bold word lands there,
        // bringing the text to 10,004 characters.
        cursor.insertText(QStringLiteral("bold"), bold);
    }
    return doc;
}

void BM_HasRichFormattingPlain10k(benchmark::State &state)
{
    // No bold run here, so no early one can cut the check short.
    auto doc = editedDocument(false);
    sw::RichTextDefaults defaults;
    defaults.family = QStringLiteral("DejaVu Sans");
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::hasRichFormatting(*doc, defaults));
}
BENCHMARK(BM_HasRichFormattingPlain10k)->Unit(benchmark::kMicrosecond);

void BM_MakeRTFData10k(benchmark::State &state)
{
    // The bold run gives the writer a second character format to put out.
    auto doc = editedDocument(true);
    sw::RichTextDefaults defaults;
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::makeRTFData(*doc, defaults));
}
BENCHMARK(BM_MakeRTFData10k)->Unit(benchmark::kMicrosecond);

} // namespace
