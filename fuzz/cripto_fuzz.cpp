// Payload cipher: decrypting arbitrary text never fails or crashes, and ASCII texts survive the
// round trip under an arbitrary key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/cripto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quitandeiro;
  if (size == 0) return 0;
  // The first byte gives the key length; the key is never empty.
  const std::size_t key_size = std::min<std::size_t>(data[0] % 32 + 1, size - 1);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view key_text = rest.substr(0, key_size);
  const std::string_view text = rest.substr(key_size);

  const std::string bytes = CriptoBase64ToBytes(text);
  if (bytes.size() > text.size() / 4 * 3 || bytes.size() < text.size() / 4) std::abort();

  TCripto cripto;
  cripto.SetKey(key_text.empty() ? std::string("k") : std::string(key_text));
  cripto.Decrypt(text);

  std::string ascii(text);
  for (char& c : ascii) c = static_cast<char>(c & 0x7F);
  const std::string cipher = cripto.Encrypt(ascii);
  if (cipher.size() != (ascii.size() + 2) / 3 * 4) std::abort();
  if (cripto.Decrypt(cipher) != ascii) std::abort();
  return 0;
}
