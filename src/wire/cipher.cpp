/*
 * Keeps the process-wide payload cipher pointer and runs TCriptOptions' Encrypt and Decrypt
 * through it with the options' Key.
 */
#include "wire/cipher.h"

#include <atomic>

#include "wire/errors.h"

namespace quitandeiro {

namespace {

std::atomic<const TTextCipher*> g_cipher{nullptr};

const TTextCipher& Installed() {
  // Acquire pairs with InstallTextCipher's release store, so a reader that sees the pointer also
  // sees the cipher as it was built.
  const TTextCipher* cipher = g_cipher.load(std::memory_order_acquire);
  if (cipher == nullptr) throw Exception("The payload cipher is not available");
  return *cipher;
}

}  // namespace

void InstallTextCipher(const TTextCipher* cipher) {
  g_cipher.store(cipher, std::memory_order_release);
}

std::string TCriptOptions::Encrypt(std::string_view text) const {
  return Installed().Encrypt(Key, text);
}

std::string TCriptOptions::Decrypt(std::string_view text) const {
  return Installed().Decrypt(Key, text);
}

}  // namespace quitandeiro
