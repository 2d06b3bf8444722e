/*
 * Drives the server-context dispatcher through a test module that holds one TWsServerContext named
 * "pages", answering the base name "site", plus contexts added to its list. Dispatch routes each
 * call through DispatchServerContext and collects the handled flag, status, error flag, stream,
 * content type and result into an Answer. The cases cover route filtering, the authorization hook,
 * default HTML and renderer hooks, text and stream handlers, context rules and marks, parameter
 * fitting, root-context resolution, exception capture and name validation. Further cases cover the
 * list's editable flag and the JSON round trip. The fixture's params and header persist across
 * dispatches within one test, so loops reset hooks or clear params between cases.
 */
#include "events/server_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "wire/encoding.h"
#include "wire/errors.h"

namespace quitandeiro {
namespace {

// What one dispatch left behind.
struct Answer {
  // Defaults match what dispatch starts from: status 200 and a JSON content type survive unless
  // some step changes them, and an empty result means nothing was answered.
  bool handled = false;
  int status = 200;
  bool error = false;
  std::string content_type = "application/json";
  std::string result;
  std::unique_ptr<TMemoryStream> stream;
};

// A module with one server-context component answering under /site.
class ServerContextTest : public ::testing::Test {
 protected:
  // The server reference binds to a component owned by module, so module must stay declared before
  // server: members are initialized in declaration order. The three header lines come back joined,
  // with CRLF after each line, as "<html>\r\n$body\r\n</html>\r\n".
  ServerContextTest() : server(module.CreateComponent<TWsServerContext>("pages")) {
    server.BaseContext = "site";
    server.BaseHeader = {"<html>", "$body", "</html>"};
  }

  TWsContext& AddContext(std::string_view name) {
    // ContextList.Add hands back a pointer, which is null when the list is not editable; the
    // fixture's list is editable, so the dereference holds here.
    TWsContext& context = *server.ContextList.Add();
    context.SetName(name);
    return context;
  }

  // Context and base names as the dispatcher hands them: the event segment upper-cased.
  Answer Dispatch(std::string context_name, std::string base_name = "site",
                  TRequestType type = rtGet, std::string mark = "") {
    // A fresh Answer per call restores the default status and content type, while header and
    // params are fixture members reused by every call.
    Answer a;
    a.handled =
        DispatchServerContext(module, std::move(context_name), a.status, header, mark, type, params,
                              a.error, a.stream, a.content_type, a.result, std::move(base_name));
    return a;
  }

