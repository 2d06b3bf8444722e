/*
 * Tests token issue and verification on the token option object directly, passing a fixed clock
 * value to GetToken and FromToken. A token is three Base64 parts: a header, a payload, and a
 * TCripto signature over 'header.payload' keyed by TokenHash. The helpers unwrap issued JSON,
 * split the parts, and sign hand-made headers and payloads the same way, which lets tests reach
 * the checks behind the signature. Cases cover round trips, exact wire text, time texts, lifetime
 * and clock skew, issuer and key matching, altered and malformed tokens, and constant-time
 * comparison.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crypto/cripto.h"
#include "service/auth_options.h"
#include "service/tokens.h"
#include "wire/encoding.h"
#include "wire/errors.h"

namespace quitandeiro {
namespace {

constexpr std::int64_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr const char* kHash = "chave-de-teste";

// Joins texts; the compiler warns wrongly about literal + temporary string chains.
template <typename... T>
std::string Cat(const T&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// A token object configured like a pooler's: a hash, and the other settings as given.
TRestAuthOptionTokenServer Settings(int life_cycle, std::string signature = "Quitandeiro",
                                    TRestTokenType type = rstTS) {
  TRestAuthOptionTokenServer t;
  t.TokenHash = kHash;
  t.ServerSignature = std::move(signature);
  t.LifeCycle = life_cycle;
  t.TokenType = type;
  return t;
}

// The token inside the issued form {"token":"..."}.
std::string Unwrap(const std::string& issued) {
  const std::string prefix = "{\"token\":\"";
  EXPECT_EQ(issued.rfind(prefix, 0), 0u) << issued;
  EXPECT_EQ(issued.substr(issued.size() - 2), "\"}") << issued;
  return issued.substr(prefix.size(), issued.size() - prefix.size() - 2);
}

// Splits at every dot, keeping empty parts: 'a.b.' gives 'a', 'b' and an empty third part.
std::vector<std::string> Split(const std::string& token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(token.substr(start, dot - start));
  parts.push_back(token.substr(start));
  return parts;
}

// A token made by hand from header and payload JSON, signed with key as the service signs.
std::string Signed(const std::string& header_json, const std::string& payload_json,
                   const std::string& key = kHash) {
  TCripto cipher;
  cipher.SetKey(key);
  const std::string body = TextToBase64(header_json) + "." + TextToBase64(payload_json);
  // Because the signature is simply the encrypted body, tests can put arbitrary JSON behind a
  // valid signature.
  return body + "." + cipher.Encrypt(body);
}

// The secrets member is Base64 of a JSON object whose 'secrets' is itself Base64. Tokens built
// with this placeholder md5 are accepted, so reading does not reject it.
std::string SecretsMember(const std::string& secrets) {
  return TextToBase64(Cat("{\"secrets\":\"", TextToBase64(secrets), "\", \"md5\":\"00\"}"));
}

// Every case round-trips the exact secrets, with quotes, a backslash and non-ASCII text, plus the
// issue time and an expiry only for a positive lifetime. The reader is configured as rstTS but
// takes the type from the header, and rstPersonal reads back as rstTS.
TEST(AuthTokens, IssuedTokensAreAcceptedAndCarryTheirSecrets) {
  struct Case {
    TRestTokenType type;
    int life_cycle;
    std::string signature;
  };
  const std::vector<Case> cases = {
      {rstTS, 1800, "Quitandeiro"},
      {rstJWT, 1800, "Quitandeiro"},
      {rstPersonal, 1800, "Quitandeiro"},
      {rstTS, 0, "Quitandeiro"},
      {rstJWT, 0, ""},  // no issuer and no expiry: accepted on lifetime 0 alone
  };
  const std::string secrets = "{\"user\":\"ana\", \"path\":\"c:\\\\x\"} ção";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " life " << c.life_cycle
                                    << " sig '" << c.signature << "'");
    const TRestAuthOptionTokenServer issuer = Settings(c.life_cycle, c.signature, c.type);
    const std::string token = Unwrap(issuer.GetToken(secrets, kNow));

    TRestAuthOptionTokenServer reader = Settings(c.life_cycle, c.signature);
    ASSERT_TRUE(reader.FromToken(token, kNow + 10));
    EXPECT_EQ(reader.Secrets, secrets);
    EXPECT_EQ(reader.IssuedAt, kNow);
    if (c.life_cycle > 0) {
      ASSERT_TRUE(reader.ExpiresAt.has_value());
      EXPECT_EQ(*reader.ExpiresAt, kNow + c.life_cycle);
    } else {
      EXPECT_FALSE(reader.ExpiresAt.has_value());
    }
    EXPECT_EQ(reader.TokenType, c.type == rstJWT ? rstJWT : rstTS);
  }
}

// Issuer, expiry and issue time are quoted strings, JWT times are Unix seconds, and the secrets
// are wrapped twice. The third part is the cipher of the first two joined by a dot.
TEST(AuthTokens, WireFormat) {
  TRestAuthOptionTokenServer issuer = Settings(1800, "Quitandeiro", rstJWT);
  issuer.CryptType = rstHSHA256;
  const std::string token = Unwrap(issuer.GetToken("abc", kNow));
  const std::vector<std::string> parts = Split(token);
  ASSERT_EQ(parts.size(), 3u);

  TCripto cipher;
  cipher.SetKey(kHash);
  EXPECT_EQ(Base64ToText(parts[0]), "{\"alg\": \"HS256\", \"typ\": \"JWT\"}");
  const std::string secrets =
      TextToBase64("{\"secrets\":\"YWJj\", \"md5\":\"900150983CD24FB0D6963F7D28E17F72\"}");
  // Expiry is the issue time plus the lifetime: 1700000000 + 1800 = 1700001800.
  EXPECT_EQ(Base64ToText(parts[1]), Cat("{\"iss\":\"", cipher.Encrypt("Quitandeiro"),
                                        "\", \"exp\":\"1700001800\", \"iat\":\"1700000000\", "
                                        "\"secrets\":\"",
                                        secrets, "\"}"));
  EXPECT_EQ(parts[2], cipher.Encrypt(parts[0] + "." + parts[1]));

  // Without issuer and expiry, and the other header texts.
  TRestAuthOptionTokenServer plain = Settings(0, "", rstPersonal);
  plain.CryptType = rstRSA;
  const std::vector<std::string> plain_parts = Split(Unwrap(plain.GetToken("abc", kNow)));
  EXPECT_EQ(Base64ToText(plain_parts[0]), "{\"alg\": \"RSA\", \"typ\": \"CUSTOM\"}");
  EXPECT_EQ(Base64ToText(plain_parts[1]), Cat("{\"iat\":\"", TokenTimeText(kNow, rstPersonal),
                                              "\", \"secrets\":\"", secrets, "\"}"));
  TRestAuthOptionTokenServer aes = Settings(0, "");
  EXPECT_EQ(Base64ToText(Split(Unwrap(aes.GetToken("", kNow)))[0]),
            "{\"alg\": \"AES256\", \"typ\": \"RSTTS\"}");
}

// rstTS text is 19 characters with '-' at index 4, 'T' at 10 and ':' at 16, and it round-trips to
// the same second. JWT text is decimal seconds, with surrounding blanks allowed. Impossible dates,
// hour 24, minute 60, other separators, unpadded or signed fields, a zone suffix, exponents,
// trailing text and overflow are refused.
TEST(AuthTokens, TimeTexts) {
  const std::string local = TokenTimeText(kNow, rstTS);
  ASSERT_EQ(local.size(), 19u) << local;
  EXPECT_EQ(local[4], '-');
  EXPECT_EQ(local[10], 'T');
  EXPECT_EQ(local[16], ':');
  EXPECT_EQ(TokenTimeFromText(local, rstTS), kNow);
  EXPECT_EQ(TokenTimeFromText(" 1700000000 ", rstJWT), kNow);
  EXPECT_EQ(TokenTimeFromText("2024-02-29T23:59:59", rstTS).has_value(), true);

  for (const char* bad :
       {"", "2024-02-30T00:00:00", "2023-02-29T00:00:00", "2024-13-01T00:00:00",
        "2024-01-01T24:00:00", "2024-01-01T00:60:00", "2024-01-01 00:00:00", "2024-1-01T00:00:00",
        "+024-01-01T00:00:00", "2024-01-01T00:00:00Z", "1700000000"}) {
    EXPECT_FALSE(TokenTimeFromText(bad, rstTS).has_value()) << bad;
  }
  for (const char* bad : {"", "17e8", "1700000000x", "99999999999999999999", "2024-01-01"}) {
    EXPECT_FALSE(TokenTimeFromText(bad, rstJWT).has_value()) << bad;
  }
}

// A one-second token is valid at kNow but not at kNow+1, and a refused read clears Secrets. With
// no signature, lifetime 0 never expires, while a positive lifetime refuses the token. Issue times
// up to kTokenClockSkew ahead pass, one second more does not.
TEST(AuthTokens, LifetimeAndIssueTime) {
  const std::string short_lived = Unwrap(Settings(1).GetToken("s", kNow));
  TRestAuthOptionTokenServer reader = Settings(1);
  EXPECT_TRUE(reader.FromToken(short_lived, kNow));
  EXPECT_FALSE(reader.FromToken(short_lived, kNow + 1));
  EXPECT_TRUE(reader.Secrets.empty());  // a refusal leaves nothing of the token behind

  // Lifetime 0 and no issuer: valid indefinitely.
  const std::string forever = Unwrap(Settings(0, "").GetToken("s", kNow));
  TRestAuthOptionTokenServer forever_reader = Settings(0, "");
  EXPECT_TRUE(forever_reader.FromToken(forever, kNow + 20LL * 365 * 86400));

  // No issuer while tokens should expire: refused.
  const std::string no_iss = Unwrap(Settings(1800, "").GetToken("s", kNow));
  TRestAuthOptionTokenServer strict = Settings(1800, "");
  EXPECT_FALSE(strict.FromToken(no_iss, kNow));

  // Issued in the future: refused beyond the tolerated clock skew.
  TRestAuthOptionTokenServer clock = Settings(1800);
  EXPECT_TRUE(clock.FromToken(Unwrap(Settings(1800).GetToken("s", kNow + kTokenClockSkew)), kNow));
  EXPECT_FALSE(
      clock.FromToken(Unwrap(Settings(1800).GetToken("s", kNow + kTokenClockSkew + 1)), kNow));

  // An expiry is honoured even where the lifetime rule alone would accept.
  const std::string expiring_no_iss = Unwrap(Settings(60, "", rstJWT).GetToken("s", kNow));
  TRestAuthOptionTokenServer lenient = Settings(0, "");
  // A JWT exp is enforced even under lifetime 0: with 60 seconds, kNow+59 passes and kNow+60
  // fails.
  EXPECT_TRUE(lenient.FromToken(expiring_no_iss, kNow + 59));
  EXPECT_FALSE(lenient.FromToken(expiring_no_iss, kNow + 60));
}

// A different or blank signature, another key, or an empty key all refuse. Issuing with no key
// throws a message that contains no key.
TEST(AuthTokens, IssuerAndKeyMustMatch) {
  const std::string token = Unwrap(Settings(1800).GetToken("s", kNow));
  TRestAuthOptionTokenServer other_signature = Settings(1800, "Outro");
  EXPECT_FALSE(other_signature.FromToken(token, kNow));
  TRestAuthOptionTokenServer no_signature = Settings(1800, " ");
  EXPECT_FALSE(no_signature.FromToken(token, kNow));
  TRestAuthOptionTokenServer other_key = Settings(1800);
  other_key.TokenHash = "outra-chave";
  EXPECT_FALSE(other_key.FromToken(token, kNow));
  TRestAuthOptionTokenServer no_key = Settings(1800);
  no_key.TokenHash.clear();
  EXPECT_FALSE(no_key.FromToken(token, kNow));

  // No token is issued without a configured key, and the error names no secret.
  try {
    no_key.GetToken("s", kNow);
    FAIL() << "issued a token without a key";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TokenHash is not configured");
  }
}

TEST(AuthTokens, TamperedTokensAreRefused) {
  const std::string token = Unwrap(Settings(1800).GetToken("usuario=ana", kNow));
  const std::vector<std::string> parts = Split(token);
  ASSERT_EQ(parts.size(), 3u);
  TRestAuthOptionTokenServer reader = Settings(1800);
  ASSERT_TRUE(reader.FromToken(token, kNow));

  auto flip = [](std::string text, std::size_t pos) {
    text[pos] = text[pos] == 'A' ? 'B' : 'A';
    return text;
  };
  // Same key and time with other secrets, so only the payload differs.
  const std::string other_payload = Split(Unwrap(Settings(1800).GetToken("usuario=adm", kNow)))[1];
  // The tampered forms are one flipped character in each part, a swapped payload, a signature cut
  // or extended by four characters, and an empty signature.
  const std::vector<std::string> tampered = {
      flip(token, token.size() - 3),                                              // signature
      flip(token, parts[0].size() + 5),                                           // payload
      flip(token, 2),                                                             // header
      parts[0] + "." + other_payload + "." + parts[2],                            // payload swapped
      parts[0] + "." + parts[1] + "." + parts[2].substr(0, parts[2].size() - 4),  // cut
      parts[0] + "." + parts[1] + "." + parts[2] + "AAAA",                        // extended
      parts[0] + "." + parts[1] + ".",                                            // no signature
  };
  for (const std::string& t : tampered) EXPECT_FALSE(reader.FromToken(t, kNow)) << t;
}

// The signature cipher is a stream cipher over "header.payload" with a fixed start vector, so
// whoever holds one token can sign any prefix of it, and that prefix with its last character
// replaced. Neither may yield an accepted token.
TEST(AuthTokens, PrefixAndLastCharacterForgeriesAreRefused) {
  TCripto cipher;
  cipher.SetKey(kHash);
  TRestAuthOptionTokenServer reader = Settings(1800);
  // Secrets of growing length, until payloads with each kind of Base64 ending have been seen.
  std::set<int> paddings;
  // Lengthens the secrets until payloads ending in zero, one and two '=' have all been seen,
  // capped at 40 characters.
  for (std::string secrets = "a"; paddings.size() < 3 && secrets.size() < 40; secrets += "b") {
    const std::string token = Unwrap(Settings(1800).GetToken(secrets, kNow));
    ASSERT_TRUE(reader.FromToken(token, kNow));
    const std::string payload = Split(token)[1];
    // Counts trailing '=': for 'xy==', find_last_not_of returns index 1, so 4 − 1 − 1 = 2.
    paddings.insert(payload.size() - payload.find_last_not_of('=') - 1);
    const std::size_t body_size = token.rfind('.');
    const std::string body = token.substr(0, body_size);
    const std::string sig = CriptoBase64ToBytes(token.substr(body_size + 1));
    // A signature byte exists for each body character, so any prefix of it signs the same prefix
    // of the body.
    ASSERT_EQ(sig.size(), body.size());

    // Tries every cut within the last eight characters, full length included, combined with each
    // replacement last character.
    for (std::size_t cut = body.size() - 8; cut <= body.size(); ++cut) {
      for (char last : std::string("A=}+/0")) {
        std::string forged_body = body.substr(0, cut);
        std::string forged_sig = sig.substr(0, cut);
        if (cut > 0 && forged_body.back() != last) {
          // Same key stream byte: plain xor cipher gives it, so the new byte is signed too.
          forged_sig.back() = static_cast<char>(forged_sig.back() ^ forged_body.back() ^ last);
          forged_body.back() = last;
        }
        if (forged_body == body) continue;
        // Confirms the derived signature is genuine, so the refusal below has to come from checks
        // on the content.
        ASSERT_EQ(cipher.Encrypt(forged_body), BytesToBase64(forged_sig));  // a valid signature
        EXPECT_FALSE(reader.FromToken(forged_body + "." + BytesToBase64(forged_sig), kNow))
            << forged_body;
      }
    }
  }
  EXPECT_EQ(paddings, (std::set<int>{0, 1, 2}));
}

// A blank must be read as '+'. Secrets are varied until three tokens containing '+' are found, and
// each is checked with blanks in place of its plus signs.
TEST(AuthTokens, BlanksStandForPlusSigns) {
  TRestAuthOptionTokenServer reader = Settings(1800);
  int seen = 0;
  for (int i = 0; i < 200 && seen < 3; ++i) {
    const std::string token = Unwrap(Settings(1800).GetToken(Cat("s", std::to_string(i)), kNow));
    if (token.find('+') == std::string::npos) continue;
    ++seen;
    std::string blanked = token;
    for (char& c : blanked)
      if (c == '+') c = ' ';
    EXPECT_TRUE(reader.FromToken(blanked, kNow)) << blanked;
  }
  EXPECT_EQ(seen, 3);
}

// Header keys are read in any case; 'rstcustom' gives rstPersonal, while 'CUSTOM' and unknown
// values give rstTS and AES256. Reversed key order, a missing typ, an extra key, an array or
// unfinished JSON are refused.
TEST(AuthTokens, HeaderNamesTheTypeAndAlgorithm) {
  struct Case {
    std::string header;
    bool accepted;
    TRestTokenType type;
    TRestCryptType crypt;
  };
  const std::vector<Case> cases = {
      {"{\"alg\": \"HS256\", \"typ\": \"JWT\"}", true, rstJWT, rstHSHA256},
      {"{\"ALG\": \"rsa\", \"Typ\": \"rstcustom\"}", true, rstPersonal, rstRSA},
      {"{\"alg\": \"AES256\", \"typ\": \"CUSTOM\"}", true, rstTS, rstAES256},
      {"{\"alg\": \"none\", \"typ\": \"x\"}", true, rstTS, rstAES256},
      {"{\"typ\": \"JWT\", \"alg\": \"HS256\"}", false, rstTS, rstAES256},
      {"{\"alg\": \"HS256\"}", false, rstTS, rstAES256},
      {"{\"alg\": \"HS256\", \"typ\": \"JWT\", \"kid\": \"1\"}", false, rstTS, rstAES256},
      {"[\"HS256\", \"JWT\"]", false, rstTS, rstAES256},
      {"{\"alg\": \"HS256\", ", false, rstTS, rstAES256},
  };
  for (const Case& c : cases) {
    // The issue time in the form the header's type calls for.
    const std::string payload = Cat("{\"iat\":\"", TokenTimeText(kNow, c.type),
                                    "\", \"secrets\":\"", SecretsMember("x"), "\"}");
    // Lifetime 0 with no signature avoids the issuer rules. The rstTS and AES256 starting values
    // show what an unrecognised header leaves behind.
    TRestAuthOptionTokenServer reader = Settings(0, "");
    reader.TokenType = rstTS;
    reader.CryptType = rstAES256;
    EXPECT_EQ(reader.FromToken(Signed(c.header, payload), kNow), c.accepted) << c.header;
    if (!c.accepted) continue;
    EXPECT_EQ(int(reader.TokenType), int(c.type)) << c.header;
    EXPECT_EQ(int(reader.CryptType), int(c.crypt)) << c.header;
    EXPECT_EQ(reader.Secrets, "x");
  }
}

// Texts without three non-empty parts, or with a bad signed header, payload, secrets, time or
// JSON, make FromToken return false without throwing.
TEST(AuthTokens, MalformedTokensAreRefusedWithoutErrors) {
  const std::string header = "{\"alg\": \"HS256\", \"typ\": \"JWT\"}";
  const std::string good_secrets = SecretsMember("x");
  const std::vector<std::string> texts = {
      "",
      "   ",
      "abc",
      "a.b",
      "..",
      "a..c",
      ".b.c",
      "a. .c",
      Signed("not json", "{\"iat\":\"1\"}"),
      Signed(header, "not json"),
      Signed(header,
             Cat("{\"iat\":\"1700000000\", \"secrets\":\"", TextToBase64("not json"), "\"}")),
      Signed(header, "{\"iss\":\"x\", \"iat\":\"soon\", \"secrets\":\"" + good_secrets + "\"}"),
      Signed(header,
             "{\"exp\":\"later\", \"iat\":\"1700000000\", \"secrets\":\"" + good_secrets + "\"}"),
      Signed(header, "{\"iat\":\"1700000000\", \"secrets\":\"" + good_secrets),
  };
  for (const std::string& text : texts) {
    TRestAuthOptionTokenServer reader = Settings(0, "");
    bool accepted = true;
    EXPECT_NO_THROW(accepted = reader.FromToken(text, kNow)) << text;
    EXPECT_FALSE(accepted) << text;
  }
}

// When an issuer is present and the lifetime is positive, the token needs a non-blank secrets
// member and an issue time, even with a valid signature.
TEST(AuthTokens, IssuerWithoutExpiryNeedsSecrets) {
  TCripto cipher;
  cipher.SetKey(kHash);
  const std::string header = "{\"alg\": \"AES256\", \"typ\": \"RSTTS\"}";
  const std::string iss = Cat("\"iss\":\"", cipher.Encrypt("Quitandeiro"), "\", ");
  const std::string iat = Cat("\"iat\":\"", TokenTimeText(kNow, rstTS), "\"");
  TRestAuthOptionTokenServer reader = Settings(1800);
  EXPECT_TRUE(reader.FromToken(
      Signed(header, "{" + iss + iat + ", \"secrets\":\"" + SecretsMember("x") + "\"}"), kNow));
  EXPECT_FALSE(reader.FromToken(Signed(header, "{" + iss + iat + ", \"secrets\":\" \"}"), kNow));
  EXPECT_FALSE(reader.FromToken(Signed(header, "{" + iss + iat + "}"), kNow));
  // The issuer path needs an issue time.
  EXPECT_FALSE(reader.FromToken(
      Signed(header, "{" + iss + "\"secrets\":\"" + SecretsMember("x") + "\"}"), kNow));
}

// Equality needs the same length and the same bytes. Case, a trailing blank, differing lengths and
// a difference after an embedded zero byte all compare unequal, while two empty strings compare
// equal.
TEST(AuthTokens, ConstantTimeEquals) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("segredo", "segredo"));
  EXPECT_FALSE(ConstantTimeEquals("segredo", "segredO"));
  EXPECT_FALSE(ConstantTimeEquals("segredo", "segredo "));
  EXPECT_FALSE(ConstantTimeEquals("", "x"));
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

}  // namespace
}  // namespace quitandeiro
