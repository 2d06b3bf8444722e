/*
 * Turns the sources of one request into its parameter list and its control flags.
 * ScanRequestHeaders reads the headers first. DecodeRequestSources then reads form fields, form
 * text and the body, and hands a body to ReadRequestBody, which chooses a multipart, raw, binary
 * or URL-encoded reading. Multipart parts pass through ReadMultipartBody to the text, file or
 * binary-file readers, where a part whose headers name a reserved control sets a flag instead of
 * adding a parameter. After a source is read, ReadReservedParams pulls control values out of the
 * parameters it added. Everything is written into one TRequestState, and server-event names can
 * shift the routing slots of UriOptions.
 */
#include "service/request_decoding.h"

#include <array>

#include "service/parse_text.h"
#include "service/server_utils.h"
#include "wire/encoding.h"
#include "wire/files.h"
#include "wire/json_value.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

// The test is containment, not equality, so a header named "x-wsaccesstag" also matches. Callers
// pass lower-cased text because every name compared against it is a lower-case literal.
bool HasName(std::string_view lower_text, std::string_view name) {
  return lower_text.find(name) != std::string_view::npos;
}

// The lower-cased text after "; name=\"" up to the next double quote (or the end of that line).
std::string PartFieldName(std::string_view lower_headers) {
  constexpr std::string_view kMarker = "; name=\"";
  const std::size_t at = lower_headers.find(kMarker);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + kMarker.size();
  const std::size_t end = lower_headers.find_first_of("\"\r\n", start);
  return std::string(
      lower_headers.substr(start, end == std::string_view::npos ? end : end - start));
}

// The part's content type as a header line gives it ("content-type=" or "content-type:").
std::string PartContentType(std::string_view lower_headers) {
  // Headers are split at LF, and the first line holding either key anywhere wins; the rest of that
  // line after the key is returned trimmed. When no line has a key, the result is empty.
  std::size_t pos = 0;
  while (pos < lower_headers.size()) {
    std::size_t end = lower_headers.find('\n', pos);
    if (end == std::string_view::npos) end = lower_headers.size();
    const std::string_view line = lower_headers.substr(pos, end - pos);
    for (std::string_view key :
         {std::string_view("content-type="), std::string_view("content-type:")}) {
      const std::size_t at = line.find(key);
      if (at != std::string_view::npos) return std::string(TrimText(line.substr(at + key.size())));
    }
    pos = end + 1;
  }
  return {};
}

// When there is no list yet, the result is nullptr, so callers can look a name up before any list
// exists.
TJSONParam* FindParam(const TRequestState& state, std::string_view name) {
  return state.Params ? state.Params->GetRecName(name) : nullptr;
}

// Puts the remembered name back only when a reserved-parameter read has left ServerEvent empty; a
// name it set is kept.
void RestoreServerEvent(TRestUriOptions& uri, const std::string& remembered) {
  if (uri.ServerEvent().empty()) uri.SetServerEvent(remembered);
}

// The three texts are appended in the order given, and the dispatch later receives them in that
// order as the request header list.
void AddTexts(TRequestState& state, std::string first, std::string second, std::string third) {
  state.RequestHeaderList.push_back(std::move(first));
  state.RequestHeaderList.push_back(std::move(second));
  state.RequestHeaderList.push_back(std::move(third));
}

// Before a server-event override replaces ServerEvent, the name it held moves up into the
// context or route slot that is still free, so the routing the URL gave is not lost.
void KeepRoutingForOverride(const TDecodeSettings& settings, TRestUriOptions& uri) {
  if (uri.BaseServer().empty() && uri.DataUrl().empty() && !uri.ServerEvent().empty()) {
    uri.SetBaseServer(uri.ServerEvent());
  } else if (!uri.BaseServer().empty() && uri.DataUrl().empty() && !uri.ServerEvent().empty() &&
             !settings.HasServerContext) {
    uri.SetDataUrl(uri.BaseServer());
    uri.SetBaseServer(uri.ServerEvent());
  }
}

