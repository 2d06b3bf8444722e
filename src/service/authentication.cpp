/*
 * Decides whether one request may run. AuthenticateRequest picks the scheme. Basic compares
 * credentials or asks OnUserBasicAuth. The token schemes either serve a token request (the
 * GetTokenEvent name) through OnGetToken, or read a token from a request parameter, the hooks'
 * attachment or the Authorization header, validate it with FromToken and optionally ask
 * OnUserTokenAuth. NeedAuthorization lets events and server contexts marked open pass without
 * credentials. The two hooks run earlier in the HTTP layer and produce the attachment this step
 * reads.
 */
#include "service/authentication.h"

#include <algorithm>
#include <utility>

#include "events/event_execution.h"
#include "events/server_context.h"
#include "pooler/pooler_methods.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

bool TokenSchemeConfigured(const TRestServerAuthOptionParams& options) {
  return options.AuthorizationOption() == rstAOBearer ||
         options.AuthorizationOption() == rstAOToken;
}

// The context DispatchServerContext would run for these names; the lookup follows it step for
// step, so that the context whose NeedAuthorization is read is the one that answers.
const TWsContext* FindServerContext(const TServerMethodDataModule& module,
                                    std::string_view event_name, std::string_view server_event) {
  // A lone event name is taken as the base name: event "ctx" with an empty server event searches
  // for base "ctx" with no context name.
  std::string_view context_name = event_name;
  std::string_view base_name = server_event;
  if (!context_name.empty() && base_name.empty()) {
    base_name = context_name;
    context_name = {};
  }
  for (TComponent* component : module.Components()) {
    const auto* server = dynamic_cast<const TWsServerContext*>(component);
    if (server == nullptr) continue;
    std::string_view name;
    // A server whose BaseContext matches runs the named context, or its RootContext when no
    // context name was given.
    if (SameTextAscii(base_name, server->BaseContext)) {
      name = context_name.empty() ? std::string_view(server->RootContext) : context_name;
    } else if (TrimText(server->BaseContext).empty() && context_name.empty() &&
               server->ContextList.ContextByName(base_name) != nullptr) {
      name = base_name;
    } else {
      continue;
    }
    // A matching server that lacks the context does not end the search; the first server yielding
    // a context wins.
    if (const TWsContext* context = server->ContextList.ContextByName(name)) return context;
  }
  return nullptr;
}

// A request without the header gives an empty view, which the callers treat as no token.
std::string_view AuthorizationHeader(const THttpRequest& request) {
  return request.Header("Authorization").value_or(std::string_view());
}

// The token inside an Authorization text: what follows "token=", or else what follows "bearer",
// without double quotes.
std::string TokenFromAuthorization(std::string_view text) {
  if (TrimText(text).empty()) return {};
  const std::string lower = LowerAscii(text);
  std::string token;
  // Searching the lowered copy makes "Token=" and "BEARER" match too; both markers are six
  // characters long, hence the +6. E.g. "Bearer abc" gives "abc".
  std::size_t pos = lower.find("token=");
  if (pos != std::string::npos) token = std::string(TrimText(text.substr(pos + 6)));
  if (token.empty()) {
    pos = lower.find("bearer");
    if (pos != std::string::npos) token = std::string(TrimText(text.substr(pos + 6)));
  }
  // Double quotes are removed anywhere in the token, so token="xyz" gives xyz.
  std::erase(token, '"');
  return token;
}

// Clears the realm and the preset refusal message, so an accepted request carries nothing of the
// default 401 answer.
void Accept(TAuthOutcome& outcome) {
  outcome.Accepted = true;
  outcome.StatusCode = 200;
  outcome.ErrorMessage.clear();
  outcome.AuthRealm.clear();
}

