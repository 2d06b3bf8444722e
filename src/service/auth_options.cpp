/*
 * Issues and checks the token settings' signed tokens and switches the authentication scheme.
 * GetToken uses TokenHash as the cipher key, enciphers the signature as "iss", fills a TTokenValue
 * and wraps its text as JSON. FromToken clears the run-time values, validates against TokenHash,
 * ServerSignature, LifeCycle and the time, and loads the token's values only on success.
 * SetAuthorizationOption replaces the owned option object, and BasicOptions or TokenOptions cast
 * it back only when the stored option matches its class.
 */
#include "service/auth_options.h"

#include "crypto/cripto.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

void TRestAuthTokenParam::SetGetTokenEvent(std::string_view name) {
  // A blank or whitespace-only name is refused; an accepted name is stored as given, untrimmed.
  if (TrimText(name).empty()) throw Exception("Invalid GetTokenName");
  get_token_event_ = std::string(name);
}

void TRestAuthTokenParam::Assign(const TRestAuthTokenParam& source) {
  TokenType = source.TokenType;
  CryptType = source.CryptType;
  get_token_event_ = source.get_token_event_;
  TokenHash = source.TokenHash;
  ServerSignature = source.ServerSignature;
  LifeCycle = source.LifeCycle;
}

std::string TRestAuthTokenParam::GetToken(std::string_view aSecrets) const {
  // Reads the clock once; the other overload takes a fixed time, so issuing can be reproduced for
  // a known moment.
  return GetToken(aSecrets, UnixNow());
}

std::string TRestAuthTokenParam::GetToken(std::string_view aSecrets, std::int64_t now_unix) const {
  // The message names the setting, never its value.
  if (TokenHash.empty()) throw Exception("TokenHash is not configured");
  TCripto cipher;
  cipher.SetKey(TokenHash);

  TTokenValue value;
  value.TokenType = TokenType;
  value.CryptType = CryptType;
  // A whitespace-only signature leaves Iss unset, the same as an empty one.
  if (!TrimText(ServerSignature).empty()) value.Iss = cipher.Encrypt(ServerSignature);
  value.Secrets = std::string(aSecrets);
  value.IssuedAt = now_unix;
  // E.g. now_unix 1000 and LifeCycle 1800 give ExpiresAt 2800; a LifeCycle of 0 leaves ExpiresAt
  // unset, so the token never expires.
  if (LifeCycle > 0) value.ExpiresAt = now_unix + LifeCycle;

  const std::string token = value.ToText(cipher);
  // An empty token text gives an empty answer rather than {"token":""}.
  if (token.empty()) return {};
  return "{\"token\":\"" + token + "\"}";
}

bool TRestAuthTokenParam::FromToken(std::string_view Value) {
  return FromToken(Value, UnixNow());
}

bool TRestAuthTokenParam::FromToken(std::string_view Value, std::int64_t now_unix) {
  // Cleared first, so a refused token leaves none of the values of an earlier accepted one.
  Secrets.clear();
  IssuedAt = 0;
  ExpiresAt.reset();

  TTokenValue value;
  // The header fields start from the settings; on acceptance the token's own values replace them
  // below.
  value.TokenType = TokenType;
  value.CryptType = CryptType;
  const TTokenRules rules{TokenHash, ServerSignature, LifeCycle, now_unix};
  if (!ValidateToken(Value, rules, value)) return false;
  TokenType = value.TokenType;
  CryptType = value.CryptType;
  Secrets = std::move(value.Secrets);
  IssuedAt = value.IssuedAt;
  ExpiresAt = value.ExpiresAt;
  return true;
}

void TRestServerAuthOptionParams::SetAuthorizationOption(TRestAuthOption option) {
  std::unique_ptr<TRestAuthOptionParam> params;
  switch (option) {
    case rstAONone:
      break;
    case rstAOBasic:
      params = std::make_unique<TRestAuthOptionBasic>();
      break;
    case rstAOBearer:
      params = std::make_unique<TRestAuthOptionBearerServer>();
      break;
    case rstAOToken:
      params = std::make_unique<TRestAuthOptionTokenServer>();
      break;
    case rstOAuth:
      // Throwing before the assignment below leaves the current option and its object unchanged.
      throw Exception("It doesn''t work yet");
    default:
      throw Exception("Invalid authorization option");
  }
  // The previous option object is destroyed here, so pointers obtained earlier from OptionParams,
  // BasicOptions or TokenOptions no longer point to a live object.
  option_params_ = std::move(params);
  option_ = option;
}

TRestAuthOptionBasic* TRestServerAuthOptionParams::BasicOptions() const {
  // The cast holds because option_ and option_params_ are set together only in
  // SetAuthorizationOption.
  return option_ == rstAOBasic ? static_cast<TRestAuthOptionBasic*>(option_params_.get()) : nullptr;
}

TRestAuthTokenParam* TRestServerAuthOptionParams::TokenOptions() const {
  // Both the bearer and the token server classes derive from TRestAuthTokenParam, so one cast
  // serves both options.
  return option_ == rstAOBearer || option_ == rstAOToken
             ? static_cast<TRestAuthTokenParam*>(option_params_.get())
             : nullptr;
}

}  // namespace quitandeiro
