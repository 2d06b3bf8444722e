/*
 * Serves the pooler's database calls over a Firebird connection component: SQL commands, tables,
 * inserts returning an id, stored procedures, batched dataset opens and metadata lists. Each call
 * borrows the connection through TConnectionUse. It connects when needed and restores the earlier
 * connected state only on success. Failures go through Fail, which may roll back, fills Error and
 * MessageError, and disconnects. Request parameters are paired with statement parameters by
 * upper-cased name and converted by the statement parameter's type. Answers come back as JSON text
 * or, for binary requests, as a stream in BinaryBlob.
 */
#include "pooler/driver_firebird.h"

#include <algorithm>

#include "binary/dataset_stream.h"
#include "pooler/firebird/fb_query.h"
#include "pooler/firebird/fb_stored_proc.h"
#include "wire/encoding.h"
#include "wire/json_access.h"
#include "wire/text.h"
#include "wire/utf.h"
#include "wire/variant.h"

namespace quitandeiro {

namespace {

constexpr const char* kCommandOK = "COMMANDOK";

// The memory-table stream of client components is not produced by this server.
constexpr const char* kMemTableUnsupported =
    "The memory-table stream is not supported by this server; ask for BinaryCompatibleMode";

// Parameters of these four types get their text cut to the parameter's Size, in BindValue and in
// Procedure alike.
bool IsStringType(TFieldType t) {
  return t == ftFixedChar || t == ftString || t == ftWideString || t == ftFixedWideChar;
}

// The first n characters (not bytes) of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int n) {
  // Each DecodeUtf8 call moves pos past one character. For "ação" with n = 2, pos ends at 3 (1
  // byte for "a", 2 for "ç"), giving "aç".
  std::size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) DecodeUtf8(text, pos);
  return text.substr(0, pos);
}

// The parameter name as clients send it, with its first "," removed.
std::string BindName(const std::string& name) {
  std::string out = name;
  // Only the first comma goes: "A,B,C" becomes "AB,C".
  if (const std::size_t comma = out.find(','); comma != std::string::npos) out.erase(comma, 1);
  return out;
}

std::string BinaryContent(const TJSONParam& param) {
  // These are the bytes the parameter writes to a stream; empty when it writes nothing.
  TMemoryStream bytes;
  param.SaveToStream(bytes);
  return std::string(bytes.Bytes());
}

// Command rules skip null request parameters and parse blank texts. Insert rules clear numeric
// parameters on blank text and raise on blank dates.
enum class TBindRules { Command, Insert };

// Assigns one request parameter to a statement parameter by the statement parameter's type.
void BindValue(TFbParam& target, const TJSONParam& source, TBindRules rules) {
  const TFieldType type = target.DataType();
  if (IsStringType(type)) {
    // A Size below 1 gives no length to cut to, so the value is assigned as is. Otherwise, with
    // Size 3, "abcdef" is bound as "abc".
    if (target.Size() < 1)
      target.SetValue(source.GetVariantValue());
    else
      target.SetAsString(FirstCharacters(source.AsString(), target.Size()));
    return;
  }
  const bool null = source.IsNull();
  const std::string text = null ? std::string() : source.AsString();
  // Text of only spaces counts as blank, as does a null value.
  const bool blank = TrimText(text).empty();
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
      // Under Insert rules, blank text clears the parameter instead of being parsed as a number.
      // The same holds for the two numeric groups below.
      if (null || (rules == TBindRules::Insert && blank))
        target.Clear();
      else
        target.SetAsInteger(StrToInt(text));
      return;
    case ftLargeint:
    case ftLongWord:
      if (null || (rules == TBindRules::Insert && blank))
        target.Clear();
      else
        target.SetAsLargeInt(StrToInt64(text));
      return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftSingle:
    case ftFMTBcd:
      if (null || (rules == TBindRules::Insert && blank))
        target.Clear();
      else
        target.SetAsFloat(StrToFloat(WireToFloatText(text)));
      return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      if (null && rules == TBindRules::Command) return target.Clear();
      // A blank date for an insert is assigned from a null value and fails like the run-time.
      if (rules == TBindRules::Insert && (null || blank))
        throw EConvertError("Could not convert variant of type (Null) into type (Date)");
      // AsDateTime gives one day-count value. The statement parameter's type decides whether it is
      // bound as a date, a time or a timestamp.
      const double value = source.AsDateTime();
      if (type == ftDate)
        target.SetAsDate(value);
      else if (type == ftTime)
        target.SetAsTime(value);
      else
        target.SetAsDateTime(value);
      return;
    }
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
      // For inserts, memo types take the parameter's stream bytes. For commands they fall through
      // to the text branch below.
      if (rules == TBindRules::Insert) {
        const std::string bytes = BinaryContent(source);
        // Empty content leaves the parameter untouched rather than cleared.
        if (!bytes.empty()) target.LoadBlob(bytes);
        return;
      }
      [[fallthrough]];
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
      if (!blank)
        target.SetAsString(text);
      else
        target.Clear();
      return;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftOraClob: {
      const std::string bytes = BinaryContent(source);
      if (!bytes.empty()) target.LoadBlob(bytes);
      return;
    }
    case ftGuid:
      // GUID text is bound exactly as sent.
      if (null)
        target.Clear();
      else
        target.SetAsString(text);
      return;
    default:
      // Any type not listed takes the request value's variant unchanged.
      target.SetValue(source.GetVariantValue());
      return;
  }
}

