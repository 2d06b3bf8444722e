// Pooler methods over real HTTP against a real Firebird database (embedded engine).
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <cstring>

#include "events/server_events.h"
#include "integration/http_client.h"
#include "pooler/driver_firebird.h"
#include "pooler/firebird/fb_query.h"
#include "pooler/rest_pooler_db.h"
#include "service/request_pipeline.h"
#include "service/service_pooler.h"
#include "support/firebird_fixture.h"
#include "wire/encoding.h"
#include "wire/params.h"

namespace quitandeiro {
namespace {

// The function-local static creates the database once per process, so every test here shares it
// and SetUp resets its rows.
TFbConnectionSettings& Database() {
  static TFbConnectionSettings settings = test::CreateFbTestDatabase("pooler_http");
  return settings;
}

// A data module shaped like the program's: a connection, its driver and its pooler.
class TShopModule : public TServerMethodDataModule {
 public:
  // Clients name the pooler as class name plus component name, "TMD.RestPoolerDB_ZeosFB_VC". These
  // component names and ClassName must therefore agree with the "TMD" registration, and each link
  // of connection, driver and pooler is wired to the one before.
  TShopModule() {
    auto& connection = CreateComponent<TFirebirdConnection>("Zeos_FB_VC");
    connection.Connection().Settings = Database();
    auto& driver = CreateComponent<TRestDriverFirebird>("RestDriverZeos1_VC");
    driver.SetConnection(&connection);
    auto& pooler = CreateComponent<TRestPoolerDB>("RestPoolerDB_ZeosFB_VC");
    pooler.SetRESTDriver(&driver);
    CreateComponent<TWsServerEvents>("WsServerEvents1");
  }
  std::string_view ClassName() const override { return "TMD"; }
};

class PoolerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 leaves the choice to the system; Call reads the port actually bound through
    // BoundPort.
    pooler_.ServicePort = 0;
    pooler_.BindAddress = "127.0.0.1";
    pooler_.SetServerMethodClass(TServerMethodClass::Of<TShopModule>("TMD"));
    auto auth = std::make_shared<TRestServerAuthOptionParams>();
    auth->SetAuthorizationOption(rstAOBasic);
    auth->BasicOptions()->Username = "loja";
    auth->BasicOptions()->Password = "senha-de-teste";
    pooler_.SetAuthenticationOptions(auth);
    // The request pipeline is installed before SetActive starts serving.
    InstallRequestPipeline(pooler_);
    pooler_.SetActive(true);
    // The update test changes CITY, so each test restores a single known row.
    Exec("DELETE FROM CUSTOMERS");
    Exec("INSERT INTO CUSTOMERS (NAME, CITY) VALUES ('Ana', 'Vila Corvo')");
  }
  void TearDown() override { pooler_.SetActive(false); }

  static void Exec(const std::string& sql) {
    TFbConnection db;
    db.Settings = Database();
    db.Connect();
    TFbQuery q(&db);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  std::pair<int, std::string> Call(const std::string& method, const TWsParams& params) {
    return testing::CallService(pooler_.BoundPort(), method, params, "loja:senha-de-teste");
  }
  static void Request(TWsParams& params, const std::string& sql) {
    testing::QueryParams(params, "TMD.RestPoolerDB_ZeosFB_VC", sql);
  }

  TRESTServicePooler pooler_;
};

TEST_F(PoolerHttpTest, QueryCommandAndErrorThroughExecuteCommandJSON) {
  TWsParams select;
  Request(select, "SELECT NAME, CITY FROM CUSTOMERS");
  const auto [status, body] = Call("ExecuteCommandJSON", select);
  EXPECT_EQ(status, 200) << body;
  EXPECT_NE(body.find("\"RESULT\":[{\"MESSAGE\":\"OK\",  \"RESULT\":\"OK\"}]"), std::string::npos)
      << body;
  // The dataset JSON travels Base64-encoded inside the "Result" parameter (multipart field
  // names arrive lower-cased).
  const std::string dataset = testing::ResultText(body);
  EXPECT_NE(dataset.find("\"resultdata\":[{\"fields\":"), std::string::npos) << dataset;
  EXPECT_NE(dataset.find("[\"Ana\", \"Vila Corvo\"]"), std::string::npos) << dataset;

  TWsParams update;
  Request(update, "UPDATE CUSTOMERS SET CITY = 'Centro'");
  update.GetRecName("Execute")->SetAsBoolean(true);
  // The method name matches in any letter case.
  EXPECT_EQ(Call("executecommandjson", update).first, 200);
  // A separate connection reads the row back to show the update reached the database.
  TFbConnection db;
  db.Settings = Database();
  db.Connect();
  TFbQuery q(&db);
  q.SetSQL("SELECT CITY FROM CUSTOMERS");
  q.Open();
  EXPECT_EQ(q.AsString(0), "Centro");

  TWsParams failing;
  Request(failing, "SELECT NOPE FROM CUSTOMERS");
  const auto [bad_status, bad] = Call("ExecuteCommandJSON", failing);
  // A failing SQL still answers 200; the failure shows only in the body, as NOK and the error
  // output.
  EXPECT_EQ(bad_status, 200);
  EXPECT_NE(bad.find("{\"MESSAGE\":\"NOK\", \"RESULT\":\"NOK\"}"), std::string::npos) << bad;
  EXPECT_NE(bad.find("\"error\":true"), std::string::npos) << bad;
}

TEST_F(PoolerHttpTest, ListsEchoAndBadParameterLists) {
  TWsParams list;
  list.CreateParam("Result").SetObjectDirection(odOUT);
  const auto [status, body] = Call("GetPoolerList", list);
  EXPECT_EQ(status, 200);
  // Pooler names travel encoded, so the list is searched for the encoded name.
  EXPECT_NE(body.find(TextToBase64("TMD.RestPoolerDB_ZeosFB_VC")), std::string::npos) << body;

  TWsParams echo;
  echo.CreateParam("Pooler", "tmd.restpoolerdb_zeosfb_vc");
  EXPECT_EQ(Call("EchoPooler", echo).first, 405);

  TWsParams broken;
  Request(broken, "SELECT 1 FROM RDB$DATABASE");
  // An unparseable Params value fails the whole call with 500, unlike a failing SQL.
  broken.CreateParam("Params", "{isto nao e uma lista");
  EXPECT_EQ(Call("ExecuteCommandJSON", broken).first, 500);
}

}  // namespace
}  // namespace quitandeiro
