/*
 * Tests for RunServerEvent and its answer helpers, built on small data modules. RunServerEvent
 * finds the catalogue and the event, checks the HTTP method, the access tag and the authorization
 * hook, and then runs the before-execute hook and a handler. It reports the outcome through the
 * status, mode, parameters, result and content type of the call. TCall holds these inputs and
 * outputs with the dispatcher's start values. BuildEventAnswer turns the call's outputs into the
 * reply text. BuildEventCatalogue writes a catalogue description into "Error", "MessageError" and
 * "Result" parameters.
 */
#include "events/event_execution.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "delivery_module.h"
#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {
namespace {

using testing::kDeliveryCatalogue;
using testing::TDeliveryModule;

// The result text set when no event matches the name.
constexpr const char* kNotFound = "Event not found...";

// One call as the dispatcher makes it: inputs with the pipeline's start values, and the outputs.
struct TCall {
  std::string event_name;
  // Empty lets RunServerEvent pick the catalogue by itself; other values select a catalogue, as
  // the selection test below shows.
  std::string server_event_name;
  TRequestType request_type = rtGet;
  std::string access_tag;
  std::vector<std::string> header{"Host: localhost:2121", "User-Agent: teste"};
  std::string content_type;
  // Starts at 200; some tests set another start value to see whether it survives.
  int status = 200;
  // Replaced by the event's JsonMode on success and by jmPureJSON when a call is refused or fails.
  TJsonMode mode = jmEnvelope;
  TWsParams params;
  std::string result;
  bool handled = false;

  explicit TCall(std::string event) : event_name(std::move(event)) {}

  // Adds an input parameter (odIN) and returns the call, so several calls can be chained before
  // Run.
  TCall& Param(const std::string& name, const std::string& value) {
    TJSONParam& p = params.CreateParam(name);
    p.SetObjectDirection(odIN);
    p.SetAsString(value);
    return *this;
  }
  // handled records whether an event was found. The other fields are read back afterwards as
  // RunServerEvent left them.
  TCall& Run(TServerMethodDataModule& module) {
    handled = RunServerEvent(module, event_name, header, request_type, access_tag, content_type,
                             status, mode, params, result, server_event_name);
    return *this;
  }
};

// A module with one catalogue holding one event "Eco" whose handler runs the given body.
class TEchoModule : public TServerMethodDataModule {
 public:
  // event_ points into the catalogue that the module's component owns, so it stays valid while the
  // module lives.
  TEchoModule() : events_(CreateComponent<TWsServerEvents>("Catalogo")) {
    event_ = events_.Events().Add();
    event_->SetName("Eco");
  }
  std::string_view ClassName() const override { return "TEco"; }
  TWsServerEvents& Events() { return events_; }
  TWsEvent& Event() { return *event_; }

 private:
  TWsServerEvents& events_;
  TWsEvent* event_;
};

// The event name matches whatever its case. The caller's "entrada" merges into the declared
// "Entrada", and "host" is the second parameter. Only the in-out parameter is put in the answer,
// and it is encoded: "MTIz" is the Base64 of "123". A handler that leaves the result empty gets
// the OK text.
TEST(RunServerEvent, TypicalCallAnswersTheOKTextWithEntradaInTheEnvelope) {
  TDeliveryModule module;
  TCall call("LISTAENTREGA");
  call.Param("entrada", "123").Param("host", "localhost").Run(module);

  EXPECT_TRUE(call.handled);
  EXPECT_EQ(call.status, 200);
  EXPECT_EQ(call.mode, jmEnvelope);
  EXPECT_EQ(call.result, kStatusOK);
  EXPECT_EQ(module.last_entrada, "123");
  EXPECT_EQ(call.params.Count(), 2);
  EXPECT_EQ(BuildEventAnswer(call.result, call.mode, call.params, true),
            R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"true", )"
            R"("ValueType":"ovString", "ENTRADA":"MTIz"}], )"
            R"("RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})");

  // An event without a handler answers the same way.
  TCall entregou("entregoupedido");
  entregou.Run(module);
  EXPECT_TRUE(entregou.handled);
  EXPECT_EQ(entregou.result, kStatusOK);
  EXPECT_EQ(entregou.mode, jmEnvelope);
  // Even with no input, the declared "Entrada" is added to the parameters.
  EXPECT_EQ(entregou.params.Count(), 1);
  EXPECT_EQ(module.calls, 1);
}

