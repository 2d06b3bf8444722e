// Signed tokens: the text the service hands out on a token request and accepts back as bearer or
// token credentials.
//
// A token is "header.payload.signature". Header and payload are Base64 of small JSON texts; the
// signature is the payload cipher (TCripto, keyed with the token hash) of "header.payload".
// Because that cipher is deterministic, a signature is checked by enciphering the received
// "header.payload" again and comparing the two texts in constant time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/cripto.h"

namespace quitandeiro {

// The "typ" of a token and the form its times take: rstJWT writes Unix seconds, the others the
// local time as "yyyy-mm-ddThh:nn:ss".
enum TRestTokenType : std::uint8_t { rstTS, rstJWT, rstPersonal };
// The "alg" text of a token. The signature is the payload cipher whatever this says.
enum TRestCryptType : std::uint8_t { rstAES256, rstHSHA256, rstRSA };

// "AES256", "HS256", "RSA"; empty for a value outside the enumeration.
std::string_view TokenAlgName(TRestCryptType type);
// "RSTTS", "JWT", "CUSTOM"; empty for a value outside the enumeration.
std::string_view TokenTypName(TRestTokenType type);

// Seconds since 1970-01-01 00:00 UTC, now.
std::int64_t UnixNow();
// A token time: decimal Unix seconds for rstJWT, otherwise the local time as
// "yyyy-mm-ddThh:nn:ss". Empty when the time cannot be shown in local time.
std::string TokenTimeText(std::int64_t unix_seconds, TRestTokenType type);
// The reverse of TokenTimeText; none for anything else (the text is trimmed first).
std::optional<std::int64_t> TokenTimeFromText(std::string_view text, TRestTokenType type);

// Equality of two secrets in time that does not depend on where they differ (nor, through the
// digests compared, on their lengths).
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// What a token says.
class TTokenValue {
 public:
  TRestTokenType TokenType = rstTS;
  TRestCryptType CryptType = rstAES256;
  // The enciphered server signature; empty: the token carries no "iss".
  std::string Iss;
  // The free text embedded in the token.
  std::string Secrets;
  // Unix seconds.
  std::int64_t IssuedAt = 0;
  // Unix seconds; none: the token does not expire.
  std::optional<std::int64_t> ExpiresAt;

  // "header.payload.signature", signed with cipher; empty for a TokenType outside the
  // enumeration. Throws EWsDCP_cipher when the cipher has no key.
  std::string ToText(const TCripto& cipher) const;
};

// The settings a token is checked against.
struct TTokenRules {
  // Key of the signature and of "iss"; an empty hash accepts no token.
  std::string_view TokenHash;
  // Expected plain text of "iss"; a blank one accepts no token that carries "iss".
  std::string_view ServerSignature;
  // 0: a token without "iss" is accepted without an expiry check.
  int LifeCycle = 0;
  // Unix seconds to check the times against.
  std::int64_t Now = 0;
};

// A token issued less than this many seconds in the future still counts, for servers that share
// a token hash without sharing a clock to the second.
inline constexpr std::int64_t kTokenClockSkew = 60;

// Checks a token text: its form, its signature and the time and issuer rules. On acceptance value
// holds what the token says; value's TokenType and CryptType follow the token's header once its
// signature holds. Never throws the service's errors: anything malformed is refused.
bool ValidateToken(std::string_view text, const TTokenRules& rules, TTokenValue& value);

}  // namespace quitandeiro
