// The program's data module reaches its two databases through its two poolers, on the embedded
// engine and through the loopback server.
#include <gtest/gtest.h>

#include "app/md.h"
#include "app/service_setup.h"
#include "integration/http_client.h"
#include "pooler/firebird/fb_query.h"
#include "support/firebird_fixture.h"

namespace quitandeiro {
namespace {

// Writes through a direct connection, outside the service.
void Exec(const TFbConnectionSettings& where, const std::string& sql) {
  TFbConnection db;
  db.Settings = where;
  db.Connect();
  TFbQuery q(&db);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The port is copied only when positive, so an unset port keeps the TDatabaseSettings default. An
// empty user becomes SYSDBA.
TDatabaseSettings AsSetting(const TFbConnectionSettings& fb) {
  TDatabaseSettings d;
  d.path = fb.Database;
  d.host = fb.Host;
  if (fb.Port > 0) d.port = fb.Port;
  d.user = fb.User.empty() ? "SYSDBA" : fb.User;
  d.password = fb.Password;
  return d;
}

// Marks each database with its own customer, serves TMD and asks each pooler for its rows.
void ExpectEachPoolerOnItsDatabase(const TFbConnectionSettings& main,
                                   const TFbConnectionSettings& roteiro) {
  // Each database gets a different row, so a pooler reading the wrong one fails both the find and
  // the absence check.
  Exec(main, "DELETE FROM CUSTOMERS");
  Exec(main, "INSERT INTO CUSTOMERS (NAME) VALUES ('cliente da loja')");
  Exec(roteiro, "DELETE FROM CUSTOMERS");
  Exec(roteiro, "INSERT INTO CUSTOMERS (NAME) VALUES ('parada do roteiro')");

  auto settings = std::make_shared<TAppSettings>();
  settings->service.basic_username = "entregador";
  settings->service.basic_password = "s3nha-de-teste";
  settings->service.root_path = ::testing::TempDir();
  settings->main_database = AsSetting(main);
  settings->roteiro_database = AsSetting(roteiro);
  // The settings are installed globally before configuring the pooler and cleared at the end so
  // later tests do not inherit them.
  SetAppConfiguration(settings);
  TRESTServicePooler pooler;
  ConfigureRESTServicePooler(pooler, *settings);
  // Set after ConfigureRESTServicePooler so the configured port gives way to one the system
  // chooses.
  pooler.ServicePort = 0;
  pooler.BindAddress = "127.0.0.1";
  pooler.SetActive(true);

  // Each pooler name pairs the row of its own database with the row that must be absent.
  for (const auto& [name, expected, other] :
       {std::tuple{"TMD.RestPoolerDB_ZeosFB_VC", "cliente da loja", "parada do roteiro"},
        std::tuple{"TMD.RestPoolerDB1_ZeosFB_RD", "parada do roteiro", "cliente da loja"}}) {
    TWsParams params;
    testing::QueryParams(params, name, "SELECT NAME FROM CUSTOMERS");
    const auto [status, body] = testing::CallService(pooler.BoundPort(), "ExecuteCommandJSON",
                                                     params, "entregador:s3nha-de-teste");
    EXPECT_EQ(status, 200) << body;
    const std::string rows = testing::ResultText(body);
    EXPECT_NE(rows.find(expected), std::string::npos) << name << ": " << body;
    EXPECT_EQ(rows.find(other), std::string::npos) << name;
  }
  pooler.SetActive(false);
  SetAppConfiguration(nullptr);
}

TEST(ProgramDatabasesTest, EmbeddedEngine) {
  ExpectEachPoolerOnItsDatabase(test::CreateFbTestDatabase("program_main"),
                                test::CreateFbTestDatabase("program_roteiro"));
}

TEST(ProgramDatabasesTest, LoopbackServer) {
  const test::TFbServer server = test::FindFbServer();
  // Skips, reporting the reason, when no server is reachable.
  if (!server.available) GTEST_SKIP() << server.why_not;
  // Both databases live on the same server, so only the configured path tells them apart.
  test::TFbServerDatabase main(server.settings), roteiro(server.settings);
  test::CreateFbTestSchema(main.Settings());
  test::CreateFbTestSchema(roteiro.Settings());
  ExpectEachPoolerOnItsDatabase(main.Settings(), roteiro.Settings());
}

}  // namespace
}  // namespace quitandeiro
