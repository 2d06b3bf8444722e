/*
 * Drives DispatchServerMethod through a module that holds a recording driver and several
 * TRestPoolerDB components. The tests check how each pooler method finds its pooler by name and
 * access tag and what it passes to the driver. They also check what it writes back into Result,
 * Error, MessageError and RowsAffected. TRecordingDriver stores what each operation received and
 * answers, fails or throws as a test sets. TCall builds a new module, parameter list and dispatch
 * state for every call, so no call sees another's state. The file also checks mutual forgetting
 * between pooler and driver, reserved method names, and the TConnectionDefs JSON form.
 */
#include "pooler/pooler_methods.h"

#include <gtest/gtest.h>

#include "events/server_events.h"
#include "pooler/connection_defs.h"
#include "pooler/dispatcher.h"
#include "pooler/rest_pooler_db.h"
#include "wire/encoding.h"

namespace quitandeiro {
namespace {

// A driver that records what the pooler methods hand it and answers what the test sets.
class TRecordingDriver : public TRestDriver {
 public:
  // When false, the pooler refuses the call with a connection message before any operation is run.
  bool connection_set = true;
  std::string fail_with;  // thrown by the operations when set
  std::string answer;     // text result of the command operations
  // When set, the command operations return these bytes as the blob stream, which binary requests
  // send on as Base64.
  std::string blob_bytes;
  bool report_error = false;  // the operation itself reports a failure
  // Moved out by Outcome, so only the first operation after it is set gets it and later ones get
  // null.
  std::unique_ptr<TJSONValue> value;
  // Copied into the caller's list by GetTableNames and GetKeyFieldNames.
  TStringList names;
  // What InsertMySQLReturnID returns unless report_error is set, in which case it returns -1.
  int identifier = 7;
  // Seen.
  std::string sql, table, massive, cache, lines, op;
  // Flags of the last command call; had_params is true only when a parameter list reached the
  // driver.
  bool execute = false, binary = false, metadata = false, compatible = false, had_params = false;
  std::string first_param;
  // Read from the driver's EncodeStringsJSON and Encoding at call time, to show the pooler has
  // copied its settings to the driver before the call.
  bool encode_strings_seen = false;
  TEncodeSelect encoding_seen = esASCII;
  bool prepared = false;
  // Kept as the same shared_ptr, so the test can compare it by pointer with the dispatch state's
  // definitions.
  std::shared_ptr<TConnectionDefs> defs_seen;