// Pairs request parameters with the statement's by name, walking the request list by position
// while the position is below the statement's parameter count.
template <typename Statement>
void BindParams(Statement& statement, const TWsParams& params, TBindRules rules) {
  statement.Prepare();  // the placeholders' types and sizes come from the prepared statement
  const int count = statement.ParamCount();
  // The loop is bounded by both counts. With 5 request parameters and 3 placeholders, only the
  // first 3 request parameters are looked at, even if a later one's name would match.
  for (int i = 0; i < params.Count() && i < count; ++i) {
    const TJSONParam& source = *params.Items(i);
    // A skipped parameter keeps whatever value the statement parameter already had.
    if (rules == TBindRules::Command && source.IsNull()) continue;
    // Names are matched upper-cased, so "client_id" finds CLIENT_ID. A request name with no
    // placeholder is ignored.
    TFbParam* target = statement.FindParam(UpperAscii(BindName(source.ParamName())));
    if (target == nullptr) continue;
    BindValue(*target, source, rules);
  }
}

// The driver's one-value answers.
std::string ValueJSON(TEncodeSelect encoding, const std::string& text) {
  // The text becomes one JSON value in the module's encoding.
  TJSONValue value;
  value.Encoding = encoding;
  value.SetValue(TVariant(text), true);
  return value.ToJSON();
}

// Remembers whether the connection was connected, connects, and puts it back on success.
class TConnectionUse {
 public:
  explicit TConnectionUse(TFbConnection& connection)
      : connection_(connection), was_connected_(connection.Connected()) {
    if (!was_connected_) connection_.SetConnected(true);
  }
  // Restore is called only on success paths. After a failure, Fail disconnects instead.
  void Restore() { connection_.SetConnected(was_connected_); }

 private:
  TFbConnection& connection_;
  const bool was_connected_;
};

// Builds "host/port:database". Host "db1", port 3050 and "/data/a.fdb" give
// "db1/3050:/data/a.fdb". A port of 0 or -1 gives "db1:/data/a.fdb", and a blank host gives the
// database alone.
std::string ConnectionTarget(const TConnectionDefs& defs, const std::string& database) {
  if (TrimText(defs.HostName).empty()) return database;
  std::string target = defs.HostName;
  if (defs.dbPort > 0) target.append("/").append(std::to_string(defs.dbPort));
  return target.append(":").append(database);
}

}  // namespace

