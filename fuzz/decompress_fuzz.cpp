// Inflating arbitrary bytes under a small limit, and inflate(deflate(x)) == x.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wire/compression.h"
#include "wire/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The cap is 1 MiB, and output past it must never reach dest, whatever the compressed data
  // claims.
  constexpr std::int64_t kLimit = 1 << 20;
  try {
    TMemoryStream source(input);
    TMemoryStream dest;
    DecompressStreamToStream(source, dest, kLimit);
    if (dest.Size() > kLimit) std::abort();
  } catch (const ECompressionError&) {
  }
  // Empty input skips the round trip. Otherwise the deflated copy, inflated under the same cap,
  // must equal the input, and no error is caught on this path.
  if (!input.empty()) {
    const auto compressed = CompressText(input);
    TMemoryStream source(std::string(compressed->Bytes()));
    TMemoryStream dest;
    DecompressStreamToStream(source, dest, kLimit);
    if (dest.Bytes() != input) std::abort();
  }
  return 0;
}
