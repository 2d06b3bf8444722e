// Request paths and query strings: routing, positional and query parameters, percent-decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "service/server_utils.h"
#include "wire/errors.h"
#include "wire/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  if (size == 0) return 0;
  // From the first byte, depth is 1 to 3 by its value modulo 3, and bit 4 selects ASCII. For
  // example, 0x12 gives depth 1 + 18 % 3 = 1 and ASCII.
  const int depth = 1 + data[0] % 3;
  const TEncodeSelect encoding = (data[0] & 0x10) != 0 ? esASCII : esUtf8;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Decoded text is always well-formed in its encoding.
  const std::string utf8 = TServerUtils::URLDecode(input, esUtf8);
  // Decoding for UTF-8 must produce valid UTF-8 even when the percent escapes form broken
  // sequences.
  if (!IsValidUtf8(utf8)) std::abort();
  // Under ASCII every decoded byte must be below 0x80.
  for (unsigned char c : TServerUtils::URLDecode(input, esASCII))
    if (c >= 0x80) std::abort();

  try {
    TRestUriOptions uri;
    std::unique_ptr<TWsParams> params;
    std::string mark;
    TServerUtils::ParseRESTURL(input, encoding, uri, params, mark, depth);
    // A parse that returns without throwing must always leave a parameter list.
    if (!params) std::abort();
    // Routing names are stored lower-cased.
    for (const std::string* name :
         {&uri.BaseServer(), &uri.DataUrl(), &uri.ServerEvent(), &uri.EventName()})
      for (char c : *name)
        if (c >= 'A' && c <= 'Z') std::abort();
    // Each positional or query parameter read must write out as JSON.
    for (int i = 0; i < params->Count(); ++i) params->GetRec(i)->ToJSON();
  } catch (const Exception&) {
  }
  return 0;
}
