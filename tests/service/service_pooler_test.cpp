/*
 * Tests TRESTServicePooler: its starting settings, setters that ignore values they cannot use, the
 * case-insensitive data route list, starting and stopping a real HTTP listener on a loopback port,
 * the lock around the OnLastRequest and OnLastResponse hooks, and the check that refuses static
 * serving when RootPath reaches the file system root. RoundTrip is a small blocking client over
 * Boost.Asio that sends one GET and collects what the server writes until it closes or ten seconds
 * pass. Two empty data modules differ only in class name, which lets routes and created instances
 * be told apart.
 */
#include "service/service_pooler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace quitandeiro {
namespace {

using namespace std::chrono_literals;
namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

class TOrdersModule : public TServerMethodDataModule {
 public:
  // ServerMethodClass().Create()->ClassName() is compared with this text to show the stored class
  // creates the right module.
  std::string_view ClassName() const override { return "TOrdersModule"; }
};
class TReportsModule : public TServerMethodDataModule {
 public:
  std::string_view ClassName() const override { return "TReportsModule"; }
};

// One request with "Connection: close", read to the end within a bounded time. Empty when the
// connection is refused or nothing comes back.
std::string RoundTrip(int port, std::string_view target) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  boost::system::error_code ec;
  // The error_code form returns instead of throwing, so a refused connection after deactivation
  // gives an empty answer.
  socket.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return {};
  const std::string request =
      "GET " + std::string(target) + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
  net::write(socket, net::buffer(request), ec);
  std::string answer;
  // Reading into a dynamic buffer continues until the server closes the connection, which
  // "Connection: close" asks for; the handler ignores the end-of-stream error because that is the
  // normal finish.
  net::async_read(socket, net::dynamic_buffer(answer),
                  [](boost::system::error_code, std::size_t) {});
  // run_for caps the wait, and answer keeps whatever arrived by then.
  ioc.run_for(10s);
  return answer;
}

// Every setting a fresh pooler starts with, including -1 for RequestTimeout, port 8082, Basic
// authorization, a 64 KiB header limit and a 64 MiB body limit.
TEST(ServicePooler, StartValues) {
  TRESTServicePooler pooler;
  EXPECT_FALSE(pooler.Active());
  EXPECT_FALSE(pooler.Secure());
  EXPECT_FALSE(pooler.CORS);
  EXPECT_EQ(pooler.CORS_CustomHeaders,
            (std::vector<std::string>{
                "Access-Control-Allow-Origin=*",
                "Access-Control-Allow-Methods=GET, POST, PATCH, PUT, DELETE, OPTIONS",
                "Access-Control-Allow-Headers=Content-Type, Origin, Accept, Authorization, "
                "X-CUSTOM-HEADER"}));
  EXPECT_TRUE(pooler.DefaultPage.empty());
  EXPECT_TRUE(pooler.DefaultBaseContext.empty());
  EXPECT_TRUE(pooler.PathTraversalRaiseError);
  EXPECT_EQ(pooler.RequestTimeout, -1);
  EXPECT_EQ(pooler.ServicePort, 8082);
  EXPECT_EQ(pooler.ProxyOptions.Port, 8888);
  EXPECT_TRUE(pooler.ProxyOptions.Server.empty() && pooler.ProxyOptions.Login.empty() &&
              pooler.ProxyOptions.Password.empty());
  ASSERT_TRUE(pooler.AuthenticationOptions());
  EXPECT_EQ(pooler.AuthenticationOptions()->AuthorizationOption(), rstAOBasic);
  EXPECT_FALSE(pooler.ServerMethodClass().Assigned());
  EXPECT_TRUE(pooler.SSLPrivateKeyFile.empty() && pooler.SSLPrivateKeyPassword.empty() &&
              pooler.SSLCertFile.empty() && pooler.SSLRootCertFile.empty());
  EXPECT_EQ(pooler.SSLMethod, sslvSSLv2);
  EXPECT_TRUE(pooler.SSLVersions.empty());
  EXPECT_TRUE(pooler.SSLVerifyMode.empty());
  EXPECT_EQ(pooler.SSLVerifyDepth, 0);
  EXPECT_EQ(pooler.Encoding, esUtf8);
  EXPECT_TRUE(pooler.ServerContext().empty());
  EXPECT_EQ(pooler.RootPath, "/");
  EXPECT_FALSE(pooler.ForceWelcomeAccess);
  EXPECT_FALSE(pooler.CriptOptions.Use());
  EXPECT_FALSE(pooler.MultiCORE);
  EXPECT_EQ(pooler.CGIRunner(), nullptr);
  EXPECT_EQ(pooler.ISAPIRunner(), nullptr);
  EXPECT_TRUE(pooler.DataRouteList().Empty());
  EXPECT_EQ(pooler.MaxRequestHeaderSize, 64u * 1024);
  EXPECT_EQ(pooler.MaxRequestBodySize, 64u * 1024 * 1024);
  EXPECT_TRUE(pooler.BindAddress.empty());
}

