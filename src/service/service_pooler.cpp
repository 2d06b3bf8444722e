/*
 * Matches data routes by a linear scan and runs the pooler's listener. SetActive builds the HTTP
 * server's options from the published settings, installs the handler and the two authentication
 * hooks, and starts or stops the server. active_ is re-read from the server after every start,
 * failed start or stop, so Active mirrors whether the server listens. The request and response
 * hooks share hook_lock_ unless MultiCORE is set.
 */
#include "service/service_pooler.h"

#include <utility>

#include "service/static_files.h"
#include "wire/text.h"

namespace quitandeiro {

void TRestDataRouteList::AddDataRoute(std::string data_route, TServerMethodClass method_class) {
  // An unassigned class is dropped silently, so a later lookup of that name gives nullptr rather
  // than an empty class.
  if (!method_class.Assigned()) return;
  items_.push_back({std::move(data_route), std::move(method_class)});
}

bool TRestDataRouteList::RouteExists(std::string_view data_route) const {
  return GetServerMethodClass(data_route) != nullptr;
}

const TServerMethodClass* TRestDataRouteList::GetServerMethodClass(
    std::string_view data_route) const {
  // Insertion order decides: with "Data" added before "data", the first always wins and the second
  // is never reached.
  for (const TRestDataRoute& route : items_)
    if (SameTextAscii(route.DataRoute, data_route)) return &route.ServerMethodClass;
  return nullptr;
}

TRESTServicePooler::TRESTServicePooler()
    : server_(std::make_unique<THttpServer>()),
      authentication_options_(std::make_shared<TRestServerAuthOptionParams>()) {
  // Basic is only the starting option; SetAuthenticationOptions can replace the whole object.
  authentication_options_->SetAuthorizationOption(rstAOBasic);
}

TRESTServicePooler::~TRESTServicePooler() {
  // Only a listening server is stopped here; whatever SetActive throws must not leave a
  // destructor.
  try {
    SetActive(false);
  } catch (const std::exception&) {
    // Destroyed from one of its own requests; the server's own destructor copes.
  }
}

void TRESTServicePooler::SetActive(bool value) {
  // Writing true while listening, or false while stopped, falls through to the refresh of active_,
  // so repeating a value does nothing.
  if (value && !server_->Listening()) {
    THttpServerOptions options;
    options.BindAddress = BindAddress;
    options.Port = ServicePort;
    options.RequestTimeout = RequestTimeout;
    options.MaxHeaderSize = MaxRequestHeaderSize;
    options.MaxBodySize = MaxRequestBodySize;
    // TLS only when all three files are named; with fewer the service runs in the clear.
    if (!SSLPrivateKeyFile.empty() && !SSLPrivateKeyPassword.empty() && !SSLCertFile.empty()) {
      auto tls = std::make_shared<THttpTlsOptions>();
      tls->CertFile = SSLCertFile;
      tls->PrivateKeyFile = SSLPrivateKeyFile;
      tls->PrivateKeyPassword = SSLPrivateKeyPassword;
      tls->RootCertFile = SSLRootCertFile;
      tls->Method = SSLMethod;
      tls->Versions = SSLVersions;
      tls->VerifyMode = SSLVerifyMode;
      tls->VerifyDepth = SSLVerifyDepth;
      options.Tls = std::move(tls);
    }
    // The handler and hooks are handed to the server only here, at start, so assigning them while
    // listening reaches the server only at the next start.
    server_->Handler = RequestHandler;
    server_->OnHeadersAvailable = HeadersHook;
    server_->OnParseAuthentication = AuthenticationHook;
    try {
      server_->Start(options);
    } catch (const std::exception& e) {
      // Read back before rethrowing so Active reports the real state; the caller sees Exception
      // with the original message, not the original exception type.
      active_ = server_->Listening();
      throw Exception(e.what());
    }
  } else if (!value && server_->Listening()) {
    server_->Stop();
  }
  active_ = server_->Listening();
}

// active_ is tested first, so a stopped pooler reports false whatever the server still holds.
bool TRESTServicePooler::Secure() const { return active_ && server_->Secure(); }

int TRESTServicePooler::BoundPort() const { return server_->Port(); }

std::size_t TRESTServicePooler::ConnectionCount() const { return server_->ConnectionCount(); }

void TRESTServicePooler::SetAuthenticationOptions(
    std::shared_ptr<TRestServerAuthOptionParams> value) {
  if (value) authentication_options_ = std::move(value);
}

void TRESTServicePooler::SetServerMethodClass(const TServerMethodClass& value) {
  if (value.Assigned()) server_method_class_ = value;
}

void TRESTServicePooler::SetServerContext(std::string_view value) {
  // The getter returns the lowered text, e.g. "Api" reads back as "api".
  server_context_ = LowerAscii(value);
}

void TRESTServicePooler::Loaded() {
  if (OnCreate) OnCreate(*this);
}

std::string TRESTServicePooler::StaticServingProblem() const {
  return StaticRootProblem(RootPath);
}

void TRESTServicePooler::CallLastRequest(const std::string& value) {
  if (!OnLastRequest) return;
  // With MultiCORE the hook runs unlocked and concurrent callers may run it at once; otherwise
  // hook_lock_ serialises it, and the same lock also guards OnLastResponse.
  if (MultiCORE) return OnLastRequest(value);
  std::lock_guard<std::mutex> lock(hook_lock_);
  OnLastRequest(value);
}

void TRESTServicePooler::CallLastResponse(const std::string& value) {
  if (!OnLastResponse) return;
  if (MultiCORE) return OnLastResponse(value);
  std::lock_guard<std::mutex> lock(hook_lock_);
  OnLastResponse(value);
}

}  // namespace quitandeiro
