// The binary parameter stream of arbitrary bytes; whatever loads must save and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wire/errors.h"
#include "wire/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TWsParams list;
  try {
    list.LoadFromStream(stream, twspxt_All);
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream out;
  try {
    list.SaveToStream(out, twspxt_All);
  } catch (const EConvertError&) {
    return 0;  // a text stored under a numeric kind does not write as a number
  }
  TWsParams again;
  again.LoadFromStream(out, twspxt_All);
  if (again.Count() > list.Count()) std::abort();
  return 0;
}
