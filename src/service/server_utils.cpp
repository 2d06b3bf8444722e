/*
 * Turns a request's URL path, query string, form fields or raw body into a TWsParams list and a
 * TRestUriOptions route, and builds the small JSON status answer. The list is passed as a
 * unique_ptr, and each parser first obtains it through EnsureParams, so a caller may hand in an
 * empty pointer. Parameters are created with NewParam and appended in input order. Values without
 * a name all go to the list's single undefined parameter, which is looked up at most once per
 * call. Any item holding the "wsmark:" prefix is diverted into the mark string instead of the
 * list. ParseRESTURL and the web-form parsers clear the route first, then read the path's routing
 * segments before the query or form items.
 */
#include "service/server_utils.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/parse_text.h"
#include "wire/files.h"
#include "wire/param_index.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

// Everything after the prefix becomes the mark, wherever the prefix sits in the item, so
// "x=wsmark:abc" gives the mark "abc" and no parameter x.
constexpr std::string_view kMarkPrefix = "wsmark:";

// The value of count hex digits at text[pos], or -1 when they are not all there.
int HexAt(std::string_view text, std::size_t pos, std::size_t count) {
  // Both tests together keep the subtraction from wrapping: "%4" at the end of "a%4" has only one
  // digit after it, so the result is -1.
  if (pos > text.size() || text.size() - pos < count) return -1;
  int value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int digit = HexDigitValue(text[pos + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Index just past count characters (UTF-8 sequences) from pos, or the end of the text.
std::size_t SkipChars(std::string_view text, std::size_t pos, int count) {
  // DecodeUtf8 advances pos through one whole sequence, so a bad escape is dropped by characters
  // rather than by bytes; the loop still stops at the end of the text.
  for (int k = 0; k < count && pos < text.size(); ++k) DecodeUtf8(text, pos);
  return pos;
}

std::size_t CountSlashes(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '/'));
}

// The mark carried by an item holding "wsmark:", if it holds one.
bool TakeMark(std::string_view item, std::string& mark) {
  const std::size_t at = item.find(kMarkPrefix);
  if (at == std::string_view::npos) return false;
  mark = std::string(item.substr(at + kMarkPrefix.size()));
  return true;
}

// Empty items are kept: "a&&b" gives "a", "", "b", and an empty text gives one empty item.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    items.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

void AddParam(TWsParams& params, std::unique_ptr<TJSONParam> param) {
  params.Add(std::move(param));
}

// The routing segments of a path holding more than one "/": the first params_count + 1
// segments name context, route, event component and event; later ones are positional
// parameters "0", "1", ... .
void ParseRoutingPath(std::string path, TEncodeSelect encoding, TRestUriOptions& uri,
                      TWsParams& params, int params_count) {
  // A leading slash is removed, so the first segment is the first name. A path without one gains a
  // slash, so its first segment is empty. The trailing slash added below closes the last segment.
  if (!path.empty() && path.front() == '/')
    path.erase(0, 1);
  else
    path = "/" + path;
  if (path.empty() || path.back() != '/') path.push_back('/');

  int j = 0;
  int positional = 0;
  std::size_t start = 0;
  // Built on the first positional segment, so a long path costs one lookup per segment.
  std::optional<TParamNameIndex> index;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (path[k] != '/') continue;
    const std::string segment =
        TServerUtils::URLDecode(std::string_view(path).substr(start, k - start), encoding);
    start = k + 1;
    // With params_count 3, "a/b/c/d/5/" routes as follows. Base server is a, data URL b, server
    // event c and event d. Then "5" becomes positional parameter "0", overwriting any "0" already
    // in the list.
    if (j > params_count) {
      const std::string name = std::to_string(positional++);
      if (!index) index.emplace(params);
      TJSONParam* param = index->Find(name);
      if (param == nullptr) {
        param = params.GetRec(params.Add(NewParam(params, name)));
        // The index is told of the entry it did not see when it was built, so it stays in step
        // with the list.
        index->Appended(param);
      }
      param->SetAsString(segment);
    } else if (uri.EventName().empty() || params_count == 1) {
      if (!segment.empty()) {
        if (!uri.ServerEvent().empty())
          uri.SetEventName(segment);
        else
          uri.SetServerEvent(segment);
      }
    } else if (!segment.empty()) {
      // Each further routing segment shifts the names one step up. The third segment moves server
      // event to base server and event name to data URL and server event. The fourth moves the
      // event name to server event, or data URL to base server when it differs from server event.
      if (!uri.BaseServer().empty()) {
        if (!uri.DataUrl().empty() && !uri.ServerEvent().empty() &&
            uri.DataUrl() != uri.ServerEvent())
          uri.SetBaseServer(uri.DataUrl());
        else
          uri.SetServerEvent(uri.EventName());
      } else {
        uri.SetBaseServer(uri.ServerEvent());
        uri.SetDataUrl(uri.EventName());
        uri.SetServerEvent(uri.DataUrl());
      }
      uri.SetEventName(segment);
    }
    ++j;
  }
  // A single routing segment is always the event name.
  if (!uri.ServerEvent().empty() && uri.EventName().empty()) {
    uri.SetEventName(uri.ServerEvent());
    uri.SetServerEvent("");
  }
}