// The 403 text lists the methods in a fixed order (GET, PATCH, DELETE) whatever order the routes
// use. Empty routes give a 500 error, and crAll accepts DELETE.
TEST(RunServerEvent, RefusesMethodsTheRoutesDoNotAccept) {
  struct Case {
    TWsRoutes routes;
    TRequestType type;
    int status;
    std::string result;
  };
  for (const Case& c : std::vector<Case>{
           {{crPost, crPut}, rtGet, 403, "Request rejected. Acceptable HTTP methods: POST, PUT"},
           {{crDelete, crGet, crPatch},
            rtPost,
            403,
            "Request rejected. Acceptable HTTP methods: GET, PATCH, DELETE"},
           {{}, rtPost, 500, "Acceptable HTTP methods not defined on server"},
           {{crGet}, rtGet, 200, kStatusOK},
           {{crAll}, rtDelete, 200, kStatusOK},
       }) {
    TDeliveryModule module;
    module.ServerEvents().Events().Items(0)->Routes = c.routes;
    TCall call("ListaEntrega");
    call.request_type = c.type;
    call.Run(module);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.status, c.status) << c.result;
    EXPECT_EQ(call.result, c.result);
    const bool allowed = c.status == 200;
    EXPECT_EQ(module.calls, allowed ? 1 : 0) << c.result;
    EXPECT_EQ(call.mode, allowed ? jmEnvelope : jmPureJSON) << c.result;
    // A refused call is not fitted: the declared parameter is not added.
    EXPECT_EQ(call.params.Count(), allowed ? 1 : 0) << c.result;
  }
}

// The tag must match exactly, case included. When "wsencodestrings" is on, the error text is sent
// as Base64. A component tag made only of spaces and tabs counts as unset, so an empty request tag
// passes.
TEST(RunServerEvent, ChecksTheAccessTagExactly) {
  struct Case {
    const char* component_tag;
    const char* request_tag;
    bool encode_strings;
    int status;
    std::string result;
  };
  for (const Case& c : std::vector<Case>{
           {"segredo", "", false, 401, "Invalid Access tag..."},
           {"segredo", "SEGREDO", false, 401, "Invalid Access tag..."},
           {"segredo", "outro", true, 401, TextToBase64("Invalid Access tag...")},
           {"segredo", "segredo", true, 200, kStatusOK},
           {" \t", "", false, 200, kStatusOK},
       }) {
    TDeliveryModule module;
    module.ServerEvents().AccessTag = c.component_tag;
    TCall call("ListaEntrega");
    call.access_tag = c.request_tag;
    if (c.encode_strings) call.Param("wsencodestrings", "true");
    call.Run(module);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.status, c.status) << c.request_tag;
    EXPECT_EQ(call.result, c.result) << c.request_tag;
    EXPECT_EQ(module.calls, c.status == 200 ? 1 : 0) << c.request_tag;
    EXPECT_EQ(call.mode, c.status == 200 ? jmEnvelope : jmPureJSON);
  }
}

