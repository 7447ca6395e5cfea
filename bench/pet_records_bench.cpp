// The writing pet's records: reading and writing a catalogue-size home snapshot (target:
// under 3 ms each), from and to parsed JSON and, as the cache stores it, from and to text.

#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_home_text.h"
#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PetHomeFromJson(benchmark::State &state)
{
    const core::Json json = petbench::catalogueHomeJson();
    for (auto _ : state) {
        PetHomeEntity home = PetHomeEntity::fromJson(json);
        benchmark::DoNotOptimize(home);
    }
}
BENCHMARK(BM_PetHomeFromJson)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PetHomeToJson(benchmark::State &state)
{
    const PetHomeEntity home = PetHomeEntity::fromJson(petbench::catalogueHomeJson());
    for (auto _ : state) {
        core::Json json = home.toJson();
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_PetHomeToJson)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// As the cache is read: straight from the text into the records.
void BM_PetHomeFromText(benchmark::State &state)
{
    const std::string text = petbench::catalogueHomeJson().dump();
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        PetHomeEntity home = petHomeFromText(text);
        benchmark::DoNotOptimize(home);
    }
}
BENCHMARK(BM_PetHomeFromText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same through the parsed document, as the cache was read before.
void BM_PetHomeFromTextByDocument(benchmark::State &state)
{
    const std::string text = petbench::catalogueHomeJson().dump();
    for (auto _ : state) {
        PetHomeEntity home = PetHomeEntity::fromJson(core::Json::parse(text));
        benchmark::DoNotOptimize(home);
    }
}
BENCHMARK(BM_PetHomeFromTextByDocument)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PetHomeToText(benchmark::State &state)
{
    const PetHomeEntity home = PetHomeEntity::fromJson(petbench::catalogueHomeJson());
    for (auto _ : state) {
        std::string text = home.toJson().dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PetHomeToText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