// Values are URL-decoded but names are not, and '+' is left as it stands. Items without '=' are
// written to the undefined parameter as given.
void ParseQueryItems(std::string_view query, TWsParams& params, std::string& mark) {
  if (query.empty()) return;
  TJSONParam* undefined = nullptr;  // looked up once: the list never loses it meanwhile
  for (std::string_view item : SplitAt(query, '&')) {
    if (TakeMark(item, mark)) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (undefined == nullptr) undefined = &UndefinedParam(params);
      undefined->SetValue(item, true);
      continue;
    }
    auto param = NewParam(params, item.substr(0, eq));
    param->SetValue(TServerUtils::URLDecode(item.substr(eq + 1)), true);
    AddParam(params, std::move(param));
  }
}

// A value that reads back as empty text is marked as not encoded.
void SetFormValue(TJSONParam& param, std::string_view value) {
  param.SetAsString(value);
  if (ParamText(param).empty()) param.SetEncoded(false);
}

void ParseWebForms(std::vector<std::string>& form_fields, std::string_view url,
                   std::string_view query_string, TRestUriOptions& uri,
                   std::unique_ptr<TWsParams>& params, std::string& mark, TEncodeSelect encoding,
                   const std::string_view* content_type, std::string_view method_type,
                   int params_count) {
  TWsParams& list = EnsureParams(params, encoding);
  uri.Clear();

  std::string path(url.substr(0, url.find('?')));
  if (path.empty() || path.back() != '/') path.push_back('/');
  if (CountSlashes(path) > 1) ParseRoutingPath(path, encoding, uri, list, params_count);

  // Every method but POST, and POST without form fields, is read as one query text. The query
  // string is taken whenever it is given, the URL holds '?', or there are no fields. Otherwise GET
  // fields are joined as they are and other methods' fields are joined and decoded.
  if (form_fields.empty() || !SameTextAscii(method_type, "POST")) {
    std::string text;
    if (form_fields.empty() || url.find('?') != std::string_view::npos || !query_string.empty())
      text = TServerUtils::URLDecode(query_string);
    else if (SameTextAscii(method_type, "GET"))
      text = JoinLines(form_fields);
    else
      text = TServerUtils::URLDecode(JoinLines(form_fields));
    // Line breaks become separators, so fields on separate lines split like query items.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, '&');
    for (std::string_view item : SplitAt(text, '&')) {
      if (item.empty() || TakeMark(item, mark)) continue;
      const std::size_t eq = item.find('=');
      auto param = NewParam(
          list, eq == std::string_view::npos ? std::string_view() : TrimText(item.substr(0, eq)));
      param->SetAsString(eq == std::string_view::npos ? item : TrimText(item.substr(eq + 1)));
      AddParam(list, std::move(param));
    }
    return;
  }

  const bool json_body =
      content_type != nullptr && SameTextAscii(*content_type, "application/json");
  TJSONParam* undefined = nullptr;
  // Only non-JSON bodies are URL-decoded and split again into lines. JSON lines are kept raw so a
  // '=' or '%' inside them survives.
  if (!json_body) form_fields = SplitLines(TServerUtils::URLDecode(JoinLines(form_fields)));
  for (const std::string& line : form_fields) {
    if (TakeMark(line, mark)) continue;
    const std::string_view text = line;
    const std::size_t eq = text.find('=');
    const std::string_view name =
        eq == std::string_view::npos ? std::string_view() : text.substr(0, eq);
    const std::string_view after =
        eq == std::string_view::npos ? text : TrimText(text.substr(eq + 1));
    // A line carrying the to-param marker becomes a parameter rebuilt from the JSON after its '='.
    if (HasToParamMarker(text)) {
      AddParam(list, ParamFromJSON(list, after, name));
      continue;
    }
    // Without a content type, each line gets its own parameter. A line without '=' gets an empty
    // name and an empty value.
    if (content_type == nullptr) {
      auto param = NewParam(list, name);
      SetFormValue(*param, eq == std::string_view::npos ? std::string_view() : after);
      AddParam(list, std::move(param));
      continue;
    }
    std::unique_ptr<TJSONParam> fresh;
    TJSONParam* target = nullptr;
    // Every JSON line and every nameless line goes to the undefined parameter. It is written only
    // while it still reads as null, so the first such line fills it and later ones are dropped.
    if (json_body || name.empty()) {
      if (undefined == nullptr) undefined = &UndefinedParam(list);
      target = undefined;
    } else {
      fresh = NewParam(list, name);
      target = fresh.get();
    }
    if (target->IsNull()) SetFormValue(*target, json_body ? text : after);
    if (fresh) AddParam(list, std::move(fresh));
  }
}

