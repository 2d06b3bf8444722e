// Base64 decoding of arbitrary text, and the round trip of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/encoding.h"
#include "wire/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = Base64ToBytes(input);
  // Four characters carry at most three bytes, and the extra 3 allows for a trailing partial
  // group. For example, 10 characters may decode to at most 10 / 4 * 3 + 3 = 9 bytes.
  if (bytes.size() > size / 4 * 3 + 3) std::abort();
  if (!IsValidUtf8(Base64ToText(input))) std::abort();
  const auto stream = Base64ToStream(input);
  // The stream form must hold the same bytes as the plain decode and must start at position 0.
  if (stream->Bytes() != bytes || stream->Position() != 0) std::abort();
  if (Base64ToBytes(BytesToBase64(input)) != input) std::abort();
  return 0;
}
