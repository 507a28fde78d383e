/*
 * Measures the throughput of computeImageHash over one 8 MiB buffer, filled before timing starts
 * with a byte pattern that repeats every 256 bytes.
 */
#include "core/ImageHash.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ImageHash(benchmark::State &state)
{
    QByteArray bytes(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131);
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::computeImageHash(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ImageHash)->Arg(8 << 20);

} // namespace
