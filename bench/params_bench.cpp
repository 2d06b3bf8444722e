// Parameter lists: JSON text out and back, and the binary stream round trip.
#include <benchmark/benchmark.h>

#include <string>

#include "wire/params.h"
#include "wire/variant.h"

namespace quitandeiro {
namespace {

// Items per second is iterations times kParams, so the figures count parameters, not lists.
constexpr int kParams = 1000;

// Texts, integers, floats, dates and booleans in turn, as answers carry them.
void FillMixed(TWsParams& list) {
  for (int i = 0; i < kParams; ++i) {
    // The names PARAM0 to PARAM999 are all distinct.
    TJSONParam& p = list.CreateParam("PARAM" + std::to_string(i));
    // i % 5 cycles through the five kinds, 200 parameters of each; i = 7 falls in case 2 and
    // stores 8.75.
    switch (i % 5) {
      case 0: p.SetAsString("Cliente " + std::to_string(i) + " Rua das Flores"); break;
      case 1: p.SetAsInteger(i * 37); break;
      case 2: p.SetAsFloat(i * 1.25); break;
      // The value grows by 1/24 per parameter from a fixed base.
      case 3: p.SetAsDateTime(43831 + i / 24.0); break;
      case 4: p.SetAsBoolean(i % 2 == 0); break;
    }
  }
}

void BM_ParamsToJSON(benchmark::State& state) {
  TWsParams list;
  FillMixed(list);
  for (auto _ : state) benchmark::DoNotOptimize(list.ToJSON());
  state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_ParamsToJSON);

void BM_ParamsFromJSON(benchmark::State& state) {
  TWsParams list;
  FillMixed(list);
  // The text is built once, outside the loop, so only parsing is timed.
  const std::string json = list.ToJSON();
  for (auto _ : state) {
    TWsParams back;
    back.FromJSON(json);
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_ParamsFromJSON);

void BM_ParamsStreamRoundTrip(benchmark::State& state) {
  TWsParams list;
  FillMixed(list);
  for (auto _ : state) {
    // Each iteration times both the save and the load, into a fresh stream and a fresh list.
    TMemoryStream stream;
    list.SaveToStream(stream, twspxt_All);
    TWsParams back;
    back.LoadFromStream(stream, twspxt_All);
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_ParamsStreamRoundTrip);

}  // namespace
}  // namespace quitandeiro
