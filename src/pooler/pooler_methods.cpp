/*
 * Serves the reserved pooler method names of a request. RunPoolerMethod answers the two list
 * methods and EchoPooler itself, and looks every other name up in kMethods. Each entry builds a
 * TPoolerCall and hands Run two callbacks: one reads inputs before the protected block, the other
 * calls the driver inside it. Run finds the pooler named by the "Pooler" parameter, checks its
 * access tag, copies the pooler's string options onto the driver, prepares the connection and runs
 * the work. Whatever the work leaves in the call's public fields is then written back into the
 * request's parameters, shaped by the method's TForm, and the dispatch status follows the "Error"
 * parameter.
 */
#include "pooler/pooler_methods.h"

#include <array>
#include <functional>

#include "events/server_events.h"
#include "pooler/rest_pooler_db.h"
#include "wire/encoding.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// Message of the exception Run throws when the driver reports no connection set.
constexpr const char* kNoConnection = "CustomConnection undefined on server driver selected";
// Run writes this into MessageError as plain text, while messages written by WriteOutputs go out
// in Base64.
constexpr const char* kBadAccessTag = "Invalid Access tag...";

// A component is hidden from a request when its access tag is set and differs from the
// request's own.
bool TagRefused(const std::string& component_tag, const std::string& request_tag) {
  // Only the emptiness test trims the component's tag; the comparison does not. A tag of spaces
  // hides nothing, while a tag "abc" hides the component from requests whose tag is "" or "abc ".
  return !TrimText(component_tag).empty() && component_tag != request_tag;
}

// Joins the module's class name and the component name with a dot, so "TDM" and "Pooler1" give
// "TDM.Pooler1". FindPooler compares this name without regard to ASCII case, while EchoPooler
// compares it exactly.
std::string PoolerName(const TServerMethodDataModule& module, const TComponent& component) {
  std::string name(module.ClassName());
  name.push_back('.');
  name.append(component.Name());
  return name;
}

// Lists the module's components of type T that the request may see, in component order and joined
// with "|", e.g. "TDM.A|TDM.B". Components of other types, or whose tag is refused, are skipped.
template <typename T>
std::string VisibleList(const TServerMethodDataModule& module, const std::string& access_tag) {
  std::string list;
  for (TComponent* component : module.Components()) {
    const T* typed = dynamic_cast<const T*>(component);
    if (typed == nullptr || TagRefused(typed->AccessTag, access_tag)) continue;
    if (!list.empty()) list.push_back('|');
    list.append(PoolerName(module, *typed));
  }
  return list;
}

// TextOf reads the variant value as text and StringOf the string form. Both give an empty string
// for a missing parameter, and BooleanOf gives false.
std::string TextOf(const TJSONParam* param) {
  return param == nullptr ? std::string() : param->GetVariantValue().ToText();
}
bool BooleanOf(const TJSONParam* param) {
  return param != nullptr && param->AsBoolean();
}
std::string StringOf(const TJSONParam* param) {
  return param == nullptr ? std::string() : param->AsString();
}
// Read without deciphering.
std::string PlainStringOf(TJSONParam* param) {
  // Ciphering stays switched off on the parameter after this read.
  if (param == nullptr) return {};
  param->CriptOptions.Use = false;
  return param->AsString();
}

// Result forms.
enum class TForm { Command, Apply, Cache, Names, Identifier, Datasets };

// One run of a pooler-step method: the common steps around the method's own driver call.
class TPoolerCall {
 public:
  // The call holds references to the request's module, parameters and dispatch state, so it must
  // not outlive the RunPoolerMethod invocation that builds it.
  TPoolerCall(TServerMethodDataModule& module, TWsParams& params, TDispatchState& state)
      : module_(module), params_(params), state_(state) {}

  // The method's own part, run inside the protected block once the driver is ready.
  using TWork = std::function<void(TPoolerCall&)>;