void AuthenticateBasic(const TRestServerAuthOptionParams& options, TServerMethodDataModule& module,
                       const THttpRequest& request, const TAuthRequestInfo& info, TWsParams& params,
                       TAuthOutcome& outcome) {
  bool accept = false;
  // An open event or context skips the credential check entirely.
  if (!NeedAuthorization(module, info.EventName, info.ServerEvent, info.CompareContext)) {
    accept = true;
  } else if (module.OnUserBasicAuth) {
    // Without Basic credentials, the handler receives an empty username and password.
    const std::string username = request.HasBasicAuth ? request.AuthUsername : std::string();
    const std::string password = request.HasBasicAuth ? request.AuthPassword : std::string();
    // The handler decides through accept and may change the status and message of a refusal.
    module.OnUserBasicAuth(info.WelcomeMessage, info.AccessTag, username, password, params,
                           outcome.StatusCode, outcome.ErrorMessage, accept);
  } else if (const TRestAuthOptionBasic* basic = options.BasicOptions()) {
    // No built-in credentials: unconfigured ones admit nobody. Both texts are always compared so
    // the time taken does not tell which one was wrong.
    const bool user_ok = ConstantTimeEquals(request.AuthUsername, basic->Username);
    const bool password_ok = ConstantTimeEquals(request.AuthPassword, basic->Password);
    accept = request.HasBasicAuth && !basic->Username.empty() && !basic->Password.empty() &&
             user_ok && password_ok;
  }
  if (accept) {
    Accept(outcome);
  } else {
    // The realm is set only on a Basic refusal, which tells the caller to send a WWW-Authenticate
    // challenge.
    outcome.AuthRealm = kBasicAuthRealm;
  }
}

void RequestToken(const TRestAuthTokenParam& settings, TServerMethodDataModule& module,
                  const THttpRequest& request, const TRestAuthRequest* attachment,
                  const TAuthRequestInfo& info, TWsParams& params, TAuthOutcome& outcome) {
  outcome.TokenRequest = true;
  // Starting at 404 makes a method outside GetTokenRoutes, or a missing OnGetToken handler, answer
  // as though the URL did not exist.
  outcome.StatusCode = 404;
  outcome.ErrorMessage = kAuthUrlNotFoundText;
  const TWsRoute route = RequestTypeToRoute(info.RequestType);
  if (!settings.GetTokenRoutes.Contains(route) && !settings.GetTokenRoutes.Contains(crAll)) return;
  if (!module.OnGetToken) return;

  // The handler works on a copy, so the shared settings' run-time values are never changed by a
  // token request.
  TRestAuthOptionTokenServer token;
  token.Assign(settings);
  // The attachment takes precedence over the header, and the whole text, scheme included, is
  // passed. The handler may rewrite token_text, which becomes the answer when it accepts.
  std::string token_text(attachment != nullptr ? std::string_view(attachment->Token)
                                               : AuthorizationHeader(request));
  // The handler may get its arguments as a parameter list of their own.
  std::unique_ptr<TWsParams> own_params;
  if (const TJSONParam* rst_params = params.GetRecName("RSTParams")) {
    own_params = std::make_unique<TWsParams>();
    try {
      own_params->FromJSON(rst_params->AsString());
    } catch (const Exception&) {
      // The outcome stays at 404.
      return;  // an unreadable list refuses the token request
    }
  }
  bool accept = false;
  module.OnGetToken(info.WelcomeMessage, info.AccessTag, own_params ? *own_params : params, token,
                    outcome.StatusCode, outcome.ErrorMessage, token_text, accept);
  if (accept) {
    Accept(outcome);
    outcome.Token = std::move(token_text);
  }
}

void AuthenticateToken(const TRestAuthTokenParam& settings, TServerMethodDataModule& module,
                       const THttpRequest& request, const TRestAuthRequest* attachment,
                       const TAuthRequestInfo& info, TWsParams& params, TAuthOutcome& outcome) {
  // Matched without regard to case and before NeedAuthorization, so a token request is served even
  // when the event is open.
  if (SameTextAscii(info.EventName, settings.GetTokenEvent())) {
    RequestToken(settings, module, request, attachment, info, params, outcome);
    return;
  }
  if (!NeedAuthorization(module, info.EventName, info.ServerEvent, info.CompareContext)) {
    Accept(outcome);
    return;
  }
  TRestAuthOptionTokenServer token;
  token.Assign(settings);
  std::string token_text;
  // A request parameter named Key takes precedence over the attachment and the header.
  if (const TJSONParam* param = params.GetRecName(settings.Key)) {
    token_text = param->AsString();
  } else {
    token_text = TokenFromAuthorization(attachment != nullptr ? std::string_view(attachment->Token)
                                                              : AuthorizationHeader(request));
  }
  // An empty or refused token leaves the 401 set by AuthenticateRequest.
  if (TrimText(token_text).empty() || !token.FromToken(token_text)) return;
  // Without OnUserTokenAuth a valid token is enough; with it, the handler must set accept itself.
  bool accept = true;
  if (module.OnUserTokenAuth) {
    accept = false;
    module.OnUserTokenAuth(info.WelcomeMessage, info.AccessTag, params, token, outcome.StatusCode,
                           outcome.ErrorMessage, token_text, accept);
  }
  if (accept) Accept(outcome);
}

}  // namespace

