#include "drawer/search/FuzzySearch.h"
#include "drawer/search/SearchSummaryCache.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QStringList vocabulary = {
    u"the"_s,      u"meeting"_s,
    u"moved"_s,    u"to"_s,
    u"Thursday"_s, u"report"_s,
    u"budget"_s,   u"and"_s,
    u"invoice"_s,  u"for"_s,
    u"March"_s,    u"please"_s,
    u"review"_s,   u"draft"_s,
    u"server"_s,   u"config"_s,
    u"deploy"_s,   u"password"_s,
    u"customer"_s, u"address"_s,
    u"Berlin"_s,   u"quarterly"_s,
    u"numbers"_s,  u"look"_s,
    u"good"_s,     u"http://example.org/path"_s,
    u"file.txt"_s, u"of"_s,
    u"in"_s,       u"a"_s,
    u"with"_s,     u"summary"_s,
    u"notes"_s,    u"Anna"_s,
    u"Tom"_s,
};

// The same words with some accents, typographic quotes and dashes, as text copied from web
// pages and documents usually has.
const QStringList accentedVocabulary = [] {
    QStringList words = vocabulary;
    words << u"Größe"_s << u"“quoted”"_s << u"café"_s << u"—"_s << u"Ärger"_s;
    return words;
}();

// Beyond that, as chats and notes have: Chinese, Cyrillic, prices and an emoji sequence joined by
// a zero-width joiner, whose characters are not one code point each.
const QStringList mixedVocabulary = [] {
    QStringList words = accentedVocabulary;
    words << u"\u65e5\u672c\u8a9e"_s << u"\u043f\u0440\u0438\u0432\u0435\u0442"_s << u"\u20ac12"_s
          << u"\U0001F469\u200D\U0001F4BB"_s;
    return words;
}();

// Prose-like text of about the given length, the same for the same seed.
QString text(std::mt19937 &random, qsizetype length, const QStringList &words)
{
    QString out;
    out.reserve(length + 32);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    while (out.size() < length) {
        out += words[pick(random)];
        out += (random() % 12 == 0) ? u". "_s : u" "_s;
    }
    out.truncate(length);
    return out;
}

QList<sw::ClipboardItem> history(qsizetype count, qsizetype minLength, qsizetype maxLength,
                                 const QStringList &words = vocabulary)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<qsizetype> length(minLength, maxLength);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QList<sw::ClipboardItem> items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        sw::ClipboardItem item;
        item.content = text(random, length(random), words);
        item.timestamp = start.addSecs(-i);
        item.sourceApp = sw::SourceApp{u"org.mozilla.firefox"_s, u"Firefox"_s};
        items.append(item);
    }
    return items;
}

