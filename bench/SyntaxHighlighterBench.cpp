/*
 * Times the highlighter's three entry points: looksLikeCode, which only tests a text, colorize,
 * which does the colouring, and highlight, which adds a cache in front. The code-like inputs grow
 * from one short mixed-language sample repeated to length, and each input is built before its
 * timed loop, so only the call itself is measured. The cache outlives a single call, so a
 * benchmark of highlight must either change its text on each pass or fill the cache first.
 */
#include "ui/SyntaxHighlighter.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Twenty lines of mixed code (keywords, numbers, strings, all three comment kinds), repeated.
const QString sourcePiece = u"import Foundation // the usual\n"
                            u"/* Sizes are in points; the cap keeps the cache small. */\n"
                            u"struct Layout {\n"
                            u"    let spacing: Double = 12.5\n"
                            u"    var columns = 4\n"
                            u"    static let title = \"Cards \\\"and\\\" tiles\"\n"
                            u"}\n"
                            u"\n"
                            u"func width(for count: Int, in layout: Layout) -> Double {\n"
                            u"    guard count > 0 else { return 0 }\n"
                            u"    let gaps = Double(count - 1) * layout.spacing\n"
                            u"    return gaps + Double(count) * 220.0 // 220 per card\n"
                            u"}\n"
                            u"\n"
                            u"def describe(item):\n"
                            u"    # shows the label in the preview\n"
                            u"    if item is None: return 'none'\n"
                            u"    return f'{item.name}: {item.size} bytes'\n"
                            u"const total = items.reduce((a, b) => a + b.size, 0);\n"
                            u"fn main() { let mut n = 0; println!(\"{}\", n); }\n"_s;

// Only whole copies of the sample are appended, so the result is rounded down to a multiple of its
// 20 lines: 2000 gives 100 copies, 50 gives 2 (40 lines), and fewer than 20 gives an empty text.
QString sourceFile(int lines)
{
    QString text;
    const int pieceLines = int(sourcePiece.count(u'\n'));
    for (int i = 0; i < lines / pieceLines; ++i)
        text += sourcePiece;
    return text;
}

void colorizeSourceFile(benchmark::State &state)
{
    const QString text = sourceFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::colorize(text));
    state.SetLabel(std::to_string(text.size()) + " units");
    // QString holds UTF-16, so each unit counts as two bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(colorizeSourceFile)->Arg(2000)->Unit(benchmark::kMillisecond);

void codeTestSourceFile(benchmark::State &state)
{
    const QString text = sourceFile(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::looksLikeCode(text));
}
BENCHMARK(codeTestSourceFile)->Unit(benchmark::kMicrosecond);

// Prose passes every step of the test without reaching the score: the slowest case.
void codeTestProse(benchmark::State &state)
{
    // The line is 61 units long with its newline, so the 2,000 copies make 122,000 units.
    const QString line = u"The committee met on Tuesday and agreed to extend the pilot.\n"_s;
    const QString text = line.repeated(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::looksLikeCode(text));
    state.SetLabel(std::to_string(text.size()) + " units");
}
BENCHMARK(codeTestProse)->Unit(benchmark::kMicrosecond);

// A card's text (the first 1,500 units), new each time: test, colouring and caching.
void highlightCardUncached(benchmark::State &state)
{
    const QString text = sourceFile(2000).left(1500);
    qint64 serial = 0;
    for (auto _ : state) {
        // The serial number in front makes every text differ from the ones before, so the cache
        // cannot answer. It adds a few digits to the 1,500 units.
        const QString unique = QString::number(serial++) + text;
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::highlight(unique));
    }
}
BENCHMARK(highlightCardUncached)->Unit(benchmark::kMicrosecond);

// Redrawing a card or preview: one cache look-up of the longest allowed text.
void highlightCached(benchmark::State &state)
{
    // A text already shorter than the limit is kept whole by left().
    const QString text = sourceFile(2000).left(sw::SyntaxHighlighter::maximumLength);
    // This first call fills the cache outside the timed loop; without it the first pass would time
    // the colouring as well.
    sw::SyntaxHighlighter::highlight(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::highlight(text));
}
BENCHMARK(highlightCached)->Unit(benchmark::kMicrosecond);

// Hostile input at the length limit: openings that never close.
void colorizeUnclosedOpenings(benchmark::State &state)
{
    const QString piece = state.range(0) == 0 ? u"/* "_s : u"\"\\\" '\\' "_s;
    // The division rounds down, so the text never exceeds the limit; the pieces are 3 units for
    // comments and 8 for quotes.
    const QString text = piece.repeated(sw::SyntaxHighlighter::maximumLength / piece.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::SyntaxHighlighter::colorize(text));
    state.SetLabel(state.range(0) == 0 ? "block comments" : "quotes");
}
BENCHMARK(colorizeUnclosedOpenings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
