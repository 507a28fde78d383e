// One key reaching the snippet buffer: the main-thread work per key typed in another
// application, with a full buffer of 50 characters and 200 enabled snippets.
#include "snippets/TypedBuffer.h"

#include <benchmark/benchmark.h>

namespace sw {
namespace {

TypedBuffer filledBuffer(int snippets, const QString &extra = {})
{
    QList<Snippet> list;
    for (int i = 0; i < snippets; ++i) {
        Snippet s;
        s.trigger = QStringLiteral(";;trigger%1").arg(i) + extra;
        s.content = QStringLiteral("content %1").arg(i);
        list.append(s);
    }
    TypedBuffer buffer;
    buffer.setSnippets(list);
    for (int i = 0; i < TypedBuffer::MaxLength; ++i)
        buffer.handleKey({std::nullopt, QString(QChar(u'a' + i % 26)), {}});
    return buffer;
}

void BM_KeyWithFullBuffer(benchmark::State &state)
{
    TypedBuffer buffer = filledBuffer(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const auto chosen = buffer.handleKey({std::nullopt, QString(QChar(u'a' + i++ % 26)), {}});
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_KeyWithFullBuffer)->Arg(10)->Arg(200);

void BM_KeyWithCombiningText(benchmark::State &state)
{
    // Accented and emoji characters make the grapheme and normalisation work heavier.
    TypedBuffer buffer = filledBuffer(200, QStringLiteral("\u00e9"));
    const QString keys[] = {QStringLiteral("e\u0301"), QStringLiteral("\U0001F1E9\U0001F1EA"),
                            QStringLiteral("x")};
    int i = 0;
    for (auto _ : state) {
        const auto chosen = buffer.handleKey({std::nullopt, keys[i++ % 3], {}});
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_KeyWithCombiningText);

} // namespace
} // namespace sw
