// The authentication of one request: the two HTTP-layer hooks that capture bearer and token
// headers, the need of authorization of the event or context a request names, and the step the
// request pipeline runs after creating the request's data module instance.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/data_module.h"
#include "service/auth_options.h"
#include "service/http_types.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

// The Authorization text the hooks keep for a connection when a token scheme is configured.
class TRestAuthRequest {
 public:
  std::string Token;
};

inline constexpr const char* kAuthUnauthorizedText = "HTTP/1.1 401 Unauthorized";
inline constexpr const char* kAuthUrlNotFoundText = "HTTP/1.1 404 Url Not Found";
// Realm of the Basic challenge sent with a refused Basic request.
inline constexpr const char* kBasicAuthRealm = "Quitandeiro";

// Authentication-header hook: call when a request carries an Authorization header, with its
// scheme (AuthType) and the text after it (AuthData). A "bearer" scheme, or a "token" scheme
// while the connection has no attachment, attaches a new TRestAuthRequest holding
// "<scheme> <data>"; Handled becomes true when a token scheme is configured, so the HTTP layer
// does not read the header as Basic credentials. Other schemes change nothing.
void AuthenticationHeaderHook(const TRestServerAuthOptionParams& AuthOptions,
                              std::string_view AuthType, std::string_view AuthData,
                              std::unique_ptr<TRestAuthRequest>& Attachment, bool& Handled);

// Headers-available hook: call for every request once its headers are in, before its body is
// read. Without an Authorization header the connection's attachment is dropped, so a token never
// carries over to a later request on the same connection. With one, while a token scheme is
// configured, the header's value becomes the attachment and every Authorization header is removed
// from Headers.
void HeadersAvailableHook(const TRestServerAuthOptionParams& AuthOptions,
                          std::vector<THttpHeader>& Headers,
                          std::unique_ptr<TRestAuthRequest>& Attachment);

// Whether a request needs authorization: the event of that name on the first matching
// server-events component decides by its NeedAuthorization, else the server context the
// dispatch would run for these names, else it does. Pass the names as the dispatch will receive
// them; with CompareContext the event lookup uses no server-event name, as the dispatch does.
bool NeedAuthorization(const TServerMethodDataModule& DataModule, std::string_view EventName,
                       std::string_view ServerEvent, bool CompareContext = false);

// What the authentication step needs of the request besides the HTTP request itself.
struct TAuthRequestInfo {
  // The URI options' names as the dispatch will receive them, and the compare-context flag.
  std::string EventName;
  std::string ServerEvent;
  bool CompareContext = false;
  TRequestType RequestType = rtGet;
  // Decoded "wswelcomemessage" and "wsaccesstag".
  std::string WelcomeMessage;
  std::string AccessTag;
};

struct TAuthOutcome {
  bool Accepted = false;
  // The request asked for a token; when accepted, Token is the whole answer text.
  bool TokenRequest = false;
  std::string Token;
  // 200 with an empty ErrorMessage when accepted; otherwise the answer of the refusal.
  int StatusCode = 200;
  std::string ErrorMessage;
  // Set on a refused Basic request: the realm of the WWW-Authenticate challenge to send.
  std::string AuthRealm;
};

// The authentication step. Runs the scheme of AuthOptions (rstAOBasic, rstAOBearer,
// rstAOToken; any other option accepts without a check) against Request, the connection's
// Attachment (may be null) and Params, calling the module's OnUserBasicAuth, OnUserTokenAuth or
// OnGetToken when assigned. A request for GetTokenEvent is a token request: refused with 404
// unless its method is in GetTokenRoutes and OnGetToken accepts. A refused request is answered
// with StatusCode and ErrorMessage (the hooks may have changed both) and nothing else runs.
// Failures raised by the module's hooks propagate to the caller; nothing is accepted then.
TAuthOutcome AuthenticateRequest(const TRestServerAuthOptionParams& AuthOptions,
                                 TServerMethodDataModule& DataModule, const THttpRequest& Request,
                                 const TRestAuthRequest* Attachment, const TAuthRequestInfo& Info,
                                 TWsParams& Params);

}  // namespace quitandeiro