  TServerMethodDataModule module;
  TWsServerContext& server;
  TWsParams params;
  std::vector<std::string> header{"Host: localhost", "X-Test: 1"};
};

TEST_F(ServerContextTest, RouteCheck) {
  struct Case {
    TWsRoutes routes;
    TRequestType type;
    bool handled;
    int status;
    std::string result;
  };
  // Rejections list the accepted methods in a fixed order, so {crDelete, crPatch} reads "PATCH,
  // DELETE". An empty route set is a server fault (500), not a 403. Accepted requests whose hook
  // leaves the result empty answer kStatusOK.
  const Case cases[] = {
      {{crGet, crPost}, rtPut, false, 403, "Request rejected. Acceptable HTTP methods: GET, POST"},
      {{crDelete, crPatch},
       rtGet,
       false,
       403,
       "Request rejected. Acceptable HTTP methods: PATCH, DELETE"},
      {{}, rtGet, false, 500, "Acceptable HTTP methods not defined on server"},
      {{crPost}, rtPost, true, 200, kStatusOK},
      {{crAll}, rtDelete, true, 200, kStatusOK},
  };
  TWsContext& context = AddContext("page");
  bool replied = false;
  context.OnReplyRequest = [&](TWsParams&, std::string&, std::string&, TRequestType) {
    replied = true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Routes are swapped on the same context each round, and replied is reset so every case checks
    // only its own dispatch.
    context.Routes = c.routes;
    replied = false;
    const Answer a = Dispatch("PAGE", "site", c.type);
    EXPECT_EQ(a.handled, c.handled);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(replied, c.handled);
    EXPECT_FALSE(a.error);
  }
}

TEST_F(ServerContextTest, AuthHookRejection) {
  struct Case {
    std::string reject_text;
    int status_set;  // 0: the hook leaves the status alone
    std::string result;
    std::string content_type;
    int status;
  };
  // A non-empty reject text becomes the answer as text/html. An empty one falls back to the
  // standard message under the JSON content type. The status stays 200 unless the hook sets one,
  // as 401 in the last case.
  const Case cases[] = {
      {"<b>go away</b>", 0, "<b>go away</b>", "text/html", 200},
      {"", 0, "The Requested URL was Rejected", "application/json", 200},
      {"", 401, "The Requested URL was Rejected", "application/json", 401},
  };
  TWsContext& context = AddContext("page");
  bool replied = false;
  context.OnReplyRequest = [&](TWsParams&, std::string&, std::string&, TRequestType) {
    replied = true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The hook captures c by reference and is reassigned every round. It also checks that the
    // request header reaches it unchanged.
    context.OnAuthRequest = [&](TWsParams&, bool& rejected, std::string& error, int& status,
                                const std::vector<std::string>& request_header) {
      EXPECT_EQ(request_header, header);
      rejected = true;
      error = c.reject_text;
      if (c.status_set != 0) status = c.status_set;
    };
    const Answer a = Dispatch("PAGE");
    EXPECT_FALSE(a.handled);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.content_type, c.content_type);
    EXPECT_EQ(a.status, c.status);
    EXPECT_FALSE(replied);
  }
  // A hook that lets the request through leaves the reply to the handler.
  context.OnAuthRequest = [](TWsParams&, bool&, std::string&, int&,
                             const std::vector<std::string>&) {};
  EXPECT_TRUE(Dispatch("PAGE").handled);
  EXPECT_TRUE(replied);
}

TEST_F(ServerContextTest, DefaultHtmlAnswer) {
  TWsContext& context = AddContext("page");
  int component_calls = 0;
  // The component-level hook runs once per dispatch, so the three dispatches below leave
  // component_calls at 3.
  server.OnBeforeRenderer = [&](TWsServerContext& sender) {
    EXPECT_EQ(&sender, &server);
    ++component_calls;
  };

  Answer a = Dispatch("PAGE");
  EXPECT_TRUE(a.handled);
  // With no default HTML and no handler, the result is kStatusOK, yet the content type is already
  // the context's text/html.
  EXPECT_EQ(a.result, kStatusOK);  // nothing to answer with
  EXPECT_EQ(a.content_type, "text/html");

  context.DefaultHtml = {"<p>a</p>", "<p>b</p>"};
  context.ContentType = "text/plain";
  a = Dispatch("PAGE");
  // Each DefaultHtml line gets its own trailing CRLF, so two lines give
  // "<p>a</p>\r\n<p>b</p>\r\n".
  EXPECT_EQ(a.result, "<p>a</p>\r\n<p>b</p>\r\n");
  EXPECT_EQ(a.content_type, "text/plain");

  // The hook receives the base header joined but with "$body" unreplaced, and the renderer text
  // built from DefaultHtml. Whatever it leaves in renderer and content_type becomes the answer
  // verbatim, with no base-header wrapping.
  context.OnBeforeRenderer = [](const std::string& base_header, std::string& content_type,
                                std::string& renderer, TRequestType type) {
    EXPECT_EQ(base_header, "<html>\r\n$body\r\n</html>\r\n");
    EXPECT_EQ(type, rtPost);
    content_type = "text/xml";
    renderer = "<x>" + renderer + "</x>";
  };
  a = Dispatch("PAGE", "site", rtPost);
  EXPECT_EQ(a.result, "<x><p>a</p>\r\n<p>b</p>\r\n</x>");
  EXPECT_EQ(a.content_type, "text/xml");
  EXPECT_FALSE(a.error);
  EXPECT_EQ(component_calls, 3);
}

TEST_F(ServerContextTest, ReplyHandler) {
  TWsContext& context = AddContext("page");
  // Default HTML is ignored once a reply handler is set; the result comes only from the handler.
  context.DefaultHtml = {"unused"};
  std::vector<std::string> calls;
  context.OnBeforeCall = [&](TWsContext& sender) {
    EXPECT_EQ(&sender, &context);
    calls.push_back("before");
  };
  context.OnReplyRequest = [&](TWsParams& p, std::string& content_type, std::string& result,
                               TRequestType type) {
    EXPECT_EQ(&p, &params);
    EXPECT_EQ(content_type, "text/html");  // the context's own, handed in
    EXPECT_EQ(type, rtPatch);
    calls.push_back("reply");
    content_type = "application/json";
    result = "{\"ok\":1}";
  };
  // Lower-case context and upper-case base name still match, so the name comparisons ignore case
  // in both directions.
  const Answer a = Dispatch("page", "SITE", rtPatch);
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.result, "{\"ok\":1}");
  EXPECT_EQ(a.content_type, "application/json");
  EXPECT_EQ(a.stream, nullptr);
  // OnBeforeCall fires before the reply hook, and the hook sees the fixture's own params object,
  // not a copy.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "reply"}));
}