  // inputs: read before the protected block (failures there end the request).
  void Run(TForm form, const std::function<void(TPoolerCall&)>& inputs, const TWork& work) {
    // An unknown pooler returns before the driver is touched and leaves every output parameter as
    // the request sent it.
    TRestPoolerDB* pooler = FindPooler();
    if (pooler == nullptr) return;  // P1: nothing written
    // A refused tag writes only the plain message and Error and skips WriteOutputs, so
    // RowsAffected and Result keep the values the request sent.
    if (TagRefused(pooler->AccessTag, state_.AccessTag)) {
      if (TJSONParam* message = Param("MessageError")) message->SetAsString(kBadAccessTag);
      if (TJSONParam* error = Param("Error")) error->SetAsBoolean(true);
      return;
    }
    // A pooler without a driver also returns with no outputs written.
    driver = pooler->RESTDriver();
    if (driver == nullptr) return;  // P3
    // error starts from the request's own Error value, and the driver calls receive it by
    // reference.
    error = BooleanOf(Param("Error"));
    // Inputs run outside the try block, so an exception there leaves Run without WriteOutputs and
    // goes up to the caller.
    if (inputs) inputs(*this);
    // The driver works with the settings of the pooler that was named and with the request's
    // EncodeStrings choice.
    driver->Encoding = pooler->Encoding;
    driver->EncodeStringsJSON = state_.EncodeStrings;
    driver->StrsTrim = pooler->StrsTrim;
    driver->StrsEmpty2Null = pooler->StrsEmpty2Null;
    driver->StrsTrim2Len = pooler->StrsTrim2Len;
    try {
      // The connection must be set and prepared with the request's connection definitions before
      // the work runs. Any std::exception from these steps or from the work sets error, and its
      // text becomes the message.
      if (!driver->ConnectionSet()) throw Exception(kNoConnection);
      driver->PrepareConnection(state_.ConnectionDefs);
      work(*this);
    } catch (const std::exception& e) {
      error = true;
      message = e.what();
    }
    // Outputs are written whether the work succeeded or failed.
    WriteOutputs(form);
  }

  TJSONParam* Param(const char* name) const { return params_.GetRecName(name); }
  TDispatchState& State() { return state_; }

  // Filled by the method's work.
  TRestDriver* driver = nullptr;
  // error, message and rows_affected are passed by reference to the driver calls and read back by
  // WriteOutputs.
  bool error = false;
  std::string message;
  int rows_affected = 0;
  // In the Command form, text_result becomes the Result, or blob does for binary requests.
  std::string text_result;
  std::unique_ptr<TMemoryStream> blob;
  // value feeds the Apply, Cache and Datasets forms.
  std::unique_ptr<TJSONValue> value;
  // -1 means no identifier, and it is written as the text "-1".
  int identifier = -1;
  std::unique_ptr<TWsParams> request_params;  // "Params" as its own list, when sent

  // Parses "Params" into a list of its own; null when the request has none.
  void ReadRequestParams() {
    // request_params stays null when no "Params" was sent, which selects the driver overloads
    // without a parameter list.
    const TJSONParam* param = Param("Params");
    if (param == nullptr) return;
    request_params = std::make_unique<TWsParams>();
    request_params->FromJSON(TextOf(param));
  }

  // Form D: the list goes into "Result" right after the driver call.
  void WriteNames(const TStringList& names) {
    // Each name is followed by CRLF, so names A and B give "A\r\nB\r\n", and an empty list gives
    // an empty string. The text is stored with ciphering off.
    TJSONParam* result = Param("Result");
    if (result == nullptr) return;
    std::string text;
    for (const std::string& name : names) text.append(name).append("\r\n");
    result->CriptOptions.Use = false;
    result->SetAsString(text);
  }

 private:
  TRestPoolerDB* FindPooler() const {
    // Both the requested name and each pooler's name are upper-cased, so "tdm.pooler1" finds
    // TDM.Pooler1; the first match in component order wins.
    const std::string wanted = UpperAscii(TextOf(Param("Pooler")));
    for (TComponent* component : module_.Components()) {
      auto* pooler = dynamic_cast<TRestPoolerDB*>(component);
      if (pooler != nullptr && UpperAscii(PoolerName(module_, *pooler)) == wanted) return pooler;
    }
    return nullptr;
  }