TEST(ServicePooler, SettersKeepOnlyValidValues) {
  TRESTServicePooler pooler;
  pooler.SetServerMethodClass(TServerMethodClass::Of<TOrdersModule>("TOrdersModule"));
  // A default TServerMethodClass is not Assigned, so the setter leaves the earlier class in place.
  pooler.SetServerMethodClass(TServerMethodClass());  // describes no data module: ignored
  EXPECT_EQ(pooler.ServerMethodClass().ClassName(), "TOrdersModule");
  EXPECT_EQ(pooler.ServerMethodClass().Create()->ClassName(), "TOrdersModule");

  pooler.SetServerContext("Ctx");
  EXPECT_EQ(pooler.ServerContext(), "ctx");

  auto options = pooler.AuthenticationOptions();
  // A null pointer is ignored; the check compares shared_ptr identity, not contents.
  pooler.SetAuthenticationOptions(nullptr);
  EXPECT_EQ(pooler.AuthenticationOptions(), options);
  auto other = std::make_shared<TRestServerAuthOptionParams>();
  pooler.SetAuthenticationOptions(other);
  EXPECT_EQ(pooler.AuthenticationOptions(), other);

  int created = 0;
  pooler.OnCreate = [&](TRESTServicePooler& sender) {
    EXPECT_EQ(&sender, &pooler);
    ++created;
  };
  // Loaded fires OnCreate once, passing the pooler itself as sender.
  pooler.Loaded();
  EXPECT_EQ(created, 1);
}

TEST(ServicePooler, DataRoutesMatchIgnoringCaseFirstWins) {
  TRESTServicePooler pooler;
  pooler.AddDataRoute("Orders", TServerMethodClass::Of<TOrdersModule>("TOrdersModule"));
  // The duplicate is stored, giving a count of 2, but lookups return the first match, so "orders"
  // still yields TOrdersModule.
  pooler.AddDataRoute("ORDERS", TServerMethodClass::Of<TReportsModule>("TReportsModule"));
  // A route without a class is never added, so "nothing" does not exist.
  pooler.AddDataRoute("nothing", TServerMethodClass());
  EXPECT_EQ(pooler.DataRouteList().Count(), 2u);
  EXPECT_TRUE(pooler.DataRouteList().RouteExists("oRdErS"));
  EXPECT_FALSE(pooler.DataRouteList().RouteExists("order"));
  EXPECT_FALSE(pooler.DataRouteList().RouteExists("nothing"));
  const TServerMethodClass* found = pooler.DataRouteList().GetServerMethodClass("orders");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ClassName(), "TOrdersModule");
  // Routes are found by their route name only, never by the module they create.
  EXPECT_EQ(pooler.DataRouteList().GetServerMethodClass("reports"), nullptr);
  pooler.ClearDataRoute();
  EXPECT_TRUE(pooler.DataRouteList().Empty());
}

