/*
 * Unit tests for turning an HTTP request into parameters and control flags. The fixture runs the
 * pipeline's steps in order over one shared TRequestState: ScanRequestHeaders, then ParseRESTURL
 * on the URI plus query, then DecodeRequestSources. The tests check which inputs become params,
 * which reserved names set Flags or routing in UriOptions, and what lands in RequestHeaderList.
 * Later tests call ReadRequestBody, MultipartBoundary, FindFirstSeparator and TMultipartReader
 * directly to cover bodies, part limits and truncated input.
 */
#include "service/request_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "service/parse_text.h"
#include "service/server_utils.h"
#include "wire/encoding.h"

namespace quitandeiro {
namespace {

// Builds the JSON text of one input parameter, the form a client may send in a header or part;
// decoding is expected to read it as that parameter's value rather than as plain text.
std::string ParamJSON(std::string_view name, std::string_view value) {
  TJSONParam p;
  p.SetParamName(name);
  p.SetObjectDirection(odIN);
  p.SetAsString(value);
  return p.ToJSON();
}

// A request as the HTTP layer hands it over, run through the parameter steps of the pipeline:
// header scan, URL parse of the command, then the other sources.
class RequestDecoding : public ::testing::Test {
 protected:
  // Only these four methods change RequestType; GET and any other method leave it as constructed.
  void Decode() {
    if (request.Method == "POST") state.RequestType = rtPost;
    if (request.Method == "PUT") state.RequestType = rtPut;
    if (request.Method == "PATCH") state.RequestType = rtPatch;
    if (request.Method == "DELETE") state.RequestType = rtDelete;
    // Headers come first because they can set flags and routing that the later steps read from the
    // same state.
    ScanRequestHeaders(request, request.URI, settings, state);
    std::string command = request.URI;
    if (!request.QueryString.empty()) command += "?" + request.QueryString;
    // The command is the URI plus the query, e.g. "/ev?a=%41"; the call fills the routing options,
    // the params, Mark and ParamsCount.
    TServerUtils::ParseRESTURL(command, settings.Encoding, state.UriOptions, state.Params,
                               state.Mark, state.ParamsCount);
    DecodeRequestSources(request, request.URI, settings, state);
  }

  // Tests pass names in varied case, e.g. "host" for a param stored as HOST, so the lookup is
  // expected to ignore case.
  const TJSONParam* Param(std::string_view name) const {
    return state.Params ? state.Params->GetRecName(name) : nullptr;
  }
  std::string Value(std::string_view name) const {
    const TJSONParam* p = Param(name);
    return p ? p->AsString() : "<none>";
  }
  // Counts every param of that name, ignoring ASCII case, to catch duplicates that GetRecName
  // would hide by returning only one.
  int CountNamed(std::string_view name) const {
    int n = 0;
    for (int i = 0; state.Params && i < state.Params->Count(); ++i)
      if (SameTextAscii(state.Params->GetRec(i)->ParamName(), name)) ++n;
    return n;
  }

  // Sets up a POST with the given URI, content type and body, leaving headers and query to the
  // test.
  void Post(std::string uri, std::string content_type, std::string body) {
    request.Method = "POST";
    request.URI = std::move(uri);
    request.ContentType = std::move(content_type);
    request.Body = TMemoryStream(std::move(body));
  }

