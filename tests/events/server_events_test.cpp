/*
 * Tests the server event catalogue: a TWsEventList of TWsEvent entries, each holding
 * TWsParamMethod declarations, owned by a TWsServerEvents component. Requests reach an event
 * through CreateWsParams, which fits a TWsParams list to the named event's declarations, and
 * through CompareParams, which can drop undeclared parameters. The catalogue writes itself with
 * ToJSON and reads a bracketed copy of that text back with FromJSON, matching entries by position.
 * TDeliveryModule and kDeliveryCatalogue come from the shared delivery helper, whose catalogue
 * holds the two events ListaEntrega and EntregouPedido.
 */
#include "events/server_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "delivery_module.h"
#include "wire/encoding.h"
#include "wire/errors.h"

namespace quitandeiro {
namespace {

using testing::DeclareEntrada;
using testing::kDeliveryCatalogue;
using testing::TDeliveryModule;

// Auto names number events and parameters by creation order, so the second Add gives "wsevent2". A
// new event answers on all routes, needs authorization, accepts any parameter and uses the
// envelope JSON mode. A new parameter is an encoded in-out string, and an empty component still
// writes the serverevents member with an empty array.
TEST(WsEventList, NewEventsAndParametersTakeTheirDefaults) {
  TWsEventList list;
  TWsEvent* first = list.Add();
  TWsEvent* second = list.Add();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Name(), "wsevent1");
  EXPECT_EQ(second->Name(), "wsevent2");
  EXPECT_EQ(first->EventName, "");
  EXPECT_EQ(first->Routes, TWsRoutes{crAll});
  EXPECT_TRUE(first->NeedAuthorization);
  EXPECT_FALSE(first->OnlyPreDefinedParams);
  EXPECT_EQ(first->JsonMode, jmEnvelope);
  EXPECT_FALSE(first->OnReplyEvent || first->OnReplyEventByType || first->OnAuthRequest ||
               first->OnBeforeExecute);

  first->WsParams().Add();
  const TWsParamMethod& p = first->WsParams().Add();
  EXPECT_EQ(p.ParamName(), "wsparam2");
  EXPECT_EQ(p.TypeObject, toParam);
  EXPECT_EQ(p.ObjectDirection, odINOUT);
  EXPECT_EQ(p.ObjectValue, ovString);
  EXPECT_TRUE(p.Encoded);

  TWsServerEvents component;
  EXPECT_FALSE(component.IgnoreInvalidParams);
  EXPECT_EQ(component.AccessTag, "");
  EXPECT_EQ(component.ContextName, "");
  EXPECT_TRUE(component.Events().Editable);
  EXPECT_EQ(component.Events().ToJSON(), R"({"serverevents":[]})");
}

// GetRecName and EventByName compare the whole Name with ASCII case folded. Nothing is trimmed, so
// a trailing space misses. EventName is never consulted, the auto name given before SetName no
// longer matches, and the empty string finds nothing.
TEST(WsEventList, LooksUpByNameIgnoringAsciiCaseNeverByEventName) {
  TWsEventList list;
  TWsEvent* event = list.Add();
  event->SetName("ListaEntrega");
  event->EventName = "Entregas";
  struct Case {
    const char* name;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"listaentrega", true},
                                         {"LISTAENTREGA", true},
                                         {"ListaEntrega", true},
                                         {"ListaEntrega ", false},
                                         {"Entregas", false},
                                         {"wsevent1", false},
                                         {"", false}}) {
    EXPECT_EQ(list.GetRecName(c.name) != nullptr, c.found) << c.name;
    EXPECT_EQ(list.EventByName(c.name) != nullptr, c.found) << c.name;
  }
}