TEST(ServicePooler, ActivationServesAndDeactivationCloses) {
  TRESTServicePooler pooler;
  pooler.BindAddress = "127.0.0.1";
  // Port 0 lets the system choose a free port, which BoundPort reports after activation.
  pooler.ServicePort = 0;
  // Two of the three TLS settings: the service runs in the clear.
  pooler.SSLCertFile = "/nonexistent/cert.pem";
  pooler.SSLPrivateKeyFile = "/nonexistent/key.pem";
  pooler.RequestHandler = [](const THttpConnection&, THttpRequest& request,
                             THttpResponse& response) { response.Body = "served " + request.URI; };
  pooler.SetActive(true);
  ASSERT_TRUE(pooler.Active());
  EXPECT_FALSE(pooler.Secure());
  const int port = pooler.BoundPort();
  ASSERT_GT(port, 0);
  const std::string answer = RoundTrip(port, "/x");
  // rfind with position 0 only matches at the start, so this checks the status line prefix.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("served /x"), std::string::npos);

  pooler.SetActive(false);
  EXPECT_FALSE(pooler.Active());
  EXPECT_TRUE(RoundTrip(port, "/x").empty());
  pooler.SetActive(true);  // and again
  EXPECT_TRUE(pooler.Active());
  // BoundPort is read again because a restart with port 0 may get a different port.
  EXPECT_NE(RoundTrip(pooler.BoundPort(), "/y").find("served /y"), std::string::npos);
}

TEST(ServicePooler, FailedActivationRaisesAndStaysInactive) {
  TRESTServicePooler first;
  first.BindAddress = "127.0.0.1";
  first.ServicePort = 0;
  first.SetActive(true);
  TRESTServicePooler second;
  second.BindAddress = "127.0.0.1";
  // The second pooler asks for the port the first already holds, so binding must fail with the
  // system's message.
  second.ServicePort = first.BoundPort();
  try {
    second.SetActive(true);
    FAIL() << "bound twice";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Address already in use");
  }
  EXPECT_FALSE(second.Active());
  // All three TLS settings make the files load, and a missing file fails the start.
  TRESTServicePooler tls;
  tls.BindAddress = "127.0.0.1";
  tls.ServicePort = 0;
  tls.SSLCertFile = "/nonexistent/cert.pem";
  tls.SSLPrivateKeyFile = "/nonexistent/key.pem";
  tls.SSLPrivateKeyPassword = "x";
  EXPECT_THROW(tls.SetActive(true), Exception);
  EXPECT_FALSE(tls.Active());
}

// With MultiCORE off the two hooks never run at the same time; with it on they may.
TEST(ServicePooler, HookLockFollowsMultiCORE) {
  for (const bool multi_core : {false, true}) {
    SCOPED_TRACE(multi_core ? "MultiCORE on" : "MultiCORE off");
    TRESTServicePooler pooler;
    pooler.MultiCORE = multi_core;
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0, most = 0;
    auto hook = [&](const std::string&) {
      std::unique_lock<std::mutex> lock(mutex);
      // most records the largest number of hooks inside at once.
      most = std::max(most, ++inside);
      changed.notify_all();
      // Wait for the other call to come in; without the lock it does at once.
      changed.wait_for(lock, multi_core ? 10s : 300ms, [&] { return most == 2; });
      --inside;
    };
    pooler.OnLastRequest = hook;
    pooler.OnLastResponse = hook;
    std::thread a([&] { pooler.CallLastRequest("request"); });
    std::thread b([&] { pooler.CallLastResponse("answer"); });
    a.join();
    b.join();
    EXPECT_EQ(most, multi_core ? 2 : 1);
  }
}

// StaticServingProblem returns "" when serving is allowed, else a reason; "/tmp/../" and "" are
// refused like "/", and the temp folder is accepted.
TEST(ServicePooler, StaticServingIsRefusedFromTheWholeDisk) {
  TRESTServicePooler pooler;
  EXPECT_NE(pooler.StaticServingProblem().find("whole file system"), std::string::npos);
  pooler.RootPath = "/tmp/../";
  EXPECT_FALSE(pooler.StaticServingProblem().empty());
  pooler.RootPath = "";
  EXPECT_FALSE(pooler.StaticServingProblem().empty());
  pooler.RootPath = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(pooler.StaticServingProblem(), "");
}

}  // namespace
}  // namespace quitandeiro