  THttpRequest request;
  TRequestState state;
  TDecodeSettings settings;
};

// ---------------------------------------------------------------------------------------------
// Header scan

TEST_F(RequestDecoding, ReservedHeadersSetControlValuesAndOthersBecomeParams) {
  // Reserved headers go to Flags and are dropped from the params; every other header becomes an
  // input param.
  request.Method = "GET";
  request.URI = "/ListaEntrega";
  request.Headers = {{"Host", "localhost"},
                     {"X-Custom", "42"},
                     {"wsaccesstag", TextToBase64("tag \xC3\xA9")},
                     {"x-wswelcomemessage", TextToBase64("hello")},
                     {"DataCompression", " TRUE "},
                     {"wsencodestrings", "false"},
                     {"wsusecript", "true"},
                     {"wsservereventname", "ignored"},
                     {"Entrada", ParamJSON("Entrada", "abc")}};
  Decode();
  EXPECT_EQ(state.Flags.AccessTag, "tag \xC3\xA9");
  EXPECT_EQ(state.Flags.WelcomeMessage, "hello");
  EXPECT_TRUE(state.Flags.DataCompression);
  EXPECT_FALSE(state.Flags.EncodeStrings);
  EXPECT_TRUE(state.Flags.UseCript);
  EXPECT_EQ(Value("host"), "localhost");
  EXPECT_EQ(Value("x-custom"), "42");
  EXPECT_EQ(Param("x-custom")->ObjectDirection(), odIN);
  EXPECT_EQ(Value("entrada"), "abc");  // a parameter's JSON form is read as such
  for (std::string_view reserved :
       {"wsaccesstag", "x-wswelcomemessage", "datacompression", "wsservereventname"})
    EXPECT_EQ(Param(reserved), nullptr) << reserved;
  // The event name comes from the path, lower-cased.
  EXPECT_EQ(state.UriOptions.EventName(), "listaentrega");
  ASSERT_FALSE(state.RequestHeaderList.empty());
  // The first entry of RequestHeaderList is the raw header block.
  EXPECT_EQ(state.RequestHeaderList.front(), request.RawHeaders());
}

// Once wsassyncexec has been read as true, a second header of that name in another case is kept as
// an ordinary parameter.
TEST_F(RequestDecoding, SecondAsyncHeaderAfterTrueIsAParameter) {
  request.Method = "GET";
  request.URI = "/ev";
  request.Headers = {{"wsassyncexec", "true"}, {"WSAssyncExec", "again"}};
  Decode();
  EXPECT_TRUE(state.Flags.AssyncExec);
  EXPECT_EQ(Value("wsassyncexec"), "again");
}

// A query on a request with headers is parsed before the first header param, so its params come
// first and names are stored upper-case.
TEST_F(RequestDecoding, FirstHeaderParamParsesQueryBeforeIt) {
  request.Method = "POST";
  request.URI = "/ev";
  request.QueryString = "a=%41";
  request.Headers = {{"Host", "h"}};
  Decode();
  // The query comes in once from the header scan and once more from the URL parse.
  ASSERT_GE(state.Params->Count(), 3);
  EXPECT_EQ(state.Params->GetRec(0)->ParamName(), "A");
  EXPECT_EQ(state.Params->GetRec(1)->ParamName(), "HOST");
  // The query is read twice, once in the header scan and once in the URL parse, so a appears
  // twice; %41 decodes to A.
  EXPECT_EQ(CountNamed("a"), 2);
  EXPECT_EQ(Value("a"), "A");
}

// A parameter's JSON form in wsconnectiondefs yields the value inside it as the connection
// definitions.
TEST_F(RequestDecoding, ConnectionDefinitionsFromHeader) {
  request.Method = "GET";
  request.URI = "/ev";
  request.Headers = {{"wsconnectiondefs", ParamJSON("defs", R"({"databasename":"x"})")}};
  Decode();
  ASSERT_TRUE(state.Flags.ConnectionDefs.has_value());
  EXPECT_EQ(*state.Flags.ConnectionDefs, R"({"databasename":"x"})");

  // Definitions are created for any such header; a text without a value in it leaves them empty.
  TRequestFlags flags;
  ApplyConnectionDefs("not json at all", esUtf8, flags);
  ASSERT_TRUE(flags.ConnectionDefs.has_value());
  EXPECT_EQ(*flags.ConnectionDefs, "");
}

// ---------------------------------------------------------------------------------------------
// Form fields, form text and reserved parameters

TEST_F(RequestDecoding, GetWithFormFieldsReadsR1) {
  // A GET given the same data both as query and as form fields, as the HTTP layer hands it over.
  request.Method = "GET";
  request.URI = "/tmd/ev";
  request.QueryString = "x=1&wsservereventname=" + TextToBase64("Other");
  request.FormFields = {"x=1", "wsservereventname=" + TextToBase64("Other")};
  request.Headers = {{"Host", "h"}};
  Decode();
  // RequestHeaderList entries 1 to 3 are the URI, the form fields joined by lines, then the raw
  // query.
  ASSERT_GE(state.RequestHeaderList.size(), 4u);
  EXPECT_EQ(state.RequestHeaderList[1], "/tmd/ev");
  EXPECT_EQ(state.RequestHeaderList[2], JoinLines(request.FormFields));
  EXPECT_EQ(state.RequestHeaderList[3], request.QueryString);
  EXPECT_EQ(Value("x"), "1");
  // S1: the Base64 text of the parameter names the event component; "tmd" moves up.
  EXPECT_EQ(state.UriOptions.BaseServer(), "tmd");
  EXPECT_EQ(state.UriOptions.ServerEvent(), "other");
  EXPECT_EQ(state.UriOptions.EventName(), "ev");
}

// Without form fields the query is the source; the event name from the path is kept in
// UrlEventName.
TEST_F(RequestDecoding, GetWithoutFormFieldsReadsR2AndRemembersEventName) {
  request.Method = "GET";
  request.URI = "/tmd/ev";
  request.QueryString = "wsservereventname=TMD.Events1&wsaccesstag=" + TextToBase64("t") +
                        "&wsassyncexec=true&BinaryCompatibleMode=true";
  Decode();
  EXPECT_EQ(state.UrlEventName, "ev");
  EXPECT_EQ(state.UriOptions.BaseServer(), "tmd");
  // A dotted value such as TMD.Events1 is kept whole, lower-cased, as the server event.
  EXPECT_EQ(state.UriOptions.ServerEvent(), "tmd.events1");
  EXPECT_EQ(state.Flags.AccessTag, "t");
  EXPECT_TRUE(state.Flags.AssyncExec);
  EXPECT_TRUE(state.Flags.BinaryCompatibleMode);
}

// The path already starts with events1, the part of the value after the dot, so routing stays as
// it is and no base server is set.
TEST_F(RequestDecoding, ServerEventNotChangedWhenItAlreadyMatches) {
  request.Method = "GET";
  request.URI = "/events1/ev";
  request.QueryString = "wsservereventname=TMD.Events1";
  Decode();
  EXPECT_EQ(state.UriOptions.BaseServer(), "");
  EXPECT_EQ(state.UriOptions.ServerEvent(), "events1");
}

// A form-encoded POST reads its fields as params, and a reserved field sets its flag instead.
TEST_F(RequestDecoding, FormEncodedPostGivesItsFields) {
  request.Method = "POST";
  request.URI = "/ev";
  request.ContentType = "application/x-www-form-urlencoded";
  request.FormText = "a=1&b=2&wsaccesstag=" + TextToBase64("tag");
  request.FormFields = {"a=1", "b=2", "wsaccesstag=" + TextToBase64("tag")};
  Decode();
  EXPECT_EQ(Value("a"), "1");
  EXPECT_EQ(Value("b"), "2");
  EXPECT_EQ(state.Flags.AccessTag, "tag");
  EXPECT_EQ(state.UriOptions.EventName(), "ev");
  // The last header-list entry is the URI, a ?, then the form text.
  EXPECT_EQ(state.RequestHeaderList.back(), "/ev?" + request.FormText);
}

// The query and the form text are joined with & in the header list, e.g. "/ev?q=9&a=1", and both
// feed params.
TEST_F(RequestDecoding, FormEncodedPostWithQueryJoinsBoth) {
  request.Method = "POST";
  request.URI = "/ev";
  request.QueryString = "q=9";
  request.FormText = "a=1";
  request.FormFields = {"a=1"};
  Decode();
  EXPECT_EQ(state.RequestHeaderList.back(), "/ev?q=9&a=1");
  EXPECT_EQ(Value("q"), "9");
  EXPECT_EQ(Value("a"), "1");
}

// PUT form text in form-data part layout is read field by field, and a reserved field still sets
// its flag.
TEST_F(RequestDecoding, PutFormTextIsReadAsFormData) {
  request.Method = "PUT";
  request.URI = "/ev";
  request.FormText =
      "Content-Disposition: form-data; name=\"Entrada\"\r\n\r\nabc\r\n"
      "Content-Disposition: form-data; name=\"wsencodestrings\"\r\n\r\ntrue\r\n";
  Decode();
  EXPECT_EQ(Value("entrada"), "abc");
  EXPECT_TRUE(state.Flags.EncodeStrings);
  EXPECT_EQ(state.RequestHeaderList.back(), "");  // the raw query string
}

// ---------------------------------------------------------------------------------------------
// Bodies

TEST_F(RequestDecoding, JsonBodyOverSeveralLinesWithQuery) {
  // With a query present, a multi-line JSON body loses its line breaks, so the body shown becomes
  // "{  \"a\": 1}", and it is stored once under UNDEFINED.
  Post("/ev", "application/json", "{\r\n  \"a\": 1\r\n}");
  request.QueryString = "x=1";
  Decode();
  EXPECT_EQ(Value("UNDEFINED"), "{  \"a\": 1}");
  EXPECT_EQ(CountNamed("undefined"), 1);
}

// Without a query the same body is stored exactly, line breaks included.
TEST_F(RequestDecoding, JsonBodyWithoutQueryIsTheRawBody) {
  Post("/ev", "application/json", "{\r\n  \"a\": 1\r\n}");
  Decode();
  EXPECT_EQ(Value("UNDEFINED"), "{\r\n  \"a\": 1\r\n}");
}

// A wsNameParamBody header names the param that takes the raw body, so no UNDEFINED param is made.
TEST_F(RequestDecoding, RawBodyNamedByHeader) {
  Post("/ev", "application/json", "{\"a\":1}");
  request.Headers = {{"wsNameParamBody", "payload"}};
  Decode();
  EXPECT_EQ(Value("payload"), "{\"a\":1}");
  EXPECT_EQ(Param("UNDEFINED"), nullptr);
}

// A one-line text body is split on & and =, with + read as a space, so b becomes "x y".
TEST_F(RequestDecoding, OneLineBodyWithQueryIsParsedAsItems) {
  Post("/ev", "text/plain", "a=1&b=x+y");
  request.QueryString = "x=1";
  Decode();
  EXPECT_EQ(Value("a"), "1");
  EXPECT_EQ(Value("b"), "x y");
  // No "undefined" came of it, so the whole body is added as well.
  EXPECT_EQ(Value("UNDEFINED"), "a=1&b=x+y");
}

// wsReadBodyRaw keeps a body that looks like form data whole under UNDEFINED instead of splitting
// it.
TEST_F(RequestDecoding, ReadBodyRawKeepsAFormLookingBodyWhole) {
  Post("/ev", "text/plain", "a=1&b=2");
  request.QueryString = "wsReadBodyRaw=1";
  Decode();
  EXPECT_EQ(Value("UNDEFINED"), "a=1&b=2");
  EXPECT_EQ(Param("a"), nullptr);
}

// wsReadBodyBin keeps bytes that include NUL and 0xFF, under the name from wsParamNameBody, with
// the file name and a content type taken from its extension.
TEST_F(RequestDecoding, ReadBodyBinKeepsBytesAndFileName) {
  const std::string bytes("\x89PNG\0\xFF", 6);
  Post("/ev", "application/octet-stream", bytes);
  request.QueryString = "wsReadBodyBin=1&wsParamNameBody=img&wsFileNameBody=a.png";
  Decode();
  const TJSONParam* img = Param("img");
  ASSERT_NE(img, nullptr);
  // The stored value is the Base64 of the exact bytes.
  EXPECT_NE(img->ToJSON().find("\"" + BytesToBase64(bytes) + "\""), std::string::npos);
  EXPECT_EQ(Value("wsfilename"), "a.png");
  EXPECT_EQ(Value("Content-Type"), "image/png");
}

// ---------------------------------------------------------------------------------------------
// Multipart bodies

std::string Part(std::string_view headers, std::string_view content) {
  // Builds one part: the separator line, header lines that each end in CRLF, a blank line, the
  // content, then a CRLF.
  return "--XyZ\r\n" + std::string(headers) + "\r\n" + std::string(content) + "\r\n";
}
// The boundary is quoted in the content type, so the quotes must be dropped before matching the
// separator lines.
constexpr std::string_view kMultipartType = "multipart/form-data; boundary=\"XyZ\"";

TEST_F(RequestDecoding, MultipartFieldsFilesAndReservedParts) {
  // CR, LF, NUL and 0xFF in the file bytes show whether the file part is stored without any
  // change.
  const std::string file_bytes("\x89PNG\r\n\x1A\n\0\xFF", 10);
  Post("/ev", std::string(kMultipartType),
       "preamble\r\n" +
           Part("Content-Disposition: form-data; name=\"Note\"\r\n", "line1\r\nline2\rx") +
           Part("X-Other: 1\r\n", "no disposition: skipped") +
           Part("Content-Disposition: form-data; name=\"upload\"; filename=\"C:\\dir\\a.png\"\r\n",
                file_bytes) +
           Part("Content-Disposition: form-data; name=\"typed\"; filename=\"b.bin\"\r\n"
                "Content-Type: text/csv\r\n",
                "1;2") +
           Part("Content-Disposition: form-data; name=\"wsaccesstag\"\r\n", TextToBase64("tag")) +
           Part("Content-Disposition: form-data; name=\"p\"\r\n", ParamJSON("Entrada", "abc")) +
           "--XyZ--\r\nepilogue");
  Decode();
  // A text part loses its CR and LF characters: "line1\r\nline2\rx" becomes "line1line2x".
  EXPECT_EQ(Value("note"), "line1line2x");
  EXPECT_EQ(state.Flags.AccessTag, "tag");
  EXPECT_EQ(Param("wsaccesstag"), nullptr);
  // A part holding a parameter's JSON form is read as that parameter, here Entrada.
  EXPECT_EQ(Value("entrada"), "abc");

  const TJSONParam* upload = Param("upload");
  ASSERT_NE(upload, nullptr);
  // A Windows path is cut to its last component, and the content type comes from the extension.
  EXPECT_EQ(upload->ParamFileName, "a.png");
  EXPECT_EQ(upload->ParamContentType, "image/png");
  TMemoryStream saved;
  upload->SaveToStream(saved);
  EXPECT_EQ(saved.Bytes(), file_bytes);

  const TJSONParam* typed = Param("typed");
  ASSERT_NE(typed, nullptr);
  // A part's own Content-Type is kept instead of one taken from the extension.
  EXPECT_EQ(typed->ParamContentType, "text/csv");
}

// A wsservereventname part, sent as a parameter's JSON form, moves routing just as the query form
// does.
TEST_F(RequestDecoding, MultipartServerEventOverrideMovesRouting) {
  Post("/tmd/ev", std::string(kMultipartType),
       Part("Content-Disposition: form-data; name=\"wsservereventname\"\r\n",
            ParamJSON("x", "TMD.ServerEvents1")) +
           "--XyZ--\r\n");
  Decode();
  EXPECT_EQ(state.UriOptions.BaseServer(), "tmd");
  EXPECT_EQ(state.UriOptions.ServerEvent(), "serverevents1");
  EXPECT_EQ(state.UriOptions.EventName(), "ev");
}

// Without a closing separator the last part still runs to the end of the body.
TEST_F(RequestDecoding, MultipartWithoutClosingSeparatorKeepsTheLastPart) {
  Post("/ev", std::string(kMultipartType),
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ntail");
  Decode();
  EXPECT_EQ(Value("a"), "tail");
}

// When the declared boundary never appears, the whole body is stored as plain UNDEFINED text.
TEST_F(RequestDecoding, BoundaryNotInBodyMeansAPlainBody) {
  Post("/ev", std::string(kMultipartType), "--other\r\nx");
  Decode();
  EXPECT_EQ(Value("UNDEFINED"), "--other\r\nx");
}

// With binaryrequest set, the BinaryData part is loaded as a serialized parameter list whose
// values, reserved ones included, join the params.
TEST_F(RequestDecoding, BinaryRequestLoadsParameterListFromBinarydata) {
  TWsParams sent;
  sent.CreateParam("Entrada", "abc");
  sent.CreateParam("wsaccesstag", TextToBase64("t3"));
  sent.CreateParam("binaryrequest", "true");
  TMemoryStream stream;
  // Serializes the list in the binary form the server loads from the BinaryData part.
  sent.SaveToStream(stream, twspxt_All);
  const std::string list_bytes(stream.Bytes());

  Post("/ev", std::string(kMultipartType),
       Part("Content-Disposition: form-data; name=\"note\"\r\n", "n") +
           Part("Content-Disposition: form-data; name=\"BinaryData\"; filename=\"p.bin\"\r\n"
                "Content-Type: application/octet-stream\r\n",
                list_bytes) +
           Part("Content-Disposition: form-data; name=\"extra\"; filename=\"e.txt\"\r\n",
                "e1\r\ne2") +
           Part("X-Broken\r\n", "stops the reading") +
           Part("Content-Disposition: form-data; name=\"late\"\r\n", "never read") + "--XyZ--\r\n");
  request.Headers = {{"binaryrequest", "true"}};
  Decode();
  EXPECT_EQ(Value("note"), "n");
  EXPECT_EQ(Value("entrada"), "abc");
  EXPECT_EQ(state.Flags.AccessTag, "t3");  // read again from the loaded list
  // In this mode another file part is read as text, CRLF dropped, with no file name kept.
  EXPECT_EQ(Value("extra"), "e1e2");
  EXPECT_EQ(Param("extra")->ParamFileName, "");
  // Nothing after the part without a disposition is read.
  EXPECT_EQ(Param("late"), nullptr);
}

// A BinaryData part that is not a serialized list throws EReadError out of decoding.
TEST_F(RequestDecoding, BinaryRequestWithCorruptListFailsCleanly) {
  Post("/ev", std::string(kMultipartType),
       Part("Content-Disposition: form-data; name=\"binarydata\"; filename=\"p\"\r\n",
            "not a list") +
           "--XyZ--\r\n");
  request.Headers = {{"binaryrequest", "true"}};
  EXPECT_THROW(Decode(), EReadError);
}

// Multipart limits throw EMultipartError, while a body within them reads normally.
TEST_F(RequestDecoding, MultipartLimitsRaiseCleanErrors) {
  std::string body;
  for (int i = 0; i < 3; ++i)
    body += Part("Content-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n", "v");
  body += "--XyZ--\r\n";
  Post("/ev", std::string(kMultipartType), body);
  settings.Multipart.MaxParts = 2;
  EXPECT_THROW(Decode(), EMultipartError);

  TRequestState fresh;
  settings.Multipart.MaxParts = 3;
  // The same body, read alone into a fresh state, gives all three fields once the limit allows
  // three parts.
  EXPECT_NO_THROW(ReadRequestBody(request, settings, fresh));
  EXPECT_EQ(fresh.Params->Count(), 3);

  // Each part's Content-Disposition line is longer than 20 bytes, so reading throws at the first
  // part.
  settings.Multipart.MaxPartHeaderBytes = 20;
  TRequestState small;
  EXPECT_THROW(ReadRequestBody(request, settings, small), EMultipartError);
}

// ---------------------------------------------------------------------------------------------
// Multipart reader

TEST(MultipartReader, BoundaryAndSeparator) {
  // The boundary parameter is found among others regardless of case, with quotes removed; a
  // missing one, or one of 71 characters, gives an empty string.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(MultipartBoundary("multipart/form-data; charset=x; BOUNDARY=\"a b\"; y=1"), "a b");
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), "");
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')), "");