  void WriteOutputs(TForm form) {
    // A non-empty message is sent in Base64 with ciphering off; an empty one leaves MessageError
    // untouched.
    if (!message.empty()) {
      if (TJSONParam* param = Param("MessageError")) {
        param->CriptOptions.Use = false;
        param->SetAsString(TextToBase64(message));
      }
    }
    if (TJSONParam* param = Param("Error")) param->SetAsBoolean(error);
    // Only the Command and Apply forms report RowsAffected.
    if (form == TForm::Command || form == TForm::Apply)
      if (TJSONParam* param = Param("RowsAffected")) param->SetAsInteger(rows_affected);
    TJSONParam* result = Param("Result");
    if (result == nullptr) return;
    switch (form) {
      case TForm::Command:
        // A binary request without error gets the driver's blob stream. An error or an empty text
        // gives an empty Result with the true flag. Otherwise the text keeps the parameter's own
        // Encoded flag.
        if (state_.Binary && !error)
          result->LoadFromStream(blob.get(), true);
        else if (error || text_result.empty())
          result->SetValue("", true);
        else
          result->SetValue(text_result, result->Encoded());
        break;
      case TForm::Apply:
        // The Apply and Cache forms leave Result as sent when the call failed; Apply writes the
        // value's JSON, and Cache writes the value's Value() as text.
        if (error) break;
        result->CriptOptions.Use = false;
        if (value)
          result->SetValue(value->ToJSON(), result->Encoded());
        else
          result->SetValue("", true);
        break;
      case TForm::Cache:
        if (error) break;
        if (value)
          result->SetValue(value->Value().ToText(), result->Encoded());
        else
          result->SetValue("", true);
        break;
      case TForm::Names:
        break;  // written inside the protected block
      case TForm::Identifier:
        if (identifier == -1)
          result->SetValue("-1", true);
        else
          result->SetValue(std::to_string(identifier), result->Encoded());
        break;
      case TForm::Datasets:
        // Binary requests get the value's bytes copied into a fresh stream, rewound to position 0
        // so LoadFromStream reads from its start. Other requests get the value's JSON.
        if (!value || value->IsNull()) {
          result->SetValue("", true);
        } else if (state_.Binary) {
          TMemoryStream bytes;
          bytes.Write(value->Bytes().data(), value->Bytes().size());
          bytes.SetPosition(0);
          result->LoadFromStream(&bytes, true);
        } else {
          result->SetValue(value->ToJSON(), true);
        }
        break;
    }
  }

  TServerMethodDataModule& module_;
  TWsParams& params_;
  TDispatchState& state_;
};

using TMethod = void (*)(TPoolerCall&);

// The table form reads rsttablename, and the statement form reads SQL and the Execute flag. The
// request's Binary, Metadata and BinaryCompatible flags pass straight through to the driver.
void ExecuteCommandPure(TPoolerCall& c, bool table) {
  c.Run(TForm::Command, nullptr, [table](TPoolerCall& c) {
    TDispatchState& s = c.State();
    if (table) {
      const std::string name = StringOf(c.Param("rsttablename"));
      c.text_result = c.driver->ExecuteCommandTB(name, c.error, c.message, c.blob, c.rows_affected,
                                                 s.Binary, s.Metadata, s.BinaryCompatible);
    } else {
      const bool execute = BooleanOf(c.Param("Execute"));
      const std::string sql = TextOf(c.Param("SQL"));
      c.text_result = c.driver->ExecuteCommand(sql, c.error, c.message, c.blob, c.rows_affected,
                                               execute, s.Binary, s.Metadata, s.BinaryCompatible);
    }
  });
}

// Execute and Params are read before the protected block, so a Params text that fails to parse
// ends the request without outputs.
void ExecuteCommandJSON(TPoolerCall& c, bool table) {
  bool execute = false;
  c.Run(
      TForm::Command,
      [&execute, table](TPoolerCall& c) {
        if (!table) execute = BooleanOf(c.Param("Execute"));
        c.ReadRequestParams();
      },
      [&execute, table](TPoolerCall& c) {
        TDispatchState& s = c.State();
        // Without a parameter list the compatible stream is not offered.
        const bool compatible = c.request_params ? s.BinaryCompatible : false;
        if (table) {
          const std::string name = StringOf(c.Param("rsttablename"));
          c.text_result =
              c.request_params
                  ? c.driver->ExecuteCommandTB(name, *c.request_params, c.error, c.message, c.blob,
                                               c.rows_affected, s.Binary, s.Metadata, compatible)
                  : c.driver->ExecuteCommandTB(name, c.error, c.message, c.blob, c.rows_affected,
                                               s.Binary, s.Metadata, compatible);
        } else {
          const std::string sql = TextOf(c.Param("SQL"));
          c.text_result =
              c.request_params
                  ? c.driver->ExecuteCommand(sql, *c.request_params, c.error, c.message, c.blob,
                                             c.rows_affected, execute, s.Binary, s.Metadata,
                                             compatible)
                  : c.driver->ExecuteCommand(sql, c.error, c.message, c.blob, c.rows_affected,
                                             execute, s.Binary, s.Metadata, compatible);
        }
      });
}