// Removes every occurrence of needle.
void EraseAll(std::string& text, std::string_view needle) {
  // Matches are found left to right without overlap, and the kept pieces are copied once: erasing
  // "\r\n" from "a\r\nb\r\n" gives "ab".
  std::size_t at = 0;
  std::string out;
  out.reserve(text.size());
  while (true) {
    const std::size_t found = text.find(needle, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    at = found + needle.size();
  }
  out.append(text, at, std::string::npos);
  text.swap(out);
}

}  // namespace

// Decodes %XX to one byte and %uXXXX to a 16-bit unit, then converts the collected bytes in the
// chosen encoding; '+' is not turned into a space. A malformed escape is dropped, not copied.
std::string TServerUtils::URLDecode(std::string_view text, TEncodeSelect encoding) {
  const bool utf8 = TextEncodingOf(encoding) == TByteEncoding::Utf8;
  std::string bytes;
  bytes.reserve(text.size());
  {
    // In UTF-8 mode, units gather in the joiner. Any other character flushes it first, so pending
    // units land before that character. The joiner's scope closes before bytes is converted below.
    Utf16Joiner units(bytes);
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c != '%') {
        units.Flush();
        bytes.push_back(c);
        ++i;
        continue;
      }
      const bool unit_form = i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U');
      if (unit_form) {
        const int unit = HexAt(text, i + 2, 4);
        // "%uZZZZ" is skipped as six characters; at the text's end SkipChars stops early.
        if (unit < 0) {
          i = SkipChars(text, i, 6);
          continue;
        }
        if (utf8) {
          units.Unit(static_cast<std::uint16_t>(unit));
        } else {
          units.Flush();
          // Outside UTF-8, a unit below 0x80 is kept as its byte, and any other unit becomes '?'.
          bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        i += 6;
        continue;
      }
      // "%41" becomes 'A', while "%4G" is skipped as three characters.
      const int byte = HexAt(text, i + 1, 2);
      if (byte < 0) {
        i = SkipChars(text, i, 3);
        continue;
      }
      units.Flush();
      bytes.push_back(static_cast<char>(byte));
      i += 3;
    }
  }
  return EncodedBytesToText(bytes, utf8 ? TByteEncoding::Utf8 : TByteEncoding::Ascii);
}

void TServerUtils::ParseRESTURL(std::string_view cmd, TEncodeSelect encoding, TRestUriOptions& uri,
                                std::unique_ptr<TWsParams>& params, std::string& mark,
                                int params_count) {
  uri.Clear();
  const std::size_t question = cmd.find('?');
  std::string path(cmd.substr(0, question));
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : cmd.substr(question + 1);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  TWsParams& list = EnsureParams(params, encoding);
  // A path with at most one slash returns before the query is read, so "/?a=1" adds no parameters.
  // "/x?a=1" becomes "/x/" and keeps its query.
  if (CountSlashes(path) <= 1) return;
  ParseRoutingPath(std::move(path), encoding, uri, list, params_count);
  ParseQueryItems(query, list, mark);
}