void AuthenticationHeaderHook(const TRestServerAuthOptionParams& AuthOptions,
                              std::string_view AuthType, std::string_view AuthData,
                              std::unique_ptr<TRestAuthRequest>& Attachment, bool& Handled) {
  const bool bearer = SameTextAscii(AuthType, "bearer");
  const bool token = SameTextAscii(AuthType, "token");
  // "bearer" always replaces the attachment; "token" attaches only when the connection has none
  // yet.
  if (!bearer && !(token && Attachment == nullptr)) return;
  Attachment = std::make_unique<TRestAuthRequest>();
  Attachment->Token.reserve(AuthType.size() + 1 + AuthData.size());
  Attachment->Token.append(AuthType).append(" ").append(AuthData);
  // The attachment is made even without a token scheme; only Handled depends on the configuration,
  // and the early return above leaves Handled untouched.
  Handled = TokenSchemeConfigured(AuthOptions);
}

void HeadersAvailableHook(const TRestServerAuthOptionParams& AuthOptions,
                          std::vector<THttpHeader>& Headers,
                          std::unique_ptr<TRestAuthRequest>& Attachment) {
  const auto is_authorization = [](const THttpHeader& h) {
    return SameTextAscii(h.Name, "Authorization");
  };
  const auto found = std::find_if(Headers.begin(), Headers.end(), is_authorization);
  if (found == Headers.end()) {
    Attachment.reset();
    return;
  }
  // Without a token scheme the attachment and the headers stay as they are, so the header can
  // still be read as Basic credentials.
  if (!TokenSchemeConfigured(AuthOptions)) return;
  Attachment = std::make_unique<TRestAuthRequest>();
  Attachment->Token = found->Value;
  // Only the first header's value is kept, but every Authorization header is removed.
  std::erase_if(Headers, is_authorization);
}

bool NeedAuthorization(const TServerMethodDataModule& DataModule, std::string_view EventName,
                       std::string_view ServerEvent, bool CompareContext) {
  // The dispatcher serves these names before any event, so an event of the same name must not
  // open them.
  if (IsReservedMethodName(EventName)) return true;
  if (const TWsEvent* event =
          FindServerEvent(DataModule, EventName, CompareContext ? std::string_view() : ServerEvent))
    return event->NeedAuthorization;
  if (const TWsContext* context = FindServerContext(DataModule, EventName, ServerEvent))
    return context->NeedAuthorization;
  // Names matching no event or context need authorization by default.
  return true;
}

TAuthOutcome AuthenticateRequest(const TRestServerAuthOptionParams& AuthOptions,
                                 TServerMethodDataModule& DataModule, const THttpRequest& Request,
                                 const TRestAuthRequest* Attachment, const TAuthRequestInfo& Info,
                                 TWsParams& Params) {
  TAuthOutcome outcome;
  const TRestAuthOption option = AuthOptions.AuthorizationOption();
  // rstAONone, and rstOAuth should it ever be stored, accept without a check.
  if (option != rstAOBasic && option != rstAOBearer && option != rstAOToken) {
    Accept(outcome);
    return outcome;
  }
  // The default refusal is set before the scheme runs; the scheme either calls Accept or leaves
  // it, except that a token request replaces it with 404.
  outcome.StatusCode = 401;
  outcome.ErrorMessage = kAuthUnauthorizedText;
  if (option == rstAOBasic) {
    AuthenticateBasic(AuthOptions, DataModule, Request, Info, Params, outcome);
  } else if (const TRestAuthTokenParam* settings = AuthOptions.TokenOptions()) {
    AuthenticateToken(*settings, DataModule, Request, Attachment, Info, Params, outcome);
  }
  return outcome;
}

}  // namespace quitandeiro