  bool ConnectionSet() override { return connection_set; }
  void PrepareConnection(std::shared_ptr<TConnectionDefs>& defs) override {
    prepared = true;
    defs_seen = defs;
  }
  // Both overloads go through Command; the one without a list passes null, so had_params records
  // which overload was used.
  std::string ExecuteCommand(const std::string& s, bool& error, std::string& message,
                             std::unique_ptr<TMemoryStream>& blob, int& rows, bool exec, bool bin,
                             bool meta, bool compat) override {
    return Command("ExecuteCommand", s, nullptr, error, message, blob, rows, exec, bin, meta,
                   compat);
  }
  std::string ExecuteCommand(const std::string& s, TWsParams& params, bool& error,
                             std::string& message, std::unique_ptr<TMemoryStream>& blob, int& rows,
                             bool exec, bool bin, bool meta, bool compat) override {
    return Command("ExecuteCommand", s, &params, error, message, blob, rows, exec, bin, meta,
                   compat);
  }
  // The table forms record the table name and always pass an empty SQL with execute false.
  std::string ExecuteCommandTB(const std::string& t, bool& error, std::string& message,
                               std::unique_ptr<TMemoryStream>& blob, int& rows, bool bin, bool meta,
                               bool compat) override {
    table = t;
    return Command("ExecuteCommandTB", "", nullptr, error, message, blob, rows, false, bin, meta,
                   compat);
  }
  std::string ExecuteCommandTB(const std::string& t, TWsParams& params, bool& error,
                               std::string& message, std::unique_ptr<TMemoryStream>& blob,
                               int& rows, bool bin, bool meta, bool compat) override {
    table = t;
    return Command("ExecuteCommandTB", "", &params, error, message, blob, rows, false, bin, meta,
                   compat);
  }
  std::unique_ptr<TJSONValue> ApplyUpdates(const std::string& m, const std::string& s,
                                           TWsParams* params, bool& error, std::string& message,
                                           int& rows) override {
    // rows is set to 3 whatever the outcome, so a test can see RowsAffected written even when the
    // update fails.
    op = "ApplyUpdates", massive = m, sql = s, had_params = params != nullptr;
    rows = 3;
    return Outcome(error, message);
  }
  std::unique_ptr<TJSONValue> ApplyUpdates_MassiveCache(const std::string& c, bool& error,
                                                        std::string& message) override {
    op = "ApplyUpdates_MassiveCache", cache = c;
    return Outcome(error, message);
  }
  void GetTableNames(TStringList& list, bool& error, std::string& message) override {
    op = "GetTableNames";
    list = names;
    Outcome(error, message);
  }
  void GetKeyFieldNames(const std::string& t, TStringList& list, bool& error,
                        std::string& message) override {
    op = "GetKeyFieldNames", table = t;
    list = names;
    Outcome(error, message);
  }
  int InsertMySQLReturnID(const std::string& s, bool& error, std::string& message) override {
    op = "InsertMySQLReturnID", sql = s, had_params = false;
    Outcome(error, message);
    return report_error ? -1 : identifier;
  }
  int InsertMySQLReturnID(const std::string& s, TWsParams&, bool& error,
                          std::string& message) override {
    op = "InsertMySQLReturnID", sql = s, had_params = true;
    Outcome(error, message);
    return report_error ? -1 : identifier;
  }
  std::unique_ptr<TJSONValue> OpenDatasets(const std::string& l, bool& error, std::string& message,
                                           std::unique_ptr<TMemoryStream>&) override {
    op = "OpenDatasets", lines = l;
    return Outcome(error, message);
  }

 private:
  // Records the call, then runs Outcome, which may throw before any blob is made. It fills blob
  // only when blob_bytes is set, and returns empty text on report_error so that the answer is not
  // written. rows is left untouched.
  std::string Command(const char* name, const std::string& s, TWsParams* params, bool& error,
                      std::string& message, std::unique_ptr<TMemoryStream>& blob, int&, bool exec,
                      bool bin, bool meta, bool compat) {
    op = name, sql = s, execute = exec, binary = bin, metadata = meta, compatible = compat;
    had_params = params != nullptr;
    first_param = params && params->Count() > 0 ? params->Items(0)->AsString() : "";
    encode_strings_seen = EncodeStringsJSON;
    encoding_seen = Encoding;
    Outcome(error, message);
    if (!blob_bytes.empty()) {
      blob = std::make_unique<TMemoryStream>();
      blob->Write(blob_bytes);
    }
    return report_error ? std::string() : answer;
  }
  // fail_with wins over report_error: the driver throws, and the pooler reports the exception's
  // text as the failure.
  std::unique_ptr<TJSONValue> Outcome(bool& error, std::string& message) {
    if (!fail_with.empty()) throw Exception(fail_with);
    if (report_error) error = true, message = "database said no";
    return std::move(value);
  }
};

// ClassName is "TMD", so poolers are addressed as "TMD.<component name>". RestPoolerDB and Hidden
// share one driver, and only Hidden needs a tag. BlankTag has a tag of spaces and no driver, and
// is listed like an untagged pooler.
class TPoolerModule : public TServerMethodDataModule {
 public:
  TPoolerModule() {
    driver = &CreateComponent<TRecordingDriver>("Driver1");
    pooler = &CreateComponent<TRestPoolerDB>("RestPoolerDB");
    pooler->SetRESTDriver(driver);
    hidden = &CreateComponent<TRestPoolerDB>("Hidden");
    hidden->AccessTag = "segredo";
    hidden->SetRESTDriver(driver);
    auto& blank = CreateComponent<TRestPoolerDB>("BlankTag");
    blank.AccessTag = "   ";
    CreateComponent<TWsServerEvents>("WsServerEvents1");
  }
  std::string_view ClassName() const override { return "TMD"; }
  // Pointers to the module's own components, kept so tests can configure them and read what they
  // saw.
  TRecordingDriver* driver;
  TRestPoolerDB* pooler;
  TRestPoolerDB* hidden;
};

struct TCall {
  TPoolerModule module;
  TWsParams params;
  TDispatchState state;
  bool result = false;

