// The service pooler: the component that makes the program an HTTP service. It holds the
// service's settings, owns the HTTP server, switches the listener on and off, and installs the
// request handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/cripto.h"
#include "module/data_module.h"
#include "service/auth_options.h"
#include "service/http_server.h"
#include "service/http_types.h"
#include "wire/enums.h"

namespace quitandeiro {

// The script runners; linked to the pooler, owned elsewhere.
class TWsCGIRunner;
class TWsISAPIRunner;

// Kept with the component; the service does not use them.
struct TProxyOptions {
  std::string Server;
  std::string Login;
  std::string Password;
  int Port = 8888;
};

struct TRestDataRoute {
  std::string DataRoute;
  TServerMethodClass ServerMethodClass;
};

// Data routes in the order they were added.
class TRestDataRouteList {
 public:
  // Appends a route; a class that describes no server data module is ignored.
  void AddDataRoute(std::string data_route, TServerMethodClass method_class);
  void ClearDataRoute() { items_.clear(); }
  // Names are compared ignoring ASCII letter case; the first match counts.
  bool RouteExists(std::string_view data_route) const;
  // The class of the first matching route, or nullptr.
  const TServerMethodClass* GetServerMethodClass(std::string_view data_route) const;

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const std::vector<TRestDataRoute>& Items() const { return items_; }

 private:
  std::vector<TRestDataRoute> items_;
};

class TRESTServicePooler {
 public:
  using TLastRequest = std::function<void(const std::string& Value)>;
  using TLastResponse = std::function<void(const std::string& Value)>;
  using TBeforeUseCriptKey = std::function<void(const std::string& Request, std::string& Key)>;
  using TNotifyEvent = std::function<void(TRESTServicePooler& Sender)>;

  TRESTServicePooler();
  // Deactivates the listener first.
  ~TRESTServicePooler();
  TRESTServicePooler(const TRESTServicePooler&) = delete;
  TRESTServicePooler& operator=(const TRESTServicePooler&) = delete;

  // Listener state. Writing true binds ServicePort and starts serving (TLS when the key file,
  // its password and the certificate file are all set); a failure is raised as Exception with
  // the underlying message and leaves Active false. Writing false closes every open connection
  // and stops listening.
  bool Active() const { return active_; }
  void SetActive(bool value);
  // True while active with TLS.
  bool Secure() const;
  // The port actually bound while active (ServicePort, or the chosen one when that is 0).
  int BoundPort() const;
  // The connections open right now (0 while inactive).
  std::size_t ConnectionCount() const;

  // Published settings; settings are read by every request and change only while stopped.
  bool CORS = false;
  std::vector<std::string> CORS_CustomHeaders = {
      "Access-Control-Allow-Origin=*",
      "Access-Control-Allow-Methods=GET, POST, PATCH, PUT, DELETE, OPTIONS",
      "Access-Control-Allow-Headers=Content-Type, Origin, Accept, Authorization, X-CUSTOM-HEADER"};
  std::vector<std::string> DefaultPage;
  std::string DefaultBaseContext;
  bool PathTraversalRaiseError = true;
  // Milliseconds a connection may stay silent; -1 keeps the HTTP layer's default (60 s).
  int RequestTimeout = -1;
  int ServicePort = 8082;
  TProxyOptions ProxyOptions;

  // Starts with AuthorizationOption rstAOBasic and no credentials.
  const std::shared_ptr<TRestServerAuthOptionParams>& AuthenticationOptions() const {
    return authentication_options_;
  }
  // An absent value is ignored.
  void SetAuthenticationOptions(std::shared_ptr<TRestServerAuthOptionParams> value);

  const TServerMethodClass& ServerMethodClass() const { return server_method_class_; }
  // Only a class that describes a server data module is taken; otherwise the setting stays.
  void SetServerMethodClass(const TServerMethodClass& value);

  std::string SSLPrivateKeyFile;
  std::string SSLPrivateKeyPassword;
  std::string SSLCertFile;
  TSSLVersion SSLMethod = sslvSSLv2;
  TSSLVersions SSLVersions;

  TLastRequest OnLastRequest;
  TLastResponse OnLastResponse;
  TEncodeSelect Encoding = esUtf8;

  const std::string& ServerContext() const { return server_context_; }
  // Stored lower-cased.
  void SetServerContext(std::string_view value);

  // Folder of static files and scripts. "/" (the whole file system) serves no static files;
  // see StaticServingProblem.
  std::string RootPath = "/";
  std::string SSLRootCertFile;
  TSSLVerifyMode SSLVerifyMode;
  int SSLVerifyDepth = 0;
  bool ForceWelcomeAccess = false;
  // Stored only; the service never calls it.
  TBeforeUseCriptKey OnBeforeUseCriptKey;
  TCripto CriptOptions;
  // Off: OnLastRequest and OnLastResponse run under the pooler's hook lock.
  bool MultiCORE = false;
  TNotifyEvent OnCreate;

  TWsISAPIRunner* ISAPIRunner() const { return isapi_runner_; }
  void SetISAPIRunner(TWsISAPIRunner* value) { isapi_runner_ = value; }
  TWsCGIRunner* CGIRunner() const { return cgi_runner_; }
  void SetCGIRunner(TWsCGIRunner* value) { cgi_runner_ = value; }

  // Limits and binding of the HTTP layer.
  // Address to listen on; empty for every local address.
  std::string BindAddress;
  std::size_t MaxRequestHeaderSize = 64 * 1024;
  std::uint64_t MaxRequestBodySize = 64ull * 1024 * 1024;

  // The handler of every request, installed into the HTTP server when the pooler is
  // activated; empty answers every request with an empty 200.
  THttpHandler RequestHandler;
  // The authentication layer's hooks on the HTTP layer, installed likewise.
  THttpHeadersHook HeadersHook;
  THttpAuthenticationHook AuthenticationHook;

  // Data routes.
  void AddDataRoute(std::string data_route, TServerMethodClass method_class) {
    data_routes_.AddDataRoute(std::move(data_route), std::move(method_class));
  }
  void ClearDataRoute() { data_routes_.ClearDataRoute(); }
  const TRestDataRouteList& DataRouteList() const { return data_routes_; }

  // After the settings are loaded: calls OnCreate.
  void Loaded();

  // Empty when static files can be served from RootPath; otherwise why they are not.
  std::string StaticServingProblem() const;

  // The request and response hooks, under the hook lock unless MultiCORE is on.
  void CallLastRequest(const std::string& value);
  void CallLastResponse(const std::string& value);
  std::mutex& HookLock() { return hook_lock_; }

 private:
  bool active_ = false;
  std::unique_ptr<THttpServer> server_;
  std::shared_ptr<TRestServerAuthOptionParams> authentication_options_;
  TServerMethodClass server_method_class_;
  std::string server_context_;
  TRestDataRouteList data_routes_;
  TWsISAPIRunner* isapi_runner_ = nullptr;
  TWsCGIRunner* cgi_runner_ = nullptr;
  std::mutex hook_lock_;
};

using TRestServicePooler = TRESTServicePooler;

}  // namespace quitandeiro