void TRestDriverFirebird::SetConnection(TFirebirdConnection* connection) {
  // The old link is removed before the new one is made, so only the current connection notifies
  // this driver.
  if (connection_ == connection) return;
  if (connection_ != nullptr) RemoveFreeNotification(*connection_);
  connection_ = connection;
  // The link goes both ways, so if the connection component is destroyed first, Notification
  // clears the pointer here.
  if (connection_ != nullptr) FreeNotification(*connection_);
}

void TRestDriverFirebird::Notification(TComponent& component) {
  // After this, Db() throws rather than reaching a destroyed component.
  if (&component == connection_) connection_ = nullptr;
}

bool TRestDriverFirebird::ConnectionSet() {
  return connection_ != nullptr;
}

// Every call reaches the connection through here, so an unassigned connection raises an error that
// most callers turn into Error and MessageError.
TFbConnection& TRestDriverFirebird::Db() {
  if (connection_ == nullptr)
    throw Exception("CustomConnection undefined on server driver selected");
  return connection_->Connection();
}

void TRestDriverFirebird::Fail(const std::exception& failure, bool rollback, bool& Error,
                               std::string& MessageError) noexcept {
  // Rollback is tried only when a transaction is open. Its own failure is swallowed because the
  // disconnect follows.
  if (rollback) {
    try {
      if (connection_ != nullptr && connection_->Connection().InTransaction())
        connection_->Connection().Rollback();
    } catch (...) {
      // Disconnecting below rolls back as well.
    }
  }
  Error = true;
  // Any earlier message is replaced by the exception's text.
  MessageError = failure.what();
  Disconnect();
}

void TRestDriverFirebird::Disconnect() noexcept {
  try {
    if (connection_ != nullptr) connection_->Connection().SetConnected(false);
  } catch (...) {
    // The attachment is dropped either way.
  }
}

// The status object is wrapped as one JSON string value. If building it fails, the answer is empty
// text.
std::string TRestDriverFirebird::ErrorAnswer(const std::string& message) const {
  try {
    return ValueJSON(Encoding, "{\"STATUS\":\"NOK\",\"MENSSAGE\":\"" + message + "\"}");
  } catch (...) {
    return {};
  }
}

std::string TRestDriverFirebird::Answer(TDataSet& dataset, bool BinaryEvent,
                                        bool BinaryCompatibleMode,
                                        std::unique_ptr<TMemoryStream>& BinaryBlob) {
  // Text requests get the rows as a RESULTDATA JSON document. Binary requests are served only in
  // compatible mode and answer with empty text.
  if (!BinaryEvent) {
    TJSONValue value;
    value.Encoded = EncodeStringsJSON;
    value.Encoding = Encoding;
    value.Utf8SpecialChars = true;
    value.LoadFromDataset("RESULTDATA", dataset, EncodeStringsJSON, jmEnvelope);
    return value.ToJSON();
  }
  if (!BinaryCompatibleMode) throw Exception(kMemTableUnsupported);
  TRestClientSQLBase::SaveToStream(dataset, BinaryBlob);
  // The stream is rewound so the reader starts at its first byte.
  BinaryBlob->SetPosition(0);
  return {};
}

std::string TRestDriverFirebird::Command(const std::string& SQL, TWsParams* Params, bool& Error,
                                         std::string& MessageError,
                                         std::unique_ptr<TMemoryStream>& BinaryBlob, bool Execute,
                                         bool BinaryEvent, bool BinaryCompatibleMode) {
  // Error is reset first so a true left over from an earlier call does not survive a success.
  Error = false;
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbQuery query(&db);
    query.SetSQL(SQL);
    if (Params != nullptr) BindParams(query, *Params, TBindRules::Command);
    std::string result;
    if (Execute) {
      // After execution, a commit follows only when the connection is not in autocommit and a
      // transaction is open. The answer is then COMMANDOK.
      query.ExecSQL();
      if (!db.AutoCommit() && db.InTransaction()) db.Commit();
      result = ValueJSON(Encoding, kCommandOK);
    } else {
      query.Open();
      result = Answer(query, BinaryEvent, BinaryCompatibleMode, BinaryBlob);
    }
    // The query is closed before the connected state is restored, so no cursor stays open across a
    // disconnect.
    query.Close();
    use.Restore();
    return result;
  } catch (const std::exception& e) {
    Fail(e, true, Error, MessageError);
    return ErrorAnswer(MessageError);
  }
}