// A blank name, empty or only whitespace, fails with "Invalid Event Name". Any other
// non-identifier fails with the name quoted in the message: a leading digit, a space, a hyphen or
// bytes outside ASCII. " Lista" is not trimmed, so it fails the identifier check rather than the
// blank one. A rejected name leaves the previous name in place.
TEST(WsEvent, NameMustBeANonBlankIdentifier) {
  struct Case {
    const char* name;
    const char* error;  // empty when accepted
  };
  for (const Case& c : std::vector<Case>{
           {"", "Invalid Event Name"},
           {" \t ", "Invalid Event Name"},
           {"1abc", "'1abc' is not a valid component name"},
           {"lista entrega", "'lista entrega' is not a valid component name"},
           {" Lista", "' Lista' is not a valid component name"},
           {"Lista-Entrega", "'Lista-Entrega' is not a valid component name"},
           {"A\xC3\xA7\xC3\xA3o", "'A\xC3\xA7\xC3\xA3o' is not a valid component name"},
           {"_ok9", ""},
           {"x", ""}}) {
    TWsEvent event("Anterior");
    // An empty expected message marks a name that must be accepted.
    if (*c.error == '\0') {
      EXPECT_NO_THROW(event.SetName(c.name)) << c.name;
      EXPECT_EQ(event.Name(), c.name);
      continue;
    }
    try {
      event.SetName(c.name);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(event.Name(), "Anterior");
  }
}

// SetName fills EventName only while it is empty, so after "Primeiro" then "Segundo" EventName
// stays "Primeiro".
TEST(WsEvent, NameFillsOnlyAnEmptyEventName) {
  TWsEventList list;
  TWsEvent& event = *list.Add();
  event.SetName("Primeiro");
  EXPECT_EQ(event.EventName, "Primeiro");
  event.SetName("Segundo");
  EXPECT_EQ(event.EventName, "Primeiro");
}

TEST(WsEventList, EditableFlagGuardsAddDeleteAndReplaceButNotClear) {
  TWsEventList list;
  list.Add()->SetName("Um");
  list.Add()->SetName("Dois");

  // PutRec replaces by index and PutRecName by case-folded name: "Dois" becomes "Tres" and "Um",
  // found as "um", becomes "Quatro". Index 5 and "nenhum" change nothing rather than appending.
  list.PutRec(1, std::make_unique<TWsEvent>("Tres"));
  list.PutRecName("um", std::make_unique<TWsEvent>("Quatro"));
  list.PutRec(5, std::make_unique<TWsEvent>("Fora"));
  list.PutRecName("nenhum", std::make_unique<TWsEvent>("Cinco"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Name(), "Quatro");
  EXPECT_EQ(list.Items(1)->Name(), "Tres");
  EXPECT_EQ(list.Items(2), nullptr);

  // With Editable off, Add returns nullptr and Delete, PutRec and PutRecName do nothing, while
  // Clear still empties the list.
  list.Editable = false;
  EXPECT_EQ(list.Add(), nullptr);
  list.Delete(0);
  list.PutRec(0, std::make_unique<TWsEvent>("Seis"));
  list.PutRecName("tres", std::make_unique<TWsEvent>("Sete"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Name(), "Quatro");
  EXPECT_EQ(list.Items(1)->Name(), "Tres");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);

  // Auto naming restarts after Clear, giving wsevent1 and wsevent2. Delete ignores -1 and 2, which
  // is past the end of two entries, so Delete(0) leaves only wsevent2.
  list.Editable = true;
  list.Add();
  list.Add();
  list.Delete(-1);
  list.Delete(2);
  list.Delete(0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name(), "wsevent2");
}

// A request parameter as the URL and body parsers make it.
TJSONParam& RequestParam(TWsParams& params, const std::string& name, const std::string& text) {
  TJSONParam& p = params.CreateParam(name);
  // Starting at odIN lets the tests below see whether the declared direction replaces it.
  p.SetObjectDirection(odIN);
  p.SetAsString(text);
  return p;
}

// ListaEntrega declares Entrada and is found in any case. The matched parameter keeps its value
// but takes the declared in-out direction, while the undeclared HOST keeps odIN. Names read back
// upper-cased because CreateParam stores them so, as the unknown-event test shows.
TEST(CreateWsParams, RenamesTheRequestParameterAndTakesTheDeclaredDirection) {
  TDeliveryModule module;
  TWsParams params;
  RequestParam(params, "entrada", "123");
  RequestParam(params, "host", "localhost");

  ASSERT_TRUE(module.ServerEvents().CreateWsParams("LISTAENTREGA", params));
  ASSERT_EQ(params.Count(), 2);
  const TJSONParam& entrada = *params.Items(0);
  EXPECT_EQ(entrada.ParamName(), "ENTRADA");
  EXPECT_EQ(entrada.AsString(), "123");
  EXPECT_EQ(entrada.ObjectValue(), ovString);
  EXPECT_TRUE(entrada.Encoded());
  EXPECT_EQ(entrada.ObjectDirection(), odINOUT);
  // Parameters the event does not declare keep their own direction.
  EXPECT_EQ(params.Items(1)->ParamName(), "HOST");
  EXPECT_EQ(params.Items(1)->ObjectDirection(), odIN);
}

// A matched parameter keeps the kind, encoding flag and value it arrived with (integer 42, not
// encoded) even against an encoded string declaration. Only the direction comes from the
// declaration.
TEST(CreateWsParams, KeepsTheKindEncodingAndValueTheRequestBrought) {
  TDeliveryModule module;
  TWsParams params;
  TJSONParam& p = params.CreateParam("Entrada");
  p.SetObjectDirection(odIN);
  p.SetAsInteger(42);

  module.ServerEvents().CreateWsParams("ListaEntrega", params);
  ASSERT_EQ(params.Count(), 1);
  EXPECT_EQ(p.ObjectValue(), ovInteger);
  EXPECT_FALSE(p.Encoded());
  EXPECT_EQ(p.AsInteger(), 42);
  EXPECT_EQ(p.ObjectDirection(), odINOUT);
}

// On an empty list every declared parameter is appended in declaration order with its kind,
// direction, alias and default. The list and each new parameter take the event's JSON mode. A
// declaration without a default gives a null parameter, and the integer default "7" reads back as
// 7.
TEST(CreateWsParams, AppendsMissingDeclaredParametersWithTheirDefaults) {
  TWsServerEvents component;
  TWsEvent& event = *component.Events().Add();
  event.SetName("Pedido");
  event.JsonMode = jmPureJSON;
  DeclareEntrada(event);
  TWsParamMethod& quantidade = event.WsParams().Add("Quantidade");
  quantidade.ObjectValue = ovInteger;
  quantidade.ObjectDirection = odOUT;
  quantidade.DefaultValue = "7";
  TWsParamMethod& nome = event.WsParams().Add("Nome");
  nome.Alias = "cliente";
  nome.DefaultValue = "abc";

  TWsParams params;
  ASSERT_TRUE(component.CreateWsParams("pedido", params));
  EXPECT_EQ(params.JsonMode, jmPureJSON);
  ASSERT_EQ(params.Count(), 3);

  const TJSONParam& entrada = *params.Items(0);
  EXPECT_EQ(entrada.ParamName(), "ENTRADA");
  EXPECT_TRUE(entrada.IsNull());
  EXPECT_TRUE(entrada.Encoded());
  EXPECT_EQ(entrada.ObjectDirection(), odINOUT);
  EXPECT_EQ(entrada.ObjectValue(), ovString);
  EXPECT_EQ(entrada.JsonMode, jmPureJSON);

  const TJSONParam& q = *params.Items(1);
  EXPECT_EQ(q.ParamName(), "QUANTIDADE");
  EXPECT_EQ(q.ObjectValue(), ovInteger);
  EXPECT_EQ(q.ObjectDirection(), odOUT);
  EXPECT_FALSE(q.IsNull());
  EXPECT_EQ(q.AsInteger(), 7);

  const TJSONParam& n = *params.Items(2);
  EXPECT_EQ(n.ParamName(), "NOME");
  EXPECT_EQ(n.Alias, "cliente");
  EXPECT_EQ(n.AsString(), "abc");
  EXPECT_TRUE(n.Encoded());

  // Fitting again finds everything in place and adds nothing.
  component.CreateWsParams("Pedido", params);
  EXPECT_EQ(params.Count(), 3);
}

// A request parameter named like the declared alias, or carrying that alias in any case, is
// renamed CODIGO and takes the declared alias. One matched by name keeps its stored name and
// alias, gaining "cod" only when it had none.
TEST(CreateWsParams, FindsRequestParametersByTheDeclaredAlias) {
  TWsServerEvents component;
  TWsEvent& event = *component.Events().Add();
  event.SetName("Pedido");
  TWsParamMethod& d = event.WsParams().Add("Codigo");
  d.Alias = "cod";

  struct Case {
    const char* request_name;  // stored as given
    const char* request_alias;
    const char* name_after;
    const char* alias_after;
  };
  for (const Case& c : std::vector<Case>{{"COD", "", "CODIGO", "cod"},
                                         {"codigo", "", "codigo", "cod"},
                                         {"x", "Cod", "CODIGO", "cod"},
                                         {"CODIGO", "outro", "CODIGO", "outro"}}) {
    TWsParams params;
    TJSONParam& p = RequestParam(params, c.request_name, "9");
    // Overwrites the upper-cased name CreateParam stored, so matching sees the exact text of
    // request_name.
    p.SetParamNameRaw(c.request_name);
    p.Alias = c.request_alias;
    component.CreateWsParams("Pedido", params);
    ASSERT_EQ(params.Count(), 1) << c.request_name;
    EXPECT_EQ(p.ParamName(), c.name_after) << c.request_name;
    EXPECT_EQ(p.Alias, c.alias_after) << c.request_name;
    EXPECT_EQ(p.AsString(), "9");
  }
}

// An unknown name returns false and leaves count, names and JsonMode alone. "Entrada" is a
// delivery parameter, not an event.
TEST(CreateWsParams, UnknownEventLeavesTheListAloneOrReleasesIt) {
  TDeliveryModule module;
  TWsParams params;
  RequestParam(params, "entrada", "1");
  params.JsonMode = jmUndefined;
  EXPECT_FALSE(module.ServerEvents().CreateWsParams("Entrada", params));
  EXPECT_EQ(params.Count(), 1);
  EXPECT_EQ(params.JsonMode, jmUndefined);
  EXPECT_EQ(params.Items(0)->ParamName(), "ENTRADA");

  // The pointer overload creates the list when it is null and the event exists, here with its one
  // declared parameter. It resets the pointer to null for an unknown event.
  std::unique_ptr<TWsParams> absent;
  module.ServerEvents().CreateWsParams("EntregouPedido", absent);
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->Count(), 1);
  module.ServerEvents().CreateWsParams("Nenhum", absent);
  EXPECT_EQ(absent, nullptr);
}

// Undeclared parameters go only when OnlyPreDefinedParams is set, and the rest keep request order.
// COD stays because it matches a declared alias, while WSENCODESTRINGS and HOST go. With no
// declarations the whole list goes.
TEST(CompareParams, RemovesUndeclaredParametersOnlyWhenAsked) {
  struct Case {
    bool only_predefined;
    bool declare;
    std::vector<std::string> kept;
  };
  for (const Case& c : std::vector<Case>{
           {true, true, {"ENTRADA", "COD"}},
           {true, false, {}},
           {false, true, {"WSENCODESTRINGS", "ENTRADA", "HOST", "COD"}},
       }) {
    TWsEvent event("Pedido");
    event.OnlyPreDefinedParams = c.only_predefined;
    if (c.declare) {
      DeclareEntrada(event);
      event.WsParams().Add("Codigo").Alias = "cod";
    }
    TWsParams params;
    RequestParam(params, "wsencodestrings", "true");
    RequestParam(params, "ENTRADA", "1");
    RequestParam(params, "host", "localhost");
    RequestParam(params, "COD", "2");  // named like the alias only
    event.CompareParams(params);
    std::vector<std::string> kept;
    for (int i = 0; i < params.Count(); ++i) kept.push_back(params.Items(i)->ParamName());
    EXPECT_EQ(kept, c.kept) << c.only_predefined << c.declare;
  }
}

// Members are written in a fixed order separated by ", ". eventname holds Name, here the auto name
// because EventName is empty. Enums appear by identifier and flags as quoted "true" or "false". A
// default is not written as its raw text, and an empty one writes "".
TEST(CatalogueJSON, WritesEveryEventAndParameterInOrder) {
  TDeliveryModule module;
  EXPECT_EQ(module.ServerEvents().Events().ToJSON(), kDeliveryCatalogue);

  TWsEventList list;
  TWsEvent& event = *list.Add();
  event.NeedAuthorization = false;
  event.OnlyPreDefinedParams = true;
  event.JsonMode = jmPureJSON;
  TWsParamMethod& p = event.WsParams().Add("Nome");
  p.DefaultValue = "abc";
  p.Encoded = false;
  p.TypeObject = toVariable;
  p.ObjectDirection = odOUT;
  p.ObjectValue = ovInteger;
  event.WsParams().Add("Vazio");
  EXPECT_EQ(list.ToJSON(),
            R"({"serverevents":[{"eventname":"wsevent1", "jsonmode":"jmPureJSON", "params":[)"
            R"({"typeobject":"toVariable", "objectdirection":"odOUT", "objectvalue":"ovInteger", )"
            R"("paramname":"Nome", "encoded":"false", "default":"YWJj"}, )"
            R"({"typeobject":"toParam", "objectdirection":"odINOUT", "objectvalue":"ovString", )"
            R"("paramname":"Vazio", "encoded":"true", "default":""}], "needauth":"false", )"
            R"("onlypredefparams":"true"}]})");
}

// FromJSON reads ToJSON text only inside brackets. A default with bytes outside ASCII survives the
// round trip, and a second read updates both events in place.
TEST(CatalogueJSON, ReadsBackWhatItWrites) {
  TDeliveryModule module;
  TWsEventList& source = module.ServerEvents().Events();
  TWsParamMethod& p = source.Items(1)->WsParams().Add("Nome");
  p.DefaultValue = "Jos\xC3\xA9";
  p.ObjectValue = ovDateTime;
  p.Encoded = false;
  source.Items(1)->JsonMode = jmPureJSON;
  source.Items(1)->NeedAuthorization = false;
  const std::string json = source.ToJSON();

  TWsEventList copy;
  copy.FromJSON("[" + json + "]");
  EXPECT_EQ(copy.ToJSON(), json);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1)->WsParams().Items(1)->DefaultValue, "Jos\xC3\xA9");

  // Reading again updates the same events and parameters instead of adding new ones.
  copy.FromJSON("[" + json + "]");
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.ToJSON(), json);
}