TEST_F(ServerContextTest, StreamHandler) {
  TWsContext& context = AddContext("file");
  context.DefaultHtml = {"unused"};
  // The explicit length keeps the embedded NUL and the bytes after it; building from the literal
  // alone would stop at the NUL.
  std::string bytes = std::string("PNG\0\x01\x02", 6);
  context.OnReplyRequestStream = [&](TWsParams&, std::string& content_type, TMemoryStream& out,
                                     TRequestType, int& status) {
    out.Write(bytes);
    content_type = "image/png";
    status = 201;
  };
  Answer a = Dispatch("FILE");
  EXPECT_TRUE(a.handled);
  ASSERT_NE(a.stream, nullptr);
  EXPECT_EQ(a.stream->Bytes(), bytes);
  // The returned stream is rewound to position 0, and the handler's status and content type carry
  // through to the answer.
  EXPECT_EQ(a.stream->Position(), 0);
  EXPECT_EQ(a.content_type, "image/png");
  EXPECT_EQ(a.status, 201);

  // bytes is captured by reference, so clearing it makes the next dispatch write nothing; an empty
  // stream yields a null stream and the kStatusOK result.
  bytes.clear();  // an empty stream is dropped
  a = Dispatch("FILE");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.stream, nullptr);
  EXPECT_EQ(a.result, kStatusOK);

  // With both handlers, the text one runs first and the stream is still taken.
  bytes = "abc";
  context.OnReplyRequest = [](TWsParams&, std::string&, std::string& result, TRequestType) {
    result = "text";
  };
  a = Dispatch("FILE");
  EXPECT_EQ(a.result, "text");
  ASSERT_NE(a.stream, nullptr);
  EXPECT_EQ(a.stream->Bytes(), "abc");
}

