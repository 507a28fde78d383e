/*
 * Times ContentDetector::detect() on a short message and on long texts of several kinds, and
 * parseColor() on one colour string. The long inputs are tiled from a small sample by repeatedTo()
 * before the timed loop starts, so the loop holds only the call being measured. Results pass
 * through DoNotOptimize, which keeps the compiler from dropping a call whose value is otherwise
 * unused.
 */
#include "core/ContentDetector.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const QString shortMessage =
    u"Hi Anna, the review moved to Thursday 3pm, room 4.12. Call me on +44 20 7946 0958 or "
    u"write to anna.berg@example.com if that clashes. Slides use #3a7bd5 as agreed; the printer "
    u"is fixed. Thanks, Tom"_s;

// Ends in a newline, so each copy made by repeatedTo() starts on a line of its own.
const QString prose =
    u"The committee met on 2024-03-14 and agreed to extend the pilot for another quarter. "
    u"Costs stayed within 3.5 percent of the estimate, and the survey of 1,240 residents showed "
    u"broad support. Minutes are on the shared drive under https://intranet.example.org/p/4471. "
    u"Questions go to the programme office, which answers within two working days.\n"_s;

const QString code =
    u"struct Point {\n    double x;\n    double y;\n};\n\n"
    u"static double distance(const Point &a, const Point &b)\n{\n"
    u"    const double dx = a.x - b.x; // horizontal\n"
    u"    const double dy = a.y - b.y;\n    return std::sqrt(dx * dx + dy * dy);\n}\n\n"
    u"for (const auto &p : points) {\n    if (distance(p, origin) > limit)\n"
    u"        outliers.push_back(p);\n}\n"_s;

// Makes one copy more than the whole-number quotient, then cuts to exactly `length` UTF-16 units;
// the cut may fall inside a word or number. The piece must not be empty, as its size is the
// divisor.
QString repeatedTo(const QString &piece, qsizetype length)
{
    return piece.repeated(length / piece.size() + 1).left(length);
}

void detectShortText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::detect(shortMessage));
    state.SetLabel(std::to_string(shortMessage.size()) + " units");
}
BENCHMARK(detectShortText)->Unit(benchmark::kMicrosecond);

void detectLongProse(benchmark::State &state)
{
    const QString text = repeatedTo(prose, 20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::detect(text));
}
BENCHMARK(detectLongProse)->Unit(benchmark::kMicrosecond);

void detectLongCode(benchmark::State &state)
{
    const QString text = repeatedTo(code, 20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::detect(text));
}
BENCHMARK(detectLongCode)->Unit(benchmark::kMicrosecond);

// Many phone-number candidates, each rejected only after the date, address and decimal tests.
void detectLongNumberTable(benchmark::State &state)
{
    // A row is 52 units, so 20000 / 52 + 1 = 385 copies give 20,020 units, and the cut leaves 32
    // units of the last row.
    const QString text =
        repeatedTo(u"2024-01-15,1234.56789012,192.168.100.200,5551234567\n"_s, 20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::detect(text));
}
BENCHMARK(detectLongNumberTable)->Unit(benchmark::kMicrosecond);

// A long text whose characters are not one UTF-16 unit each needs the grapheme walk.
void detectLongAccentedText(benchmark::State &state)
{
    // Here the e with its combining U+0301 is the one character that takes two units; the other
    // non-ASCII letters take one each.
    const QString text = repeatedTo(u"Cafe\u0301 und Stra\u00dfe, \u00fcbermorgen um 9. "_s, 30000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::detect(text));
}
BENCHMARK(detectLongAccentedText)->Unit(benchmark::kMicrosecond);

void parseColorCached(benchmark::State &state)
{
    const QString text = u"rgb(58, 123, 213)"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::ContentDetector::parseColor(text));
}
BENCHMARK(parseColorCached)->Unit(benchmark::kNanosecond);

} // namespace