// A rejection turns a status of 200 or 0 into 401, but keeps any other status, whether the hook
// set it (403) or it was there from the start (302). A non-empty ResultError becomes the result
// with the "text/html" content type. Otherwise the default message is used and the content type
// stays empty. When the call is accepted, the error text is ignored.
TEST(RunServerEvent, AuthorizationHookCanRejectTheCall) {
  struct Case {
    bool reject;
    const char* error;
    int start_status;
    int hook_status;  // -1: the hook leaves it
    int status;
    const char* result;
    const char* content_type;
  };
  for (const Case& c : std::vector<Case>{
           {true, "<b>Proibido</b>", 200, -1, 401, "<b>Proibido</b>", "text/html"},
           {true, "", 200, -1, 401, "The Requested URL was Rejected", ""},
           {true, "", 200, 403, 403, "The Requested URL was Rejected", ""},
           {true, "", 200, 0, 401, "The Requested URL was Rejected", ""},
           {true, "", 302, -1, 302, "The Requested URL was Rejected", ""},
           {false, "ignorado", 200, -1, 200, kStatusOK, ""},
       }) {
    TDeliveryModule module;
    std::vector<std::string> seen_header;
    std::string seen_entrada;
    module.ServerEvents().Events().Items(0)->OnAuthRequest =
        [&](TWsParams& Params, bool& Rejected, std::string& ResultError, int& StatusCode,
            const std::vector<std::string>& RequestHeader) {
          // The hook sees the fitted parameters and the start values of its arguments.
          EXPECT_FALSE(Rejected);
          EXPECT_EQ(ResultError, "");
          seen_entrada = Params.GetRecName("ENTRADA")->AsString();
          seen_header = RequestHeader;
          Rejected = c.reject;
          ResultError = c.error;
          if (c.hook_status >= 0) StatusCode = c.hook_status;
        };
    TCall call("ListaEntrega");
    call.status = c.start_status;
    call.Param("Entrada", "77").Run(module);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.status, c.status) << c.error << c.hook_status;
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.content_type, c.content_type);
    EXPECT_EQ(call.mode, c.reject ? jmPureJSON : jmEnvelope);
    EXPECT_EQ(module.calls, c.reject ? 0 : 1);
    EXPECT_EQ(seen_entrada, "77");
    EXPECT_EQ(seen_header, call.header);
  }
}

TEST(RunServerEvent, ReplyByTypeTakesPrecedenceAndRunsAfterBeforeExecute) {
  TEchoModule module;
  std::vector<std::string> order;
  module.Event().OnBeforeExecute = [&](TWsEvent& self) {
    order.push_back("before " + self.Name());
  };
  module.Event().OnReplyEvent = [&](TWsParams&, std::string&) { order.push_back("reply"); };
  module.Event().OnReplyEventByType = [&](TWsParams& Params, std::string& Result,
                                          TRequestType RequestType, int& StatusCode,
                                          const std::vector<std::string>& RequestHeader) {
    order.push_back("by type " + RequestTypeToMethodName(RequestType) + " " + RequestHeader[1]);
    Params.CreateParam("Saida", "x").SetObjectDirection(odOUT);
    Result = "criado";
    StatusCode = 201;
  };
  TCall call("eco");
  call.request_type = rtPatch;
  call.Run(module);
  EXPECT_EQ(order, (std::vector<std::string>{"before Eco", "by type PATCH User-Agent: teste"}));
  EXPECT_EQ(call.status, 201);
  EXPECT_EQ(call.result, "criado");
  EXPECT_EQ(BuildEventAnswer(call.result, call.mode, call.params, true),
            R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", )"
            R"("ValueType":"ovString", "SAIDA":"eA=="}], "RESULT":["criado"]})");
}