TEST_F(ServerContextTest, RuleMark) {
  // Rule components are created in the same module and linked to a context by pointer. ContentType
  // applies only to the page the rules build, not to marked requests.
  TWsContextRules& rules = module.CreateComponent<TWsContextRules>("rules");
  rules.ContentType = "text/x-page";
  rules.MasterHtml = {"page"};
  // Items.Add returns a reference here, unlike ContextList.Add, which returns a pointer.
  TWsContextRule& search = rules.Items.Add();
  search.SetObjectName("search");
  search.OnRequestExecute = [&](TWsParams& p, std::string& content_type, std::string& result) {
    EXPECT_EQ(&p, &params);
    // A marked request hands the rule the dispatch's JSON content type, not the rules' own
    // "text/x-page".
    EXPECT_EQ(content_type, "application/json");
    result = "[1,2]";
  };
  rules.Items.Add();  // wscontextrule2: no handler
  TWsContext& context = AddContext("page");
  context.ContextRules = &rules;

  // Mark "SEARCH" matches the rule named "search", so marks compare without case.
  Answer a = Dispatch("PAGE", "site", rtGet, "SEARCH");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.result, "[1,2]");
  EXPECT_EQ(a.content_type, "application/json");

  // Marks that reach no handler leave the request unhandled with nothing answered.
  for (const char* mark : {"wscontextrule2", "nosuchrule"}) {
    SCOPED_TRACE(mark);
    a = Dispatch("PAGE", "site", rtGet, mark);
    EXPECT_FALSE(a.handled);
    EXPECT_EQ(a.result, "");
    EXPECT_FALSE(a.error);
  }
  // Once the rules are unlinked, the same mark finds no handler at all.
  context.ContextRules = nullptr;
  EXPECT_FALSE(Dispatch("PAGE", "site", rtGet, "search").handled);

  // Without a mark the rules build the page under their own content type.
  context.ContextRules = &rules;
  a = Dispatch("PAGE");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.content_type, "text/x-page");
  // Each base-header line gets CRLF, and "$body" is replaced by the MasterHtml lines each with
  // CRLF. That gives "<html>\r\n" + "page\r\n" + "\r\n" + "</html>\r\n".
  EXPECT_EQ(a.result, "<html>\r\npage\r\n\r\n</html>\r\n");
}

TEST_F(ServerContextTest, BuiltPageHoldsDefaultRuleItem) {
  TWsContextRules& rules = module.CreateComponent<TWsContextRules>("rules");
  rules.Items.Add();
  // A single header line holding the item placeholder twice, in both cases; each is replaced by
  // the default item's input element, and the line gets one trailing CRLF.
  server.BaseHeader = {"<form>{%wscontextrule1%}</form><p>{%WSCONTEXTRULE1%}</p>"};
  AddContext("form").ContextRules = &rules;
  // The double space after "<input" is part of the expected markup.
  const std::string item =
      "<input  type=\"text\" class=\"form-control item\" id=\"wscontextrule1\" "
      "placeholder=\"wscontextrule1\">";
  const Answer a = Dispatch("FORM");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.result, "<form>" + item + "</form><p>" + item + "</p>\r\n");
}

TEST_F(ServerContextTest, ParametersAreFittedBeforeTheHandler) {
  TWsContext& context = AddContext("page");
  // The request brings only the alias "cli", and "Page" is absent from the request, so fitting has
  // to map the one and supply the other's default.
  TWsParamMethod& declared = context.WsParams.Add("Customer");
  declared.Alias = "cli";
  context.WsParams.Add("Page").DefaultValue = "1";
  params.CreateParam("cli", "Ana");
  context.OnReplyRequest = [](TWsParams& p, std::string&, std::string& result, TRequestType) {
    // After fitting, the parameter answers to any case of its declared name, reports it
    // upper-cased, and holds the request's value. Page holds its default "1".
    result = p.GetRecName("CUSTOMER")->ParamName() + "=" + p.GetRecName("customer")->AsString() +
             "," + p.GetRecName("page")->AsString();
  };
  const Answer a = Dispatch("PAGE");
  EXPECT_EQ(a.result, "CUSTOMER=Ana,1");
  EXPECT_EQ(params.JsonMode, jmPureJSON);
}

// One declared parameter named "Entrada" set against one request parameter, with the expected
// state of that parameter after fitting.
struct FitCase {
  const char* label;
  const char* request_name;  // nullptr: the request does not bring the parameter
  const char* request_value;
  const char* declared_alias;
  const char* default_value;
  TObjectValue kind;
  // Expected parameter after fitting.
  const char* name;
  const char* alias;
  const char* value;
  TObjectValue value_kind;
  bool is_null;
};

// Makes gtest print only the case label instead of dumping the raw pointers.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.label;
}