std::string TRestDriverFirebird::ExecuteCommand(const std::string& SQL, bool& Error,
                                                std::string& MessageError,
                                                std::unique_ptr<TMemoryStream>& BinaryBlob, int&,
                                                bool Execute, bool BinaryEvent, bool,
                                                bool BinaryCompatibleMode) {
  return Command(SQL, nullptr, Error, MessageError, BinaryBlob, Execute, BinaryEvent,
                 BinaryCompatibleMode);
}

std::string TRestDriverFirebird::ExecuteCommand(const std::string& SQL, TWsParams& Params,
                                                bool& Error, std::string& MessageError,
                                                std::unique_ptr<TMemoryStream>& BinaryBlob, int&,
                                                bool Execute, bool BinaryEvent, bool,
                                                bool BinaryCompatibleMode) {
  // The parameters are bound under Command rules.
  return Command(SQL, &Params, Error, MessageError, BinaryBlob, Execute, BinaryEvent,
                 BinaryCompatibleMode);
}

std::string TRestDriverFirebird::Table(const std::string& Tablename, TWsParams* Params, bool& Error,
                                       std::string& MessageError,
                                       std::unique_ptr<TMemoryStream>& BinaryBlob, bool BinaryEvent,
                                       bool BinaryCompatibleMode) {
  Error = false;
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbTable table(&db);
    table.SetTableName(Tablename);
    // The hook may set up or open the table itself. The table is opened here only if the hook left
    // it closed.
    if (OnTableBeforeOpen) OnTableBeforeOpen(table, Params, Tablename);
    if (!table.Active()) table.Open();
    std::string result = Answer(table, BinaryEvent, BinaryCompatibleMode, BinaryBlob);
    table.Close();
    use.Restore();
    return result;
  } catch (const std::exception& e) {
    Fail(e, true, Error, MessageError);
    return ErrorAnswer(MessageError);
  }
}

std::string TRestDriverFirebird::ExecuteCommandTB(const std::string& Tablename, bool& Error,
                                                  std::string& MessageError,
                                                  std::unique_ptr<TMemoryStream>& BinaryBlob, int&,
                                                  bool BinaryEvent, bool,
                                                  bool BinaryCompatibleMode) {
  return Table(Tablename, nullptr, Error, MessageError, BinaryBlob, BinaryEvent,
               BinaryCompatibleMode);
}

std::string TRestDriverFirebird::ExecuteCommandTB(const std::string& Tablename, TWsParams& Params,
                                                  bool& Error, std::string& MessageError,
                                                  std::unique_ptr<TMemoryStream>& BinaryBlob, int&,
                                                  bool BinaryEvent, bool,
                                                  bool BinaryCompatibleMode) {
  return Table(Tablename, &Params, Error, MessageError, BinaryBlob, BinaryEvent,
               BinaryCompatibleMode);
}

int TRestDriverFirebird::InsertReturnID(const std::string& SQL, TWsParams* Params, bool& Error,
                                        std::string& MessageError) {
  Error = false;
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbQuery query(&db);
    // A statement form of other databases; Firebird refuses it and the refusal is reported.
    query.SetSQL(SQL + "; SELECT LAST_INSERT_ID()ID");
    if (Params != nullptr) BindParams(query, *Params, TBindRules::Insert);
    query.Open();
    // The id stays -1 when the query returns no row.
    int id = -1;
    if (!query.Eof()) {
      const int field = query.FieldIndex("ID");
      if (field < 0) throw Exception("Field 'ID' not found");
      id = StrToInt(query.AsString(field));
    }
    query.Close();
    // The commit comes after the cursor is closed.
    if (!db.AutoCommit() && db.InTransaction()) db.Commit();
    use.Restore();
    return id;
  } catch (const std::exception& e) {
    Fail(e, true, Error, MessageError);
    // A failure returns -1 as well, so callers must check Error to tell it from an empty result.
    return -1;
  }
}

