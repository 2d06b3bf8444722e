/*
 * Table-driven tests of the TServerUtils request parsers: URL decoding, REST path routing into
 * TRestUriOptions, query and form-field parsing, multipart and raw or binary bodies, and the
 * status JSON text. Most cases pass a std::unique_ptr<TWsParams> that starts null and compare
 * Dump's flattened view of the filled list, so each expected string fixes parameter order, name
 * case and value at once. ParamJSON builds the JSON form of one input parameter, which several
 * parsers are expected to read back as a parameter of its own rather than as plain text.
 */
#include "service/server_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quitandeiro {
namespace {

// "NAME=value" of every parameter in list order, joined by "|".
std::string Dump(const std::unique_ptr<TWsParams>& params) {
  // A null list prints "<absent>", which no expected string equals, so an expected "" also checks
  // that the parser created the list even when it found nothing to add.
  if (!params) return "<absent>";
  std::string out;
  for (int i = 0; i < params->Count(); ++i) {
    const TJSONParam* p = params->GetRec(i);
    if (i > 0) out += "|";
    // Names print as they were stored, so the expected case shows how each path stored them: plain
    // pairs come out upper-cased ("a=1" dumps as "A=1") while positional names like "0" and names
    // read from a JSON form ("entrada") do not.
    out += p->ParamName() + "=" + p->AsString();
  }
  return out;
}

std::string ParamJSON(std::string_view name, std::string_view value) {
  TJSONParam p;
  p.SetParamName(name);
  // odIN is the same direction ParseRESTURL gives query parameters, as the list test below checks
  // with ObjectDirection.
  p.SetObjectDirection(odIN);
  p.SetAsString(value);
  return p.ToJSON();
}

// ---------------------------------------------------------------------------------------------
// URLDecode

struct DecodeCase {
  std::string_view in;
  TEncodeSelect encoding;
  std::string_view out;
};

// The cases fix these rules: "+" stays "+"; a "%" whose next two characters are not hex drops
// itself and those two, so "x%zzy" gives "xy"; "%uXXXX" takes four hex digits and writes UTF-8,
// joining a surrogate pair into one four-byte character; and escaped bytes that form valid UTF-8
// pass together while a lone lead byte gets the same three bytes as a lone surrogate.
TEST(ServerUtilsURLDecode, Cases) {
  const DecodeCase cases[] = {
      {"%41b%2f", esUtf8, "Ab/"},
      {"a+b", esUtf8, "a+b"},
      {"x%zzy", esUtf8, "xy"},  // malformed: "%zz" goes
      {"x%4", esUtf8, "x"},     // truncated at the end
      {"%", esUtf8, ""},
      {"%u0041%U00e9", esUtf8, "A\xC3\xA9"},
      {"%uD83D%uDE00!", esUtf8, "\xF0\x9F\x98\x80!"},  // surrogate pair joined
      {"%uD83Dx", esUtf8, "\xEF\xBF\xBDx"},            // lone high surrogate
      {"%uDE00", esUtf8, "\xEF\xBF\xBD"},              // lone low surrogate
      {"%u12zzab", esUtf8, "ab"},                      // malformed "%u" spans six characters
      {"%u12", esUtf8, ""},
      {"%E2%82%AC", esUtf8, "\xE2\x82\xAC"},  // bytes join into one character
      {"%C3", esUtf8, "\xEF\xBF\xBD"},        // a lone lead byte
      {"%\xC3\xA9"
       "1z",
       esUtf8, "z"},  // the span counts characters, not bytes
      {"caf\xC3\xA9", esUtf8, "caf\xC3\xA9"},
      {"%E9%u00E9%41", esASCII, "??A"},
      {"%u0041", esANSI, "A"},
  };
  // Streaming c.in names the failing input, since the table loop would otherwise report every
  // failure at the same place.
  for (const auto& c : cases) EXPECT_EQ(TServerUtils::URLDecode(c.in, c.encoding), c.out) << c.in;
}

// ---------------------------------------------------------------------------------------------
// ParseRESTURL

struct RestCase {
  std::string_view cmd;
  // depth sets how many leading segments routing takes: at 1 the event context and event name, at
  // 2 also the base server with the data URL copied into the server event, at 3 base server, data
  // URL, server event and event name; segments left over become positional parameters "0", "1" and
  // so on.
  int depth;
  std::string_view base_server, data_url, server_event, event_name;
  // Expected Dump text. Query values are URL-decoded and names are not ("%41=1" stays), each
  // repeated name is kept, and a bare item without "=" goes to UNDEFINED with a later one
  // replacing an earlier one, so "x&y" keeps only "y".
  std::string_view params;
  // Text after "wsmark:" in the query becomes the mark instead of a parameter; "wsmark:" with
  // nothing after it leaves the mark empty.
  std::string_view mark;
};

TEST(ServerUtilsParseRESTURL, RoutingAndQueryTable) {
  const RestCase cases[] = {
      {"/ListaEntrega?Entrada=abc", 1, "", "", "", "listaentrega", "ENTRADA=abc", ""},
      {"/TMD/ListaEntrega?Entrada=abc", 1, "", "", "tmd", "listaentrega", "ENTRADA=abc", ""},
      {"/a/b/c/d", 1, "", "", "a", "b", "0=c|1=d", ""},
      {"/a%20b/C", 1, "", "", "a b", "c", "", ""},
      {"/ev?x&y&z=1&wsmark:abc", 1, "", "", "", "ev", "UNDEFINED=y|Z=1", "abc"},
      {"/", 1, "", "", "", "", "", ""},
      {"/?a=1", 2, "", "", "", "", "", ""},
      {"/ctx/event", 2, "", "", "ctx", "event", "", ""},
      {"/ctx/dm/event", 2, "ctx", "dm", "dm", "event", "", ""},
      {"/a/b/c/d", 2, "a", "b", "b", "c", "0=d", ""},
      {"/route/dm/event/p0", 3, "route", "dm", "event", "p0", "", ""},
      {"/a/b/c/d", 3, "a", "b", "c", "d", "", ""},
      // Further shapes: letter case, a path without leading "/", empty segments, decoding.
      {"/A/B", 1, "", "", "a", "b", "", ""},
      {"ev/x", 1, "", "", "", "ev", "0=x", ""},
      {"//ev", 1, "", "", "", "ev", "", ""},
      {"/ev?v=%41&w=a+b&bad=1%zz2", 1, "", "", "", "ev", "V=A|W=a+b|BAD=12", ""},
      {"/ev?q=1&q=2", 1, "", "", "", "ev", "Q=1|Q=2", ""},
      {"/ev?%41=1", 1, "", "", "", "ev", "%41=1", ""},  // names are not decoded
      {"/ev?u=%u00e9", 1, "", "", "", "ev", "U=\xC3\xA9", ""},
      {"/ev?a&&b", 1, "", "", "", "ev", "UNDEFINED=b", ""},
      {"/ev/x/y/z?wsmark:", 1, "", "", "ev", "x", "0=y|1=z", ""},
  };
  for (const auto& c : cases) {
    TRestUriOptions uri;
    uri.SetEventName("stale");  // every parse starts from cleared options
    std::unique_ptr<TWsParams> params;
    std::string mark;
    // params goes in null; every case expects the parser to create the list, even "/?a=1" where
    // the query is not read because the path names no event.
    TServerUtils::ParseRESTURL(c.cmd, esUtf8, uri, params, mark, c.depth);
    SCOPED_TRACE(std::string(c.cmd) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(uri.BaseServer(), c.base_server);
    EXPECT_EQ(uri.DataUrl(), c.data_url);
    EXPECT_EQ(uri.ServerEvent(), c.server_event);
    EXPECT_EQ(uri.EventName(), c.event_name);
    EXPECT_EQ(Dump(params), c.params);
    EXPECT_EQ(mark, c.mark);
  }
}

// Positional name "0" already in the list is reused, so its value changes from "old" to "new" in
// place while "keep" stays at its position and the query pairs follow.
TEST(ServerUtilsParseRESTURL, AddsToAnExistingListAndReusesPositionalNames) {
  auto params = std::make_unique<TWsParams>();
  params->CreateParam("0", "old");
  params->CreateParam("keep", "k");
  TRestUriOptions uri;
  std::string mark;
  // At depth 1 "/ev/x/new" gives event context "ev", event name "x" and positional "new", which
  // lands in the existing "0".
  TServerUtils::ParseRESTURL("/ev/x/new?q=1&q=2", esUtf8, uri, params, mark, 1);
  EXPECT_EQ(Dump(params), "0=new|KEEP=k|Q=1|Q=2");
  // Lookup by lower-case "q" finds the stored "Q" and returns the first of the two, which holds
  // "1".
  EXPECT_EQ(params->GetRecName("q")->AsString(), "1");
  EXPECT_EQ(params->GetRecName("q")->ObjectDirection(), odIN);
}

TEST(ServerUtilsParseRESTURL, CreatesTheListWithTheEncodingEvenWhenNothingIsParsed) {
  TRestUriOptions uri;
  std::unique_ptr<TWsParams> params;
  std::string mark;
  // "/" names no event, so no query pair is added, yet the list must still exist and carry the
  // encoding passed in.
  TServerUtils::ParseRESTURL("/?x=1", esASCII, uri, params, mark, 1);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->Encoding, esASCII);
  EXPECT_EQ(params->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// ParseWebFormsParams

struct FormsResult {
  TRestUriOptions uri;
  std::unique_ptr<TWsParams> params;
  std::string mark;
};

// A null content_type selects the overload without a content type; both forward depth 1 so
// "/TMD/ev/p0" routes to context "tmd", event "ev" and positional "p0".
FormsResult Forms(std::vector<std::string>& fields, std::string_view url, std::string_view query,
                  std::string_view method, const std::string_view* content_type = nullptr) {
  FormsResult r;
  if (content_type)
    TServerUtils::ParseWebFormsParams(fields, url, query, r.uri, r.params, r.mark, esUtf8,
                                      *content_type, method, 1);
  else
    TServerUtils::ParseWebFormsParams(fields, url, query, r.uri, r.params, r.mark, esUtf8, method,
                                      1);
  return r;
}

TEST(ServerUtilsParseWebFormsParams, ItemsFromQueryOrFieldsOutsidePost) {
  struct Case {
    std::vector<std::string> fields;
    std::string_view query, method, params, mark;
  };
  // Outside POST, a non-empty query is used and the field lines are ignored; with no query the
  // lines are parsed, GET trimming names and values but not decoding them. In the query, an item
  // without "=" keeps its text as the value under an empty name, and an empty item between "&&"
  // adds nothing.
  const Case cases[] = {
      // GET takes the field lines as they are; other methods decode them.
      {{"a=%41", " b = x y "}, "", "GET", "A=%41|B=x y", ""},
      {{"a=%41", "b=2"}, "", "DELETE", "A=A|B=2", ""},
      // A query string wins over the field lines; it is always decoded.
      {{"ignored=1"}, "c=%43&wsmark:m1", "GET", "C=C", "m1"},
      {{}, "x=1&&noeq&=v", "POST", "X=1|=noeq|=v", ""},
      {{}, "", "GET", "", ""},
  };
  for (const auto& c : cases) {
    // A copy, since the parser takes the vector by reference and a POST may rewrite it.
    std::vector<std::string> fields = c.fields;
    FormsResult r = Forms(fields, "/TMD/ev/p0", c.query, c.method);
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.query));
    EXPECT_EQ(r.uri.ServerEvent(), "tmd");
    EXPECT_EQ(r.uri.EventName(), "ev");
    const std::string dumped = Dump(r.params);
    EXPECT_EQ(dumped, std::string("0=p0") + (c.params.empty() ? "" : "|") + std::string(c.params));
    EXPECT_EQ(r.mark, c.mark);
    EXPECT_EQ(fields, c.fields);  // only a POST writes the lines back
  }
}

TEST(ServerUtilsParseWebFormsParams, PostLinesWithoutContentType) {
  // The first line decodes to "a=A\nb=2" and is split at the newline into two lines that are
  // written back; "noeq" gives an empty name and empty value; "wsmark:zz" sets the mark and adds
  // no parameter; " c = 3 " keeps the spaces in its name but its value is trimmed.
  std::vector<std::string> fields = {"a=%41%0Ab=2", "noeq", "wsmark:zz", " c = 3 "};
  FormsResult r = Forms(fields, "/ev", "", "POST");
  EXPECT_EQ(fields, (std::vector<std::string>{"a=A", "b=2", "noeq", "wsmark:zz", " c = 3 "}));
  EXPECT_EQ(Dump(r.params), "A=A|B=2|=| C =3");
  EXPECT_EQ(r.mark, "zz");
  EXPECT_EQ(r.uri.EventName(), "ev");
  // An empty value is stored unencoded.
  EXPECT_FALSE(r.params->GetRec(2)->Encoded());
  EXPECT_TRUE(r.params->GetRec(0)->Encoded());
}

TEST(ServerUtilsParseWebFormsParams, PostLinesWithFormContentType) {
  // "plain" has no "=" and adds nothing, and the value of "b= 2 " is trimmed to "2".
  std::vector<std::string> fields = {"a=%41", "=first", "=second", "plain", "b= 2 "};
  const std::string_view type = "application/x-www-form-urlencoded";
  FormsResult r = Forms(fields, "/ev", "", "POST", &type);
  // Items without a name all target "undefined", which only the first one fills.
  EXPECT_EQ(Dump(r.params), "A=A|UNDEFINED=first|B=2");
}

TEST(ServerUtilsParseWebFormsParams, PostLinesWithJsonContentTypeFillUndefinedOnce) {
  // The first line is taken whole as UNDEFINED; "x=2" adds nothing because UNDEFINED is already
  // filled.
  std::vector<std::string> fields = {"{\"a\":\"%41\"}", "x=2"};
  const std::string_view type = "application/json";
  FormsResult r = Forms(fields, "/ev", "", "POST", &type);
  EXPECT_EQ(Dump(r.params), "UNDEFINED={\"a\":\"%41\"}");
  EXPECT_EQ(fields[0], "{\"a\":\"%41\"}");  // not decoded, not written back
}

TEST(ServerUtilsParseWebFormsParams, ParameterJsonLines) {
  // A line whose value is a parameter's JSON form becomes that parameter under the name inside the
  // JSON, in lower case, replacing the line's own name "p".
  std::vector<std::string> fields = {"p=" + ParamJSON("Entrada", "abc"),
                                     "q={\"ObjectType\":\"toParam\", \"Direction\":\"broken"};
  const std::string_view type = "text/plain";
  FormsResult r = Forms(fields, "/ev", "", "POST", &type);
  ASSERT_EQ(r.params->Count(), 2);
  EXPECT_EQ(r.params->GetRec(0)->ParamName(), "entrada");
  EXPECT_EQ(r.params->GetRec(0)->AsString(), "abc");
  // A JSON form that does not read keeps its text under the line's name.
  EXPECT_EQ(r.params->GetRec(1)->ParamName(), "Q");
  EXPECT_EQ(r.params->GetRec(1)->AsString(), "{\"ObjectType\":\"toParam\", \"Direction\":\"broken");
}

// ---------------------------------------------------------------------------------------------
// ParseWsParamsURL

TEST(ServerUtilsParseWsParamsURL, OneLine) {
  std::unique_ptr<TWsParams> params;
  // Here "+" becomes a space, unlike URLDecode, and "wsmark:" is no mark: "wsmark:1" is an
  // ordinary name.
  EXPECT_TRUE(TServerUtils::ParseWsParamsURL("a=1&b=x+y%21&c&wsmark:1=2", esUtf8, params));
  EXPECT_EQ(Dump(params), "A=1|B=x y!|UNDEFINED=c|WSMARK:1=2");

  std::unique_ptr<TWsParams> none;
  // A single line that is not name=value pairs makes the call return false, yet the list is still
  // created, empty.
  EXPECT_FALSE(TServerUtils::ParseWsParamsURL("{\"a\":1}", esUtf8, none));
  EXPECT_EQ(Dump(none), "");
  EXPECT_FALSE(TServerUtils::ParseWsParamsURL("", esUtf8, none));
  EXPECT_EQ(Dump(none), "");
}

TEST(ServerUtilsParseWsParamsURL, SeveralLines) {
  std::unique_ptr<TWsParams> json;
  // The byte order mark is skipped and the CR LF breaks of a multi-line JSON text are dropped,
  // leaving its lines joined into one UNDEFINED value.
  EXPECT_TRUE(TServerUtils::ParseWsParamsURL("\xEF\xBB\xBF{\r\n  \"a\": 1\r\n}\r\n", esUtf8, json));
  EXPECT_EQ(Dump(json), "UNDEFINED={  \"a\": 1}");

  std::unique_ptr<TWsParams> pairs;
  EXPECT_TRUE(TServerUtils::ParseWsParamsURL("a=1\r\nb=x+y\nA=3\r\nnoeq", esUtf8, pairs));
  // Values are not decoded here, and a repeated name takes its first line's value.
  EXPECT_EQ(Dump(pairs), "A=1|B=x+y|A=1|=");
}

// ---------------------------------------------------------------------------------------------
// ParseFormParamsToWsParam

TEST(ServerUtilsParseFormParamsToWsParam, FieldsAndValues) {
  // Each part's name comes from its Content-Disposition header and its value from the text after
  // the blank line; an empty name skips the part, a trailing "=" joins the next line, a JSON
  // parameter body becomes that parameter, and a final part with no body gives an empty value.
  const std::string text =
      "--b\r\n"
      "Content-Disposition: form-data; name=\"Foo\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "bar\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"\"\r\n"  // no name: no field
      "\r\n"
      "skipped\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"soft\"\r\n"
      "\r\n"
      "ba=\r\nr\r\n"  // a soft line break of quoted-printable text
      "--b\r\n"
      "Content-Disposition: form-data; name=\"p\"\r\n"
      "\r\n" +
      ParamJSON("Entrada", "abc") +
      "\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"last\"\r\n";
  std::unique_ptr<TWsParams> params;
  TServerUtils::ParseFormParamsToWsParam(text, esUtf8, params);
  ASSERT_TRUE(params);
  EXPECT_EQ(Dump(params), "FOO=bar|SOFT=bar|entrada=abc|LAST=");
  // Lookup by "foo" finds the stored "FOO", so GetRecName ignores case.
  EXPECT_NE(params->GetRecName("foo"), nullptr);

  std::unique_ptr<TWsParams> empty;
  // Text with no part boundary adds nothing but still leaves an empty list.
  TServerUtils::ParseFormParamsToWsParam("=\r\n", esUtf8, empty);
  EXPECT_EQ(Dump(empty), "");
}

// ---------------------------------------------------------------------------------------------
// Body parameters and the status document

TEST(ServerUtilsBodyParams, RawBody) {
  std::unique_ptr<TWsParams> params;
  TServerUtils::ParseBodyRawToWsParam("", esUtf8, params);
  EXPECT_EQ(Dump(params), "");
  // The same list is reused; the body is not split into pairs but stored whole as UNDEFINED.
  TServerUtils::ParseBodyRawToWsParam("a=1&b=2", esUtf8, params);
  EXPECT_EQ(Dump(params), "UNDEFINED=a=1&b=2");

  auto named = std::make_unique<TWsParams>();
  // wsNameParamBody names the parameter that receives the raw body; the new one is appended after
  // it, upper-cased.
  named->CreateParam("wsNameParamBody", "payload");
  TServerUtils::ParseBodyRawToWsParam("{\"x\":1}", esUtf8, named);
  EXPECT_EQ(named->GetRec(1)->ParamName(), "PAYLOAD");
  EXPECT_EQ(named->GetRec(1)->AsString(), "{\"x\":1}");
}

TEST(ServerUtilsBodyParams, BinaryBodyWithFileName) {
  auto params = std::make_unique<TWsParams>();
  params->CreateParam("wsParamNameBody", "image");
  params->CreateParam("wsFileNameBody", "a.png");
  // wsParamNameBody names the target for a binary body, and wsFileNameBody adds WSFILENAME plus a
  // CONTENT-TYPE taken from the ".png" extension.
  TServerUtils::ParseBodyBinToWsParam("PNGDATA", esUtf8, params);
  EXPECT_EQ(Dump(params),
            "WSPARAMNAMEBODY=image|WSFILENAMEBODY=a.png|IMAGE=PNGDATA|WSFILENAME=a.png|"
            "CONTENT-TYPE=image/png");

  // A content type the client sent is kept; no file name gives no file parameters.
  auto typed = std::make_unique<TWsParams>();
  typed->CreateParam("Content-Type", "x/y");
  typed->CreateParam("wsFileNameBody", "a.png");
  TServerUtils::ParseBodyBinToWsParam("z", esUtf8, typed);
  EXPECT_EQ(Dump(typed), "CONTENT-TYPE=x/y|WSFILENAMEBODY=a.png|UNDEFINED=z|WSFILENAME=a.png");
  std::unique_ptr<TWsParams> plain;
  TServerUtils::ParseBodyBinToWsParam("z", esUtf8, plain);
  EXPECT_EQ(Dump(plain), "UNDEFINED=z");
}

TEST(ServerUtilsResult2JSON, ExactText) {
  // Compared as exact text, so the key names, key order, STATUS as a string and the absence of
  // spaces are all fixed.
  EXPECT_EQ(TServerUtils::Result2JSON("-5", "x"), R"({"STATUS":"-5","MENSSAGE":"x"})");
  EXPECT_EQ(TServerUtils::Result2JSON("-5", "Invalid Server Context"),
            R"({"STATUS":"-5","MENSSAGE":"Invalid Server Context"})");
}

}  // namespace
}  // namespace quitandeiro