class FitParams : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitParams, OneDeclaration) {
  const FitCase& c = GetParam();
  // A standalone server, outside any module; its first context takes the default name that
  // "WSCONTEXT1" matches below.
  TWsServerContext server;
  TWsContext& context = *server.ContextList.Add();
  TWsParamMethod& declared = context.WsParams.Add("Entrada");
  declared.Alias = c.declared_alias;
  declared.DefaultValue = c.default_value;
  declared.ObjectValue = c.kind;
  declared.ObjectDirection = odIN;

  TWsParams params;
  // "other" goes first so the fitted parameter sits at index 1. A count of 2 afterwards shows
  // fitting replaced or added exactly one entry.
  params.CreateParam("other", "x");
  if (c.request_name != nullptr) params.CreateParam(c.request_name, c.request_value);
  server.CreateWsParams("WSCONTEXT1", params);

  ASSERT_EQ(params.Count(), 2);
  const TJSONParam& p = *params.GetRec(1);
  EXPECT_EQ(p.ParamName(), c.name);
  EXPECT_EQ(p.Alias, c.alias);
  EXPECT_EQ(p.ObjectValue(), c.value_kind);
  EXPECT_EQ(p.IsNull(), c.is_null);
  EXPECT_EQ(p.AsString(), c.value);
  if (c.request_name == nullptr) {
    EXPECT_EQ(p.ObjectDirection(), odIN);
    EXPECT_EQ(p.JsonMode, jmPureJSON);
  }
  EXPECT_EQ(params.GetRec(0)->ParamName(), "OTHER");  // undeclared ones stay
}

// Each case feeds one declaration and optionally one request entry through the fitting. A match by
// alias or by any-case name renames the entry to "ENTRADA" and gives it the declared alias. A
// missing entry is created from the default with the declared kind, or as null with an empty value
// when there is no default.
INSTANTIATE_TEST_SUITE_P(
    ServerContext, FitParams,
    ::testing::Values(FitCase{"by_alias", "cli", "Ana", "cli", "", ovString, "ENTRADA", "cli",
                              "Ana", ovString, false},
                      FitCase{"by_name_any_case", "entrada", "Ana", "cli", "", ovString, "ENTRADA",
                              "cli", "Ana", ovString, false},
                      // The request's own kind and value win over the declaration and its default.
                      FitCase{"kept_value", "Entrada", "7", "", "abc", ovInteger, "ENTRADA", "",
                              "7", ovString, false},
                      FitCase{"default_text", nullptr, "", "cli", "abc", ovString, "ENTRADA", "cli",
                              "abc", ovString, false},
                      FitCase{"default_integer", nullptr, "", "", "42", ovInteger, "ENTRADA", "",
                              "42", ovInteger, false},
                      FitCase{"no_default", nullptr, "", "", "", ovString, "ENTRADA", "", "",
                              ovString, true}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.label); });

TEST(ServerContextParams, CreateWsParamsOwningForm) {
  TWsServerContext server;
  server.ContextList.Add()->WsParams.Add("a");
  std::unique_ptr<TWsParams> list;
  // The owning overload allocates a list holding the context's declared parameters, and resets the
  // pointer to null when the context name matches nothing.
  server.CreateWsParams("wscontext1", list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->JsonMode, jmPureJSON);
  server.CreateWsParams("missing", list);
  EXPECT_EQ(list, nullptr);
}