  // PeerIP is the address EchoPooler returns. The Pooler parameter is left out when the name is
  // empty, as the list methods take none.
  explicit TCall(std::string method, std::string pooler = "TMD.RestPoolerDB") {
    state.EventName = std::move(method);
    state.PeerIP = "10.0.0.9";
    if (!pooler.empty()) params.CreateParam("Pooler", pooler);
  }
  // Returns the existing parameter or creates it, so a test can preset a client value or read an
  // output after Run.
  TJSONParam& Out(const char* name) {
    if (TJSONParam* p = params.GetRecName(name)) return *p;
    return params.CreateParam(name);
  }
  void Run() { result = DispatchServerMethod(module, params, state); }
};

// Method names match in any letter case. Without a tag, Hidden is left out. With its tag it
// appears, in creation order, joined by "|". Result comes back as an output parameter. The events
// list holds only the events component.
TEST(PoolerMethods, VisibleListsFollowTheAccessTag) {
  TCall call("getpoolerlist", "");
  call.Run();
  EXPECT_TRUE(call.result);
  EXPECT_EQ(call.state.Result, kDispatchOK);
  EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "TMD.RestPoolerDB|TMD.BlankTag");
  EXPECT_EQ(call.params.GetRecName("Result")->ObjectDirection(), odOUT);

  TCall tagged("GetPoolerList", "");
  tagged.state.AccessTag = "segredo";
  tagged.Run();
  EXPECT_EQ(tagged.params.GetRecName("Result")->AsString(),
            "TMD.RestPoolerDB|TMD.Hidden|TMD.BlankTag");

  TCall events("GETSERVEREVENTSLIST", "");
  events.Run();
  EXPECT_EQ(events.params.GetRecName("Result")->AsString(), "TMD.WsServerEvents1");
}

// EchoPooler matches the pooler name exactly. A lower-case name gives the bad-pooler status, a
// wrong tag the bad-tag status, and both use code 405 and leave Result empty. On success Result
// holds the caller's PeerIP and the dispatch returns true.
TEST(PoolerMethods, EchoPoolerComparesTheNameExactly) {
  struct TCase {
    const char* pooler;
    const char* tag;
    const char* status;
    int code;
    const char* ip;
  } cases[] = {
      {"TMD.RestPoolerDB", "", kDispatchOK, 200, "10.0.0.9"},
      {"tmd.restpoolerdb", "", kDispatchBadPooler, 405, ""},
      {"TMD.Hidden", "outro", kDispatchBadTag, 405, ""},
      {"TMD.Hidden", "segredo", kDispatchOK, 200, "10.0.0.9"},
  };
  for (const TCase& c : cases) {
    TCall call("EchoPooler", c.pooler);
    call.state.AccessTag = c.tag;
    call.Out("Result");
    call.Run();
    EXPECT_EQ(call.state.Result, c.status) << c.pooler;
    EXPECT_EQ(call.state.ErrorCode, c.code) << c.pooler;
    EXPECT_EQ(call.result, c.code == 200);
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), c.ip) << c.pooler;
  }
}