// A server-event name from a parameter. S2 takes the text as it is; S1 only a non-null
// parameter, and its text Base64-decoded.
void ApplyServerEventParam(const TJSONParam& param, bool variant_s1,
                           const TDecodeSettings& settings, TRestUriOptions& uri) {
  // The comparison is lower-cased and drops everything up to the first dot, so "Mod.Srv" equals a
  // ServerEvent of "srv" and changes nothing. The name that is stored keeps its full text, prefix
  // included.
  if (variant_s1 && param.IsNull()) return;
  const std::string text = ParamText(param);
  std::string compared = LowerAscii(text);
  const std::size_t dot = compared.find('.');
  if (dot != std::string::npos) compared.erase(0, dot + 1);
  if (compared == uri.ServerEvent()) return;
  KeepRoutingForOverride(settings, uri);
  uri.SetServerEvent(variant_s1 ? Base64ToText(text) : text);
}

// The reserved names a multipart text field may carry, and what each sets from the content.
enum class TPartName {
  Welcome,
  AccessTag,
  UseCript,
  Compression,
  EncodeStrings,
  Assync,
  Binary,
  ConnDefs,
  Event
};

// The two orders differ only in where Assync and Binary fall. Because a match is by containment
// and the first match wins, the order decides which control a part sets when its headers hold more
// than one reserved name.
constexpr std::array<TPartName, 9> kTextOrder = {
    TPartName::Welcome,     TPartName::AccessTag,     TPartName::UseCript,
    TPartName::Compression, TPartName::EncodeStrings, TPartName::Assync,
    TPartName::Binary,      TPartName::ConnDefs,      TPartName::Event};
constexpr std::array<TPartName, 9> kBinaryOrder = {
    TPartName::Welcome,     TPartName::AccessTag,     TPartName::UseCript,
    TPartName::Compression, TPartName::EncodeStrings, TPartName::Binary,
    TPartName::Assync,      TPartName::ConnDefs,      TPartName::Event};

std::string_view PartNameText(TPartName name) {
  switch (name) {
    case TPartName::Welcome:
      return "wswelcomemessage";
    case TPartName::AccessTag:
      return "wsaccesstag";
    case TPartName::UseCript:
      return "wsusecript";
    case TPartName::Compression:
      return "datacompression";
    case TPartName::EncodeStrings:
      return "wsencodestrings";
    case TPartName::Assync:
      return "wsassyncexec";
    case TPartName::Binary:
      return "binaryrequest";
    case TPartName::ConnDefs:
      return "wsconnectiondefs";
    case TPartName::Event:
      return "wsservereventname";
  }
  return {};
}

// Sets the control value of the first reserved name in the part's headers; false when none is.
bool ApplyReservedPart(const std::array<TPartName, 9>& order, std::string_view lower_headers,
                       const std::string& content, const TDecodeSettings& settings,
                       TRequestState& state) {
  // The first name found consumes the part, so it returns true even when the content does not
  // parse, as with a bad ConnDefs or Event value cell.
  TRequestFlags& flags = state.Flags;
  for (TPartName name : order) {
    // Once AssyncExec is true, no later part can turn it off.
    if (name == TPartName::Assync && flags.AssyncExec) continue;
    if (!HasName(lower_headers, PartNameText(name))) continue;
    switch (name) {
      case TPartName::Welcome:
        flags.WelcomeMessage = Base64ToText(content);
        break;
      case TPartName::AccessTag:
        flags.AccessTag = Base64ToText(content);
        break;
      case TPartName::UseCript:
        flags.UseCript = TextIsTrue(content);
        break;
      case TPartName::Compression:
        flags.DataCompression = TextIsTrue(content);
        break;
      case TPartName::EncodeStrings:
        flags.EncodeStrings = TextIsTrue(content);
        break;
      case TPartName::Assync:
        flags.AssyncExec = TextIsTrue(content);
        break;
      case TPartName::Binary:
        flags.BinaryRequest = TextIsTrue(content);
        break;
      case TPartName::ConnDefs:
        ApplyConnectionDefs(content, settings.Encoding, flags);
        break;
      case TPartName::Event:
        ApplyServerEventOverride(content, settings, state.UriOptions);
        break;
    }
    return true;
  }
  return false;
}

void ReadTextPart(const TMultipartPart& part, bool binary, const TDecodeSettings& settings,
                  TRequestState& state) {
  // The headers are lower-cased once, so the field name taken from them is lower-case. The content
  // is cleaned as UTF-8 whatever the configured encoding.
  const std::string headers = LowerAscii(part.Headers);
  const std::string content = SanitizeUtf8(part.Content);
  if (ApplyReservedPart(binary ? kBinaryOrder : kTextOrder, headers, content, settings, state))
    return;
  // The list must exist here; ReadMultipartBody creates it before reading any part.
  TWsParams& list = *state.Params;
  const std::string name = PartFieldName(headers);
  // Content carrying the parameter marker is read as a whole parameter, and the field name is used
  // only when that reading fails.
  if (HasToParamMarker(content)) {
    list.Add(ParamFromJSON(list, content, name));
    return;
  }
  auto param = NewParam(list, name);
  param->SetAsString(RemoveLineBreaks(content));
  list.Add(std::move(param));
}

