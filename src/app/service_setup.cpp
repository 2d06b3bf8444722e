/*
 * Copies the settings into a service pooler before it is switched on, and formats its listening
 * address for messages. ConfigureRESTServicePooler fixes the parts that are not configurable (CORS
 * headers, Basic authentication texts, proxy port, encoding). It takes the port, limits,
 * credentials, root path and cipher from the settings, and ends by installing the request
 * pipeline. ListeningText reads the pooler's bound port, so it belongs after activation.
 */
#include "app/service_setup.h"

#include <memory>

#include "app/md.h"
#include "crypto/cripto.h"
#include "service/request_pipeline.h"

namespace quitandeiro {

void ConfigureRESTServicePooler(TRESTServicePooler& pooler, const TAppSettings& settings) {
  InstallCripto();
  pooler.CORS = settings.service.cors;
  pooler.CORS_CustomHeaders = {
      "Access-Control-Allow-Methods:GET, POST, PATCH, PUT, DELETE, OPTIONS",
      "Access-Control-Allow-Headers:Content-Type, Origin, Accept, Authorization, X-CUSTOM-HEADER"};
  pooler.PathTraversalRaiseError = true;
  pooler.RequestTimeout = settings.service.request_timeout_ms;
  pooler.ServicePort = settings.service.port;
  pooler.ProxyOptions.Port = 8888;

  // The options are built in full, Basic mode and credentials included, before the pooler takes
  // ownership of them.
  auto auth = std::make_shared<TRestServerAuthOptionParams>();
  auth->SetAuthorizationOption(rstAOBasic);
  TRestAuthOptionBasic& basic = *auth->BasicOptions();
  basic.AuthDialog = true;
  basic.CustomDialogAuthMessage = "Protected Space...";
  basic.Custom404TitleMessage = "(404) The address you are looking for does not exist";
  basic.Custom404BodyMessage = "404";
  basic.Custom404FooterMessage = "Take me back to <a href=\"./\">Home REST Server";
  basic.Username = settings.service.basic_username;
  basic.Password = settings.service.basic_password;
  pooler.SetAuthenticationOptions(std::move(auth));

  pooler.SSLMethod = sslvSSLv2;
  pooler.SSLVersions.clear();
  pooler.SSLVerifyMode.clear();
  pooler.SSLVerifyDepth = 0;
  pooler.Encoding = esUtf8;
  // A folder of its own: the settings refuse "/".
  pooler.RootPath = settings.service.root_path;
  pooler.ForceWelcomeAccess = false;
  pooler.CriptOptions.SetUse(settings.cipher.use);
  pooler.CriptOptions.SetKey(settings.cipher.key);
  pooler.MultiCORE = false;
  pooler.SetServerMethodClass(TMDClass());

  pooler.BindAddress = settings.service.bind_address;
  // The settings' ranges keep both values positive before these casts: 1024 to 16 MiB for headers
  // and 1 to 16 GiB for the body.
  pooler.MaxRequestHeaderSize = static_cast<std::size_t>(settings.service.max_header_bytes);
  pooler.MaxRequestBodySize = static_cast<std::uint64_t>(settings.service.max_body_bytes);
  InstallRequestPipeline(pooler);
}

std::string ListeningText(const TRESTServicePooler& pooler, const TAppSettings& settings) {
  const std::string& address = settings.service.bind_address;
  // An address containing a colon is treated as IPv6 and bracketed. For example, "::1" with port
  // 8080 gives "[::1]:8080", and an empty address gives "*:8080".
  const std::string host = address.empty()                          ? "*"
                           : address.find(':') != std::string::npos ? "[" + address + "]"
                                                                    : address;
  // The port comes from the pooler's bound port, not from the settings.
  return host + ":" + std::to_string(pooler.BoundPort());
}

}  // namespace quitandeiro