TEST(PoolerMethods, PoolerStepsBeforeTheDriver) {
  {  // Unknown pooler: nothing written; the status follows the client's own "Error".
    TCall call("ExecuteCommandJSON", "TMD.Nenhum");
    call.Out("Result").SetAsString("antes");
    call.Run();
    EXPECT_TRUE(call.result);
    EXPECT_EQ(call.state.Result, kDispatchOK);
    // Result keeps the client's "antes" because nothing was written.
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "antes");
    EXPECT_TRUE(call.module.driver->op.empty());
  }
  {  // Letter case of the pooler name does not matter here.
    TCall call("executecommandjson", "tmd.RESTPOOLERDB");
    call.Out("SQL").SetAsString("select 1 from rdb$database");
    call.Run();
    EXPECT_EQ(call.module.driver->op, "ExecuteCommand");
    EXPECT_EQ(call.module.driver->sql, "select 1 from rdb$database");
  }
  {  // Refused access tag: plain message, no driver call.
    TCall call("ExecuteCommandJSON", "TMD.Hidden");
    call.Out("Error");
    call.Out("MessageError");
    call.Run();
    EXPECT_EQ(call.state.Result, kDispatchNOK);
    EXPECT_TRUE(call.params.GetRecName("Error")->AsBoolean());
    // This refusal message is plain text, whereas the missing-connection message below comes
    // Base64-encoded.
    EXPECT_EQ(call.params.GetRecName("MessageError")->AsString(), "Invalid Access tag...");
    EXPECT_TRUE(call.module.driver->op.empty());
  }
  {  // A pooler without a driver: nothing written.
    TCall call("ExecuteCommandJSON");
    // The pooler is left with no driver, so no operation can run and Error stays null.
    call.module.pooler->SetRESTDriver(nullptr);
    call.Out("Error");
    call.Run();
    EXPECT_EQ(call.state.Result, kDispatchOK);
    EXPECT_TRUE(call.params.GetRecName("Error")->IsNull());
  }
  {  // No connection: the encoded message.
    TCall call("ExecuteCommandJSON");
    call.module.driver->connection_set = false;
    call.Out("Error");
    call.Out("MessageError");
    call.Run();
    EXPECT_EQ(call.state.Result, kDispatchNOK);
    EXPECT_EQ(Base64ToText(call.params.GetRecName("MessageError")->AsString()),
              "CustomConnection undefined on server driver selected");
  }
}

// The dispatch state's Binary and Metadata flags reach the driver, and so do EncodeStrings and the
// pooler's Encoding. PrepareConnection receives the state's ConnectionDefs. BinaryCompatible
// reaches the driver only when a Params list is sent or the PureJSON method is used.
TEST(PoolerMethods, CommandFlagsSettingsAndConnectionDefinitions) {
  TCall plain("ExecuteCommandJSON");
  plain.state.Binary = true;
  plain.state.BinaryCompatible = true;
  plain.state.Metadata = true;
  plain.state.EncodeStrings = true;
  plain.state.ConnectionDefs = std::make_shared<TConnectionDefs>();
  plain.module.pooler->Encoding = esANSI;
  plain.Out("Execute").SetAsBoolean(true);
  plain.Run();
  TRecordingDriver& d = *plain.module.driver;
  EXPECT_FALSE(d.had_params);
  EXPECT_TRUE(d.execute);
  EXPECT_TRUE(d.binary);
  EXPECT_TRUE(d.metadata);
  EXPECT_FALSE(d.compatible) << "without Params the compatible stream is not offered";
  EXPECT_TRUE(d.encode_strings_seen);
  EXPECT_EQ(d.encoding_seen, esANSI);
  EXPECT_TRUE(d.prepared);
  EXPECT_EQ(d.defs_seen, plain.state.ConnectionDefs);

  TCall with_params("ExecuteCommandJSON");
  with_params.state.BinaryCompatible = true;
  TWsParams list;
  list.CreateParam("ID", "42");
  // Params arrives as the JSON text of a parameter list; the driver sees it rebuilt, with "42" as
  // its first value.
  with_params.Out("Params").SetAsString(list.ToJSON());
  with_params.Run();
  EXPECT_TRUE(with_params.module.driver->had_params);
  EXPECT_TRUE(with_params.module.driver->compatible);
  EXPECT_EQ(with_params.module.driver->first_param, "42");

  TCall pure("ExecuteCommandPureJSON");
  pure.state.BinaryCompatible = true;
  pure.Run();
  EXPECT_TRUE(pure.module.driver->compatible);

  // The table name comes from the "rsttablename" parameter and the driver's table form is used.
  TCall table("ExecuteCommandPureJSONTB");
  table.Out("rsttablename").SetAsString("PEDIDOS");
  table.Run();
  EXPECT_EQ(table.module.driver->op, "ExecuteCommandTB");
  EXPECT_EQ(table.module.driver->table, "PEDIDOS");

  // A "Params" text that is no parameter list ends the request handling.
  TCall broken("ExecuteCommandJSON");
  broken.Out("Params").SetAsString("{nao e json");
  // A malformed Params text throws out of DispatchServerMethod instead of being reported through
  // Error.
  EXPECT_ANY_THROW(broken.Run());
}

