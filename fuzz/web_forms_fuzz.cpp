// Form-field lines, URL paths and query strings as the HTTP layer hands them to the form parser.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/parse_text.h"
#include "service/server_utils.h"
#include "wire/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Input: url, NUL, query string, NUL, form-field lines.
  const std::size_t first = input.find('\0');
  const std::string_view url = input.substr(0, first);
  std::string_view rest =
      first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const std::size_t second = rest.find('\0');
  const std::string_view query = rest.substr(0, second);
  const std::string_view lines =
      second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "DELETE"};
  static constexpr std::string_view kTypes[] = {"application/json",
                                                "application/x-www-form-urlencoded"};
  // Selector bits 0-1 pick the method, and (selector >> 2) % 3 + 1 gives the depth. For example,
  // 0xC5 gives POST, depth 1 + 49 % 3 = 2, the content-type overload from bit 6, and the
  // url-encoded type from bit 7.
  const std::string_view method = kMethods[selector % 4];
  const int depth = 1 + (selector >> 2) % 3;
  try {
    // Each line of the third section becomes one form field for the parser.
    std::vector<std::string> fields = SplitLines(lines);
    TRestUriOptions uri;
    std::unique_ptr<TWsParams> params;
    std::string mark;
    // Without bit 6, the overload that takes no content type is exercised.
    if ((selector & 0x40) != 0) {
      TServerUtils::ParseWebFormsParams(fields, url, query, uri, params, mark, esUtf8,
                                        kTypes[(selector >> 7) & 1], method, depth);
    } else {
      TServerUtils::ParseWebFormsParams(fields, url, query, uri, params, mark, esUtf8, method,
                                        depth);
    }
    // Whenever the parser returns without throwing, it must have left a list, and each field it
    // read must write out as JSON.
    for (int i = 0; i < params->Count(); ++i) params->GetRec(i)->ToJSON();
  } catch (const Exception&) {
  }
  return 0;
}