// In envelope mode, a result that is a JSON object, an array or a quoted string is embedded as it
// is, and any other text gets quoted. A blank result becomes the OK message object. jmUndefined
// behaves like jmEnvelope. Pure JSON sends the result verbatim, and an empty one becomes the OK
// text.
TEST(RunServerEvent, HandlerResultsInBothJsonModes) {
  struct Case {
    TJsonMode mode;
    const char* result;
    const char* answer;
  };
  for (const Case& c : std::vector<Case>{
           {jmEnvelope, "abc", R"({"PARAMS":[null], "RESULT":["abc"]})"},
           {jmEnvelope, R"({"x":1})", R"({"PARAMS":[null], "RESULT":[{"x":1}]})"},
           {jmEnvelope, "[1, 2]", R"({"PARAMS":[null], "RESULT":[[1, 2]]})"},
           {jmEnvelope, R"("pronto")", R"({"PARAMS":[null], "RESULT":["pronto"]})"},
           {jmEnvelope, "a{b", R"({"PARAMS":[null], "RESULT":["a{b"]})"},
           {jmUndefined, "abc", R"({"PARAMS":[null], "RESULT":["abc"]})"},
           {jmEnvelope, "  ", R"({"PARAMS":[null], "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})"},
           {jmPureJSON, "", kStatusOK},
           {jmPureJSON, R"({"x":1})", R"({"x":1})"},
           {jmPureJSON, "abc", "abc"},
       }) {
    TEchoModule module;
    module.Event().JsonMode = c.mode;
    module.Event().OnReplyEvent = [&](TWsParams&, std::string& Result) { Result = c.result; };
    TCall call("Eco");
    call.Run(module);
    EXPECT_EQ(call.status, 200);
    EXPECT_EQ(call.mode, c.mode);
    EXPECT_EQ(BuildEventAnswer(call.result, call.mode, call.params, true), c.answer) << c.result;
  }
}

// Parameters marked odIN are left out. "Ambos", whose direction was never set, appears as odINOUT.
// The last argument fills "Encoded" and also decides the blank pure-JSON case: true gives "{}",
// and false gives the text unchanged.
TEST(BuildEventAnswer, CarriesOnlyOutputParametersAndBlankPureJSON) {
  TWsParams params;
  params.CreateParam("Entrada", "a").SetObjectDirection(odIN);
  params.CreateParam("Saida").SetAsInteger(5);
  params.Items(1)->SetObjectDirection(odOUT);
  params.CreateParam("Ambos").SetAsBoolean(true);
  EXPECT_EQ(BuildEventAnswer("ok", jmEnvelope, params, false),
            R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", )"
            R"("ValueType":"ovInteger", "SAIDA":5}, {"ObjectType":"toParam", )"
            R"("Direction":"odINOUT", "Encoded":"false", "ValueType":"ovBoolean", "AMBOS":true}], )"
            R"("RESULT":["ok"]})");
  EXPECT_EQ(BuildEventAnswer(" ", jmPureJSON, params, true), "{}");
  EXPECT_EQ(BuildEventAnswer(" ", jmPureJSON, params, false), " ");
}

// Standard exceptions and Exception give their message as the result, and any other thrown value
// gives "Unknown error". The status is 500 unless the handler had already set a nonzero one, such
// as 409. A failure in the before-execute or auth hook stops the handler from running.
TEST(RunServerEvent, ExceptionsFromHooksAndHandlersBecomeTheAnswer) {
  enum class Where { kReply, kBefore, kAuth };
  struct Case {
    Where where;
    int thrown;  // 0 std::runtime_error, 1 Exception, 2 a non-standard value
    bool encode_strings;
    int handler_status;  // -1: left alone
    int status;
    std::string result;
  };
  for (const Case& c : std::vector<Case>{
           {Where::kReply, 0, false, -1, 500, "falhou"},
           {Where::kReply, 1, true, -1, 500, TextToBase64("falhou")},
           {Where::kReply, 0, false, 409, 409, "falhou"},
           {Where::kReply, 0, false, 0, 500, "falhou"},
           {Where::kReply, 2, false, -1, 500, "Unknown error"},
           {Where::kBefore, 0, false, -1, 500, "falhou"},
           {Where::kAuth, 1, false, -1, 500, "falhou"},
       }) {
    TEchoModule module;
    TWsEvent& event = module.Event();
    event.JsonMode = jmEnvelope;
    bool replied = false;
    auto fail = [&c] {
      if (c.thrown == 0) throw std::runtime_error("falhou");
      if (c.thrown == 1) throw Exception("falhou");
      throw 7;
    };
    event.OnReplyEventByType = [&](TWsParams&, std::string& Result, TRequestType, int& StatusCode,
                                   const std::vector<std::string>&) {
      replied = true;
      Result = "parcial";
      if (c.handler_status >= 0) StatusCode = c.handler_status;
      if (c.where == Where::kReply) fail();
    };
    if (c.where == Where::kBefore) event.OnBeforeExecute = [&](TWsEvent&) { fail(); };
    if (c.where == Where::kAuth)
      event.OnAuthRequest = [&](TWsParams&, bool&, std::string&, int&,
                                const std::vector<std::string>&) { fail(); };
    TCall call("Eco");
    if (c.encode_strings) call.Param("wsencodestrings", "true");
    // No exception may escape RunServerEvent; every failure becomes the answer.
    ASSERT_NO_THROW(call.Run(module));
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.status, c.status) << c.result;
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.mode, jmPureJSON);
    EXPECT_EQ(replied, c.where == Where::kReply);
  }
}