void TServerUtils::ParseWebFormsParams(std::vector<std::string>& form_fields, std::string_view url,
                                       std::string_view query_string, TRestUriOptions& uri,
                                       std::unique_ptr<TWsParams>& params, std::string& mark,
                                       TEncodeSelect encoding, std::string_view content_type,
                                       std::string_view method_type, int params_count) {
  // Passing a content type sends POST lines to the undefined parameter or to fresh named ones,
  // filled only while null.
  ParseWebForms(form_fields, url, query_string, uri, params, mark, encoding, &content_type,
                method_type, params_count);
}

void TServerUtils::ParseWebFormsParams(std::vector<std::string>& form_fields, std::string_view url,
                                       std::string_view query_string, TRestUriOptions& uri,
                                       std::unique_ptr<TWsParams>& params, std::string& mark,
                                       TEncodeSelect encoding, std::string_view method_type,
                                       int params_count) {
  // The null content type gives each POST line its own parameter.
  ParseWebForms(form_fields, url, query_string, uri, params, mark, encoding, nullptr, method_type,
                params_count);
}

bool TServerUtils::ParseWsParamsURL(std::string_view cmd, TEncodeSelect encoding,
                                    std::unique_ptr<TWsParams>& params) {
  TWsParams& list = EnsureParams(params, encoding);
  const std::vector<std::string> lines = SplitLines(cmd);
  // Several lines are read as JSON or name=value lines. A single line is read as an '&' query, and
  // returns false when it holds no '='.
  if (lines.size() > 1) {
    std::string result(TrimText(cmd));
    // A byte-order mark, as UTF-8 bytes or as those bytes read one character each.
    EraseAll(result, "\xEF\xBB\xBF");
    EraseAll(result, "\xC3\xAF\xC2\xBB\xC2\xBF");
    EraseAll(result, "\r\n");
    // The trimmed text with BOMs and CRLFs removed decides JSON only. When it opens with '[' or
    // '{', the whole cleaned text becomes the UNDEFINED parameter.
    if (!result.empty() && (result.front() == '[' || result.front() == '{')) {
      auto param = NewParam(list, "UNDEFINED");
      param->SetValue(result, true);
      AddParam(list, std::move(param));
      return true;
    }
    // A repeated name takes the value of its first line, as a name=value lookup finds it.
    std::unordered_map<std::string, std::string_view> first;
    for (const std::string& line : lines) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos)
        first.try_emplace(LowerAscii(std::string_view(line).substr(0, eq)),
                          std::string_view(line).substr(eq + 1));
    }
    // Each line adds a parameter, so "a=1" and "A=2" give two parameters, both valued "1". A line
    // without '=' gets an empty name, and a value only if some line started with '='.
    for (const std::string& line : lines) {
      const std::size_t eq = line.find('=');
      const std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
      const auto found = first.find(LowerAscii(name));
      auto param = NewParam(list, name);
      param->SetValue(found == first.end() ? std::string_view() : found->second, true);
      AddParam(list, std::move(param));
    }
    return true;
  }

  const std::string_view line = lines.empty() ? std::string_view() : lines.front();
  if (line.find('=') == std::string_view::npos) return false;
  TJSONParam* undefined = nullptr;
  for (std::string_view raw : SplitAt(line, '&')) {
    std::string item(raw);
    // '+' becomes a space before the split, in names as well as values. Only values are then
    // URL-decoded in the list's own encoding.
    std::replace(item.begin(), item.end(), '+', ' ');
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      if (undefined == nullptr) undefined = &UndefinedParam(list);
      undefined->SetValue(item, true);
      continue;
    }
    auto param = NewParam(list, std::string_view(item).substr(0, eq));
    param->SetValue(URLDecode(std::string_view(item).substr(eq + 1), list.Encoding), true);
    AddParam(list, std::move(param));
  }
  return true;
}

