// The payload cipher: text values enciphered with AES-256 in 8-bit cipher feedback and carried
// as Base64. The key text is hashed with SHA-256 into the AES key, and the initialisation vector
// is the encryption of a zero block under that key, so equal texts under equal keys always give
// equal enciphered texts.
#pragma once

#include <string>
#include <string_view>

#include "wire/errors.h"

namespace quitandeiro {

// A cipher that cannot be set up: no key, or the key cannot be derived.
class EWsDCP_cipher : public Exception {
 public:
  using Exception::Exception;
};

// The block cipher failed to initialise or to run.
class EWsDCP_blockcipher : public EWsDCP_cipher {
 public:
  using EWsDCP_cipher::EWsDCP_cipher;
};

// Base64 decoding as the cipher reads it: whole groups of four characters only (a tail of one
// to three characters gives nothing); "=" in third place ends a group after one byte, in fourth
// place after two. Each group stands alone, so a padded group may be followed by more groups.
std::string CriptoBase64ToBytes(std::string_view text);

// Makes TCripto the cipher with which parameters decipher their text values. Call once at start.
void InstallCripto();

class TCripto {
 public:
  TCripto() = default;
  TCripto(const TCripto&) = default;
  TCripto& operator=(const TCripto&) = default;
  TCripto(TCripto&&) = default;
  TCripto& operator=(TCripto&&) = default;
  ~TCripto();

  // The switch is only read by callers; Encrypt and Decrypt ignore it.
  bool Use() const { return use_cripto_; }
  void SetUse(bool use) { use_cripto_ = use; }

  // UTF-8 key text; it has no default, and an empty key makes Encrypt and Decrypt fail.
  const std::string& Key() const { return key_string_; }
  void SetKey(std::string key);

  // Copies the switch and the key.
  void Assign(const TCripto& source);

  // Base64 of the CFB-8 cipher bytes of the text's ANSI bytes. Throws EWsDCP_cipher when the key
  // is not set.
  std::string Encrypt(std::string_view value) const;
  // The reverse of Encrypt. Nothing is checked: a text that was not enciphered under this key
  // gives arbitrary text, not an error. Throws EWsDCP_cipher when the key is not set.
  std::string Decrypt(std::string_view value) const;

 private:
  std::string key_string_;
  bool use_cripto_ = false;
};

}  // namespace quitandeiro