// sql is read for both forms but only the statement form uses it. Massive is read without
// deciphering, and the parameter list goes to the driver as a pointer that is null when no Params
// was sent.
void ApplyUpdates(TPoolerCall& c, bool table) {
  std::string sql;
  c.Run(
      TForm::Apply,
      [&sql](TPoolerCall& c) {
        c.ReadRequestParams();
        sql = TextOf(c.Param("SQL"));  // read by both, used by the statement form only
      },
      [&sql, table](TPoolerCall& c) {
        const std::string massive = PlainStringOf(c.Param("Massive"));
        c.value = table ? c.driver->ApplyUpdatesTB(massive, c.request_params.get(), c.error,
                                                   c.message, c.rows_affected)
                        : c.driver->ApplyUpdates(massive, sql, c.request_params.get(), c.error,
                                                 c.message, c.rows_affected);
      });
}

// which selects the driver call: 0 is the statement cache and 1 the table cache, both read from
// MassiveCache, and 2 is the SQL cache read from MassiveSQLCache.
void MassiveCache(TPoolerCall& c, int which) {
  c.Run(TForm::Cache, nullptr, [which](TPoolerCall& c) {
    if (which == 2) {
      c.value = c.driver->ProcessMassiveSQLCache(StringOf(c.Param("MassiveSQLCache")), c.error,
                                                 c.message);
      return;
    }
    const std::string cache = StringOf(c.Param("MassiveCache"));
    c.value = which == 0 ? c.driver->ApplyUpdates_MassiveCache(cache, c.error, c.message)
                         : c.driver->ApplyUpdates_MassiveCacheTB(cache, c.error, c.message);
  });
}

// which selects 0 for table names, 1 for field names or 2 for key field names of TableName.
// Because the list is written inside the protected block, an exception before WriteNames leaves
// Result as sent.
void NameList(TPoolerCall& c, int which) {
  c.Run(TForm::Names, nullptr, [which](TPoolerCall& c) {
    TStringList names;
    if (which == 0) {
      c.driver->GetTableNames(names, c.error, c.message);
    } else {
      const std::string table = PlainStringOf(c.Param("TableName"));
      if (which == 1)
        c.driver->GetFieldNames(table, names, c.error, c.message);
      else
        c.driver->GetKeyFieldNames(table, names, c.error, c.message);
    }
    c.WriteNames(names);
  });
}

// Serves both INSERTMYSQLRETURNID names; whether Params was sent, not the name, picks the driver
// overload.
void InsertReturnID(TPoolerCall& c) {
  c.Run(
      TForm::Identifier, [](TPoolerCall& c) { c.ReadRequestParams(); },
      [](TPoolerCall& c) {
        const std::string sql = TextOf(c.Param("SQL"));
        c.identifier = c.request_params ? c.driver->InsertMySQLReturnID(sql, *c.request_params,
                                                                        c.error, c.message)
                                        : c.driver->InsertMySQLReturnID(sql, c.error, c.message);
      });
}

void OpenDatasets(TPoolerCall& c) {
  c.Run(TForm::Datasets, nullptr, [](TPoolerCall& c) {
    c.value = c.driver->OpenDatasets(TextOf(c.Param("LinesDataset")), c.error, c.message, c.blob);
  });
}

// RunPoolerMethod compares names exactly against this table, so entry names must stay upper case.
struct TMethodEntry {
  const char* name;
  TMethod run;
};

// The pooler-step methods, after GetPoolerList, GetServerEventsList and EchoPooler.
const std::array<TMethodEntry, 15> kMethods = {{
    {"EXECUTECOMMANDPUREJSON", [](TPoolerCall& c) { ExecuteCommandPure(c, false); }},
    {"EXECUTECOMMANDPUREJSONTB", [](TPoolerCall& c) { ExecuteCommandPure(c, true); }},
    {"EXECUTECOMMANDJSON", [](TPoolerCall& c) { ExecuteCommandJSON(c, false); }},
    {"EXECUTECOMMANDJSONTB", [](TPoolerCall& c) { ExecuteCommandJSON(c, true); }},
    {"APPLYUPDATES", [](TPoolerCall& c) { ApplyUpdates(c, false); }},
    {"APPLYUPDATESTB", [](TPoolerCall& c) { ApplyUpdates(c, true); }},
    {"APPLYUPDATES_MASSIVECACHE", [](TPoolerCall& c) { MassiveCache(c, 0); }},
    {"APPLYUPDATES_MASSIVECACHETB", [](TPoolerCall& c) { MassiveCache(c, 1); }},
    {"PROCESSMASSIVESQLCACHE", [](TPoolerCall& c) { MassiveCache(c, 2); }},
    {"GETTABLENAMES", [](TPoolerCall& c) { NameList(c, 0); }},
    {"GETFIELDNAMES", [](TPoolerCall& c) { NameList(c, 1); }},
    {"GETKEYFIELDNAMES", [](TPoolerCall& c) { NameList(c, 2); }},
    {"INSERTMYSQLRETURNID_PARAMS", [](TPoolerCall& c) { InsertReturnID(c); }},
    {"INSERTMYSQLRETURNID", [](TPoolerCall& c) { InsertReturnID(c); }},
    {"OPENDATASETS", [](TPoolerCall& c) { OpenDatasets(c); }},
}};

