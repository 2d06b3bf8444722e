// Request bodies through the body parsers: url-encoded lines, form-data text, raw and binary.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "service/server_utils.h"
#include "wire/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // Touches every record's JSON and string forms. A null list, left by a parser that filled
  // nothing, is passed over by the loop condition.
  const auto check = [](const std::unique_ptr<TWsParams>& params) {
    for (int i = 0; params && i < params->Count(); ++i) {
      params->GetRec(i)->ToJSON();
      params->GetRec(i)->AsString();
    }
  };
  // The url-encoded parser runs under both encodings. Only the project's Exception is caught, so
  // any other exception escapes and ends the run as a finding.
  for (TEncodeSelect encoding : {esUtf8, esASCII}) {
    try {
      std::unique_ptr<TWsParams> params;
      TServerUtils::ParseWsParamsURL(body, encoding, params);
      check(params);
    } catch (const Exception&) {
    }
  }
  try {
    std::unique_ptr<TWsParams> params;
    TServerUtils::ParseFormParamsToWsParam(body, esUtf8, params);
    check(params);
  } catch (const Exception&) {
  }
  try {
    // The three named parameters are seeded with prefixes of the body of at most 8, 4 and 12
    // bytes. The raw and binary parsers then both write into this one list.
    auto params = std::make_unique<TWsParams>();
    params->CreateParam("wsNameParamBody", body.substr(0, 8));
    params->CreateParam("wsParamNameBody", body.substr(0, 4));
    params->CreateParam("wsFileNameBody", body.substr(0, 12));
    TServerUtils::ParseBodyRawToWsParam(body, esUtf8, params);
    TServerUtils::ParseBodyBinToWsParam(body, esUtf8, params);
    check(params);
  } catch (const Exception&) {
  }
  return 0;
}