TEST(ServerContextParams, OnlyPreDefinedParams) {
  struct Case {
    const char* label;
    bool only_predefined;
    bool declare;
    std::vector<std::string> kept;
  };
  // With the flag on, only entries matching a declared name or alias survive, and
  // "WSENCODESTRINGS" is dropped too. With nothing declared, everything goes. With the flag off,
  // all stay; kept names come back upper-cased.
  const Case cases[] = {
      {"declared", true, true, {"KEEP", "BYALIAS"}},
      {"nothing_declared", true, false, {}},
      {"off", false, true, {"WSENCODESTRINGS", "KEEP", "DROP", "BYALIAS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TWsContext context("page");
    context.OnlyPreDefinedParams = c.only_predefined;
    if (c.declare) {
      context.WsParams.Add("keep");
      context.WsParams.Add("other").Alias = "byalias";
    }
    TWsParams params;
    for (const char* name : {"wsencodestrings", "keep", "drop", "byalias"})
      params.CreateParam(name, "v");
    context.CompareParams(&params);
    std::vector<std::string> kept;
    for (int i = 0; i < params.Count(); ++i) kept.push_back(params.GetRec(i)->ParamName());
    EXPECT_EQ(kept, c.kept);
  }
  TWsContext context("page");
  context.OnlyPreDefinedParams = true;
  context.CompareParams(nullptr);  // no list: nothing to do
}

TEST_F(ServerContextTest, UnknownContext) {
  AddContext("page");
  // A matching base name with an unknown context is reported as an error rather than passed over.
  Answer a = Dispatch("NOPE");
  EXPECT_FALSE(a.handled);
  EXPECT_TRUE(a.error);
  EXPECT_EQ(a.result, "Invalid request url.");

  // The next component answering the same base name gets its turn.
  TWsServerContext& second = module.CreateComponent<TWsServerContext>("more");
  second.BaseContext = "SITE";
  second.ContextList.Add()->SetName("nope");
  a = Dispatch("NOPE");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.result, kStatusOK);

  // A base name no component answers to reaches nothing.
  a = Dispatch("PAGE", "elsewhere");
  EXPECT_FALSE(a.handled);
  EXPECT_FALSE(a.error);
  EXPECT_EQ(a.result, "");
}

TEST_F(ServerContextTest, RootContext) {
  AddContext("home").DefaultHtml = {"home"};
  AddContext("other").DefaultHtml = {"other"};

  // A lone segment naming the component: the root context answers.
  Answer a = Dispatch("SITE", "");
  EXPECT_TRUE(a.error);
  EXPECT_EQ(a.result, "Invalid request url.");  // no root context yet
  // "Home" matches the context named "home", so the root lookup also ignores case.
  server.RootContext = "Home";
  a = Dispatch("SITE", "");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.result, "home\r\n");
  a = Dispatch("", "site");
  EXPECT_EQ(a.result, "home\r\n");
  // A named context wins over the root.
  a = Dispatch("OTHER");
  EXPECT_EQ(a.result, "other\r\n");
}

TEST_F(ServerContextTest, ComponentWithoutBaseContext) {
  server.BaseContext = "";
  server.RootContext = "home";
  AddContext("home").DefaultHtml = {"home"};
  AddContext("about").DefaultHtml = {"about"};

  struct Case {
    std::string context_name;
    std::string base_name;
    bool handled;
    std::string result;
  };
  // With an empty BaseContext the lone segment, in either argument, names a context, and an
  // all-empty request falls to the root. An unknown name or any non-empty base leaves the
  // component untouched and sets no error.
  const Case cases[] = {
      {"ABOUT", "", true, "about\r\n"},  // the lone segment names the context, not the root
      {"", "About", true, "about\r\n"}, {"", "", true, "home\r\n"},
      {"MISSING", "", false, ""},  // names no context: the component is not taken up
      {"ABOUT", "site", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context_name + "/" + c.base_name);
    const Answer a = Dispatch(c.context_name, c.base_name);
    EXPECT_EQ(a.handled, c.handled);
    EXPECT_EQ(a.result, c.result);
    EXPECT_FALSE(a.error);
  }
}

