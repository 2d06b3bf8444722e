// Parameter texts from clients: a list, a binary-request list and one parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wire/errors.h"
#include "wire/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool binary : {false, true}) {
    TWsParams list;
    try {
      list.FromJSON(input, binary);
      // Whatever was read must write out and read back without an error.
      const std::string json = list.ToJSON();
      TWsParams again;
      again.FromJSON(json);
      if (again.Count() > list.Count()) std::abort();
    } catch (const Exception&) {
    }
  }
  try {
    TJSONParam param;
    param.FromJSON(input);
    param.ToJSON();
    param.GetVariantValue();
  } catch (const Exception&) {
  }
  return 0;
}