TEST(PoolerMethods, CommandResults) {
  {  // Text answer with the parameter's own encoded flag; RowsAffected written.
    TCall call("ExecuteCommandJSON");
    call.module.driver->answer = "{\"x\":1}";
    call.Out("Result");
    call.Out("RowsAffected");
    call.Out("Error");
    call.Run();
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "{\"x\":1}");
    // Command leaves rows untouched, and RowsAffected still comes back as 0.
    EXPECT_EQ(call.params.GetRecName("RowsAffected")->AsInteger(), 0);
    EXPECT_FALSE(call.params.GetRecName("Error")->AsBoolean());
  }
  {  // Binary: the stream travels as a Base64 blob.
    TCall call("ExecuteCommandJSON");
    call.state.Binary = true;
    // Four bytes, including zeros; Result becomes a blob whose cell holds their Base64 text, which
    // decodes back byte for byte.
    call.module.driver->blob_bytes = std::string("\x06\x00\x00\x00", 4);
    call.Out("Result");
    call.Run();
    const TJSONParam& result = *call.params.GetRecName("Result");
    EXPECT_EQ(result.ObjectValue(), ovBlob);
    EXPECT_EQ(Base64ToBytes(result.Cell().ReadText()), std::string("\x06\x00\x00\x00", 4));
  }
  {  // A database failure: encoded message, empty result, NOK.
    TCall call("ExecuteCommandJSON");
    // The answer is not used, because Command returns empty text when report_error is set.
    call.module.driver->answer = "ignorado";
    call.module.driver->report_error = true;
    call.Out("Result").SetAsString("antes");
    call.Out("Error");
    call.Out("MessageError");
    call.Run();
    EXPECT_EQ(call.state.Result, kDispatchNOK);
    EXPECT_TRUE(call.params.GetRecName("Error")->AsBoolean());
    EXPECT_EQ(Base64ToText(call.params.GetRecName("MessageError")->AsString()), "database said no");
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "");
  }
  {  // An exception from the driver counts as its failure.
    TCall call("ExecuteCommandJSON");
    // The exception's text becomes the Base64 MessageError, as a reported failure would.
    call.module.driver->fail_with = "boom";
    call.Out("Error");
    call.Out("MessageError");
    call.Run();
    EXPECT_EQ(Base64ToText(call.params.GetRecName("MessageError")->AsString()), "boom");
  }
}

