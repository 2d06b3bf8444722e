// The service as the program configures it, over real HTTP on loopback.
#include <gtest/gtest.h>

#include "app/md.h"
#include "app/service_setup.h"
#include "app_test_support.h"
#include "wire/encoding.h"

namespace quitandeiro {
namespace {

namespace http = boost::beast::http;
using testing::TRecorder;
using testing::TTempFolder;

// Builds the settings shared by these tests: data folder and web root under the temporary folder,
// a 4000 ms timeout, fixed Basic credentials and a cipher key; port and cipher.use are not set,
// and sibling may be empty when no program is meant to start.
TAppSettings ProgramSettings(const TTempFolder& data, const std::string& sibling) {
  TAppSettings s;
  s.data_folder = data.path().string();
  s.sibling_program = sibling;
  s.service.root_path = data / "www";
  s.service.request_timeout_ms = 4000;
  s.service.basic_username = "entregador";
  s.service.basic_password = "s3nha-de-teste";
  s.cipher.key = "chave13caract";
  return s;
}

// ConfigureRESTServicePooler copies the settings into the pooler, fixes every other option, and
// leaves the pooler inactive, so a caller still has to call SetActive.
TEST(ServiceSetupTest, PoolerIsConfiguredAsTheProgramDelivers) {
  TTempFolder data;
  TRESTServicePooler pooler;
  ConfigureRESTServicePooler(pooler, ProgramSettings(data, ""));
  EXPECT_FALSE(pooler.Active());
  EXPECT_FALSE(pooler.CORS);
  EXPECT_EQ(pooler.CORS_CustomHeaders,
            (std::vector<std::string>{
                "Access-Control-Allow-Methods:GET, POST, PATCH, PUT, DELETE, OPTIONS",
                "Access-Control-Allow-Headers:Content-Type, Origin, Accept, Authorization, "
                "X-CUSTOM-HEADER"}));
  EXPECT_TRUE(pooler.PathTraversalRaiseError);
  EXPECT_EQ(pooler.RequestTimeout, 4000);
  // ProgramSettings sets no port, and 2121 is what the pooler ends up with in that case.
  EXPECT_EQ(pooler.ServicePort, 2121);
  EXPECT_EQ(pooler.ProxyOptions.Port, 8888);
  ASSERT_EQ(pooler.AuthenticationOptions()->AuthorizationOption(), rstAOBasic);
  const TRestAuthOptionBasic& basic = *pooler.AuthenticationOptions()->BasicOptions();
  EXPECT_TRUE(basic.AuthDialog);
  EXPECT_EQ(basic.CustomDialogAuthMessage, "Protected Space...");
  EXPECT_EQ(basic.Custom404TitleMessage, "(404) The address you are looking for does not exist");
  EXPECT_EQ(basic.Custom404BodyMessage, "404");
  EXPECT_EQ(basic.Custom404FooterMessage, "Take me back to <a href=\"./\">Home REST Server");
  EXPECT_EQ(basic.Username, "entregador");
  EXPECT_EQ(basic.Password, "s3nha-de-teste");
  EXPECT_EQ(pooler.SSLMethod, sslvSSLv2);
  EXPECT_TRUE(pooler.SSLVersions.empty());
  EXPECT_EQ(pooler.SSLVerifyDepth, 0);
  EXPECT_EQ(pooler.Encoding, esUtf8);
  EXPECT_EQ(pooler.RootPath, data / "www");
  EXPECT_FALSE(pooler.ForceWelcomeAccess);
  // The key is handed over even though encryption stays off, because cipher.use is left unset.
  EXPECT_FALSE(pooler.CriptOptions.Use());
  EXPECT_EQ(pooler.CriptOptions.Key(), "chave13caract");
  EXPECT_FALSE(pooler.MultiCORE);
  // Each module the method class creates must be a TMD that already carries UTF-8 encoding.
  EXPECT_EQ(pooler.ServerMethodClass().ClassName(), "TMD");
  const auto module = pooler.ServerMethodClass().Create();
  EXPECT_EQ(module->ClassName(), "TMD");
  EXPECT_EQ(module->Encoding, esUtf8);
}

// Both events have the same shape: a single encoded in-out string parameter named Entrada,
// authorization required, on every route; they differ only in the reply handler checked after the
// loop.
TEST(TMDTest, DeclaresBothEventsAlike) {
  TMD md;
  ASSERT_NE(md.WsServerEvents1, nullptr);
  EXPECT_EQ(md.FindComponent("WsServerEvents1"), md.WsServerEvents1);
  EXPECT_FALSE(md.WsServerEvents1->IgnoreInvalidParams);
  const TWsEventList& events = md.WsServerEvents1->Events();
  ASSERT_EQ(events.Count(), 2);
  for (const char* name : {"ListaEntrega", "EntregouPedido"}) {
    const TWsEvent* event = events.GetRecName(name);
    ASSERT_NE(event, nullptr) << name;
    EXPECT_EQ(event->Name(), name);
    EXPECT_EQ(event->EventName, name);
    EXPECT_EQ(event->Routes, TWsRoutes{crAll});
    EXPECT_TRUE(event->NeedAuthorization);
    EXPECT_EQ(event->JsonMode, jmEnvelope);
    EXPECT_FALSE(event->OnlyPreDefinedParams);
    ASSERT_EQ(event->WsParams().Count(), 1);
    const TWsParamMethod& entrada = *event->WsParams().Items(0);
    EXPECT_EQ(entrada.ParamName(), "Entrada");
    EXPECT_EQ(entrada.TypeObject, toParam);
    EXPECT_EQ(entrada.ObjectDirection, odINOUT);
    EXPECT_EQ(entrada.ObjectValue, ovString);
    EXPECT_TRUE(entrada.Encoded);
  }
  // Only ListaEntrega has a reply handler, and the service tests below show it is the event that
  // starts the sibling program while EntregouPedido only echoes Entrada.
  EXPECT_TRUE(events.GetRecName("ListaEntrega")->OnReplyEvent);
  EXPECT_FALSE(events.GetRecName("EntregouPedido")->OnReplyEvent);
}

// Runs the configured pooler on loopback; each request's module reads the global configuration
// installed in Start, so TearDown stops the pooler before clearing it.
class ProgramServiceTest : public ::testing::Test {
 protected:
  void Start(const std::string& sibling) {
    settings_ = ProgramSettings(data_, sibling);
    std::filesystem::create_directory(settings_.service.root_path);
    settings_.service.bind_address = "127.0.0.1";
    SetAppConfiguration(std::make_shared<TAppSettings>(settings_));
    ConfigureRESTServicePooler(pooler_, settings_);
    // Must come after ConfigureRESTServicePooler, which sets the configured port; 0 lets the
    // system pick a free port, read back through BoundPort.
    pooler_.ServicePort = 0;
    pooler_.SetActive(true);
  }
  void TearDown() override {
    pooler_.SetActive(false);
    SetAppConfiguration(nullptr);
  }
  // Sends the body as an HTML form, so Entrada=123 reaches the event as a parameter.
  testing::TReply Post(const std::string& target, const std::string& body,
                       const std::string& authorization) {
    return testing::Request(pooler_.BoundPort(), http::verb::post, target, authorization, body,
                            "application/x-www-form-urlencoded");
  }
  std::string Credentials() const {
    return testing::BasicAuthorization(settings_.service.basic_username,
                                       settings_.service.basic_password);
  }