int TRestDriverFirebird::InsertMySQLReturnID(const std::string& SQL, bool& Error,
                                             std::string& MessageError) {
  return InsertReturnID(SQL, nullptr, Error, MessageError);
}

int TRestDriverFirebird::InsertMySQLReturnID(const std::string& SQL, TWsParams& Params, bool& Error,
                                             std::string& MessageError) {
  return InsertReturnID(SQL, &Params, Error, MessageError);
}

void TRestDriverFirebird::Procedure(const std::string& ProcName, TWsParams* Params, bool& Error,
                                    std::string& MessageError) {
  Error = false;
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbStoredProc proc(&db);
    proc.SetStoredProcName(ProcName);
    if (Params != nullptr) {
      try {
        proc.Prepare();
      } catch (const std::exception&) {
        // Preparing again happens on execution, which reports the failure.
      }
      // These use the same bound on both counts as BindParams. Nulls are not skipped, and the only
      // conversion is cutting string types to their Size.
      const int count = proc.ParamCount();
      for (int i = 0; i < Params->Count() && i < count; ++i) {
        const TJSONParam& source = *Params->Items(i);
        TFbParam* target = proc.FindParam(UpperAscii(BindName(source.ParamName())));
        if (target == nullptr) continue;
        if (IsStringType(target->DataType()) && target->Size() >= 1)
          target->SetAsString(FirstCharacters(source.AsString(), target->Size()));
        else
          target->SetValue(source.GetVariantValue());
      }
    }
    // Execution runs even if preparing failed above, and reports that failure itself.
    proc.ExecProc();
    if (!db.AutoCommit() && db.InTransaction()) db.Commit();
    use.Restore();
  } catch (const std::exception& e) {
    Fail(e, true, Error, MessageError);
  }
}

void TRestDriverFirebird::ExecuteProcedure(const std::string& ProcName, TWsParams& Params,
                                           bool& Error, std::string& MessageError) {
  Procedure(ProcName, &Params, Error, MessageError);
}

void TRestDriverFirebird::ExecuteProcedurePure(const std::string& ProcName, bool& Error,
                                               std::string& MessageError) {
  Procedure(ProcName, nullptr, Error, MessageError);
}

// DatasetsLine is a JSON array of objects read by pair position: 0 is the Base64 SQL, 1 the Base64
// parameter JSON, 2 the binary flag and 4 the compatible flag. The answers are joined with ", "
// and wrapped in brackets, so two lines give "[{...}, {...}]".
std::unique_ptr<TJSONValue> TRestDriverFirebird::OpenDatasets(const std::string& DatasetsLine,
                                                              bool& Error,
                                                              std::string& MessageError,
                                                              std::unique_ptr<TMemoryStream>&) {
  Error = false;
  std::string joined;
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbQuery query(&db);
    const TWsJSONArray lines(TWsJSONObject::Create(DatasetsLine));
    for (int i = 0; i < lines.ElementCount(); ++i) {
      const TWsJSONObject line = lines.GetObject(i);
      const int members = line.PairCount();
      // One query object is reused, so the previous line's cursor is closed before the SQL
      // changes.
      query.Close();
      query.SetSQL(Base64ToText(line.GetPair(0).Value));
      if (members > 1) {
        const std::string params_text = Base64ToText(line.GetPair(1).Value);
        if (!TrimText(params_text).empty()) {
          TWsParams params;
          params.FromJSON(params_text);
          for (int p = 0; p < params.Count(); ++p) {
            const TJSONParam& source = *params.Items(p);
            // Unlike BindParams, an unknown name here stops the whole batch. Each parameter also
            // takes its data type from the request value's object type.
            TFbParam* target = query.FindParam(UpperAscii(source.ParamName()));
            if (target == nullptr)
              throw Exception("Parameter '" + source.ParamName() + "' not found");
            target->SetDataType(ObjectValueToFieldType(source.ObjectValue()));
            target->SetValue(source.GetVariantValue());
          }
        }
      }
      // A missing flag counts as false.
      const bool binary = members > 2 && TextIsTrue(line.GetPair(2).Value);
      const bool compatible = members > 4 && TextIsTrue(line.GetPair(4).Value);
      query.Open();
      if (i > 0) joined.append(", ");
      if (!binary) {
        TJSONValue value;
        value.Encoding = Encoding;
        value.Utf8SpecialChars = true;
        value.LoadFromDataset("RESULTDATA", query, EncodeStringsJSON, jmEnvelope);
        joined.append(value.ToJSON());
      } else {
        std::unique_ptr<TMemoryStream> stream;
        // In binary mode the stream is Base64-encoded under BinaryRequest. Without compatible
        // mode, Answer throws and the batch stops.
        Answer(query, true, compatible, stream);
        joined.append("{\"BinaryRequest\":\"")
            .append(stream ? StreamToBase64(*stream) : std::string())
            .append("\"}");
      }
    }
    query.Close();
    use.Restore();
  } catch (const std::exception& e) {
    // There is no rollback here. Any results gathered so far are dropped: a failure on the second
    // line gives "[{"STATUS":"NOK",...}]".
    Fail(e, false, Error, MessageError);
    joined = "{\"STATUS\":\"NOK\",\"MENSSAGE\":\"" + MessageError + "\"}";
  }
  auto result = std::make_unique<TJSONValue>();
  result->Encoding = Encoding;
  result->ObjectValue = ovString;
  // The whole array goes back as one string-valued JSON value.
  result->SetValue(TVariant("[" + joined + "]"), EncodeStringsJSON);
  return result;
}