// Events and parameters are matched to existing ones by position: the first object renames
// ListaEntrega to listaentrega and its Entrada to entrada, while Nova is appended. "no" and
// "false" both read as false.
TEST(CatalogueJSON, UpdatesExistingEventsByPosition) {
  TWsEventList list;
  TWsEvent& event = *list.Add();
  event.SetName("ListaEntrega");
  DeclareEntrada(event);
  event.WsParams().Items(0)->DefaultValue = "antigo";

  // Member names do not matter; positions do. Flags are trimmed and read in any letter case;
  // an object without an encoded member keeps the flag, a blank default keeps the value.
  list.FromJSON(
      R"([{"serverevents":[{"a":"listaentrega", "b":"jmPureJSON", "c":[{"t":"toVariable", )"
      R"("d":"odIN", "v":"ovInteger", "n":"entrada"}], "e":" TRUE ", "f":"True"}, )"
      R"({"a":"Nova", "b":"jmUndefined", "c":[], "e":"no", "f":"false"}]}])");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Name(), "listaentrega");
  EXPECT_EQ(list.Items(0)->JsonMode, jmPureJSON);
  EXPECT_TRUE(list.Items(0)->NeedAuthorization);
  EXPECT_TRUE(list.Items(0)->OnlyPreDefinedParams);
  ASSERT_EQ(list.Items(0)->WsParams().Count(), 1);
  const TWsParamMethod& p = *list.Items(0)->WsParams().Items(0);
  EXPECT_EQ(p.ParamName(), "entrada");
  EXPECT_EQ(p.TypeObject, toVariable);
  EXPECT_EQ(p.ObjectDirection, odIN);
  EXPECT_EQ(p.ObjectValue, ovInteger);
  EXPECT_TRUE(p.Encoded);
  EXPECT_EQ(p.DefaultValue, "antigo");
  EXPECT_EQ(list.Items(1)->Name(), "Nova");
  EXPECT_EQ(list.Items(1)->JsonMode, jmUndefined);
  EXPECT_FALSE(list.Items(1)->NeedAuthorization);

  // An empty parameter member clears the declarations.
  list.FromJSON(R"([{"serverevents":[{"a":"ListaEntrega", "b":"jmEnvelope", "c":[], )"
                R"("e":"true", "f":"false"}]}])");
  EXPECT_EQ(list.Items(0)->WsParams().Count(), 0);
}

