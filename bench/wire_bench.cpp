// Throughput of the wire helpers on large inputs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "wire/compression.h"
#include "wire/encoding.h"
#include "wire/text.h"

namespace quitandeiro {
namespace {

// 16 MiB input for every benchmark in this file.
constexpr std::size_t kSize = 16u << 20;

// Each draw fills 8 bytes; a tail shorter than 8 would stay zero, but kSize is a multiple of 8, so
// here every byte comes from a draw.
std::string RandomBytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(s.data() + i, &v, 8);
  }
  return s;
}

// ASCII text: mostly letters and blanks with the punctuation, quotes and line breaks of
// ordinary business texts.
std::string MixedText(std::size_t n) {
  // The list includes quotes, line breaks and tabs, which JSON escaping has to rewrite.
  static const char* words[] = {"entrega", "pedido", "Rua", "das", "Flores,", "123", "cliente",
                                "\"urgente\"", "R$", "10.50", "a/b", "Joao", "(fone)",
                                "obs:", "linha\n", "tab\t", "cafe", "<b>", "100%"};
  std::mt19937 rng(1);
  std::string s;
  s.reserve(n + 32);
  while (s.size() < n) {
    // The sizeof ratio is the word count, 19, so adding words needs no other change.
    s += words[rng() % (sizeof words / sizeof *words)];
    s.push_back(' ');
  }
  // Cuts the last word so the text is exactly n bytes.
  s.resize(n);
  return s;
}

// Rows of the dataset JSON the service answers, with numbers and Base64 texts.
std::string DatasetJson(std::size_t n) {
  std::mt19937 rng(9);
  // Each row carries a number, the Base64 of a short name, a text of the form digits D digits, and
  // "N".
  std::string s = "{\"fields\":[{\"Col\":\"ID\",\"Type\":\"ftInteger\"}],\"lines\":[";
  while (s.size() < n) {
    s += "[\"" + std::to_string(rng() % 100000) + "\",\"" +
         TextToBase64("Cliente " + std::to_string(rng() % 5000)) + "\",\"" +
         std::to_string(rng() % 1000) + "D" + std::to_string(rng() % 100) + "\",\"N\"],";
  }
  // The text is cut at exactly n bytes, usually inside a row, so both compressors work on the same
  // kSize bytes.
  s.resize(n);
  return s;
}

void BM_TextToBase64(benchmark::State& state) {
  const std::string bytes = RandomBytes(kSize);
  // The Base64 output is about 4/3 of the input, but throughput is counted per input byte.
  for (auto _ : state) benchmark::DoNotOptimize(BytesToBase64(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_TextToBase64)->Unit(benchmark::kMillisecond);

void BM_Base64ToStream(benchmark::State& state) {
  // The text is the Base64 of kSize bytes, so the rate is given per decoded byte.
  const std::string text = BytesToBase64(RandomBytes(kSize));
  for (auto _ : state) benchmark::DoNotOptimize(Base64ToStream(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64ToStream)->Unit(benchmark::kMillisecond);

void BM_Base64ToText(benchmark::State& state) {
  // This decodes what TextToBase64 made from MixedText, so the rate is given per decoded byte.
  const std::string text = TextToBase64(MixedText(kSize));
  for (auto _ : state) benchmark::DoNotOptimize(Base64ToText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Base64ToText)->Unit(benchmark::kMillisecond);

void BM_EscapeJSONText(benchmark::State& state) {
  const std::string text = MixedText(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(EscapeJSONText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_EscapeJSONText)->Unit(benchmark::kMillisecond);

void BM_EscapeJSONChars(benchmark::State& state) {
  const std::string text = MixedText(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(EscapeJSONChars(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_EscapeJSONChars)->Unit(benchmark::kMillisecond);

void BM_UnescapeJSONText(benchmark::State& state) {
  // Escaped text is longer than kSize, so the rate below uses text.size().
  const std::string text = EscapeJSONText(MixedText(kSize));
  for (auto _ : state) benchmark::DoNotOptimize(UnescapeJSONText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UnescapeJSONText)->Unit(benchmark::kMillisecond);

void BM_CompressText(benchmark::State& state) {
  const std::string json = DatasetJson(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(CompressText(json));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CompressText)->Unit(benchmark::kMillisecond);

// zlib's one-shot compress2 at level 1 on the same bytes, as the reference.
void BM_ZlibCompress2(benchmark::State& state) {
  const std::string json = DatasetJson(kSize);
  // compressBound is the largest size compress2 can produce, so this one buffer, made outside the
  // loop, fits every call.
  std::string out(compressBound(kSize), '\0');
  for (auto _ : state) {
    // len is reset each pass because compress2 overwrites it with the compressed length.
    uLongf len = static_cast<uLongf>(out.size());
    // Level 1 is zlib's fastest level; the return code is ignored.
    compress2(reinterpret_cast<Bytef*>(out.data()), &len,
              reinterpret_cast<const Bytef*>(json.data()), kSize, 1);
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
  // The text is compressed once; each pass copies the bytes into a fresh source stream, so the
  // copy is timed too and reading starts from the beginning.
  const auto compressed = CompressText(DatasetJson(kSize));
  for (auto _ : state) {
    TMemoryStream source(std::string(compressed->Bytes()));
    TMemoryStream dest;
    DecompressStreamToStream(source, dest);
    benchmark::DoNotOptimize(dest.Size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quitandeiro
