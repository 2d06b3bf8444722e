// Reading a request's headers, form fields, form text and body into its parameter list and its
// control values (welcome message, access tag, flags, connection definitions, server event).
//
// The pipeline calls, per request and in this order:
//   1. ScanRequestHeaders      after the early answers, before the method word is cut;
//   2. TServerUtils::ParseRESTURL on the command (it fills UriOptions, Params and Mark);
//   3. DecodeRequestSources    form fields, form text, body and multipart parts.
// Everything lives in one TRequestState owned by the request; the pooler's settings come in a
// TDecodeSettings. The other entry points are the single rules, for callers that need one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/http_types.h"
#include "service/parse_multipart.h"
#include "service/uri_options.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

// Control values of a request, read from reserved headers, parts and parameters.
struct TRequestFlags {
  std::string WelcomeMessage;         // "wswelcomemessage", Base64-decoded
  std::string AccessTag;              // "wsaccesstag", Base64-decoded
  bool DataCompression = false;       // "datacompression"
  bool EncodeStrings = false;         // "wsencodestrings"
  bool UseCript = false;              // "wsusecript"
  bool AssyncExec = false;            // "wsassyncexec"
  bool BinaryRequest = false;         // "binaryrequest"
  bool BinaryCompatibleMode = false;  // "BinaryCompatibleMode"
  bool MetadataRequest = false;       // "MetadataRequest" (read by the pipeline itself)
  // The text of "wsconnectiondefs", already taken out of its value cell. The pooler's
  // TConnectionDefs reads it with its own LoadFromJSON; nullopt when the request sent none.
  std::optional<std::string> ConnectionDefs;
};

// The per-request values these rules read and write.
struct TRequestState {
  TRequestType RequestType = rtGet;
  // Routing depth: 1, plus 1 with a server context, plus 1 with data routes.
  int ParamsCount = 1;
  TRestUriOptions UriOptions;
  std::unique_ptr<TWsParams> Params;
  std::string Mark;
  // Texts handed to the dispatch as the request's header list.
  std::vector<std::string> RequestHeaderList;
  TRequestFlags Flags;
  // EventName as the URL parse left it, remembered for GET and DELETE requests.
  std::string UrlEventName;
};

// What the decoding needs of the service pooler's settings.
struct TDecodeSettings {
  TEncodeSelect Encoding = esUtf8;
  bool HasServerContext = false;
  TMultipartLimits Multipart;
};

// Reserved parameter sets read from Params after the other sources.
enum class TReservedSet { R1, R2, R3 };

// Header scan: the raw header block goes to the request header list; reserved headers set
// control values; every other header becomes a parameter named by its lower-cased name. Before
// the first such parameter, when Params is absent, the form fields and query string are parsed
// into a new list (ParseWebFormsParams as for a JSON POST). uri is the request path with the
// "../" and "..\" sequences removed.
void ScanRequestHeaders(THttpRequest& request, std::string_view uri,
                        const TDecodeSettings& settings, TRequestState& state);

// Form fields of a GET or DELETE, or else the GET/DELETE reserved parameters, the form text of
// PUT, PATCH and DELETE, and the body (raw, form-encoded, multipart). Call after the URL parse.
// A body counts as present when it holds at least one byte (a form-encoded body has been
// consumed into FormText by the HTTP layer). Raises EMultipartError for a multipart body beyond
// the limits, and EReadError for a "binarydata" part that is not a parameter stream.
void DecodeRequestSources(THttpRequest& request, std::string_view uri,
                          const TDecodeSettings& settings, TRequestState& state);

// The body alone (position, boundary, raw or form body, multipart).
void ReadRequestBody(THttpRequest& request, const TDecodeSettings& settings, TRequestState& state);

// Parts of a multipart body from start (past the first separator line); binary selects the
// reading of binary requests, in which a "binarydata" part carries the whole parameter list.
void ReadMultipartBody(std::string_view body, std::size_t start, std::string_view boundary,
                       bool binary, const TDecodeSettings& settings, TRequestState& state);

// Control values from parameters of Params, each name only when present.
void ReadReservedParams(TReservedSet set, const TDecodeSettings& settings, TRequestState& state);

// Connection definitions from a value cell's JSON text: the cell's value as text. A text with
// no value in it gives empty definitions; one the JSON reader rejects leaves them unset.
void ApplyConnectionDefs(std::string_view text, TEncodeSelect encoding, TRequestFlags& flags);

// Server-event override from a value cell's JSON text: moves ServerEvent into BaseServer or
// DataUrl as routing needs, then ServerEvent := the cell's text after its first ".".
void ApplyServerEventOverride(std::string_view text, const TDecodeSettings& settings,
                              TRestUriOptions& uri);

}  // namespace quitandeiro
