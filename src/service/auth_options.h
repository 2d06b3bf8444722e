// Authentication settings of the service pooler: which scheme guards requests (none, HTTP Basic,
// a bearer token or a token value) and the settings of that scheme. Token objects also issue and
// check the signed tokens of tokens.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/routes.h"
#include "service/tokens.h"

namespace quitandeiro {

enum TRestAuthOption : std::uint8_t { rstAONone, rstAOBasic, rstAOBearer, rstAOToken, rstOAuth };

// Base of every option object. The page and dialog texts are stored with the settings only; the
// request handling never reads them.
class TRestAuthOptionParam {
 public:
  virtual ~TRestAuthOptionParam() = default;

  bool AuthDialog = true;
  std::string CustomDialogAuthMessage = "Protected Space...";
  std::string Custom404TitleMessage = "(404) The address you are looking for does not exist";
  std::string Custom404BodyMessage = "404";
  std::string Custom404FooterMessage = "Take me back to <a href=\"./\">Home REST Server";
  std::vector<std::string> CustomAuthErrorPage;
};

// HTTP Basic credentials. Both start empty and must be configured: while either is empty no
// request passes the built-in comparison.
class TRestAuthOptionBasic : public TRestAuthOptionParam {
 public:
  std::string Username;
  std::string Password;
};

// Settings of the token schemes, and the run-time values of one token.
class TRestAuthTokenParam : public TRestAuthOptionParam {
 public:
  TRestTokenType TokenType = rstTS;
  TRestCryptType CryptType = rstAES256;
  // Name of a request parameter that may carry the token.
  std::string Key = "token";
  // Methods through which a token may be requested.
  TWsRoutes GetTokenRoutes{crAll};
  // Key of the token signature and of "iss". Starts empty and must be configured: without it no
  // token is issued (GetToken throws) and none is accepted.
  std::string TokenHash;
  // Issuer text; when set, tokens carry it enciphered as "iss".
  std::string ServerSignature;
  // Token lifetime in seconds; 0 or less: tokens without expiry.
  int LifeCycle = 1800;

  // Run-time values: what the last accepted token said.
  std::string Secrets;
  std::int64_t IssuedAt = 0;              // Unix seconds
  std::optional<std::int64_t> ExpiresAt;  // Unix seconds; none: no expiry

  // The event name that asks for a new token ("GetToken"). A blank name raises
  // "Invalid GetTokenName".
  const std::string& GetTokenEvent() const { return get_token_event_; }
  void SetGetTokenEvent(std::string_view name);

  // Copies TokenType, CryptType, GetTokenEvent, TokenHash, ServerSignature and LifeCycle (not
  // Key, GetTokenRoutes nor the run-time values).
  void Assign(const TRestAuthTokenParam& source);

  // A new token for aSecrets in its issued form {"token":"<token>"}, issued now (or at now_unix)
  // and expiring LifeCycle seconds later when LifeCycle > 0. Empty for a TokenType outside the
  // enumeration. Throws Exception when TokenHash is not configured.
  std::string GetToken(std::string_view aSecrets) const;
  std::string GetToken(std::string_view aSecrets, std::int64_t now_unix) const;

  // Checks a token text against these settings, now (or at now_unix). On acceptance loads
  // Secrets and the times and sets TokenType and CryptType from the token's header; on refusal
  // clears Secrets and the times. Never throws the service's errors.
  bool FromToken(std::string_view Value);
  bool FromToken(std::string_view Value, std::int64_t now_unix);

 private:
  std::string get_token_event_ = "GetToken";
};

class TRestAuthOptionBearerServer : public TRestAuthTokenParam {};

// The class whose rules both token schemes validate with.
class TRestAuthOptionTokenServer : public TRestAuthTokenParam {};

// The authentication settings the service pooler owns.
class TRestServerAuthOptionParams {
 public:
  TRestServerAuthOptionParams() = default;
  TRestServerAuthOptionParams(const TRestServerAuthOptionParams&) = delete;
  TRestServerAuthOptionParams& operator=(const TRestServerAuthOptionParams&) = delete;

  TRestAuthOption AuthorizationOption() const { return option_; }
  // Releases the option object and creates the one of the new scheme: rstAOBasic
  // TRestAuthOptionBasic, rstAOBearer TRestAuthOptionBearerServer, rstAOToken
  // TRestAuthOptionTokenServer, rstAONone none. rstOAuth raises "It doesn''t work yet" and
  // changes nothing.
  void SetAuthorizationOption(TRestAuthOption option);

  // The option object of the current scheme; null for rstAONone.
  TRestAuthOptionParam* OptionParams() const { return option_params_.get(); }
  // The option object as the class of its scheme; null when the scheme is another one.
  TRestAuthOptionBasic* BasicOptions() const;
  TRestAuthTokenParam* TokenOptions() const;

 private:
  TRestAuthOption option_ = rstAONone;
  std::unique_ptr<TRestAuthOptionParam> option_params_;
};

}  // namespace quitandeiro