// Creates Result as an output parameter when the request did not send one, so the list always
// reaches the reply.
void WriteList(TWsParams& params, const std::string& list) {
  TJSONParam* result = params.GetRecName("Result");
  if (result == nullptr) {
    result = &params.CreateParam("Result");
    result->SetObjectDirection(odOUT);
  }
  result->SetValue(list, result->Encoded());
}

// Answers the caller's IP when the named pooler exists and its tag allows the request. The name
// match is exact, and the search stops at the first pooler with that name. Result receives the IP,
// or an empty string when no pooler matched or the tag refused.
bool EchoPooler(TServerMethodDataModule& module, TWsParams& params, TDispatchState& state) {
  state.Result = kDispatchNOK;
  bool found = false, refused = false;
  std::string ip;
  if (const TJSONParam* pooler_param = params.GetRecName("Pooler")) {
    const std::string wanted = TextOf(pooler_param);
    for (TComponent* component : module.Components()) {
      auto* pooler = dynamic_cast<TRestPoolerDB*>(component);
      if (pooler == nullptr || PoolerName(module, *pooler) != wanted) continue;
      if (TagRefused(pooler->AccessTag, state.AccessTag))
        refused = true;
      else
        found = true, ip = state.PeerIP;
      break;
    }
    if (TJSONParam* result = params.GetRecName("Result")) result->SetValue(ip, result->Encoded());
  }
  // Success needs both the pooler and a non-empty peer IP, so a found pooler with an empty IP
  // reports kDispatchBadPooler with code 405.
  if (found && !ip.empty()) {
    state.Result = kDispatchOK;
    return true;
  }
  state.Result = refused ? kDispatchBadTag : kDispatchBadPooler;
  state.ErrorCode = 405;
  return false;
}

}  // namespace

// Names are compared after upper-casing, so "echopooler" counts. GETEVENTS is reserved here even
// though RunPoolerMethod does not serve it.
bool IsReservedMethodName(std::string_view name) {
  const std::string upper = UpperAscii(name);
  if (upper == "GETPOOLERLIST" || upper == "GETSERVEREVENTSLIST" || upper == "ECHOPOOLER" ||
      upper == "GETEVENTS")
    return true;
  for (const TMethodEntry& entry : kMethods)
    if (upper == entry.name) return true;
  return false;
}

std::string VisiblePoolerList(const TServerMethodDataModule& module,
                              const std::string& access_tag) {
  return VisibleList<TRestPoolerDB>(module, access_tag);
}

std::string VisibleServerEventsList(const TServerMethodDataModule& module,
                                    const std::string& access_tag) {
  return VisibleList<TWsServerEvents>(module, access_tag);
}

bool RunPoolerMethod(TServerMethodDataModule& module, const std::string& method, TWsParams& params,
                     TDispatchState& state, bool& handled) {
  // The list methods always succeed; a request whose tag refuses every component gets an empty
  // list.
  if (method == "GETPOOLERLIST" || method == "GETSERVEREVENTSLIST") {
    WriteList(params, method == "GETPOOLERLIST" ? VisiblePoolerList(module, state.AccessTag)
                                                : VisibleServerEventsList(module, state.AccessTag));
    state.Result = kDispatchOK;
    handled = true;
    return true;
  }
  if (method == "ECHOPOOLER") {
    // handled carries EchoPooler's success, while the return value is true because the name was a
    // pooler method.
    handled = EchoPooler(module, params, state);
    return true;
  }
  for (const TMethodEntry& entry : kMethods) {
    if (method != entry.name) continue;
    TPoolerCall call(module, params, state);
    entry.run(call);
    // The status follows the Error parameter as written back. After an early return it is the
    // request's own value, so an unknown pooler with no Error parameter reports kDispatchOK.
    const TJSONParam* error = params.GetRecName("Error");
    state.Result = BooleanOf(error) ? kDispatchNOK : kDispatchOK;
    handled = true;
    return true;
  }
  return false;
}

}  // namespace quitandeiro
