// Unescaping arbitrary JSON string bodies; escaping must round-trip valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/errors.h"
#include "wire/text.h"
#include "wire/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    // Arbitrary input may hold malformed escapes; only EConvertError is tolerated there.
    UnescapeJSONText(input);
  } catch (const EConvertError&) {
  }
  // The input is made valid UTF-8 first, since the round trip is only required for valid text.
  // Both escapers must then unescape back to exactly that text.
  const std::string text = SanitizeUtf8(input);
  if (UnescapeJSONText(EscapeJSONText(text)) != text) std::abort();
  if (UnescapeJSONText(EscapeJSONChars(text)) != text) std::abort();
  return 0;
}