  // The result is the offset just after the first separator line and its CRLF: in
  // "x\r\n--ab\r\nrest" the line spans 3 to 8, giving 9; at the end of the body with no CRLF,
  // "--ab" gives 4.
  EXPECT_EQ(FindFirstSeparator("x\r\n--ab\r\nrest", "ab"), std::optional<std::size_t>(9));
  EXPECT_EQ(FindFirstSeparator("--ab", "ab"), std::optional<std::size_t>(4));
  // "--abc" is not a separator and "--ab--" is the closing one, so neither gives an offset; an
  // empty boundary gives none either.
  EXPECT_EQ(FindFirstSeparator("--abc\r\n--ab--\r\n", "ab"), std::nullopt);
  EXPECT_EQ(FindFirstSeparator("--ab", ""), std::nullopt);
}

TEST(MultipartReader, PartsKindsAndContent) {
  const std::string body =
      "--b\r\n"
      "Content-Disposition: form-data; name=\"t\"\r\n\r\n"
      "text with --b inside and\r\n--bx not a delimiter\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"f\"; filename=\"\"\r\n\r\n"
      "\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"o\"\r\nContent-Type: application/json\r\n\r\n"
      "{}\r\n"
      "--b\r\n"
      "\r\n"
      "no headers\r\n"
      "--b--\r\n";
  // The reader starts at the offset just after the first separator.
  TMultipartReader reader(body, *FindFirstSeparator(body, "b"), "b");
  TMultipartPart t = reader.Next();
  EXPECT_EQ(t.Kind, TMultipartPartKind::Text);
  // A delimiter counts only at a line start followed by a line end or "--": the inline "--b" and
  // the "--bx" line stay part of the content.
  EXPECT_EQ(t.Content, "text with --b inside and\r\n--bx not a delimiter");
  TMultipartPart f = reader.Next();
  EXPECT_EQ(f.Kind, TMultipartPartKind::File);  // a file name parameter, even an empty one
  EXPECT_EQ(f.Content, "");
  EXPECT_EQ(reader.Next().Kind, TMultipartPartKind::File);  // content type not text
  TMultipartPart none = reader.Next();
  // A part with no headers is marked Ignore, but its content is still returned.
  EXPECT_EQ(none.Kind, TMultipartPartKind::Ignore);
  EXPECT_EQ(none.Content, "no headers");
  EXPECT_EQ(reader.Next().Kind, TMultipartPartKind::End);
  // End repeats on further calls instead of reading past the closing separator.
  EXPECT_EQ(reader.Next().Kind, TMultipartPartKind::End);
}

// Bodies cut off inside or right after the first part's headers end the reading at once instead of
// yielding a partial part.
TEST(MultipartReader, TruncatedBodiesEndTheReading) {
  for (std::string_view body :
       {"--b\r\nContent-Disposition: form-data; name=\"a\"", "--b\r\n", "--b\r\nX: y\r\n"}) {
    TMultipartReader reader(body, *FindFirstSeparator(body, "b"), "b");
    EXPECT_EQ(reader.Next().Kind, TMultipartPartKind::End) << body;
  }
}

}  // namespace
}  // namespace quitandeiro
