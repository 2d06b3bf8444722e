// Reading and writing a large JSON document: throughput and the memory the model takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <string>

#include "wire/json.h"
#include "wire/json_access.h"

namespace quitandeiro {
namespace {

constexpr std::size_t kDocumentSize = 4u << 20;

// Counts what passes through it, so the peak is measured, not estimated.
class CountingResource : public std::pmr::memory_resource {
 public:
  std::size_t peak() const { return peak_; }
  void ResetPeak() { peak_ = current_; }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    current_ += bytes;
    peak_ = std::max(peak_, current_);
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    current_ -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::size_t current_ = 0;
  std::size_t peak_ = 0;
};

// An array of records in the shape the service exchanges: objects with text, integer, float
// and flag members, nested arrays and objects, and now and then an escape.
std::string GenerateDocument(std::size_t target) {
  std::mt19937 rng(7);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static constexpr const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo",
                                           "foxtrot", "golf", "hotel", "india", "juliet"};
  std::string out = "[";
  for (int id = 0; out.size() < target; ++id) {
    if (id != 0) out += ",\n";
    out += "{\"id\":" + std::to_string(id);
    out += ",\"code\":\"C" + std::to_string(100000 + pick(900000)) + "\"";
    out += ",\"name\":\"";
    for (int w = 0, n = 2 + pick(4); w < n; ++w) {
      if (w != 0) out += ' ';
      out += kWords[pick(10)];
    }
    if (pick(8) == 0) out += " \\\"quoted\\\" caf\\u00e9";
    out += "\",\"price\":" + std::to_string(pick(100000)) + "." + std::to_string(10 + pick(90));
    out += ",\"stock\":" + std::to_string(pick(5000000));
    out += ",\"serial\":" + std::to_string(1000000000000LL + pick(1000000));
    out += ",\"active\":";
    out += pick(2) ? "true" : "false";
    out += ",\"tags\":[";
    for (int t = 0, n = pick(4); t < n; ++t) {
      if (t != 0) out += ',';
      out += '"';
      out += kWords[pick(10)];
      out += '"';
    }
    out += "],\"dims\":{\"w\":" + std::to_string(pick(1000)) + ",\"h\":" +
           std::to_string(pick(1000)) + ",\"unit\":\"mm\"},\"note\":null}";
  }
  out += "]";
  return out;
}

const std::string& Document() {
  static const std::string document = GenerateDocument(kDocumentSize);
  return document;
}

// Parsing as the service does, with the heap behind the document.
void BM_JsonParse(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    TJSONDocument document = TJSONDocument::Parse(text);
    benchmark::DoNotOptimize(document.Root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

// Parsing into memory that comes fresh from the heap every time, through a counting resource: the
// peak of what the reader holds (arena and scratch stacks) per byte of text.
void BM_JsonParseFreshMemory(benchmark::State& state) {
  const std::string& text = Document();
  CountingResource memory;
  std::size_t peak = 0;
  std::size_t retained = 0;
  for (auto _ : state) {
    memory.ResetPeak();
    TJSONDocument document = TJSONDocument::Parse(text, &memory);
    benchmark::DoNotOptimize(document.Root());
    peak = std::max(peak, memory.peak());
    retained = document.ArenaBytes();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  const double size = static_cast<double>(text.size());
  state.counters["doc_MiB"] = size / (1 << 20);
  state.counters["peak_x"] = static_cast<double>(peak) / size;
  state.counters["kept_x"] = static_cast<double>(retained) / size;
}
BENCHMARK(BM_JsonParseFreshMemory)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
  const TJSONDocument document = TJSONDocument::Parse(Document());
  std::string out;
  for (auto _ : state) {
    out.clear();
    document.Root().WriteJSON(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

// Reading every member of every record through the access layer, as the service reads
// parameter lists.
void BM_JsonAccessRead(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    const TWsJSONArray records(TWsJSONObject::Create(text));
    std::size_t total = 0;
    for (int i = 0, n = records.ElementCount(); i < n; ++i) {
      const TWsJSONObject record = records.GetObject(i);
      for (int j = 0, m = record.PairCount(); j < m; ++j) total += record.GetPair(j).Value.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonAccessRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quitandeiro
