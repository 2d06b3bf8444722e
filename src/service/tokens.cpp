/*
 * Builds and checks the service's tokens of three dot-separated parts: Base64 header, Base64
 * payload, and a signature made by TCripto::Encrypt over the first two joined by ".". ToText
 * writes the header, the claims and a doubly Base64-wrapped secrets object; ValidateToken checks
 * the signature first, then reads both parts back only in the exact spelling the service writes,
 * then applies the time and issuer rules of TTokenRules. JWT times are decimal Unix seconds, the
 * other types use local-time text, converted both ways by TokenTimeText and TokenTimeFromText.
 * Digests come from OpenSSL's EVP interface.
 */
#include "service/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

using TDigest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

unsigned Digest(std::string_view data, const EVP_MD* md, TDigest& out) {
  unsigned size = 0;
  // out holds any EVP digest; a failure throws Exception, which ValidateToken turns into an
  // invalid token.
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1)
    throw Exception("Unable to compute a message digest");
  return size;
}

std::string Md5Hex(std::string_view text) {
  TDigest digest{};
  const unsigned size = Digest(text, EVP_md5(), digest);
  // Only the first size bytes are encoded: 16 for MD5, so 32 hex characters.
  return BytesToHexText(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

// A signed part of a token: the exact Base64 text the service writes for a JSON object, with
// nothing after the object. Whoever holds one token can re-sign a prefix of it with its last
// character changed; that yields another spelling of the same bytes or a byte after the object,
// and both are refused here.
std::optional<TJSONDocument> ReadSignedObject(std::string_view base64) {
  const std::string bytes = Base64ToBytes(base64);
  if (BytesToBase64(bytes) != base64) return std::nullopt;
  const std::string text = EncodedBytesToText(bytes, TByteEncoding::Utf8);
  // The last byte must be "}": an object followed by a blank is refused even though JSON would
  // allow it.
  if (text.empty() || text.back() != '}') return std::nullopt;
  return TJSONDocument::ParseObject(text);
}

std::string MemberText(const TJSONObject& object, std::string_view name) {
  const TJSONNode* node = object.opt(name);
  return node == nullptr ? std::string() : node->toString();
}

bool ReadInt(std::string_view text, int& value) {
  // Only a full parse counts: "12x" and "" both fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool IsLeapYear(int year) {
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be 1 to 12; the range test in LocalTextToUnix short-circuits before calling
  // this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<std::int64_t> LocalTextToUnix(std::string_view text) {
  // yyyy-mm-ddThh:nn:ss
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  // Digits are checked first, so a "-" inside a field, which from_chars would read as a negative
  // number, is refused.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadInt(text.substr(0, 4), year) || !ReadInt(text.substr(5, 2), month) ||
      !ReadInt(text.substr(8, 2), day) || !ReadInt(text.substr(11, 2), hour) ||
      !ReadInt(text.substr(14, 2), minute) || !ReadInt(text.substr(17, 2), second))
    return std::nullopt;
  // Impossible dates such as 2023-02-29 are refused instead of letting mktime roll them into
  // March.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies, so the text is read as local wall-clock
  // time.
  tm.tm_isdst = -1;
  const std::time_t result = std::mktime(&tm);
  if (result == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(result);
}

// The inner layers of the "secrets" member: Base64 of {"secrets":"<Base64 of the text>", ...}.
std::string SecretsFromMember(std::string_view member) {
  // The member is Base64 of a JSON object, as ToText writes it, whose "secrets" member is again
  // Base64 of the plain text; its "md5" member is not read.
  const TJSONDocument inner = TJSONDocument::ParseObject(Base64ToText(member));
  return Base64ToText(MemberText(*inner.Root().AsObject(), "secrets"));
}

bool ValidateTokenUnguarded(std::string_view received, const TTokenRules& rules,
                            TTokenValue& value) {
  // Without a key no token is valid.
  if (rules.TokenHash.empty()) return false;

  // A Base64 "+" may have turned into a blank on its way through a URL or a form.
  std::string text(received);
  for (char& c : text) {
    if (c == ' ') c = '+';
  }
  // Header and payload end at the second "."; further dots stay in the signature, e.g. "h.p.s.x"
  // has signature "s.x".
  const std::size_t first_dot = text.find('.');
  if (first_dot == std::string::npos) return false;
  const std::size_t second_dot = text.find('.', first_dot + 1);
  if (second_dot == std::string::npos) return false;
  const std::string_view all(text);
  const std::string_view header = all.substr(0, first_dot);
  const std::string_view payload = all.substr(first_dot + 1, second_dot - first_dot - 1);
  const std::string_view signature = all.substr(second_dot + 1);
  if (TrimText(header).empty() || TrimText(payload).empty() || TrimText(signature).empty())
    return false;

  // Nothing of the token is read before its signature holds.
  TCripto cipher;
  cipher.SetKey(std::string(rules.TokenHash));
  // Recomputed over the received header, "." and payload after the blank-to-plus change, and
  // compared through ConstantTimeEquals.
  const std::string expected = cipher.Encrypt(all.substr(0, second_dot));
  if (!ConstantTimeEquals(expected, signature)) return false;
  const std::optional<TJSONDocument> header_doc = ReadSignedObject(header);
  const std::optional<TJSONDocument> payload_doc = ReadSignedObject(payload);
  if (!header_doc || !payload_doc) return false;

  const TJSONObject& header_object = *header_doc->Root().AsObject();
  // The header must hold exactly "alg" then "typ", in that order, as ToText writes them; a third
  // member or swapped order is refused.
  if (header_object.length() != 2 || !SameTextAscii(header_object.member(0).key(), "alg") ||
      !SameTextAscii(header_object.member(1).key(), "typ"))
    return false;
  const std::string alg = LowerAscii(header_object.member(0).value().toString());
  const std::string typ = LowerAscii(header_object.member(1).value().toString());
  // Unmatched names are not refused: any other typ gives rstTS, any other alg rstAES256. TokenType
  // chosen here decides how iat and exp are read below, e.g. "jwt" expects decimal seconds.
  value.TokenType = typ == "jwt" ? rstJWT : typ == "rstcustom" ? rstPersonal : rstTS;
  value.CryptType = alg == "hs256" ? rstHSHA256 : alg == "rsa" ? rstRSA : rstAES256;

  const TJSONObject& claims = *payload_doc->Root().AsObject();

  const std::string secrets_member = MemberText(claims, "secrets");
  const bool has_secrets = !TrimText(secrets_member).empty();
  // Secrets are unpacked only when the claim is not blank; otherwise value.Secrets ends up empty.
  const std::string secrets = has_secrets ? SecretsFromMember(secrets_member) : std::string();

  // Times are honoured wherever a token carries them: a token issued in the future or past its
  // expiry is refused, whichever other rule applies.
  std::optional<std::int64_t> issued_at;
  const std::string iat_text = MemberText(claims, "iat");
  if (!TrimText(iat_text).empty()) {
    issued_at = TokenTimeFromText(iat_text, value.TokenType);
    // kTokenClockSkew lets iat run ahead of Now by that much; an iat that is present but
    // unreadable refuses the token.
    if (!issued_at || *issued_at > rules.Now + kTokenClockSkew) return false;
  }
  std::optional<std::int64_t> expires_at;
  const std::string exp_text = MemberText(claims, "exp");
  if (!TrimText(exp_text).empty()) {
    expires_at = TokenTimeFromText(exp_text, value.TokenType);
    // Expiry is exclusive: at Now equal to exp the token is already refused.
    if (!expires_at || rules.Now >= *expires_at) return false;
  }

  const std::string iss = MemberText(claims, "iss");
  bool valid = false;
  // Without iss the token passes only under a rule with LifeCycle 0.
  if (TrimText(iss).empty()) {
    valid = rules.LifeCycle == 0;
  } else {
    // With iss the token must carry iat, the rule must have a server signature, and that signature
    // encrypted with the same key must equal iss.
    if (TrimText(rules.ServerSignature).empty() || !issued_at) return false;
    if (!ConstantTimeEquals(cipher.Encrypt(rules.ServerSignature), iss)) return false;
    // An issued token also needs exp or a non-blank secrets claim.
    valid = expires_at.has_value() || has_secrets;
  }
  if (!valid) return false;

  // value is filled only here, on success; TokenType and CryptType were already set from the
  // header and stay set when a later rule refuses the token.
  value.Iss = iss;
  value.Secrets = secrets;
  // A token without iat stores 0.
  value.IssuedAt = issued_at.value_or(0);
  value.ExpiresAt = expires_at;
  return true;
}

}  // namespace

std::string_view TokenAlgName(TRestCryptType type) {
  switch (type) {
    case rstAES256:
      return "AES256";
    case rstHSHA256:
      return "HS256";
    case rstRSA:
      return "RSA";
  }
  // Reached only for a value outside the enumerators; the empty name makes ToText give up.
  return {};
}

std::string_view TokenTypName(TRestTokenType type) {
  switch (type) {
    case rstTS:
      return "RSTTS";
    case rstJWT:
      return "JWT";
    case rstPersonal:
      return "CUSTOM";
  }
  return {};
}

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string TokenTimeText(std::int64_t unix_seconds, TRestTokenType type) {
  // JWT times are plain decimal text, e.g. 90 gives "90"; other types go through localtime_r, so
  // the text follows the server's time zone.
  if (type == rstJWT) return std::to_string(unix_seconds);
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // A time localtime_r cannot represent gives empty text.
  if (localtime_r(&t, &tm) == nullptr) return {};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<std::int64_t> TokenTimeFromText(std::string_view text, TRestTokenType type) {
  text = TrimText(text);
  // Non-JWT text must be exactly yyyy-mm-ddThh:nn:ss once trimmed.
  if (type != rstJWT) return LocalTextToUnix(text);
  std::int64_t seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole trimmed text must be an integer with an optional leading "-": "12.5" and "" give
  // nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Both sides are hashed with SHA-256 first, so CRYPTO_memcmp compares 32 bytes whatever the
  // inputs' lengths, in time that does not depend on where they differ.
  TDigest da{}, db{};
  const unsigned size_a = Digest(a, EVP_sha256(), da);
  const unsigned size_b = Digest(b, EVP_sha256(), db);
  return size_a == size_b && CRYPTO_memcmp(da.data(), db.data(), size_a) == 0;
}

std::string TTokenValue::ToText(const TCripto& cipher) const {
  const std::string_view alg = TokenAlgName(CryptType);
  const std::string_view typ = TokenTypName(TokenType);
  // An out-of-range type gives an empty token rather than a header with an empty name.
  if (alg.empty() || typ.empty()) return {};

  std::string header_json = "{\"alg\": \"";
  header_json.append(alg).append("\", \"typ\": \"").append(typ).append("\"}");

  // The secrets object carries the text in Base64 and its MD5 hex; the whole object is
  // Base64-encoded again into the payload, which is why SecretsFromMember peels two layers.
  std::string secrets_json = "{\"secrets\":\"";
  secrets_json.append(TextToBase64(Secrets))
      .append("\", \"md5\":\"")
      .append(Md5Hex(Secrets))
      .append("\"}");

  std::string payload_json = "{";
  // iss and exp are written only when set; iat always is, so every token from here carries iat.
  if (!Iss.empty()) payload_json.append("\"iss\":\"").append(Iss).append("\", ");
  if (ExpiresAt) {
    payload_json.append("\"exp\":\"").append(TokenTimeText(*ExpiresAt, TokenType)).append("\", ");
  }
  // Member order is iss, exp, iat, secrets, and every value is a JSON string, JWT times included.
  payload_json.append("\"iat\":\"")
      .append(TokenTimeText(IssuedAt, TokenType))
      .append("\", \"secrets\":\"")
      .append(TextToBase64(secrets_json))
      .append("\"}");

  std::string token = TextToBase64(header_json);
  token.append(".").append(TextToBase64(payload_json));
  // The signature covers exactly the text ValidateToken later cuts off before the second dot.
  const std::string signature = cipher.Encrypt(token);
  token.append(".").append(signature);
  return token;
}

bool ValidateToken(std::string_view text, const TTokenRules& rules, TTokenValue& value) {
  try {
    // Only Exception is caught; any other exception type still reaches the caller.
    return ValidateTokenUnguarded(text, rules, value);
  } catch (const Exception&) {
    // Unreadable JSON, Base64 or times inside a token make it invalid, nothing more.
    return false;
  }
}

}  // namespace quitandeiro
