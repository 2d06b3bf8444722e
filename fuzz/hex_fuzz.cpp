// Hex texts of arbitrary bytes, and the round trip of bytes through hex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wire/encoding.h"
#include "wire/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (HexTextToBytes(input).size() != TrimText(input).size() / 2) std::abort();
  const auto back = HexTextToBytes(BytesToHexText(input));
  if (std::string_view(reinterpret_cast<const char*>(back.data()), back.size()) != input)
    std::abort();
  return 0;
}
