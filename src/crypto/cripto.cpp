#include "crypto/cripto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "wire/cipher.h"
#include "wire/encoding.h"
#include "wire/locale.h"

namespace quitandeiro {

namespace {

constexpr std::size_t kKeySize = 32;    // AES-256: the whole SHA-256 digest
constexpr std::size_t kBlockSize = 16;  // AES block, and so the vector

// Characters outside the alphabet are not rejected: they count as the value 0, so a damaged
// text still decodes to bytes of the expected length.
constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> table{};
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}();

void Wipe(std::string& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx NewCipherCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw EWsDCP_blockcipher("Cipher not initialized");
  return ctx;
}

// The AES key and the vector derived from a key text; both are wiped when it goes.
class TDerivedKey {
 public:
  explicit TDerivedKey(std::string_view key_text) {
    if (key_text.empty()) throw EWsDCP_cipher("Cipher key is not set");
    std::string key_bytes = TWireLocale::Instance().Utf8ToAnsi(key_text);
    unsigned int digest_size = 0;
    const bool hashed = EVP_Digest(key_bytes.data(), key_bytes.size(), key_.data(), &digest_size,
                                   EVP_sha256(), nullptr) == 1 &&
                        digest_size == kKeySize;
    Wipe(key_bytes);
    if (!hashed) throw EWsDCP_cipher("Unable to allocate sufficient memory for hash digest");

    // No vector is ever supplied: it is the encryption of a zero block under the key.
    static constexpr std::array<unsigned char, kBlockSize> kZero{};
    const CipherCtx ctx = NewCipherCtx();
    int written = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key_.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), iv_.data(), &written, kZero.data(), kBlockSize) != 1 ||
        written != static_cast<int>(kBlockSize))
      throw EWsDCP_blockcipher("Cipher not initialized");
  }
  ~TDerivedKey() {
    OPENSSL_cleanse(key_.data(), key_.size());
    OPENSSL_cleanse(iv_.data(), iv_.size());
  }
  TDerivedKey(const TDerivedKey&) = delete;
  TDerivedKey& operator=(const TDerivedKey&) = delete;

  // CFB-8 encryption over the whole input, starting from the derived vector every time. Each
  // byte needs the cipher byte before it, so this runs one block encryption after the other.
  std::string Encrypt(std::string_view in) const {
    std::string out(in.size(), '\0');
    const CipherCtx ctx = NewCipherCtx();
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cfb8(), nullptr, key_.data(), iv_.data()) != 1)
      throw EWsDCP_blockcipher("Cipher not initialized");
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // EVP lengths are int; a stream mode carries its state across chunks.
    constexpr std::size_t kChunk = 1u << 30;
    for (std::size_t done = 0; done < in.size();) {
      const int chunk = static_cast<int>(std::min(kChunk, in.size() - done));
      int written = 0;
      if (EVP_EncryptUpdate(ctx.get(), dst + done, &written, src + done, chunk) != 1 ||
          written != chunk)
        throw EWsDCP_blockcipher("Cipher not initialized");
      done += static_cast<std::size_t>(chunk);
    }
    return out;
  }

  // CFB-8 decryption. The block cipher's input for byte i is the 16 bytes before it in
  // vector + cipher text, all known up front, so the keystream comes from one ECB pass over
  // those sliding windows instead of a chain of single encryptions.
  std::string Decrypt(std::string_view in) const {
    std::string out(in.size(), '\0');
    if (in.empty()) return out;
    const CipherCtx ctx = NewCipherCtx();
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key_.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
      throw EWsDCP_blockcipher("Cipher not initialized");
    std::string feed(kBlockSize, '\0');  // vector followed by the cipher text
    std::memcpy(feed.data(), iv_.data(), kBlockSize);
    feed.append(in);
    constexpr std::size_t kBatch = 4096;  // windows per ECB call
    std::string windows(kBatch * kBlockSize, '\0');
    std::string stream(kBatch * kBlockSize, '\0');
    for (std::size_t base = 0; base < in.size(); base += kBatch) {
      const std::size_t n = std::min(kBatch, in.size() - base);
      for (std::size_t i = 0; i < n; ++i)
        std::memcpy(windows.data() + i * kBlockSize, feed.data() + base + i, kBlockSize);
      int written = 0;
      if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(stream.data()), &written,
                            reinterpret_cast<const unsigned char*>(windows.data()),
                            static_cast<int>(n * kBlockSize)) != 1 ||
          written != static_cast<int>(n * kBlockSize))
        throw EWsDCP_blockcipher("Cipher not initialized");
      for (std::size_t i = 0; i < n; ++i)
        out[base + i] = static_cast<char>(in[base + i] ^ stream[i * kBlockSize]);
    }
    Wipe(stream);
    return out;
  }

 private:
  std::array<unsigned char, kKeySize> key_{};
  std::array<unsigned char, kBlockSize> iv_{};
};

// Parameters decipher through the text cipher interface of the wire library.
class TCriptoTextCipher final : public TTextCipher {
 public:
  std::string Encrypt(std::string_view key, std::string_view text) const override {
    TCripto cripto;
    cripto.SetKey(std::string(key));
    return cripto.Encrypt(text);
  }
  std::string Decrypt(std::string_view key, std::string_view text) const override {
    TCripto cripto;
    cripto.SetKey(std::string(key));
    return cripto.Decrypt(text);
  }
};

}  // namespace

void InstallCripto() {
  static const TCriptoTextCipher cipher;
  InstallTextCipher(&cipher);
}

std::string CriptoBase64ToBytes(std::string_view text) {
  const std::size_t groups = text.size() / 4;
  std::string out(groups * 3, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t used = 0;
  for (std::size_t g = 0; g < groups; ++g, in += 4) {
    const std::uint32_t v = (std::uint32_t{kDecode[in[0]]} << 18) |
                            (std::uint32_t{kDecode[in[1]]} << 12) |
                            (std::uint32_t{kDecode[in[2]]} << 6) | kDecode[in[3]];
    out[used++] = static_cast<char>(v >> 16);
    if (in[2] == '=') continue;
    out[used++] = static_cast<char>(v >> 8);
    if (in[3] == '=') continue;
    out[used++] = static_cast<char>(v);
  }
  out.resize(used);
  return out;
}

TCripto::~TCripto() {
  Wipe(key_string_);
}

void TCripto::SetKey(std::string key) {
  Wipe(key_string_);
  key_string_ = std::move(key);
}

void TCripto::Assign(const TCripto& source) {
  if (&source == this) return;
  use_cripto_ = source.use_cripto_;
  SetKey(source.key_string_);
}

std::string TCripto::Encrypt(std::string_view value) const {
  const TDerivedKey key(key_string_);
  const std::string plain = TWireLocale::Instance().Utf8ToAnsi(value);
  return BytesToBase64(key.Encrypt(plain));
}

std::string TCripto::Decrypt(std::string_view value) const {
  const TDerivedKey key(key_string_);
  // Characters are counted as single bytes, so a stray multi-byte character shifts the groups
  // just as one foreign character would.
  const std::string cipher = CriptoBase64ToBytes(TWireLocale::Instance().Utf8ToAnsi(value));
  return TWireLocale::Instance().AnsiToUtf8(key.Decrypt(cipher));
}

}  // namespace quitandeiro
