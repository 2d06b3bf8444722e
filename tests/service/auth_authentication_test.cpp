/*
 * Exercises request authentication against a small module holding one protected event, one open
 * event and a page component. NeedAuthorization is checked first, deciding from event and page
 * names whether credentials are needed at all. AuthenticateRequest is then driven under Basic and
 * token schemes, with and without the module's handler callbacks, and the fields of its
 * TAuthOutcome are compared. The token fixture issues a real signed token through its own options,
 * so accepted requests carry a genuine value. The two hooks that move an Authorization header into
 * a per-connection attachment are tested on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/server_context.h"
#include "events/server_events.h"
#include "service/authentication.h"

namespace quitandeiro {
namespace {

// A module with a protected and an open event, and a page component whose root page is open.
class TAuthModule : public TServerMethodDataModule {
 public:
  // Names are registered in mixed case while the cases below look them up in other cases, so the
  // lookups in NeedAuthorization must ignore case.
  TAuthModule() {
    auto& events = CreateComponent<TWsServerEvents>("Eventos");
    events.Events().Add()->SetName("Protegido");
    TWsEvent* open = events.Events().Add();
    open->SetName("Aberto");
    open->NeedAuthorization = false;

    auto& pages = CreateComponent<TWsServerContext>("Paginas");
    // The base and root contexts let the cases reach the open page in two ways: by its name under
    // 'site', or by an empty event with server event 'site'.
    pages.BaseContext = "site";
    pages.RootContext = "inicio";
    pages.ContextList.Add()->SetName("inicio");
    // Only the root page is opened; 'admin' keeps the default and so needs authorization.
    pages.ContextList.Items(0)->NeedAuthorization = false;
    pages.ContextList.Add()->SetName("admin");
  }
  // Returning 'TAuth' is what lets the qualified server event 'tauth.eventos' match this module's
  // 'Eventos' component.
  std::string_view ClassName() const override { return "TAuth"; }
};

// Each case holds the event, the server event, the compare-context flag and the expected answer. A
// server event naming another component makes the open event count as unknown, and so protected,
// unless compare_context is set. Names that match nothing, 'executecommandjson' included, need
// authorization.
TEST(AuthNeed, EventThenContextThenRequired) {
  const TAuthModule module;
  struct Case {
    const char* event;
    const char* server_event;
    bool compare_context;
    bool need;
  };
  const std::vector<Case> cases = {
      {"protegido", "", false, true},
      {"ABERTO", "", false, false},
      {"aberto", "eventos", false, false},
      {"aberto", "tauth.eventos", false, false},
      {"aberto", "outro", false, true},
      {"aberto", "outro", true, false},  // the dispatch tries events without a server event
      {"", "site", false, false},        // the root page
      {"site", "", false, false},
      {"inicio", "site", false, false},
      {"admin", "site", false, true},
      {"desconhecido", "", false, true},
      {"executecommandjson", "", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedAuthorization(module, c.event, c.server_event, c.compare_context), c.need)
        << c.event << " / " << c.server_event << " / " << c.compare_context;
  }
}

// The fixed welcome message and access tag are expected to reach the Basic handler unchanged; GET
// is the default type the token route tests rely on.
TAuthRequestInfo Info(std::string event, TRequestType type = rtGet) {
  TAuthRequestInfo info;
  info.EventName = std::move(event);
  info.RequestType = type;
  info.WelcomeMessage = "ola";
  info.AccessTag = "tag";
  return info;
}

// AuthRealm is left for callers to check, because it is set under Basic and empty under the token
// schemes.
void ExpectRefused(const TAuthOutcome& outcome, int status, const std::string& text) {
  EXPECT_FALSE(outcome.Accepted);
  EXPECT_EQ(outcome.StatusCode, status);
  EXPECT_EQ(outcome.ErrorMessage, text);
}

void ExpectAccepted(const TAuthOutcome& outcome) {
  EXPECT_TRUE(outcome.Accepted);
  EXPECT_EQ(outcome.StatusCode, 200);
  EXPECT_EQ(outcome.ErrorMessage, "");
  EXPECT_EQ(outcome.AuthRealm, "");
}

// Run passes no connection attachment and fresh parameters, so only the request and the options
// decide the outcome.
class AuthBasic : public ::testing::Test {
 protected:
  AuthBasic() {
    options_.SetAuthorizationOption(rstAOBasic);
    options_.BasicOptions()->Username = "ana";
    options_.BasicOptions()->Password = "segredo";
  }

  TAuthOutcome Run(std::string event, const THttpRequest& request) {
    TWsParams params;
    return AuthenticateRequest(options_, module_, request, nullptr, Info(std::move(event)), params);
  }

  // A default THttpRequest leaves HasBasicAuth unset and so carries no credentials at all.
  static THttpRequest WithCredentials(std::string user, std::string password) {
    THttpRequest request;
    request.HasBasicAuth = true;
    request.AuthUsername = std::move(user);
    request.AuthPassword = std::move(password);
    return request;
  }

  TRestServerAuthOptionParams options_;
  TAuthModule module_;
};

// Comparison is exact: a change of case in either field, a missing or extra character, empty
// credentials or no header at all each give 401 with the Basic realm set and TokenRequest left
// false.
TEST_F(AuthBasic, CredentialsAreCheckedExactly) {
  ExpectAccepted(Run("protegido", WithCredentials("ana", "segredo")));

  for (const THttpRequest& request :
       {WithCredentials("ana", "segredO"), WithCredentials("ana", "segred"),
        WithCredentials("ana", "segredo "), WithCredentials("Ana", "segredo"),
        WithCredentials("", ""), THttpRequest()}) {
    const TAuthOutcome outcome = Run("protegido", request);
    ExpectRefused(outcome, 401, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(outcome.AuthRealm, kBasicAuthRealm);
    EXPECT_FALSE(outcome.TokenRequest);
  }
  // Open events need no credentials.
  ExpectAccepted(Run("aberto", THttpRequest()));
}

// Empty supplied credentials must not match empty settings, and configuring only the username
// still refuses a blank password.
TEST_F(AuthBasic, UnconfiguredCredentialsAdmitNobody) {
  options_.BasicOptions()->Username.clear();
  options_.BasicOptions()->Password.clear();
  ExpectRefused(Run("protegido", WithCredentials("", "")), 401, "HTTP/1.1 401 Unauthorized");
  options_.BasicOptions()->Username = "ana";
  ExpectRefused(Run("protegido", WithCredentials("ana", "")), 401, "HTTP/1.1 401 Unauthorized");
}

// A set OnUserBasicAuth replaces the comparison with the settings. The configured user is refused
// with the handler's own status and text, while a user unknown to the settings is accepted.
TEST_F(AuthBasic, EventDecidesInsteadOfTheSettings) {
  std::vector<std::string> seen;
  module_.OnUserBasicAuth = [&seen](const std::string& welcome, const std::string& tag,
                                    const std::string& user, const std::string& password,
                                    TWsParams&, int& status, std::string& error, bool& accept) {
    seen = {welcome, tag, user, password};
    accept = user == "convidado";
    if (!accept) {
      status = 403;
      error = "proibido";
    }
  };
  ExpectAccepted(Run("protegido", WithCredentials("convidado", "x")));
  EXPECT_EQ(seen, (std::vector<std::string>{"ola", "tag", "convidado", "x"}));

  const TAuthOutcome refused = Run("protegido", WithCredentials("ana", "segredo"));
  ExpectRefused(refused, 403, "proibido");
  EXPECT_EQ(refused.AuthRealm, kBasicAuthRealm);
}

// Configure must set the key and signature after SetAuthorizationOption, because the token
// settings live in the object that call installs; token_ is then issued with those settings.
class AuthToken : public ::testing::Test {
 protected:
  AuthToken() { Configure(rstAOToken); }

  void Configure(TRestAuthOption option) {
    options_.SetAuthorizationOption(option);
    TRestAuthTokenParam& t = *options_.TokenOptions();
    t.TokenHash = "chave-do-servidor";
    t.ServerSignature = "Quitandeiro";
    token_ = TokenOf(t.GetToken("ana"));
  }

  // Issued text has the form {"token":"..."}, so the substring drops the 10-character prefix and
  // the two closing characters.
  static std::string TokenOf(const std::string& issued) {
    const std::string prefix = "{\"token\":\"";
    EXPECT_EQ(issued.rfind(prefix, 0), 0u) << issued;
    return issued.substr(prefix.size(), issued.size() - prefix.size() - 2);
  }

  static THttpRequest WithAuthorization(std::string value) {
    THttpRequest request;
    request.Headers.push_back({"Authorization", std::move(value)});
    return request;
  }

  TAuthOutcome Run(const TAuthRequestInfo& info, const THttpRequest& request,
                   const TRestAuthRequest* attachment, TWsParams& params) {
    return AuthenticateRequest(options_, module_, request, attachment, info, params);
  }
  TAuthOutcome Run(std::string event, const THttpRequest& request,
                   const TRestAuthRequest* attachment = nullptr) {
    TWsParams params;
    return Run(Info(std::move(event)), request, attachment, params);
  }

  TRestServerAuthOptionParams options_;
  TAuthModule module_;
  std::string token_;
};

// Under both the token and bearer options, a valid token is accepted from a Bearer header, from a
// 'Token token="..."' header, from the connection attachment with a lower-case scheme, and from a
// 'token' parameter sent with no header.
TEST_F(AuthToken, TokenIsFoundWhereverItIsSent) {
  for (TRestAuthOption option : {rstAOToken, rstAOBearer}) {
    Configure(option);
    ExpectAccepted(Run("protegido", WithAuthorization("Bearer " + token_)));
    ExpectAccepted(Run("protegido", WithAuthorization("Token token=\"" + token_ + "\"")));
    const TRestAuthRequest attached{"bearer " + token_};
    ExpectAccepted(Run("protegido", THttpRequest(), &attached));

    TWsParams params;
    params.CreateParam("token", token_);
    ExpectAccepted(Run(Info("protegido"), THttpRequest(), nullptr, params));
  }
}

// Each request gets 401 with an empty realm: no token, an empty bearer value, one changed
// character, a bare token with no scheme, a Basic header, and a stale attachment that takes
// precedence over a good header. A bad 'token' parameter likewise takes precedence over a valid
// header.
TEST_F(AuthToken, MissingOrBadTokensAreRefused) {
  std::string tampered = token_;
  // Swapping in another Base64 letter keeps the token well formed but breaks its signature.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  const TRestAuthRequest stale{"Bearer nada"};
  const std::vector<std::pair<THttpRequest, const TRestAuthRequest*>> requests = {
      {THttpRequest(), nullptr},
      {WithAuthorization("Bearer "), nullptr},
      {WithAuthorization("Bearer " + tampered), nullptr},
      {WithAuthorization(token_), nullptr},  // no scheme nor token=
      {WithAuthorization("Basic YW5hOnNlZ3JlZG8="), nullptr},
      // The connection's attachment is read before the header.
      {WithAuthorization("Bearer " + token_), &stale},
  };
  for (const auto& [request, attachment] : requests) {
    const TAuthOutcome outcome = Run("protegido", request, attachment);
    ExpectRefused(outcome, 401, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(outcome.AuthRealm, "");
  }
  // A token parameter is read before any header.
  TWsParams params;
  params.CreateParam("token", "lixo");
  ExpectRefused(Run(Info("protegido"), WithAuthorization("Bearer " + token_), nullptr, params), 401,
                "HTTP/1.1 401 Unauthorized");
  // Open events need no token.
  ExpectAccepted(Run("aberto", THttpRequest()));
}

// OnUserTokenAuth runs only after verification. It sees the decoded secrets and the bare token,
// and a refusal from it supplies the status and text. A malformed token fails with 401 before the
// handler is reached, which leaves seen_token empty.
TEST_F(AuthToken, EventSeesTheCheckedTokenAndDecides) {
  std::string seen_secrets, seen_token;
  bool allow = true;
  module_.OnUserTokenAuth = [&](const std::string&, const std::string&, TWsParams&,
                                TRestAuthTokenParam& token, int& status, std::string& error,
                                std::string& token_id, bool& accept) {
    seen_secrets = token.Secrets;
    seen_token = token_id;
    accept = allow;
    if (!allow) {
      status = 403;
      error = "usuario bloqueado";
    }
  };
  ExpectAccepted(Run("protegido", WithAuthorization("Bearer " + token_)));
  EXPECT_EQ(seen_secrets, "ana");
  EXPECT_EQ(seen_token, token_);

  allow = false;
  ExpectRefused(Run("protegido", WithAuthorization("Bearer " + token_)), 403, "usuario bloqueado");

  // A bad token never reaches the event.
  seen_token.clear();
  ExpectRefused(Run("protegido", WithAuthorization("Bearer x.y.z")), 401,
                "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(seen_token, "");
}

// Requests to the token event go to OnGetToken instead of normal checking. token_id starts out
// holding the raw Authorization value, and whatever the handler writes there becomes the outcome's
// Token; here that is GetToken's wrapped form, which a later request can present as a bearer
// token.
TEST_F(AuthToken, TokenRequestIssuesATokenThatIsThenAccepted) {
  std::string initial_token_id;
  int calls = 0;
  module_.OnGetToken = [&](const std::string&, const std::string&, TWsParams& params,
                           TRestAuthTokenParam& token, int&, std::string&, std::string& token_id,
                           bool& accept) {
    ++calls;
    initial_token_id = token_id;
    const TJSONParam* user = params.GetRecName("usuario");
    accept = user != nullptr;
    if (accept) token_id = token.GetToken(user->AsString());
  };

  TWsParams params;
  params.CreateParam("usuario", "bia");
  const TAuthOutcome issued =
      Run(Info("GETTOKEN"), WithAuthorization("Basic YmlhOng="), nullptr, params);
  ExpectAccepted(issued);
  EXPECT_TRUE(issued.TokenRequest);
  EXPECT_EQ(initial_token_id, "Basic YmlhOng=");

  const TAuthOutcome used = Run("protegido", WithAuthorization("Bearer " + TokenOf(issued.Token)));
  ExpectAccepted(used);
  EXPECT_FALSE(used.TokenRequest);

  // Refused by the handler: 404, still a token request.
  TWsParams empty;
  // Lower-case 'gettoken' still matches the default event. With no parameter the handler refuses
  // without setting a status, and the outcome is 404 with an empty Token.
  const TAuthOutcome refused = Run(Info("gettoken"), THttpRequest(), nullptr, empty);
  ExpectRefused(refused, 404, "HTTP/1.1 404 Url Not Found");
  EXPECT_TRUE(refused.TokenRequest);
  EXPECT_EQ(refused.Token, "");
  // The bearer request in between never reaches OnGetToken.
  EXPECT_EQ(calls, 2);
}

// GetTokenRoutes limits which methods reach the token event. A POST against a GET-only set is a
// 404 token request and the handler is not called, while crAll admits DELETE. Token carries the
// handler's token_id exactly as written.
TEST_F(AuthToken, TokenRequestNeedsAnAllowedMethodAndAHandler) {
  int calls = 0;
  module_.OnGetToken = [&calls](const std::string&, const std::string&, TWsParams&,
                                TRestAuthTokenParam&, int&, std::string&, std::string& token_id,
                                bool& accept) {
    ++calls;
    token_id = "t";
    accept = true;
  };
  options_.TokenOptions()->GetTokenRoutes = TWsRoutes{crGet};
  TWsParams params;
  const TAuthOutcome post = Run(Info("GetToken", rtPost), THttpRequest(), nullptr, params);
  ExpectRefused(post, 404, "HTTP/1.1 404 Url Not Found");
  EXPECT_TRUE(post.TokenRequest);
  EXPECT_EQ(calls, 0);
  ExpectAccepted(Run(Info("GetToken", rtGet), THttpRequest(), nullptr, params));

  options_.TokenOptions()->GetTokenRoutes = TWsRoutes{crAll};
  const TAuthOutcome any = Run(Info("GetToken", rtDelete), THttpRequest(), nullptr, params);
  ExpectAccepted(any);
  EXPECT_EQ(any.Token, "t");

  // After renaming, only the new name marks a token request, matched in any case. Without a
  // handler, that name answers 404.
  options_.TokenOptions()->SetGetTokenEvent("Entrar");
  EXPECT_FALSE(Run("gettoken", THttpRequest()).TokenRequest);
  EXPECT_TRUE(Run("ENTRAR", THttpRequest()).TokenRequest);

  module_.OnGetToken = nullptr;
  ExpectRefused(Run("Entrar", THttpRequest()), 404, "HTTP/1.1 404 Url Not Found");
}

// Parameters sent as one 'RSTParams' member holding JSON are unpacked, so the handler sees the
// inner members and not the wrapper. Text in that member that is not JSON gives 404 before the
// handler runs, which keeps calls at 1.
TEST_F(AuthToken, TokenRequestArgumentsMayComeAsTheirOwnList) {
  std::string seen_user;
  bool saw_wrapper = true;
  int calls = 0;
  module_.OnGetToken = [&](const std::string&, const std::string&, TWsParams& params,
                           TRestAuthTokenParam&, int&, std::string&, std::string&, bool& accept) {
    ++calls;
    const TJSONParam* user = params.GetRecName("usuario");
    seen_user = user != nullptr ? user->AsString() : "";
    saw_wrapper = params.GetRecName("RSTParams") != nullptr;
    accept = true;
  };
  TWsParams inner;
  inner.CreateParam("usuario", "carla");
  TWsParams params;
  params.CreateParam("RSTParams", inner.ToJSON());
  ExpectAccepted(Run(Info("gettoken"), THttpRequest(), nullptr, params));
  EXPECT_EQ(seen_user, "carla");
  EXPECT_FALSE(saw_wrapper);

  TWsParams broken;
  broken.CreateParam("RSTParams", "{nao e json");
  ExpectRefused(Run(Info("gettoken"), THttpRequest(), nullptr, broken), 404,
                "HTTP/1.1 404 Url Not Found");
  EXPECT_EQ(calls, 1);
}

// Under token or bearer options, a 'Bearer' or 'Token' scheme is stored as scheme plus space plus
// value and reported handled, replacing an earlier attachment in the lower-case bearer case. A
// Basic option or a Basic scheme stores nothing.
TEST(AuthHooks, AuthenticationHeaderHook) {
  struct Case {
    TRestAuthOption option;
    const char* scheme;
    bool had_attachment;
    std::string attached;  // empty: attachment unchanged
    bool handled;
  };
  const std::vector<Case> cases = {
      {rstAOToken, "Bearer", false, "Bearer abc", true},
      {rstAOBearer, "bearer", true, "bearer abc", true},
      {rstAOToken, "Token", false, "Token abc", true},
      {rstAOToken, "token", true, "", false},  // an earlier token stays
      {rstAOBasic, "Bearer", false, "Bearer abc", false},
      {rstAOToken, "Basic", false, "", false},
  };
  for (const Case& c : cases) {
    TRestServerAuthOptionParams options;
    options.SetAuthorizationOption(c.option);
    std::unique_ptr<TRestAuthRequest> attachment;
    if (c.had_attachment) attachment = std::make_unique<TRestAuthRequest>(TRestAuthRequest{"old"});
    bool handled = false;
    AuthenticationHeaderHook(options, c.scheme, "abc", attachment, handled);
    EXPECT_EQ(handled, c.handled) << c.scheme;
    // An empty expected text means the old attachment should remain if there was one, and
    // otherwise there should be none, compared as an empty string.
    const std::string expected = !c.attached.empty() ? c.attached : c.had_attachment ? "old" : "";
    EXPECT_EQ(attachment ? attachment->Token : "", expected) << c.scheme;
  }
}

// Under token options the hook clears the attachment on each request. It takes the first
// Authorization header whatever its name case, and removes every Authorization header while
// keeping all other headers.
TEST(AuthHooks, HeadersAvailableHook) {
  TRestServerAuthOptionParams options;
  options.SetAuthorizationOption(rstAOToken);
  auto attachment = std::make_unique<TRestAuthRequest>(TRestAuthRequest{"Bearer velho"});

  // A request without Authorization drops what an earlier request left on the connection.
  std::vector<THttpHeader> headers = {{"Host", "x"}};
  HeadersAvailableHook(options, headers, attachment);
  EXPECT_EQ(attachment, nullptr);

  headers = {{"Host", "x"}, {"authorization", "Bearer novo"}, {"Authorization", "Basic b"}};
  HeadersAvailableHook(options, headers, attachment);
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->Token, "Bearer novo");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].Name, "Host");

  // Basic leaves the header to the HTTP layer.
  options.SetAuthorizationOption(rstAOBasic);
  attachment.reset();
  headers = {{"Authorization", "Basic b"}};
  HeadersAvailableHook(options, headers, attachment);
  EXPECT_EQ(attachment, nullptr);
  EXPECT_EQ(headers.size(), 1u);
}

}  // namespace
}  // namespace quitandeiro
