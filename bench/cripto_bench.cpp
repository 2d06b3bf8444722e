// Payload cipher on 1 KiB texts; every call derives the key and the vector again.
#include <benchmark/benchmark.h>

#include <string>

#include "crypto/cripto.h"

namespace quitandeiro {
namespace {

constexpr std::size_t kSize = 1024;

std::string AsciiText() {
  static const char kWords[] = "entrega pedido Rua das Flores, 123 cliente R$ 10.50 obs: ";
  std::string s;
  while (s.size() < kSize) s += kWords;
  s.resize(kSize);
  return s;
}

// 1 KiB in CP1252: every fourth character is "ç" (two bytes in UTF-8), so it goes through iconv.
std::string AnsiText() {
  std::string s;
  for (std::size_t i = 0; i < kSize; ++i) s += (i % 4 == 3) ? "\xC3\xA7" : "a";
  return s;
}

TCripto Cipher() {
  TCripto cripto;
  cripto.SetKey("chave de teste");
  return cripto;
}

void BM_Encrypt1KiB(benchmark::State& state) {
  const TCripto cripto = Cipher();
  const std::string text = AsciiText();
  for (auto _ : state) benchmark::DoNotOptimize(cripto.Encrypt(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Encrypt1KiB);

void BM_Decrypt1KiB(benchmark::State& state) {
  const TCripto cripto = Cipher();
  const std::string cipher = cripto.Encrypt(AsciiText());
  for (auto _ : state) benchmark::DoNotOptimize(cripto.Decrypt(cipher));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Decrypt1KiB);

void BM_Encrypt1KiBAnsi(benchmark::State& state) {
  const TCripto cripto = Cipher();
  const std::string text = AnsiText();
  for (auto _ : state) benchmark::DoNotOptimize(cripto.Encrypt(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Encrypt1KiBAnsi);

}  // namespace
}  // namespace quitandeiro
