// The Firebird driver on a real database (embedded engine).
#include "pooler/driver_firebird.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pooler/firebird/fb_query.h"
#include "support/firebird_fixture.h"
#include "wire/encoding.h"
#include "wire/json_access.h"

namespace quitandeiro {
namespace {

class DriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_ = test::CreateFbTestDatabase("driver_main");
    other_ = test::CreateFbTestDatabase("driver_other");
  }

  void SetUp() override {
    connection_.Connection().Settings = main_;
    driver_.SetConnection(&connection_);
    driver_.Encoding = esUtf8;
    Exec("DELETE FROM ALL_TYPES");
    Exec("DELETE FROM NOTES");
    Exec("DELETE FROM CUSTOMERS");
    Exec("INSERT INTO CUSTOMERS (NAME, CITY) VALUES ('Ana', 'Vila Corvo')");
    Exec("INSERT INTO CUSTOMERS (NAME, CITY) VALUES ('Bia', NULL)");
  }

  void Exec(const std::string& sql, const TFbConnectionSettings* where = nullptr) {
    TFbConnection db;
    db.Settings = where ? *where : main_;
    db.Connect();
    TFbQuery q(&db);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  std::string Scalar(const std::string& sql, const TFbConnectionSettings* where = nullptr) {
    TFbConnection db;
    db.Settings = where ? *where : main_;
    db.Connect();
    TFbQuery q(&db);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.AsString(0);
  }

  // Runs a statement through the driver and returns the answer; error and message by reference.
  std::string Run(const std::string& sql, TWsParams* params, bool execute = false,
                  bool binary = false, bool compatible = false) {
    error_ = false;
    message_.clear();
    blob_.reset();
    int rows = 0;
    return params ? driver_.ExecuteCommand(sql, *params, error_, message_, blob_, rows, execute,
                                           binary, false, compatible)
                  : driver_.ExecuteCommand(sql, error_, message_, blob_, rows, execute, binary,
                                           false, compatible);
  }

  static inline TFbConnectionSettings main_, other_;
  TFirebirdConnection connection_;
  TRestDriverFirebird driver_;
  bool error_ = false;
  std::string message_;
  std::unique_ptr<TMemoryStream> blob_;
};

TEST_F(DriverTest, QueryAnswersDatasetJsonAndCommandsAnswerCommandOK) {
  const std::string answer = Run("SELECT ID, NAME, CITY FROM CUSTOMERS ORDER BY ID", nullptr);
  ASSERT_FALSE(error_) << message_;
  EXPECT_EQ(answer.rfind("{\"ObjectType\":\"toDataset\", \"Direction\":\"odINOUT\", "
                         "\"Encoded\":\"false\", \"ValueType\":\"ovDataSet\", \"resultdata\":[",
                         0),
            0u)
      << answer;
  EXPECT_NE(answer.find("{\"Field\":\"NAME\", \"Type\":\"ftString\", \"Primary\":\"N\", "
                        "\"Required\":\"S\", \"Size\":60"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("\"Vila Corvo\"]}, {\"line1\":["), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"Bia\", null]}"), std::string::npos) << answer;
  EXPECT_FALSE(connection_.Connection().Connected()) << "a closed connection is closed again";

  driver_.EncodeStringsJSON = true;
  const std::string encoded = Run("SELECT NAME FROM CUSTOMERS WHERE NAME = 'Ana'", nullptr);
  EXPECT_NE(encoded.find("\"Encoded\":\"true\""), std::string::npos);
  EXPECT_NE(encoded.find("\"" + TextToBase64("Ana") + "\""), std::string::npos) << encoded;

  const std::string command = Run("UPDATE CUSTOMERS SET CITY = 'Centro'", nullptr, true);
  ASSERT_FALSE(error_) << message_;
  TJSONValue expected;
  expected.Encoding = esUtf8;
  expected.SetValue(TVariant("COMMANDOK"), true);
  EXPECT_EQ(command, expected.ToJSON());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CUSTOMERS WHERE CITY = 'Centro'"), "2");
}

TEST_F(DriverTest, ParametersBindByNameAndType) {
  TWsParams params;
  params.CreateParam("id").SetAsInteger(10);
  params.CreateParam("C_VAR,CHAR", "uma frase bem longa");  // first comma dropped
  params.CreateParam("C_DOUBLE", "1D5");
  params.CreateParam("C_INTEGER");  // null: left unbound
  params.Items(3)->Clear();
  Run("INSERT INTO ALL_TYPES (ID, C_VARCHAR, C_DOUBLE, C_INTEGER) "
      "VALUES (:ID, :C_VARCHAR, :C_DOUBLE, :C_INTEGER)",
      &params, true);
  ASSERT_FALSE(error_) << message_;
  EXPECT_EQ(Scalar("SELECT C_VARCHAR FROM ALL_TYPES WHERE ID = 10"), "uma frase bem longa");
  EXPECT_EQ(Scalar("SELECT C_DOUBLE FROM ALL_TYPES WHERE ID = 10"), "1.5");
  EXPECT_EQ(Scalar("SELECT C_INTEGER FROM ALL_TYPES WHERE ID = 10"), "<null>");

  // A string placeholder of declared size 5 takes the first 5 characters.
  TWsParams cut;
  cut.CreateParam("ID").SetAsInteger(11);
  cut.CreateParam("C_CHAR", "açãoXYZ");
  Run("INSERT INTO ALL_TYPES (ID, C_CHAR) VALUES (:ID, :C_CHAR)", &cut, true);
  ASSERT_FALSE(error_) << message_;
  EXPECT_EQ(Scalar("SELECT C_CHAR FROM ALL_TYPES WHERE ID = 11"), "açãoX");

  // A text that is no number, for an integer placeholder, fails with the conversion message.
  TWsParams empty;
  empty.CreateParam("ID", "doze");
  Run("SELECT * FROM ALL_TYPES WHERE ID = :ID", &empty);
  EXPECT_TRUE(error_);
  EXPECT_NE(message_.find("is not a valid integer"), std::string::npos) << message_;
}

TEST_F(DriverTest, BinaryAnswersAndFailures) {
  Run("SELECT ID, NAME FROM CUSTOMERS", nullptr, false, true, true);
  ASSERT_FALSE(error_) << message_;
  ASSERT_TRUE(blob_);
  EXPECT_EQ(blob_->Position(), 0);
  std::int32_t header[3];
  std::memcpy(header, blob_->Bytes().data(), sizeof header);
  EXPECT_EQ(header[0], 6);
  EXPECT_EQ(header[1], 2);  // records
  EXPECT_EQ(header[2], 2);  // fields

  Run("SELECT ID FROM CUSTOMERS", nullptr, false, true, false);
  EXPECT_TRUE(error_);
  EXPECT_NE(message_.find("memory-table stream is not supported"), std::string::npos);

  const std::string failed = Run("SELECT NOPE FROM CUSTOMERS", nullptr);
  EXPECT_TRUE(error_);
  EXPECT_NE(message_.find("NOPE"), std::string::npos) << message_;
  EXPECT_NE(failed.find("\"Encoded\":\"true\""), std::string::npos);
  EXPECT_FALSE(connection_.Connection().Connected());
}

TEST_F(DriverTest, TableModeWithTheBeforeOpenHook) {
  driver_.OnTableBeforeOpen = [](TDataSet& dataset, TWsParams* params, const std::string& name) {
    EXPECT_EQ(name, "CUSTOMERS");
    if (params != nullptr) dynamic_cast<TFbTable&>(dataset).SetFilter("NAME = 'Bia'");
  };
  bool error = false;
  std::string message;
  std::unique_ptr<TMemoryStream> blob;
  int rows = 0;
  std::string all =
      driver_.ExecuteCommandTB("CUSTOMERS", error, message, blob, rows, false, false, false);
  ASSERT_FALSE(error) << message;
  EXPECT_NE(all.find("\"line1\""), std::string::npos);
  TWsParams params;
  std::string filtered = driver_.ExecuteCommandTB("CUSTOMERS", params, error, message, blob, rows,
                                                  false, false, false);
  EXPECT_EQ(filtered.find("\"line1\""), std::string::npos) << filtered;
  EXPECT_NE(filtered.find("\"Bia\""), std::string::npos) << filtered;

  driver_.OnTableBeforeOpen = nullptr;
  driver_.ExecuteCommandTB("NO_SUCH_TABLE", error, message, blob, rows, false, false, false);
  EXPECT_TRUE(error);
  EXPECT_NE(message.find("NO_SUCH_TABLE"), std::string::npos) << message;
}

TEST_F(DriverTest, OpenDatasetsJoinsAnswersOrReportsTheFirstFailure) {
  auto line = [](const std::string& sql, const std::string& params, bool binary) {
    return "{\"SQL\":\"" + TextToBase64(sql) + "\", \"PARAMS\":\"" + TextToBase64(params) +
           "\", \"BinaryRequest\":" + (binary ? "true" : "false") +
           ", \"Metadata\":false, \"BinaryCompatibleMode\":true}";
  };
  TWsParams by_name;
  by_name.CreateParam("NOME", "Ana");
  bool error = false;
  std::string message;
  std::unique_ptr<TMemoryStream> blob;
  auto two = driver_.OpenDatasets(
      "[" + line("SELECT ID FROM CUSTOMERS WHERE NAME = :NOME", by_name.ToJSON(), false) + ", " +
          line("SELECT NAME FROM CUSTOMERS", "", true) + "]",
      error, message, blob);
  ASSERT_FALSE(error) << message;
  const std::string text = two->Value().ToText();
  EXPECT_EQ(text.rfind("[{\"fields\":[", 0), std::string::npos) << "each answer is a JSON value";
  EXPECT_NE(text.find("\"resultdata\":[{\"fields\":"), std::string::npos) << text;
  EXPECT_NE(text.find("}, {\"BinaryRequest\":\""), std::string::npos) << text;

  auto failing = driver_.OpenDatasets("[" + line("SELECT ID FROM CUSTOMERS", "", false) + ", " +
                                          line("SELECT NOPE FROM CUSTOMERS", "", false) + "]",
                                      error, message, blob);
  EXPECT_TRUE(error);
  EXPECT_EQ(failing->Value().ToText(), "[{\"STATUS\":\"NOK\",\"MENSSAGE\":\"" + message + "\"}]");

  auto none = driver_.OpenDatasets("[]", error, message, blob);
  EXPECT_FALSE(error);
  EXPECT_EQ(none->Value().ToText(), "[]");

  TWsParams extra;
  extra.CreateParam("OUTRO", "x");
  driver_.OpenDatasets("[" + line("SELECT ID FROM CUSTOMERS", extra.ToJSON(), false) + "]", error,
                       message, blob);
  EXPECT_TRUE(error);
  EXPECT_EQ(message, "Parameter 'OUTRO' not found");
}

TEST_F(DriverTest, MetadataProceduresAndReturnedIdentifiers) {
  bool error = false;
  std::string message;
  TStringList names;
  driver_.GetTableNames(names, error, message);
  ASSERT_FALSE(error) << message;
  EXPECT_EQ(names, (TStringList{"ALL_TYPES", "CUSTOMERS", "NOTES", "ORDER_LINES"}));

  driver_.GetFieldNames("loja.customers", names, error, message);
  EXPECT_EQ(names, (TStringList{"ID", "NAME", "CITY"}));
  EXPECT_EQ(connection_.Connection().Catalog, "loja");

  driver_.GetKeyFieldNames("order_lines", names, error, message);
  EXPECT_EQ(names, (TStringList{"LINE_NO", "ORDER_ID"}));
  driver_.GetKeyFieldNames("NOTES", names, error, message);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(error);
  EXPECT_FALSE(connection_.Connection().Connected());

  error = true;  // a caller's true stays
  driver_.GetProcNames(names, error, message);
  EXPECT_TRUE(error);
  EXPECT_EQ(names, (TStringList{"ADD_NUMBERS", "TOUCH_NOTES"}));

  error = false;
  driver_.GetProcParams("ADD_NUMBERS", names, error, message);
  ASSERT_FALSE(error) << message;
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "A|ftInteger|0|0");
  EXPECT_EQ(names[2].substr(0, 15), "LABEL|ftString|");

