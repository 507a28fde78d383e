/*
 * Times quick action detection on prose, source code and JSON, each at 100K units and at the
 * analyzer's maximumTextLength. Sample pieces are repeated to an exact length, wrapped in a
 * clipboard item and handed to one shared loop that empties the detection cache every round. The
 * last benchmark leaves the cache filled instead, which gives the cost of a repeated request.
 */
#include "quickactions/QuickActionAnalyzer.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kilobytes100 = 100 * 1024;
// Tied to the analyzer's constant so the large inputs follow it if it changes. Like the other
// lengths here, it counts UTF-16 units, not bytes.
constexpr qsizetype megabyte = sw::QuickActionAnalyzer::maximumTextLength;

const QString prose =
    u"The committee met on 2024-03-14 and agreed to extend the pilot for another quarter. "
    u"Costs stayed within 3.5 percent of the estimate; the palette keeps #3a7bd5 and "
    u"rgb(58, 123, 213) as agreed, and questions go to anna.berg@example.com.\n"_s;

const QString code = u"static double distance(const Point &a, const Point &b)\n{\n"
                     u"    const double dx = a.x - b.x; // horizontal\n"
                     u"    return std::sqrt(dx * dx + dy * dy);\n}\n"_s;

// The only closing brace ends the record, just before the comma; jsonOf relies on that to find a
// record's end.
const QString jsonRecord =
    u"{\"id\": 18446744073709551615, \"name\": \"Ada\", \"tags\": [\"x\", \"y\"], "
    u"\"score\": 0.125, \"url\": \"https://example.com/a/b\"},\n"_s;

QString repeatedTo(const QString &piece, qsizetype length)
{
    // The extra copy covers the remainder: a piece of 4 and a length of 10 give 3 copies, 12
    // units, cut to 10. The piece must not be empty, as its size is the divisor.
    return piece.repeated(length / piece.size() + 1).left(length);
}

QString jsonOf(qsizetype length)
{
    QString body = repeatedTo(jsonRecord, length - 2);
    // End on a whole record so the text stays one document.
    body.truncate(body.lastIndexOf(u'}') + 1);
    // Spaces replace what the truncation removed, so the result has exactly the requested length:
    // for 1000 with a body of 900, 1 + 900 + 98 + 1.
    return u'[' + body + QString(length - body.size() - 2, u' ') + u']';
}

sw::ClipboardItem item(const QString &text)
{
    sw::ClipboardItem item;
    item.content = text;
    return item;
}

// Each round analyses anew, as the first build of a menu or bar does.
void detectUncached(benchmark::State &state, const QString &text)
{
    const sw::ClipboardItem clip = item(text);
    for (auto _ : state) {
        sw::QuickActionAnalyzer::clearDetectionCache();
        benchmark::DoNotOptimize(sw::QuickActionAnalyzer::detect(clip));
    }
    state.SetLabel(std::to_string(text.size()) + " units, " +
                   std::to_string(sw::QuickActionAnalyzer::detect(clip).size()) + " kinds");
}

void detectProse100K(benchmark::State &state)
{
    detectUncached(state, repeatedTo(prose, kilobytes100));
}
BENCHMARK(detectProse100K)->Unit(benchmark::kMillisecond);

void detectProse1M(benchmark::State &state)
{
    detectUncached(state, repeatedTo(prose, megabyte));
}
BENCHMARK(detectProse1M)->Unit(benchmark::kMillisecond);

void detectCode100K(benchmark::State &state)
{
    detectUncached(state, repeatedTo(code, kilobytes100));
}
BENCHMARK(detectCode100K)->Unit(benchmark::kMillisecond);

void detectCode1M(benchmark::State &state)
{
    detectUncached(state, repeatedTo(code, megabyte));
}
BENCHMARK(detectCode1M)->Unit(benchmark::kMillisecond);

void detectJson100K(benchmark::State &state)
{
    detectUncached(state, jsonOf(kilobytes100));
}
BENCHMARK(detectJson100K)->Unit(benchmark::kMillisecond);

void detectJson1M(benchmark::State &state)
{
    detectUncached(state, jsonOf(megabyte));
}
BENCHMARK(detectJson1M)->Unit(benchmark::kMillisecond);

// A menu built again for the same item: one cache lookup.
void detectCached1M(benchmark::State &state)
{
    const sw::ClipboardItem clip = item(repeatedTo(prose, megabyte));
    // Fills the cache before timing, so the first round is a hit too, whichever benchmark ran
    // before.
    sw::QuickActionAnalyzer::detect(clip);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::QuickActionAnalyzer::detect(clip));
}
BENCHMARK(detectCached1M)->Unit(benchmark::kMillisecond);

} // namespace