// A file part that carries no field name becomes "wsfilename", with the part's content type or
// else the one its file name suggests.
void SetFileInfo(TJSONParam& param, const TMultipartPart& part, std::string_view lower_headers) {
  // An explicit content-type header wins. The file name's MIME type is used only when that header
  // is absent, and both stay empty when there is no file name either.
  std::string content_type = PartContentType(lower_headers);
  if (content_type.empty() && !part.FileName.empty()) content_type = MimeTypeForFile(part.FileName);
  param.ParamFileName = part.FileName;
  param.ParamContentType = std::move(content_type);
}

// A part with a file name keeps its raw bytes, loaded through LoadFromStream without UTF-8
// cleaning. A part without one is read the way a text part is, yet still gets file information. A
// part with no field name is stored as "wsfilename".
void ReadFilePart(const TMultipartPart& part, TRequestState& state) {
  TWsParams& list = *state.Params;
  const std::string headers = LowerAscii(part.Headers);
  std::string name = PartFieldName(headers);
  if (name.empty()) name = "wsfilename";
  std::unique_ptr<TJSONParam> param;
  if (!part.FileName.empty()) {
    param = NewParam(list, name);
    TMemoryStream bytes{std::string(part.Content)};
    param->LoadFromStream(&bytes, true);
  } else {
    const std::string text = SanitizeUtf8(part.Content);
    if (HasToParamMarker(text)) {
      param = ParamFromJSON(list, text, name);
    } else {
      param = NewParam(list, name);
      param->SetAsString(RemoveLineBreaks(text));
    }
  }
  SetFileInfo(*param, part, headers);
  list.Add(std::move(param));
}

void ReadBinaryFilePart(const TMultipartPart& part, const TDecodeSettings& settings,
                        TRequestState& state) {
  TWsParams& list = *state.Params;
  const std::string headers = LowerAscii(part.Headers);
  const std::string name = PartFieldName(headers);
  // Under UTF-8, values are cleaned and the parameter marker is never checked on unnamed parts;
  // other encodings keep the bytes as they are.
  const bool utf8 = settings.Encoding == esUtf8;
  // A "binarydata" part holds a whole serialised parameter list, which is loaded into the existing
  // list. The R3 reserved names are then read from it, and nothing else from this part is added.
  if (name == "binarydata") {
    TMemoryStream bytes{std::string(part.Content)};
    list.LoadFromStream(bytes, twspxt_All);
    ReadReservedParams(TReservedSet::R3, settings, state);
    return;
  }
  if (!name.empty()) {
    auto param = NewParam(list, name);
    // Line breaks are removed before the UTF-8 cleaning, so the cleaning works on the joined text.
    const std::string text = RemoveLineBreaks(part.Content);
    param->SetValue(utf8 ? SanitizeUtf8(text) : text, param->Encoded());
    list.Add(std::move(param));
    return;
  }
  std::unique_ptr<TJSONParam> param;
  if (utf8) {
    param = NewParam(list, "wsfilename");
    param->SetValue(SanitizeUtf8(part.Content), param->Encoded());
  } else if (HasToParamMarker(part.Content)) {
    param = ParamFromJSON(list, part.Content, "wsfilename");
  } else {
    param = NewParam(list, "wsfilename");
    param->SetValue(part.Content, param->Encoded());
  }
  SetFileInfo(*param, part, headers);
  list.Add(std::move(param));
}

// The separator search of a body: a "--" in it and a boundary in the content type.
std::optional<std::size_t> FindBoundary(std::string_view body, std::string_view content_type,
                                        std::string& boundary) {
  // Both cheap checks run before the boundary is extracted. The boundary is written out whenever
  // they pass, even if no separator is then found.
  if (body.find("--") == std::string_view::npos || !ContainsNoCase(content_type, "boundary"))
    return std::nullopt;
  boundary = MultipartBoundary(content_type);
  return FindFirstSeparator(body, boundary);
}

}  // namespace