  TWsParams args;
  args.CreateParam("A").SetAsInteger(2);
  driver_.ExecuteProcedure("ADD_NUMBERS", args, error, message);
  EXPECT_FALSE(error) << message;
  driver_.ExecuteProcedurePure("NO_SUCH_PROC", error, message);
  EXPECT_TRUE(error);

  const int id =
      driver_.InsertMySQLReturnID("INSERT INTO NOTES (BODY) VALUES ('x')", error, message);
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(error);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM NOTES"), "0");
}

TEST_F(DriverTest, ClientConnectionDefinitionsNeedTheAllowList) {
  Exec("DELETE FROM CUSTOMERS", &other_);
  Exec("INSERT INTO CUSTOMERS (NAME) VALUES ('Outra base')", &other_);
  auto defs = std::make_shared<TConnectionDefs>();
  defs->DriverType = dbtFirebird;
  defs->DatabaseName = other_.Database;

  // Not listed: refused, and the default database is not used instead.
  EXPECT_THROW(driver_.PrepareConnection(defs), Exception);
  EXPECT_EQ(connection_.Connection().Settings.Database, main_.Database);

  driver_.AllowedDatabases = {other_.Database};
  driver_.PrepareConnection(defs);
  EXPECT_NE(Run("SELECT NAME FROM CUSTOMERS", nullptr).find("Outra base"), std::string::npos);

  // Types that name no database of this kind change nothing.
  TRestDriverFirebird untouched;
  TFirebirdConnection other_connection;
  other_connection.Connection().Settings = main_;
  untouched.SetConnection(&other_connection);
  auto paradox = std::make_shared<TConnectionDefs>();
  paradox->DriverType = dbtParadox;
  paradox->DatabaseName = "/tmp/x.db";
  untouched.PrepareConnection(paradox);
  EXPECT_EQ(other_connection.Connection().Settings.Database, main_.Database);
}

}  // namespace
}  // namespace quitandeiro