// Two catalogues: "WsServerEvents1" without a context name and "Catalogo2" with "vendas".
// Both hold "Ping"; only the second holds "Total".
class TTwoCatalogues : public TServerMethodDataModule {
 public:
  TTwoCatalogues() {
    // A plain component that is not a catalogue, which selection by name must never pick.
    CreateComponent<TComponent>("Outro");
    AddCatalogue("WsServerEvents1", "", false);
    AddCatalogue("Catalogo2", "vendas", true);
  }
  std::string_view ClassName() const override { return "TMD"; }

 private:
  void AddCatalogue(const std::string& name, const std::string& context, bool with_total) {
    TWsServerEvents& c = CreateComponent<TWsServerEvents>(name);
    c.ContextName = context;
    TWsEvent& ping = *c.Events().Add();
    ping.SetName("Ping");
    ping.OnReplyEvent = [name](TWsParams&, std::string& Result) { Result = name; };
    if (with_total) c.Events().Add()->SetName("Total");
  }
};

// An empty name picks the first catalogue, which has no "Total". Otherwise the name matches a
// context name or a component name, ignoring case, or the module class name plus "." plus the
// component name. A class name joined to a context name, a missing dot or a trailing space all
// fail.
TEST(RunServerEvent, SelectsTheCatalogueByContextComponentOrQualifiedName) {
  struct Case {
    const char* server_event_name;
    const char* event;
    const char* answered_by;  // empty: not found
  };
  for (const Case& c : std::vector<Case>{
           {"", "ping", "WsServerEvents1"},
           {"wsserverevents1", "PING", "WsServerEvents1"},
           {"tmd.WSSERVEREVENTS1", "Ping", "WsServerEvents1"},
           {"vendas", "Ping", "Catalogo2"},
           {"VENDAS", "Ping", "Catalogo2"},
           {"catalogo2", "Ping", "Catalogo2"},
           {"TMD.Catalogo2", "Ping", "Catalogo2"},
           {"TMD.Catalogo2", "Total", "Catalogo2"},
           {"", "Total", ""},
           {"TMD.vendas", "Ping", ""},
           {"TMDxCatalogo2", "Ping", ""},
           {"Outro", "Ping", ""},
           {"TMD.Catalogo2 ", "Ping", ""},
       }) {
    TTwoCatalogues module;
    TCall call(c.event);
    call.server_event_name = c.server_event_name;
    call.Run(module);
    const bool found = *c.answered_by != '\0';
    EXPECT_EQ(call.handled, found) << c.server_event_name << " " << c.event;
    const TWsEvent* event = FindServerEvent(module, c.event, c.server_event_name);
    EXPECT_EQ(event != nullptr, found) << c.server_event_name << " " << c.event;
    if (found) {
      EXPECT_EQ(call.status, 200);
      // "Total" has no handler, so it answers with the OK text.
      EXPECT_EQ(call.result, std::string(c.event) == "Total" ? kStatusOK : c.answered_by)
          << c.server_event_name << " " << c.event;
      EXPECT_TRUE(SameTextAscii(event->Name(), c.event));
    } else {
      EXPECT_EQ(call.status, 404);
      EXPECT_EQ(call.result, kNotFound);
      EXPECT_EQ(call.mode, jmEnvelope);
    }
  }
}