// The cell takes the pooler's encoding and is marked encoded before the parse. When an Exception
// is raised, the flags are not touched, so a value from an earlier source stays.
void ApplyConnectionDefs(std::string_view text, TEncodeSelect encoding, TRequestFlags& flags) {
  TJSONValue cell;
  cell.Encoding = encoding;
  cell.Encoded = true;
  try {
    cell.LoadFromJSON(text);
    flags.ConnectionDefs = cell.Value().ToText();
  } catch (const Exception&) {
    // Not a value cell: the request goes on without connection definitions.
  }
}

void ApplyServerEventOverride(std::string_view text, const TDecodeSettings& settings,
                              TRestUriOptions& uri) {
  // Unlike ApplyServerEventParam, this neither lower-cases nor compares with the current name:
  // once the cell parses, the routing always shifts. Example: "Mod.Srv" sets ServerEvent to "Srv".
  TJSONValue cell;
  cell.Encoding = settings.Encoding;
  cell.Encoded = true;
  std::string name;
  try {
    cell.LoadFromJSON(text);
    name = cell.Value().ToText();
  } catch (const Exception&) {
    return;  // not a value cell: the routing stays as the URL gave it
  }
  KeepRoutingForOverride(settings, uri);
  const std::size_t dot = name.find('.');
  uri.SetServerEvent(dot == std::string::npos ? name : name.substr(dot + 1));
}

// Without a list, nothing is read. The welcome message, access tag, compression and string
// encoding are read for every set; then R1 reads the Base64 server-event form last, while R2 and
// R3 read the plain form first. R3 adds binaryrequest and the connection definitions. A name that
// is absent leaves its value as it was.
void ReadReservedParams(TReservedSet set, const TDecodeSettings& settings, TRequestState& state) {
  if (!state.Params) return;
  TRequestFlags& flags = state.Flags;
  // The optional keeps an absent parameter apart from one whose text is empty; only an absent one
  // leaves the flag alone.
  const auto text_of = [&state](std::string_view name) -> std::optional<std::string> {
    const TJSONParam* param = FindParam(state, name);
    if (param == nullptr) return std::nullopt;
    return ParamText(*param);
  };
  const auto read_flag = [&](std::string_view name, bool& flag) {
    if (auto text = text_of(name)) flag = TextIsTrue(*text);
  };
  const auto read_event = [&](bool variant_s1) {
    if (const TJSONParam* param = FindParam(state, "wsservereventname"))
      ApplyServerEventParam(*param, variant_s1, settings, state.UriOptions);
  };
  // A true value from an earlier source is never cleared by a parameter.
  const auto read_assync = [&] {
    if (!flags.AssyncExec) read_flag("wsassyncexec", flags.AssyncExec);
  };
  const auto read_compatible = [&] {
    if (const TJSONParam* param = FindParam(state, "BinaryCompatibleMode")) {
      try {
        // A value that cannot be read as a boolean sets the mode to false instead of failing the
        // request.
        flags.BinaryCompatibleMode = param->AsBoolean();
      } catch (const Exception&) {
        flags.BinaryCompatibleMode = false;
      }
    }
  };

  if (auto text = text_of("wswelcomemessage")) flags.WelcomeMessage = Base64ToText(*text);
  if (auto text = text_of("wsaccesstag")) flags.AccessTag = Base64ToText(*text);
  read_flag("datacompression", flags.DataCompression);
  read_flag("wsencodestrings", flags.EncodeStrings);
  switch (set) {
    case TReservedSet::R1:
      read_flag("wsusecript", flags.UseCript);
      read_compatible();
      read_event(true);
      break;
    case TReservedSet::R2:
      read_event(false);
      read_flag("wsusecript", flags.UseCript);
      read_assync();
      read_compatible();
      break;
    case TReservedSet::R3:
      read_event(false);
      read_flag("wsusecript", flags.UseCript);
      read_assync();
      read_flag("binaryrequest", flags.BinaryRequest);
      read_compatible();
      if (const TJSONParam* param = FindParam(state, "wsConnectionDefs")) {
        std::string json;
        try {
          // The parameter's full JSON form, not its text, is passed on as the value cell. When
          // ToJSON fails, the break leaves the switch without connection definitions.
          json = param->ToJSON();
        } catch (const Exception&) {
          break;
        }
        ApplyConnectionDefs(json, settings.Encoding, flags);
      }
      break;
  }
}

