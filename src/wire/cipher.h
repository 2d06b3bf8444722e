// The switch and key of the payload cipher that parameters and parameter lists carry. The
// cipher itself belongs to the crypto library, which sits above this one and installs its
// routines here once (InstallTextCipher) before any request is served.
#pragma once

#include <string>
#include <string_view>

namespace quitandeiro {

class TTextCipher {
 public:
  virtual ~TTextCipher() = default;
  virtual std::string Encrypt(std::string_view key, std::string_view text) const = 0;
  virtual std::string Decrypt(std::string_view key, std::string_view text) const = 0;
};

// The installed cipher must outlive every use; installing nullptr removes it.
void InstallTextCipher(const TTextCipher* cipher);

struct TCriptOptions {
  bool Use = false;
  std::string Key;

  // Both ignore Use; callers test it. Throw Exception when no cipher is installed.
  std::string Encrypt(std::string_view text) const;
  std::string Decrypt(std::string_view text) const;
};

}  // namespace quitandeiro
