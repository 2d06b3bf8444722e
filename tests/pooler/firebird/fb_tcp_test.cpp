// The TCP path, through the loopback server (scripts/firebird-server start).
#include <gtest/gtest.h>

#include "pooler/firebird/fb_connection.h"
#include "pooler/firebird/fb_query.h"
#include "pooler/firebird/fb_stored_proc.h"
#include "support/firebird_fixture.h"

namespace quitandeiro::test {
namespace {

// Looks up a reachable Firebird server before each test and skips the test, with the lookup's
// reason, when there is none.
class FbTcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FindFbServer();
    if (!server_.available) GTEST_SKIP() << server_.why_not;
  }
  TFbServer server_;
};

// One pooled connection inserts through named parameters, including a 200000-byte memo and
// non-ASCII text, and reads the row back. It then checks key metadata, runs a stored procedure,
// reconnects, and reads a server error's text.
TEST_F(FbTcpTest, QueriesMetadataAndPoolingWorkOverTcp) {
  TFbServerDatabase database(server_.settings);
  CreateFbTestSchema(database.Settings());
  {
    TFbPool pool;
    TFbConnection c(&pool);
    c.Settings = database.Settings();
    c.Connect();

    TFbQuery q(&c);
    q.SetSQL("INSERT INTO ALL_TYPES (ID, C_NUMERIC, C_VARCHAR, C_MEMO) VALUES (:ID, :N, :V, :M)");
    q.ParamByName("ID").SetAsInteger(1);
    // A NUMERIC given as text "12.34" reads back as the same text, so the value is not passed
    // through floating point.
    q.ParamByName("N").SetAsString("12.34");
    q.ParamByName("V").SetAsString("ação");
    q.ParamByName("M").SetAsString(std::string(200000, 'm'));
    q.ExecSQL();
    q.SetSQL("SELECT ID, C_NUMERIC, C_VARCHAR, C_MEMO FROM ALL_TYPES");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(1), "12.34");
    EXPECT_EQ(q.AsString(2), "ação");
    EXPECT_EQ(q.AsBytes(3).size(), 200000u);
    EXPECT_TRUE(q.Fields()[0].InPrimaryKey);
    q.Close();

    EXPECT_EQ(c.GetPrimaryKeyColumns("ORDER_LINES"),
              (std::vector<std::string>{"LINE_NO", "ORDER_ID"}));
    TFbStoredProc p(&c);
    p.SetStoredProcName("ADD_NUMBERS");
    EXPECT_EQ(p.FindParam("A"), nullptr);  // not prepared yet: no parameters
    // FindParam gives null before Prepare; only Prepare fills the parameter list that ParamByName
    // then uses.
    p.Prepare();
    p.ParamByName("A").SetAsInteger(1);
    p.ParamByName("B").SetAsFloat(0.25);
    p.ParamByName("LABEL").SetAsString("t");
    p.ExecProc();
    // 1 + 0.25 comes back from the first output column as "1.25".
    EXPECT_EQ(p.AsString(0), "1.25");

    q.SetSQL("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    q.Open();
    const std::string id = q.AsString(0);
    q.Close();
    // The same CURRENT_CONNECTION id before and after Disconnect/Connect shows the server
    // attachment goes back to the pool and is taken again. The query reopens with its earlier SQL
    // without another SetSQL.
    c.Disconnect();
    c.Connect();
    q.Open();
    EXPECT_EQ(q.AsString(0), id);

    try {
      q.SetSQL("SELECT * FROM NO_SUCH");
      q.Open();
      ADD_FAILURE() << "no error";
    } catch (const EFirebirdError& e) {
      // The message is the server's status lines joined by newlines, each line after the first
      // starting with "-".
      EXPECT_EQ(std::string(e.what()),
                "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NO_SUCH\n"
                "-At line 1, column 15");
    }
  }
}

// A refused login throws the server's text and leaves neither a connection nor a pooled
// attachment.
TEST_F(FbTcpTest, AWrongPasswordFailsWithTheServersMessage) {
  TFbConnectionSettings settings = server_.settings;
  settings.Database = "/nonexistent/never.fdb";
  settings.Password = "wrong-password";
  TFbPool pool;
  TFbConnection c(&pool);
  c.Settings = settings;
  try {
    c.Connect();
    FAIL() << "no error";
  } catch (const EFirebirdError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Your user name and password are not defined. Ask your database administrator "
              "to set up a Firebird login.");
  }
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(pool.TotalCount(), 0u);
}

}  // namespace
}  // namespace quitandeiro::test