void ScanRequestHeaders(THttpRequest& request, std::string_view uri,
                        const TDecodeSettings& settings, TRequestState& state) {
  // A request without headers adds nothing, not even the raw header block, to the header list.
  if (request.Headers.empty()) return;
  state.RequestHeaderList.push_back(request.RawHeaders());
  TRequestFlags& flags = state.Flags;
  // Header names are lower-cased but values are not. The first reserved name a header contains
  // decides its branch, so the order of these tests matters.
  for (const THttpHeader& header : request.Headers) {
    const std::string name = LowerAscii(header.Name);
    const std::string_view value = header.Value;
    if (HasName(name, "wswelcomemessage")) {
      flags.WelcomeMessage = Base64ToText(value);
    } else if (HasName(name, "wsaccesstag")) {
      flags.AccessTag = Base64ToText(value);
    } else if (HasName(name, "datacompression")) {
      flags.DataCompression = TextIsTrue(value);
    } else if (HasName(name, "wsencodestrings")) {
      flags.EncodeStrings = TextIsTrue(value);
    } else if (HasName(name, "wsusecript")) {
      flags.UseCript = TextIsTrue(value);
    } else if (!flags.AssyncExec && HasName(name, "wsassyncexec")) {
      flags.AssyncExec = TextIsTrue(value);
    } else if (HasName(name, "binaryrequest")) {
      flags.BinaryRequest = TextIsTrue(value);
    } else if (HasName(name, "wsconnectiondefs")) {
      ApplyConnectionDefs(value, settings.Encoding, flags);
    } else if (HasName(name, "wsservereventname")) {
      // Consumed: the URL parse that follows sets the routing afresh.
    } else {
      // The list is created only when the first non-reserved header arrives, by parsing the form
      // fields and query as a JSON POST would. When no such header comes, Params stays null for
      // the URL parse to fill.
      if (!state.Params)
        TServerUtils::ParseWebFormsParams(
            request.FormFields, uri, request.QueryString, state.UriOptions, state.Params,
            state.Mark, settings.Encoding, "application/json", "POST", state.ParamsCount);
      TWsParams& list = *state.Params;
      if (HasToParamMarker(value)) {
        list.Add(ParamFromJSON(list, value, name));
      } else {
        auto param = NewParam(list, name);
        param->SetAsString(value);
        list.Add(std::move(param));
      }
    }
  }
}

void ReadMultipartBody(std::string_view body, std::size_t start, std::string_view boundary,
                       bool binary, const TDecodeSettings& settings, TRequestState& state) {
  EnsureParams(state.Params, settings.Encoding);
  // The reader raises EMultipartError when the body goes beyond the configured limits, and that
  // error ends the whole decode.
  TMultipartReader reader(body, start, boundary, settings.Multipart);
  while (true) {
    const TMultipartPart part = reader.Next();
    switch (part.Kind) {
      case TMultipartPartKind::End:
        return;
      case TMultipartPartKind::Ignore:
        // An ignorable part ends a binary read entirely but is only skipped in a text read.
        if (binary) return;
        break;
      case TMultipartPartKind::Text:
        ReadTextPart(part, binary, settings, state);
        break;
      case TMultipartPartKind::File:
        if (binary)
          ReadBinaryFilePart(part, settings, state);
        else
          ReadFilePart(part, state);
        break;
    }
  }
}

void ReadRequestBody(THttpRequest& request, const TDecodeSettings& settings, TRequestState& state) {
  // The body is rewound before its bytes are taken, so the view always starts at its first byte.
  request.Body.Rewind();
  const std::string_view body = request.Body.Bytes();
  std::string boundary;
  std::optional<std::size_t> first;
  // A binary request searches for its boundary only later, after the raw and binary reading flags
  // have been checked.
  if (!state.Flags.BinaryRequest) first = FindBoundary(body, request.ContentType, boundary);
  if (body.empty()) return;
  if (first) {
    ReadMultipartBody(body, *first, boundary, false, settings, state);
    return;
  }

  TWsParams& list = EnsureParams(state.Params, settings.Encoding);
  // Only a text of exactly "1" selects a reading; "true" does not.
  const auto flag_param = [&list](std::string_view name) {
    const TJSONParam* param = list.GetRecName(name);
    return param != nullptr && ParamText(*param) == "1";
  };
  if (flag_param("wsReadBodyRaw")) {
    TServerUtils::ParseBodyRawToWsParam(body, settings.Encoding, state.Params);
    return;
  }
  if (flag_param("wsReadBodyBin")) {
    TServerUtils::ParseBodyBinToWsParam(body, settings.Encoding, state.Params);
    return;
  }
  // A binary body with no multipart separator adds nothing to the list.
  if (state.Flags.BinaryRequest) {
    first = FindBoundary(body, request.ContentType, boundary);
    if (first) ReadMultipartBody(body, *first, boundary, true, settings, state);
    return;
  }
  // Under UTF-8, the body is cleaned before either text reading.
  const std::string text = settings.Encoding == esUtf8 ? SanitizeUtf8(body) : std::string(body);
  // With neither form fields nor a query string, the whole body is taken as raw text.
  if (request.FormFields.empty() && request.QueryString.empty()) {
    TServerUtils::ParseBodyRawToWsParam(text, settings.Encoding, state.Params);
    return;
  }
  TServerUtils::ParseWsParamsURL(text, settings.Encoding, state.Params);
  // When the URL-form parse produced no "undefined" parameter, the raw body is stored as well.
  if (state.Params->GetRecName("undefined") == nullptr)
    TServerUtils::ParseBodyRawToWsParam(text, settings.Encoding, state.Params);
}