TEST(PoolerMethods, UpdateCacheNameIdentifierAndDatasetResults) {
  {  // ApplyUpdates failing: "Result" keeps the client's value; RowsAffected written.
    TCall call("ApplyUpdates");
    // The failure leaves the client's Result, while the driver's 3 rows still reach RowsAffected.
    call.module.driver->report_error = true;
    call.Out("Massive").SetAsString("lote");
    call.Out("Result").SetAsString("do cliente");
    call.Out("RowsAffected");
    call.Run();
    EXPECT_EQ(call.module.driver->massive, "lote");
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "do cliente");
    EXPECT_EQ(call.params.GetRecName("RowsAffected")->AsInteger(), 3);
  }
  {  // Cache: the value's plain content.
    TCall call("ApplyUpdates_MassiveCache");
    call.module.driver->value = std::make_unique<TJSONValue>();
    call.module.driver->value->SetValue(TVariant(std::string("feito")), false);
    call.Out("MassiveCache").SetAsString("cache");
    call.Out("Result");
    call.Run();
    EXPECT_EQ(call.module.driver->cache, "cache");
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "feito");
  }
  {  // The cache form the driver lacks fails with the contract's text.
    // Upper-case method name still dispatches. TRecordingDriver has no override for the table
    // cache form, so its "Abstract Error" is the answer.
    TCall call("APPLYUPDATES_MASSIVECACHETB");
    call.Out("Error");
    call.Out("MessageError");
    call.Run();
    EXPECT_EQ(Base64ToText(call.params.GetRecName("MessageError")->AsString()), "Abstract Error");
  }
  {  // Names: one per line; a request sent with "Error" true keeps it.
    // Each name ends with CRLF. The client's Error of true is kept and the status is NOK, though
    // the driver reported nothing.
    TCall call("GetTableNames");
    call.module.driver->names = {"CLIENTES", "PEDIDOS"};
    call.Out("Result");
    call.Out("Error").SetAsBoolean(true);
    call.Run();
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "CLIENTES\r\nPEDIDOS\r\n");
    EXPECT_TRUE(call.params.GetRecName("Error")->AsBoolean());
    EXPECT_EQ(call.state.Result, kDispatchNOK);
  }
  {
    TCall call("GetKeyFieldNames");
    // A schema-qualified table name reaches the driver unchanged.
    call.Out("TableName").SetAsString("loja.PEDIDOS");
    call.Out("Result");
    call.Run();
    EXPECT_EQ(call.module.driver->table, "loja.PEDIDOS");
  }
  // Both method names reach the same driver operation. Result is the identifier as text: "7", or
  // "-1" when the driver reports a failure.
  for (const char* name : {"InsertMySQLReturnID", "InsertMySQLReturnID_PARAMS"}) {
    TCall call(name);
    call.Out("SQL").SetAsString("insert into t values (1)");
    call.Out("Result");
    call.Run();
    EXPECT_EQ(call.module.driver->op, "InsertMySQLReturnID") << name;
    EXPECT_EQ(call.params.GetRecName("Result")->AsString(), "7");
    TCall refused(name);
    refused.module.driver->report_error = true;
    refused.Out("Result");
    refused.Run();
    EXPECT_EQ(refused.params.GetRecName("Result")->AsString(), "-1");
  }
  {  // OpenDatasets: the driver's error answer reaches the client.
    // Even on a reported failure the driver's value becomes Result, marked encoded, with "[erro]"
    // inside as Base64.
    TCall call("OpenDatasets");
    call.module.driver->report_error = true;
    call.module.driver->value = std::make_unique<TJSONValue>();
    call.module.driver->value->SetValue(TVariant(std::string("[erro]")), true);
    call.Out("LinesDataset").SetAsString("[]");
    call.Out("Result");
    call.Run();
    EXPECT_EQ(call.module.driver->lines, "[]");
    const TJSONParam& result = *call.params.GetRecName("Result");
    EXPECT_TRUE(result.Encoded());
    EXPECT_NE(result.AsString().find(TextToBase64("[erro]")), std::string::npos);
  }
}