// A not-found call turns 200, 0 or -1 into 404 but keeps 500. A module with no catalogue still
// sets 404 but leaves the result unchanged.
TEST(RunServerEvent, NotFoundKeepsAnEarlierErrorStatus) {
  struct Case {
    int start_status;
    int status;
  };
  for (const Case& c : std::vector<Case>{{200, 404}, {0, 404}, {-1, 404}, {500, 500}}) {
    TDeliveryModule module;
    TCall call("Nenhum");
    call.status = c.start_status;
    call.Run(module);
    EXPECT_FALSE(call.handled);
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(call.result, kNotFound);
  }
  // Without any catalogue the result text is not touched.
  TServerMethodDataModule bare;
  TCall call("ListaEntrega");
  call.result = "anterior";
  call.Run(bare);
  EXPECT_FALSE(call.handled);
  EXPECT_EQ(call.status, 404);
  EXPECT_EQ(call.result, "anterior");
}

// Undeclared parameters, the control parameter "wsencodestrings" included, are removed before the
// handler runs. The remaining name is upper-cased.
TEST(RunServerEvent, OnlyPredefinedParamsPrunesBeforeTheHandler) {
  TDeliveryModule module;
  module.ServerEvents().Events().Items(0)->OnlyPreDefinedParams = true;
  std::vector<std::string> names;
  module.ServerEvents().Events().Items(0)->OnReplyEvent = [&](TWsParams& Params, std::string&) {
    for (int i = 0; i < Params.Count(); ++i) names.push_back(Params.Items(i)->ParamName());
    throw Exception("falhou");
  };
  TCall call("ListaEntrega");
  call.Param("wsencodestrings", "true").Param("host", "x").Param("entrada", "1").Run(module);
  EXPECT_EQ(names, std::vector<std::string>{"ENTRADA"});
  // The control parameter is gone by the time the handler fails, so the text stays plain.
  EXPECT_EQ(call.result, "falhou");
}

// The catalogue call as the dispatcher makes it: the three output parameters exist.
struct TCatalogueCall {
  TWsParams params;
  // Creates the three outputs that BuildEventCatalogue fills; the tests only read parameters that
  // already exist.
  TCatalogueCall() {
    for (const char* name : {"Error", "MessageError", "Result"})
      params.CreateParam(name).SetObjectDirection(odOUT);
  }
  const TJSONParam& Get(const char* name) const { return *params.GetRecName(name); }
};

// On success, Error is false, MessageError is null and Result holds the catalogue wrapped in
// brackets. An encoded Result shows Base64 in its JSON, but AsString gives the plain text back. A
// list with no such parameters gets none added.
TEST(BuildEventCatalogue, AnswersTheMatchingCatalogueInBrackets) {
  TDeliveryModule module;
  TCatalogueCall call;
  BuildEventCatalogue(module, call.params, "");
  EXPECT_FALSE(call.Get("Error").AsBoolean());
  EXPECT_TRUE(call.Get("MessageError").IsNull());
  const std::string bracketed = "[" + std::string(kDeliveryCatalogue) + "]";
  EXPECT_EQ(call.Get("Result").ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", )"
            R"("ValueType":"ovString", "RESULT":")" +
                TextToBase64(bracketed) + "\"}");
  EXPECT_EQ(call.Get("Result").AsString(), bracketed);

  // A client reads the answer back into a catalogue of its own.
  TWsEventList client;
  client.FromJSON(call.Get("Result").AsString());
  EXPECT_EQ(client.ToJSON(), kDeliveryCatalogue);

  // A plain "Result" parameter carries the text as it is; a missing one is not needed.
  TWsParams plain;
  plain.CreateParam("Result").SetEncoded(false);
  BuildEventCatalogue(module, plain, "TMD.WsServerEvents1");
  EXPECT_NE(plain.Items(0)->ToJSON().find("\"RESULT\":\"" + bracketed + "\""), std::string::npos);
  EXPECT_EQ(plain.Items(0)->AsString(), bracketed);
  TWsParams none;
  BuildEventCatalogue(module, none, "");
  EXPECT_EQ(none.Count(), 0);
}