void DecodeRequestSources(THttpRequest& request, std::string_view uri,
                          const TDecodeSettings& settings, TRequestState& state) {
  const TRequestType type = state.RequestType;
  const bool get_or_delete = type == rtGet || type == rtDelete;
  TRestUriOptions& options = state.UriOptions;

  // GET or DELETE with form fields takes only this path: their texts go to the header list, they
  // are parsed, R1 is read, and the body is never read.
  if (!request.FormFields.empty() && get_or_delete) {
    AddTexts(state, std::string(uri), JoinLines(request.FormFields), request.QueryString);
    TServerUtils::ParseWebFormsParams(request.FormFields, uri, request.QueryString, options,
                                      state.Params, state.Mark, settings.Encoding,
                                      type == rtGet ? "GET" : "DELETE", state.ParamsCount);
    ReadReservedParams(TReservedSet::R1, settings, state);
    return;
  }

  if (get_or_delete) {
    // The reserved read may empty ServerEvent, so it is saved first and restored afterwards. The
    // URL's event name is also kept in the state.
    const std::string server_event = options.ServerEvent();
    state.UrlEventName = options.EventName();
    ReadReservedParams(TReservedSet::R2, settings, state);
    RestoreServerEvent(options, server_event);
  }
  // DELETE is counted both here and as GET-or-DELETE, so its form text is read after its R2 read
  // as well.
  const bool put_patch_delete = type == rtPut || type == rtPatch || type == rtDelete;
  if (put_patch_delete && !request.FormText.empty()) {
    TServerUtils::ParseFormParamsToWsParam(request.FormText, settings.Encoding, state.Params);
    ReadReservedParams(TReservedSet::R2, settings, state);
  }
  // A body ends the decoding here, so the welcome and access-tag reads below do not run for it.
  if (request.Body.Size() > 0) {
    ReadRequestBody(request, settings, state);
    return;
  }

  const std::string server_event = options.ServerEvent();
  if (put_patch_delete || request.FormText.empty()) {
    AddTexts(state, JoinLines(request.FormFields), std::string(uri), request.QueryString);
  } else {
    // This branch is GET or POST with form text, which is parsed as a URL. Example: uri "/srv/m",
    // query "a=1", form "b=2" gives "/srv/m?a=1&b=2"; with an empty query it gives "/srv/m?b=2".
    const bool no_query = TrimText(request.QueryString).empty();
    std::string text(uri);
    text += '?';
    if (!no_query) {
      text += request.QueryString;
      text += '&';
    }
    text += request.FormText;
    state.RequestHeaderList.push_back(text);
    TServerUtils::ParseRESTURL(text, settings.Encoding, options, state.Params, state.Mark,
                               state.ParamsCount);
    // The welcome message is taken from the list here only when there was no query string.
    if (no_query) {
      if (const TJSONParam* welcome = FindParam(state, "wswelcomemessage"))
        state.Flags.WelcomeMessage = Base64ToText(ParamText(*welcome));
    }
  }
  // The access tag is read from the list on this path whatever branch ran, and overrides a header
  // value when present.
  if (const TJSONParam* tag = FindParam(state, "wsaccesstag"))
    state.Flags.AccessTag = Base64ToText(ParamText(*tag));
  RestoreServerEvent(options, server_event);
}

}  // namespace quitandeiro