// Destroying the driver clears the pooler's pointer. A later call then fails with -1 and the
// no-driver message instead of using the freed driver.
TEST(PoolerMethods, PoolerForgetsADestroyedDriver) {
  TRestPoolerDB pooler;
  {
    TRecordingDriver driver;
    pooler.SetRESTDriver(&driver);
    EXPECT_EQ(pooler.RESTDriver(), &driver);
  }
  EXPECT_EQ(pooler.RESTDriver(), nullptr);
  bool error = false;
  std::string message;
  TWsParams params;
  EXPECT_EQ(pooler.InsertMySQLReturnID("x", params, error, message), -1);
  EXPECT_TRUE(error);
  EXPECT_EQ(message, "Selected Pooler Does Not Have a Driver Set");

  // And the other way round: a pooler that goes first leaves nothing behind in the driver.
  TRecordingDriver driver;
  {
    TRestPoolerDB short_lived;
    short_lived.SetRESTDriver(&driver);
  }
}

TEST(PoolerMethods, ReservedNamesAreKnown) {
  // Reserved names match in any letter case.
  for (const char* name : {"ExecuteCommandJSON", "echopooler", "GETEVENTS", "OpenDatasets"})
    EXPECT_TRUE(IsReservedMethodName(name)) << name;
  EXPECT_FALSE(IsReservedMethodName("ListaEntrega"));
}

// ToJSON always writes the eleven keys in one fixed order. The fresh defaults are empty text and
// port -1, and the database type is written as its name in Base64. LoadFromJSON reads entries by
// position, not by key name, and accepts the type name in any case. An empty port or missing later
// entries give -1 and "".
TEST(ConnectionDefs, WireFormByPosition) {
  TConnectionDefs fresh;
  EXPECT_EQ(fresh.ToJSON(),
            "{\"databasename\":\"\",\"hostname\":\"\",\"username\":\"\",\"password\":\"\","
            "\"dbPort\":-1,\"otherDetails\":\"\",\"charset\":\"\",\"databasetype\":\"" +
                TextToBase64("dbtundefined") +
                "\",\"protocol\":\"\",\"driverID\":\"\",\"datasource\":\"\"}");

  TConnectionDefs defs;
  defs.DriverType = dbtFirebird;
  defs.DatabaseName = "/dados/loja.fdb";
  defs.HostName = "127.0.0.1";
  defs.Username = "SYSDBA";
  defs.Password = "p@ss";
  defs.dbPort = 3050;
  defs.Charset = "UTF8";
  TConnectionDefs back;
  // A full round trip gives the same JSON and keeps the driver type and port.
  back.LoadFromJSON(defs.ToJSON());
  EXPECT_EQ(back.ToJSON(), defs.ToJSON());
  EXPECT_EQ(back.DriverType, dbtFirebird);
  EXPECT_EQ(back.dbPort, 3050);

  // Other key names, same order; type name in any letter case; empty port.
  TConnectionDefs renamed;
  renamed.LoadFromJSON("{\"a\":\"" + TextToBase64("x.fdb") +
                       "\",\"b\":\"\",\"c\":\"\",\"d\":\"\","
                       "\"e\":\"\",\"f\":\"\",\"g\":\"\",\"h\":\"" +
                       TextToBase64("DBTFIREBIRD") + "\"}");
  EXPECT_EQ(renamed.DatabaseName, "x.fdb");
  EXPECT_EQ(renamed.dbPort, -1);
  EXPECT_EQ(renamed.DriverType, dbtFirebird);
  EXPECT_EQ(renamed.DataSource, "");

  TConnectionDefs unchanged = defs;
  // An empty object changes no field.
  unchanged.LoadFromJSON("{}");
  EXPECT_EQ(unchanged.DatabaseName, "/dados/loja.fdb");

  TConnectionDefs copy;
  copy.Charset = "WIN1252";
  // Assign copies names and password but keeps the target's Charset and does not take DriverType,
  // so the copy stays dbtUndefined.
  copy.Assign(defs);
  EXPECT_EQ(copy.DatabaseName, defs.DatabaseName);
  EXPECT_EQ(copy.Password, defs.Password);
  EXPECT_EQ(copy.Charset, "WIN1252");
  EXPECT_EQ(copy.DriverType, dbtUndefined);
}

}  // namespace
}  // namespace quitandeiro