// With several catalogues, an empty or unmatched name asks the caller to choose one. With one or
// no catalogue, it reports "Event Not Found". On failure Result is null and reads as empty text.
// Matching "segundo" finds an empty catalogue.
TEST(BuildEventCatalogue, ExplainsWhyNoCatalogueMatched) {
  const std::string several =
      "There is more than one ServerEvent.\r\nChoose the desired ServerEvent in the "
      "ServerEventName property.";
  struct Case {
    int catalogues;
    const char* server_event_name;
    std::string message;  // empty: found
  };
  for (const Case& c : std::vector<Case>{
           {2, "", several},
           {2, "nenhum", several},
           {1, "nenhum", "Event Not Found"},
           {0, "", "Event Not Found"},
           {2, "segundo", ""},
       }) {
    TServerMethodDataModule module;
    for (int i = 0; i < c.catalogues; ++i) {
      TWsServerEvents& events =
          module.CreateComponent<TWsServerEvents>("Eventos" + std::to_string(i));
      events.ContextName = i == 0 ? "primeiro" : "segundo";
    }
    TCatalogueCall call;
    BuildEventCatalogue(module, call.params, c.server_event_name);
    const bool found = c.message.empty();
    EXPECT_EQ(call.Get("Error").AsBoolean(), !found) << c.catalogues << c.server_event_name;
    EXPECT_EQ(call.Get("MessageError").AsString(), c.message);
    EXPECT_EQ(call.Get("Result").IsNull(), !found);
    EXPECT_EQ(call.Get("Result").AsString(), found ? R"([{"serverevents":[]}])" : "");
  }
}

// Each instance has 1 component, 1 event list, 2 events, 2 parameter lists and 2 parameters: 8
// objects in all. The second instance adds 8 new addresses, so the two share nothing.
TEST(DataModuleInstances, ShareNoMutableObject) {
  TDeliveryModule a;
  TDeliveryModule b;
  std::set<const void*> seen;
  auto collect = [&seen](TDeliveryModule& m) {
    int fresh = 0;
    auto add = [&](const void* p) { fresh += seen.insert(p).second ? 1 : 0; };
    TWsServerEvents& component = m.ServerEvents();
    add(&component);
    add(&component.Events());
    for (int i = 0; i < component.Events().Count(); ++i) {
      TWsEvent* event = component.Events().Items(i);
      add(event);
      add(&event->WsParams());
      for (int j = 0; j < event->WsParams().Count(); ++j) add(event->WsParams().Items(j));
    }
    return fresh;
  };
  const int in_a = collect(a);
  EXPECT_EQ(in_a, 8);
  EXPECT_EQ(collect(b), in_a);

  // Changing one instance's catalogue and running its handler leaves the other as built.
  a.ServerEvents().Events().Items(0)->Routes = TWsRoutes{crPost};
  a.ServerEvents().Events().Items(1)->WsParams().Items(0)->SetParamName("Outra");
  a.ServerEvents().AccessTag = "segredo";
  TCall call("ListaEntrega");
  call.access_tag = "segredo";
  call.request_type = rtPost;
  call.Param("Entrada", "1").Run(a);
  EXPECT_EQ(a.last_entrada, "1");
  EXPECT_EQ(b.last_entrada, "");
  EXPECT_EQ(b.calls, 0);
  EXPECT_EQ(b.ServerEvents().AccessTag, "");
  EXPECT_EQ(b.ServerEvents().Events().ToJSON(), kDeliveryCatalogue);
  TCall other("ListaEntrega");
  other.Param("Entrada", "2").Run(b);
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(b.last_entrada, "2");
  EXPECT_EQ(a.last_entrada, "1");
}

}  // namespace
}  // namespace quitandeiro