void TRestDriverFirebird::GetTableNames(TStringList& TableNames, bool& Error,
                                        std::string& MessageError) {
  // The list is cleared first, so it is empty after a failure.
  TableNames.clear();
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TableNames = db.GetTableNames();
    use.Restore();
  } catch (const std::exception& e) {
    Fail(e, false, Error, MessageError);
  }
}

namespace {

// "schema.table": the schema becomes the connection's catalog; Firebird names are upper case.
std::string TablePart(TFirebirdConnection& component, const std::string& name) {
  // "sales.orders" sets the connection's Catalog to "sales" and returns "orders"; ".orders" keeps
  // the catalog. The Catalog change stays on the connection after the call.
  std::string table = name;
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
    const std::string schema = name.substr(0, dot);
    table = name.substr(dot + 1);
    if (!schema.empty()) component.Connection().Catalog = schema;
  }
  // With a Protocol containing "firebird" in any letter case, "orders" becomes "ORDERS".
  if (LowerAscii(component.Protocol).find("firebird") != std::string::npos)
    table = UpperAscii(table);
  return table;
}

}  // namespace

void TRestDriverFirebird::GetFieldNames(const std::string& TableName, TStringList& FieldNames,
                                        bool& Error, std::string& MessageError) {
  FieldNames.clear();
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    // connection_ is known to be set here, because Db() succeeded.
    FieldNames = db.GetColumnNames(TablePart(*connection_, TableName));
    use.Restore();
  } catch (const std::exception& e) {
    Fail(e, false, Error, MessageError);
  }
}

void TRestDriverFirebird::GetKeyFieldNames(const std::string& TableName, TStringList& FieldNames,
                                           bool& Error, std::string& MessageError) {
  FieldNames.clear();
  TFbConnection& db = Db();
  // Connecting happens before the protected block: its failure reaches the caller.
  if (!db.Connected()) db.SetConnected(true);
  try {
    FieldNames = db.GetPrimaryKeyColumns(TablePart(*connection_, TableName));
  } catch (const std::exception& e) {
    Error = true;
    MessageError = e.what();
  }
  // This always disconnects, even when the connection was already connected before the call,
  // unlike the calls that use TConnectionUse.
  Disconnect();
}

void TRestDriverFirebird::GetProcNames(TStringList& ProcNames, bool& Error,
                                       std::string& MessageError) {
  ProcNames.clear();
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    ProcNames = db.GetProcedureNames();
    use.Restore();
  } catch (const std::exception& e) {
    Fail(e, false, Error, MessageError);
  }
}