TEST_F(ServerContextTest, ErrorsBecomeTheResult) {
  TWsContextRules& rules = module.CreateComponent<TWsContextRules>("rules");
  // Each context below fails at a different stage: rule rendering, text reply, stream reply and
  // authorization. std and library exception types alike are turned into the result.
  rules.Items.Add().OnBeforeRendererContextItem = [](std::string&) {
    throw std::runtime_error("rule failed");
  };
  AddContext("reply").OnReplyRequest = [](TWsParams&, std::string&, std::string&, TRequestType) {
    throw Exception("boom");
  };
  AddContext("stream").OnReplyRequestStream = [](TWsParams&, std::string&, TMemoryStream& out,
                                                 TRequestType, int&) {
    // The stream handler writes before throwing, and the test checks that the partial stream is
    // dropped.
    out.Write("partial");
    throw std::out_of_range("stream failed");
  };
  AddContext("page").ContextRules = &rules;
  AddContext("auth").OnAuthRequest = [](TWsParams&, bool&, std::string&, int&,
                                        const std::vector<std::string>&) {
    throw std::runtime_error("auth failed");
  };
  TWsContext& typed = AddContext("typed");
  TWsParamMethod& number = typed.WsParams.Add("n");
  number.ObjectValue = ovInteger;
  number.DefaultValue = "not a number";

  struct Case {
    std::string context;
    std::string message;
  };
  const Case cases[] = {
      {"REPLY", "boom"},
      {"STREAM", "stream failed"},
      {"PAGE", "rule failed"},
      {"AUTH", "auth failed"},
  };
  // Without a WSENCODESTRINGS="true" parameter the message is the plain exception text; with it,
  // the message is passed through TextToBase64. params is cleared so a previous round's flag does
  // not leak.
  for (bool encode : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.context + (encode ? " encoded" : ""));
      params.Clear();
      if (encode) params.CreateParam("WSENCODESTRINGS", "true");
      const Answer a = Dispatch(c.context);
      EXPECT_TRUE(a.handled);
      EXPECT_TRUE(a.error);
      EXPECT_EQ(a.result, encode ? TextToBase64(c.message) : c.message);
      EXPECT_EQ(a.stream, nullptr);
    }
  }
  // A declared default that does not fit its kind fails while fitting the parameters.
  params.Clear();
  const Answer a = Dispatch("TYPED");
  EXPECT_TRUE(a.handled);
  EXPECT_TRUE(a.error);
  // The fitting error is reported with handled still true and the error flag set, exactly like a
  // handler exception.
  EXPECT_EQ(a.result, "'not a number' is not a valid integer value");
}

TEST(ServerContextNames, DefaultsAndNameErrors) {
  TWsContextList list;
  // Unnamed contexts are named by position starting at 1, and the same name seeds ContextName.
  TWsContext& first = *list.Add();
  TWsContext& second = *list.Add();
  EXPECT_EQ(first.Name(), "wscontext1");
  EXPECT_EQ(second.Name(), "wscontext2");
  EXPECT_EQ(first.ContextName, "wscontext1");
  EXPECT_EQ(first.ContentType, "text/html");
  EXPECT_EQ(first.Routes, TWsRoutes{crAll});
  EXPECT_TRUE(first.NeedAuthorization);
  EXPECT_FALSE(first.OnlyPreDefinedParams);
  EXPECT_FALSE(first.IgnoreBaseHeader);
  EXPECT_EQ(first.ContextRules, nullptr);

  // SetName fills ContextName only while it is blank; the second context keeps its earlier default
  // display name.
  first.ContextName = "";
  first.SetName("Home");
  EXPECT_EQ(first.ContextName, "Home");
  second.SetName("About");
  EXPECT_EQ(second.ContextName, "wscontext2");  // kept once set
  // Lookup ignores case, and the old default name no longer finds the renamed context.
  EXPECT_EQ(list.ContextByName("HOME"), &first);
  EXPECT_EQ(list.ContextByName("wscontext1"), nullptr);

  // Empty and whitespace-only names are rejected by contexts, rules and declared parameters, each
  // with its own message. A failed SetName leaves the previous name in place, as the final check
  // shows.
  for (const char* blank : {"", "  ", "\t"}) {
    SCOPED_TRACE(blank);
    try {
      first.SetName(blank);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Context Name");
    }
    try {
      TWsContextRule rule(1);
      rule.SetObjectName(blank);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid ContextRule Name");
    }
    try {
      first.WsParams.Add(blank);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Param Name");
    }
  }
  EXPECT_EQ(first.Name(), "Home");
}