void TServerUtils::ParseFormParamsToWsParam(std::string_view form_data, TEncodeSelect encoding,
                                            std::unique_ptr<TWsParams>& params) {
  TWsParams& list = EnsureParams(params, encoding);
  std::string text(form_data);
  // Removes "=" directly before each CRLF, joining the value across the break.
  EraseAll(text, "=\r\n");
  if (text.empty()) return;
  const std::vector<std::string> lines = SplitLines(text);
  constexpr std::string_view kNameMarker = "; name=\"";
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string lower = LowerAscii(lines[i]);
    const std::size_t at = lower.find(kNameMarker);
    if (at == std::string::npos) {
      ++i;
      continue;
    }
    const std::size_t start = at + kNameMarker.size();
    // Names come from the lowered line, so name="Id" yields the parameter "id".
    const std::string name = lower.substr(start, lower.find('"', start) - start);
    if (name.empty()) {
      ++i;
      continue;
    }
    // The value is the single line after the first empty line following the header. "...;
    // name=\"Id\"", "", "42" gives id = "42". Scanning resumes after that value line.
    std::size_t k = i + 1;
    while (k < lines.size() && !lines[k].empty()) ++k;
    const std::size_t value_line = k + 1;
    const std::string_view value =
        value_line < lines.size() ? std::string_view(lines[value_line]) : std::string_view();
    const std::string lower_value = LowerAscii(value);
    // A value holding either marker, in any case, is rebuilt from JSON under the field's name.
    if (lower_value.find(LowerAscii(kToParamMarker)) != std::string::npos ||
        lower_value.find(LowerAscii(kToObjectMarker)) != std::string::npos) {
      AddParam(list, ParamFromJSON(list, value, name));
    } else {
      auto param = NewParam(list, name);
      param->SetValue(value, true);
      AddParam(list, std::move(param));
    }
    i = value_line + 1;
  }
}

void TServerUtils::ParseBodyRawToWsParam(std::string_view body, TEncodeSelect encoding,
                                         std::unique_ptr<TWsParams>& params) {
  TWsParams& list = EnsureParams(params, encoding);
  if (body.empty()) return;
  std::string name = "UNDEFINED";
  // The body's parameter takes the name given by wsNameParamBody when that holds text, else
  // UNDEFINED.
  if (const TJSONParam* named = list.GetRecName("wsNameParamBody")) {
    std::string value = ParamText(*named);
    if (!value.empty()) name = std::move(value);
  }
  auto param = NewParam(list, name);
  param->SetValue(body, true);
  AddParam(list, std::move(param));
}

void TServerUtils::ParseBodyBinToWsParam(std::string_view body, TEncodeSelect encoding,
                                         std::unique_ptr<TWsParams>& params) {
  TWsParams& list = EnsureParams(params, encoding);
  if (body.empty()) return;
  std::string name = "UNDEFINED";
  // This looks up wsParamNameBody for the body's name. When wsFileNameBody holds text, wsfilename
  // is added too. A Content-Type guessed from the file name follows unless one is already listed
  // or no type is known.
  if (const TJSONParam* named = list.GetRecName("wsParamNameBody")) {
    std::string value = ParamText(*named);
    if (!value.empty()) name = std::move(value);
  }
  auto param = NewParam(list, name);
  param->SetValue(body, true);
  AddParam(list, std::move(param));

  const TJSONParam* file = list.GetRecName("wsFileNameBody");
  const std::string file_name = file != nullptr ? ParamText(*file) : std::string();
  if (file_name.empty()) return;
  auto name_param = NewParam(list, "wsfilename");
  name_param->SetAsString(file_name);
  AddParam(list, std::move(name_param));
  if (list.GetRecName("Content-Type") != nullptr) return;
  const std::string content_type = MimeTypeForFile(file_name);
  if (content_type.empty()) return;
  auto type_param = NewParam(list, "Content-Type");
  type_param->SetAsString(content_type);
  AddParam(list, std::move(type_param));
}

// Status and message are inserted without escaping: ("200", "OK") gives
// {"STATUS":"200","MENSSAGE":"OK"}. The reserve covers the 27 fixed characters.
std::string TServerUtils::Result2JSON(std::string_view status, std::string_view message) {
  std::string text;
  text.reserve(status.size() + message.size() + 28);
  text += "{\"STATUS\":\"";
  text += status;
  text += "\",\"MENSSAGE\":\"";
  text += message;
  text += "\"}";
  return text;
}

}  // namespace quitandeiro
