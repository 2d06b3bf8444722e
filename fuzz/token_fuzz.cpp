// Token validation: arbitrary text is refused or accepted without crashing, and no error escapes.
// With the first byte odd the input is signed first, as "header.payload", so the fuzzer reaches
// the JSON, time and issuer rules behind the signature check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/cripto.h"
#include "service/auth_options.h"
#include "wire/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  TRestAuthOptionTokenServer token;
  token.TokenHash = "fuzz-key";
  token.ServerSignature = (mode & 2) != 0 ? "Quitandeiro" : "";
  token.LifeCycle = (mode & 4) != 0 ? 0 : 1800;
  if ((mode & 1) != 0) {
    TCripto cipher;
    cipher.SetKey(token.TokenHash);
    text += "." + cipher.Encrypt(text);
  }
  try {
    const bool accepted = token.FromToken(text, 1700000000);
    if (!accepted && !token.Secrets.empty()) std::abort();
  } catch (const Exception&) {
    std::abort();  // FromToken refuses; it never raises
  }
  return 0;
}