// Malformed text throws EJSONParseError and adds nothing. Bad names throw SetName's messages, or
// "Invalid Param Name" for an empty parameter name, while an empty jsonmode alone passes. Text
// without the outer brackets, even the bare catalogue, reads nothing and throws nothing.
TEST(CatalogueJSON, RejectsUnreadableTextsAndBadNames) {
  TWsEventList list;
  EXPECT_THROW(list.FromJSON(R"([{"serverevents":[{"eventname":"Lista", )"), EJSONParseError);
  EXPECT_THROW(list.FromJSON(R"([{"serverevents":[}])"), EJSONParseError);
  EXPECT_EQ(list.Count(), 0);

  struct Case {
    const char* json;
    const char* error;
  };
  for (
      const Case& c : std::vector<Case>{
          {R"([{"serverevents":[{"eventname":" ", "jsonmode":"jmEnvelope"}]}])",
           "Invalid Event Name"},
          {R"([{"serverevents":[{"eventname":"9x"}]}])", "'9x' is not a valid component name"},
          {R"([{"serverevents":[{"eventname":"Ok", "jsonmode":"", "params":[{"typeobject":)"
           R"("toParam", "objectdirection":"odIN", "objectvalue":"ovString", "paramname":""}]}]}])",
           "Invalid Param Name"},
      }) {
    TWsEventList target;
    try {
      target.FromJSON(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // A rejected name leaves no half-made entry behind.
    for (int i = 0; i < target.Count(); ++i) EXPECT_EQ(target.Items(i)->WsParams().Count(), 0);
    EXPECT_LE(target.Count(), 1);
  }

  // Texts that are not the bracketed form read nothing.
  list.FromJSON(std::string(kDeliveryCatalogue));
  list.FromJSON("ListaEntrega");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quitandeiro