  TTempFolder data_;
  TAppSettings settings_;
  TRESTServicePooler pooler_;
  TRecorder recorder_;
};

// Entrada comes back Base64-encoded because the parameter is marked Encoded, while the sibling
// program receives the plain value as its only argument.
TEST_F(ProgramServiceTest, ListaEntregaStartsTheProgramAndAnswersEntrada) {
  Start(recorder_.program());
  const testing::TReply reply = Post("/ListaEntrega", "Entrada=123", Credentials());
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("\"ENTRADA\":\"" + TextToBase64("123") + "\""), std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find("\"RESULT\":[{\"MESSAGE\":\"OK\",  \"RESULT\":\"OK\"}]"),
            std::string::npos)
      << reply.body;
  // The recorder may see the call only after the reply has arrived, hence the wait.
  ASSERT_TRUE(recorder_.WaitForCalls(1));
  EXPECT_EQ(recorder_.Calls()[0].arguments, std::vector<std::string>{"123"});

  // Without the right credentials nothing starts.
  EXPECT_EQ(Post("/ListaEntrega", "Entrada=9", "").status, 401);
  // A known user with a wrong or empty password is refused just like a request with no header.
  EXPECT_EQ(
      Post("/ListaEntrega", "Entrada=9", testing::BasicAuthorization("entregador", "x")).status,
      401);
  EXPECT_EQ(
      Post("/ListaEntrega", "Entrada=9", testing::BasicAuthorization("entregador", "")).status,
      401);

  // EntregouPedido answers its parameter and starts nothing.
  const testing::TReply entregou = testing::Request(pooler_.BoundPort(), http::verb::get,
                                                    "/EntregouPedido?Entrada=77", Credentials());
  EXPECT_EQ(entregou.status, 200) << entregou.body;
  EXPECT_NE(entregou.body.find(TextToBase64("77")), std::string::npos) << entregou.body;
  // Gives any stray start time to be recorded; the count must still be the single call from the
  // first request, so neither the refused posts nor EntregouPedido ran the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder_.Calls().size(), 1u);
}

// The sibling path points into the fresh data folder, where nothing exists, yet the reply must
// match byte for byte the one given when the program does start.
TEST_F(ProgramServiceTest, MissingProgramGivesTheSameAnswer) {
  Start(data_ / "RoteiroDiario");
  const testing::TReply missing = Post("/ListaEntrega", "Entrada=123", Credentials());
  // Each request's module reads the configuration anew.
  SetAppConfiguration(std::make_shared<TAppSettings>(ProgramSettings(data_, recorder_.program())));
  // The pooler keeps running; only the global configuration changed, and this request already
  // picks up the recorder.
  const testing::TReply present = Post("/ListaEntrega", "Entrada=123", Credentials());
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, present.body);
  ASSERT_TRUE(recorder_.WaitForCalls(1));
  // Exactly one call, so the request made against the missing program recorded nothing.
  EXPECT_EQ(recorder_.Calls().size(), 1u);
}

TEST_F(ProgramServiceTest, StaticFilesComeFromTheWebRootOnly) {
  Start("");
  testing::WriteFile(settings_.service.root_path + "/pagina.txt", "ola");
  // Written in the data folder, one level above the web root, so it can be reached only by leaving
  // the root.
  testing::WriteFile(data_ / "fora.txt", "segredo");
  const testing::TReply page =
      testing::Request(pooler_.BoundPort(), http::verb::get, "/pagina.txt", Credentials());
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "ola");
  const testing::TReply outside =
      testing::Request(pooler_.BoundPort(), http::verb::get, "/../fora.txt", Credentials());
  // Only the content is pinned down: whatever status the traversal gets, the body must not be the
  // file outside the root.
  EXPECT_NE(outside.body, "segredo");
}

}  // namespace
}  // namespace quitandeiro