TEST(ServerContextNames, EditableFlag) {
  TWsContextList list;
  list.Add();
  list.Add();
  // With editing off, Add returns null and Delete, PutRec and PutRecName do nothing; the count and
  // names below stay as before.
  list.Editable = false;
  EXPECT_EQ(list.Add(), nullptr);
  list.Delete(0);
  list.PutRec(0, std::make_unique<TWsContext>("replaced"));
  list.PutRecName("wscontext2", std::make_unique<TWsContext>("replaced"));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Name(), "wscontext1");
  EXPECT_EQ(list.Items(1)->Name(), "wscontext2");

  list.Editable = true;
  // PutRecName finds its target without regard to case, and an out-of-range Delete below is
  // ignored rather than failing.
  list.PutRecName("WSCONTEXT2", std::make_unique<TWsContext>("replaced"));
  EXPECT_EQ(list.Items(1)->Name(), "replaced");
  list.Delete(0);
  list.Delete(5);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name(), "replaced");
  list.Editable = false;
  list.Clear();  // clearing acts whatever the flag
  EXPECT_EQ(list.Count(), 0);
}

TEST(ServerContextJSON, ToJSONAndBack) {
  TWsContextList list;
  TWsContext& home = *list.Add();
  home.SetName("home");
  TWsParamMethod& p = home.WsParams.Add("Entrada");
  p.DefaultValue = "abc";
  p.ObjectValue = ovInteger;
  p.ObjectDirection = odOUT;
  p.Encoded = false;
  list.Add()->SetName("empty");

  // Contexts serialize in list order with their declared parameters, and the default is written in
  // encoded form even though Encoded is false. Reading it back restores "abc", as checked below.
  const std::string json = list.ToJSON();
  EXPECT_EQ(
      json,
      "{\"serverevents\":[{\"contextname\":\"home\", \"params\":[{\"typeobject\":\"toParam\", "
      "\"objectdirection\":\"odOUT\", \"objectvalue\":\"ovInteger\", \"paramname\":"
      "\"Entrada\", \"encoded\":\"false\", \"default\":\"YWJj\"}]}, "
      "{\"contextname\":\"empty\", \"params\":[]}]}");

  TWsContextList read;
  read.FromJSON(json);
  EXPECT_EQ(read.ToJSON(), json);
  ASSERT_NE(read.ContextByName("home"), nullptr);
  EXPECT_EQ(read.ContextByName("home")->ContextName, "home");
  EXPECT_EQ(read.ContextByName("home")->WsParams.Items(0)->DefaultValue, "abc");

  // Reading into a list that already holds the contexts updates them in place: declared
  // parameters are found by name, an empty list clears them, the display name is replaced.
  TWsContextList existing;
  TWsContext& old_home = *existing.Add();
  old_home.SetName("HOME");
  old_home.ContextName = "Start";
  old_home.WsParams.Add("entrada").DefaultValue = "old";
  TWsContext& old_empty = *existing.Add();
  old_empty.SetName("empty");
  old_empty.WsParams.Add("gone");
  existing.FromJSON(json);
  ASSERT_EQ(existing.Count(), 2);
  // The context object is the same one as before reading, so outside references to it stay valid
  // across FromJSON.
  EXPECT_EQ(&old_home, existing.ContextByName("home"));
  EXPECT_EQ(old_home.ContextName, "home");
  ASSERT_EQ(old_home.WsParams.Count(), 1);
  EXPECT_EQ(old_home.WsParams.Items(0)->DefaultValue, "abc");
  EXPECT_EQ(old_home.WsParams.Items(0)->ObjectValue, ovInteger);
  EXPECT_EQ(old_empty.WsParams.Count(), 0);

  // Truncated JSON raises EJSONParseError instead of leaving a partial list silently.
  EXPECT_THROW(read.FromJSON("{\"serverevents\":[{\"contextname\":"), EJSONParseError);
}

}  // namespace
}  // namespace quitandeiro
