// Throughput of the two answer writers of a query: dataset JSON and the compatible binary
// stream, over 100,000 rows of ten mixed columns held in memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "binary/dataset_stream.h"
#include "support/mem_dataset.h"
#include "wire/json_value.h"

namespace quitandeiro {
namespace {

using testing::TMemDataSet;
using testing::TMemRow;

// Every benchmark here reports items per row through Report, so kRows must stay equal to the
// number of rows MakeOrders builds.
constexpr int kRows = 100000;

// Callers that pass no size or precision leave both at 0.
TFieldDef Field(std::string name, TFieldType type, int size = 0, int precision = 0) {
  TFieldDef f;
  f.Name = std::move(name);
  f.DataType = type;
  f.Size = size;
  f.Precision = precision;
  return f;
}

// Delivery orders: keys, names and addresses (some with accents), amounts, dates, flags and
// an occasional note.
TMemDataSet MakeOrders() {
  static const char* names[] = {"Maria Silva",     "Jo\xC3\xA3o Souza",
                                "Ana Paula Costa", "Concei\xC3\xA7\xC3\xA3o Lima",
                                "Pedro Alves",     "Quitanda Boa Vista"};
  static const char* streets[] = {"Rua das Flores, 123", "Av. Brasil 45 apto 2",
                                  "Travessa S\xC3\xA3o Jos\xC3\xA9 9", "Rua 7 de Setembro 1000"};
  // The fixed seed gives the same rows on every run, so output sizes and timings can be compared
  // between runs.
  std::mt19937 rng(7);
  std::vector<TMemRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    TMemRow row;
    row.reserve(10);
    // Each row gets exactly ten values, pushed in the same order as the field list below: ID,
    // NOME, ENDERECO, VALOR, TOTAL, QTD, DATA, PAGO, CODIGO, OBS.
    row.emplace_back(std::int64_t{i + 1});
    row.emplace_back(std::string(names[rng() % 6]));
    row.emplace_back(std::string(streets[rng() % 4]));
    // A draw of 0 to 99999 divided by 100 gives VALOR from 0.00 to 999.99.
    row.emplace_back(static_cast<double>(rng() % 100000) / 100);
    // TOTAL is text with exactly four digits after the point, because 1000 + (0..8999) stays in
    // 1000..9999; draws of 42 and 2456 give "42.3456".
    row.emplace_back(
        std::string(std::to_string(rng() % 10000) + "." + std::to_string(1000 + rng() % 9000)));
    row.emplace_back(std::int64_t{static_cast<std::int64_t>(rng() % 50)});
    // DATA lies in [45000, 47000), in steps of 0.001.
    row.emplace_back(45000.0 + static_cast<double>(rng() % 2000000) / 1000);
    row.emplace_back(rng() % 2 == 0);
    // CODIGO starts at 9,000,000,000, which is past the 32-bit range, so the ftLargeint column
    // carries real 64-bit values.
    row.emplace_back(std::int64_t{9000000000LL + i});
    // About one row in four gets the note and the rest get std::nullopt, so both writers also go
    // through null values.
    if (rng() % 4 == 0)
      row.emplace_back(std::string("Entregar no port\xC3\xA3o dos fundos, ligar antes."));
    else
      row.emplace_back(std::nullopt);
    rows.push_back(std::move(row));
  }
  // This field order must match the emplace order in the loop above, or values land under the
  // wrong column.
  return TMemDataSet(
      {Field("ID", ftInteger), Field("NOME", ftString, 60), Field("ENDERECO", ftString, 80),
       Field("VALOR", ftFloat, 0, 15), Field("TOTAL", ftFMTBcd, 4, 18), Field("QTD", ftSmallint),
       Field("DATA", ftDateTime), Field("PAGO", ftBoolean), Field("CODIGO", ftLargeint),
       Field("OBS", ftMemo)},
      std::move(rows));
}

// The function-local static builds the rows once, on first use, and all three benchmarks share
// them, so generating the data stays out of the timings.
TMemDataSet& Orders() {
  static TMemDataSet orders = MakeOrders();
  return orders;
}

// bytes is the output size of the last pass, multiplied by the iteration count, so it assumes
// every pass writes the same amount; output_MB is in decimal megabytes.
void Report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

// Loading the container and writing its answer text, as a query answer does.
void BM_DatasetJson(benchmark::State& state) {
  TMemDataSet& ds = Orders();
  // The value comes from Arg(1) and Arg(0) in the registration below, and is passed as is to
  // LoadFromDataset.
  const bool encoded = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Rewinding the shared dataset makes each pass start at the first row, wherever the previous
    // load left the cursor.
    ds.First();
    TJSONValue value;
    value.LoadFromDataset("RESULTDATA", ds, encoded);
    const std::string json = value.ToJSON();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  Report(state, bytes);
}
// Two runs are registered, encoded=1 first and then encoded=0.
BENCHMARK(BM_DatasetJson)->ArgName("encoded")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DatasetPureJson(benchmark::State& state) {
  TMemDataSet& ds = Orders();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ds.First();
    TJSONValue value;
    // This differs from BM_DatasetJson only in the empty name, no encoding, and jmPureJSON.
    value.LoadFromDataset("", ds, false, jmPureJSON);
    const std::string json = value.ToJSON();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_DatasetPureJson)->Unit(benchmark::kMillisecond);

void BM_CompatibleStream(benchmark::State& state) {
  TMemDataSet& ds = Orders();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ds.First();
    std::unique_ptr<TMemoryStream> stream;
    // stream is passed in empty, and the next two lines dereference it, so they rely on
    // SaveToStream having set it.
    TRestClientSQLBase::SaveToStream(ds, stream);
    bytes = static_cast<std::size_t>(stream->Size());
    benchmark::DoNotOptimize(stream->Bytes().data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_CompatibleStream)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quitandeiro