const QList<sw::ClipboardItem> &shortHistory()
{
    static const QList<sw::ClipboardItem> items = history(10'000, 200, 200);
    return items;
}

// 10 to 100 KB of text per item.
const QList<sw::ClipboardItem> &longHistory()
{
    static const QList<sw::ClipboardItem> items = history(10'000, 10'000, 100'000);
    return items;
}

// Text beyond plain ASCII, more items than the lower-case cache holds.
const QList<sw::ClipboardItem> &accentedHistory()
{
    static const QList<sw::ClipboardItem> items = history(10'000, 200, 200, accentedVocabulary);
    return items;
}

const QList<sw::ClipboardItem> &longAccentedHistory()
{
    static const QList<sw::ClipboardItem> items =
        history(10'000, 10'000, 100'000, accentedVocabulary);
    return items;
}

const QString queries[] = {u"report"_s, u"zebra"_s, u"qx"_s, u"budget review"_s, u"Firefox"_s};

// Time is wall-clock time; CPU counts every thread the search uses.
void perQuery(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

// Searches once the summaries of the contents a first search read in full are made.
void search(benchmark::State &state, const QList<sw::ClipboardItem> &items)
{
    const QString &query = queries[state.range(0)];
    QList<sw::ClipboardItem> result = sw::FuzzySearch::search(query, items);
    sw::FuzzySearch::waitForSummaries();
    for (auto _ : state) {
        result = sw::FuzzySearch::search(query, items);
        benchmark::ClobberMemory();
    }
    state.SetLabel(query.toStdString() + ": " + std::to_string(result.size()) + " found");
}

void searchShortItems(benchmark::State &state)
{
    search(state, shortHistory());
}
BENCHMARK(searchShortItems)->DenseRange(0, 4)->Apply(perQuery);

void searchLongItems(benchmark::State &state)
{
    search(state, longHistory());
}
BENCHMARK(searchLongItems)->DenseRange(0, 4)->Apply(perQuery);

// The first search of a long history, before any summary is kept.
void searchLongItemsFirstTime(benchmark::State &state)
{
    const QList<sw::ClipboardItem> &items = longHistory();
    const QString &query = queries[state.range(0)];
    QList<sw::ClipboardItem> result;
    for (auto _ : state) {
        state.PauseTiming();
        sw::FuzzySearch::waitForSummaries();
        sw::SearchSummaryCache::shared().clear();
        state.ResumeTiming();
        result = sw::FuzzySearch::search(query, items);
        benchmark::ClobberMemory();
    }
    state.SetLabel(query.toStdString() + ": " + std::to_string(result.size()) + " found");
}
BENCHMARK(searchLongItemsFirstTime)->DenseRange(0, 4)->Apply(perQuery);

// The first search of a long history and the summaries it asks for, made in the background.
void summariseLongItems(benchmark::State &state)
{
    const QList<sw::ClipboardItem> &items = longHistory();
    const QString &query = queries[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        sw::SearchSummaryCache::shared().clear();
        state.ResumeTiming();
        sw::FuzzySearch::search(query, items);
        sw::FuzzySearch::waitForSummaries();
    }
    state.SetLabel(query.toStdString() + ": " +
                   std::to_string(sw::SearchSummaryCache::shared().count()) + " summaries");
}
BENCHMARK(summariseLongItems)->DenseRange(0, 4)->Apply(perQuery);

// A pinboard of 50 long items while the summaries of the whole history are kept.
void searchFewLongItems(benchmark::State &state)
{
    sw::FuzzySearch::search(queries[1], longHistory());
    sw::FuzzySearch::waitForSummaries();
    search(state, longHistory().mid(0, 50));
}
BENCHMARK(searchFewLongItems)->DenseRange(0, 4)->Apply(perQuery);

// The first search of long texts none of which has its search form yet, as after a start: every
// form is made (cut at 20,000 characters and lower-cased) on every search thread. 2,000 texts of
// 10 to 100 KB, plain, accented or mixed (0, 1, 2).
void makeLongForms(benchmark::State &state)
{
    const QStringList *words[] = {&vocabulary, &accentedVocabulary, &mixedVocabulary};
    const QList<sw::ClipboardItem> model = history(2'000, 10'000, 100'000, *words[state.range(0)]);
    QList<sw::ClipboardItem> result;
    for (auto _ : state) {
        state.PauseTiming();
        sw::FuzzySearch::waitForSummaries();
        sw::SearchSummaryCache::shared().clear();
        QList<sw::ClipboardItem> items = model;
        for (sw::ClipboardItem &item : items)
            item.content = sw::ItemText(item.content.whole().text());
        state.ResumeTiming();
        result = sw::FuzzySearch::search(queries[1], items);
        benchmark::ClobberMemory();
        state.PauseTiming();
        items.clear(); // not timed
        state.ResumeTiming();
    }
}
BENCHMARK(makeLongForms)->DenseRange(0, 2)->Apply(perQuery);

void searchAccentedItems(benchmark::State &state)
{
    search(state, accentedHistory());
}
BENCHMARK(searchAccentedItems)->DenseRange(0, 4)->Apply(perQuery);

void searchLongAccentedItems(benchmark::State &state)
{
    search(state, longAccentedHistory());
}
BENCHMARK(searchLongAccentedItems)->DenseRange(0, 4)->Apply(perQuery);

} // namespace
