// Multipart bodies and whole requests through header scan, URL parse and body decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/parse_multipart.h"
#include "service/request_decoding.h"
#include "service/server_utils.h"
#include "wire/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  if (size == 0) return 0;
  // The first byte only selects the request shape below; the remaining bytes are the body.
  const std::uint8_t selector = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The reader alone: parts stay inside the body and the reading always ends.
  try {
    // When no first separator for boundary b is found, the reader starts at offset 0.
    const std::optional<std::size_t> start = FindFirstSeparator(body, "b");
    TMultipartLimits limits;
    // Capped at 64 parts, so a reader that keeps its limit reaches End or throws well before 100
    // rounds.
    limits.MaxParts = 64;
    TMultipartReader reader(body, start.value_or(0), "b", limits);
    for (int n = 0; n < 100; ++n) {
      const TMultipartPart part = reader.Next();
      if (part.Kind == TMultipartPartKind::End) break;
      // A part's content must be a view inside the body. A non-empty content that starts before
      // the body or ends past it aborts.
      if (!part.Content.empty() &&
          (part.Content.data() < body.data() ||
           part.Content.data() + part.Content.size() > body.data() + body.size()))
        std::abort();
      // Reaching the 100th part without End counts as a reader that never stops.
      if (n == 99) std::abort();
    }
  } catch (const Exception&) {
  }

  // A whole request carrying the body.
  try {
    THttpRequest request;
    // Bit 0 picks POST or PUT, bit 1 adds a query, bit 2 the binaryrequest header, bit 3 a Host
    // header and bit 6 the server context. The high four bits modulo 3 give 1 to 3 parameters,
    // e.g. 0x50 gives 1 + 5 % 3 = 3.
    request.Method = (selector & 1) != 0 ? "POST" : "PUT";
    request.URI = "/tmd/ev";
    request.QueryString = (selector & 2) != 0 ? "x=1" : "";
    request.ContentType = "multipart/form-data; boundary=b";
    if ((selector & 4) != 0) request.Headers.push_back({"binaryrequest", "true"});
    if ((selector & 8) != 0) request.Headers.push_back({"Host", "h"});
    request.Body = TMemoryStream(std::string(body));
    TRequestState state;
    state.RequestType = (selector & 1) != 0 ? rtPost : rtPut;
    state.ParamsCount = 1 + (selector >> 4) % 3;
    TDecodeSettings settings;
    settings.HasServerContext = (selector & 0x40) != 0;
    settings.Multipart.MaxParts = 64;
    // The header scan, the URL parse and the body decoding run in this order on one shared state.
    // The URL parse writes its options, parameters and mark into that state before the body is
    // decoded.
    ScanRequestHeaders(request, request.URI, settings, state);
    TServerUtils::ParseRESTURL(request.URI + "?" + request.QueryString, settings.Encoding,
                               state.UriOptions, state.Params, state.Mark, state.ParamsCount);
    DecodeRequestSources(request, request.URI, settings, state);
    // Every parameter gathered from the URL and the body must write out as JSON.
    for (int i = 0; i < state.Params->Count(); ++i) state.Params->GetRec(i)->ToJSON();
  } catch (const Exception&) {
  }
  return 0;
}