void TRestDriverFirebird::GetProcParams(const std::string& ProcName, TStringList& ParamNames,
                                        bool& Error, std::string& MessageError) {
  ParamNames.clear();
  try {
    TFbConnection& db = Db();
    TConnectionUse use(db);
    TFbStoredProc proc(&db);
    proc.SetStoredProcName(ProcName);
    proc.Prepare();
    for (int i = 0; i < proc.ParamCount(); ++i) {
      const TFbParam& param = proc.Param(i);
      // Each entry reads "name|type|size|precision", with the type as FieldTypeToText renders it.
      ParamNames.push_back(param.Name() + "|" + FieldTypeToText(param.DataType()) + "|" +
                           std::to_string(param.Size()) + "|" + std::to_string(param.Precision()));
    }
    use.Restore();
  } catch (const std::exception& e) {
    Fail(e, false, Error, MessageError);
  }
}

// Nothing is created; the driver works only on the connection component assigned to it.
void TRestDriverFirebird::CreateConnection(const TConnectionDefs&, std::unique_ptr<TComponent>&) {}

void TRestDriverFirebird::PrepareConnection(std::shared_ptr<TConnectionDefs>& ConnectionDefs) {
  // Without definitions, the configured settings stay in force.
  if (!ConnectionDefs) return;
  TFbConnection& db = Db();
  switch (ConnectionDefs->DriverType) {
    case dbtFirebird:
    case dbtInterbase:
    case dbtMySQL:
    case dbtOracle:
    case dbtMsSQL:
    case dbtPostgreSQL:
    case dbtSQLLite:
    case dbtODBC:
    case dbtAdo:
      break;
    default:
      // Undefined, Access, dBase and Paradox definitions leave the connection untouched.
      return;  // nothing to apply
  }
  // Protocol is set before the check below, so it changes even when that check then throws.
  connection_->Protocol = ConnectionDefs->Protocol;
  // The hook may change or drop the definitions. If they are dropped, nothing further is applied.
  if (OnPrepareConnection) OnPrepareConnection(ConnectionDefs);
  if (!ConnectionDefs) return;
  const TConnectionDefs& defs = *ConnectionDefs;
  // SQLite, ODBC and ADO are addressed by a file or data-source name alone, without host or port.
  const bool server_kind =
      defs.DriverType != dbtSQLLite && defs.DriverType != dbtODBC && defs.DriverType != dbtAdo;
  const std::string database =
      defs.DriverType == dbtODBC || defs.DriverType == dbtAdo ? defs.DataSource : defs.DatabaseName;
  // A client may only name a database this server lists, never one of its own choosing
  // with credentials of its own.
  const std::string target = server_kind ? ConnectionTarget(defs, database) : database;
  // The match is exact and letter-case sensitive. "db1/3050:/data/a.fdb" must appear in
  // AllowedDatabases in exactly that form.
  if (std::find(AllowedDatabases.begin(), AllowedDatabases.end(), target) == AllowedDatabases.end())
    throw Exception("Connection definitions for database \"" + target +
                    "\" are not allowed on this server");
  // The settings are changed on a copy and stored only after the check has passed and the
  // connection is closed.
  TFbConnectionSettings settings = db.Settings;
  if (server_kind) {
    // An empty character set keeps the configured one: texts would otherwise arrive unconverted.
    if (!TrimText(defs.Charset).empty()) settings.CharacterSet = defs.Charset;
    settings.Database = defs.DatabaseName;
    settings.Host = defs.HostName;
    settings.Port = defs.dbPort;
    settings.User = defs.Username;
    settings.Password = defs.Password;
  } else {
    settings.Database = database;
  }
  // Disconnecting makes the next connect use the new settings.
  if (db.Connected()) db.SetConnected(false);
  db.Settings = settings;
}

void TRestDriverFirebird::Close() {
  if (connection_ != nullptr) connection_->Connection().SetConnected(false);
}

}  // namespace quitandeiro
