/*
 * Text and parameter helpers for request decoding: splitting and joining lines, ASCII
 * case-insensitive search and line-break removal. They also build TJSONParam inputs, falling back
 * to plain text when a value does not parse as JSON.
 */
#include "service/parse_text.h"

#include <algorithm>

#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// Only ASCII A to Z are folded; other bytes compare as they are.
char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is one break, and a lone CR or LF is one each, so "a\r\n\nb" gives "a", "", "b"; a
      // trailing break adds no empty line.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Every line, the last one included, is followed by CR LF.
  for (const auto& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  // An empty needle matches any text, even an empty one.
  if (needle.empty()) return true;
  const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                              [](char a, char b) { return LowerChar(a) == LowerChar(b); });
  return it != text.end();
}

bool HasToParamMarker(std::string_view value) {
  return ContainsNoCase(value, kToParamMarker);
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR is dropped too; only an LF that does not follow a CR stays.
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;  // the pair goes; a lone LF elsewhere stays
    }
  }
  return out;
}

std::unique_ptr<TJSONParam> NewParam(const TWsParams& params, std::string_view name) {
  auto param = std::make_unique<TJSONParam>(params.Encoding);
  param->SetParamName(name);
  param->SetObjectDirection(odIN);
  return param;
}

std::unique_ptr<TJSONParam> ParamFromJSON(const TWsParams& params, std::string_view json,
                                          std::string_view fallback_name) {
  auto param = NewParam(params, fallback_name);
  try {
    param->FromJSON(json);
    return param;
  } catch (const Exception&) {
  }
  // A fresh parameter is built so nothing a failed FromJSON left behind is kept; the raw text
  // becomes its value.
  param = NewParam(params, fallback_name);
  param->SetAsString(json);
  return param;
}

std::string ParamText(const TJSONParam& param) {
  try {
    // Any Exception from the conversion yields an empty string.
    return param.AsString();
  } catch (const Exception&) {
    return {};
  }
}

TWsParams& EnsureParams(std::unique_ptr<TWsParams>& params, TEncodeSelect encoding) {
  // Encoding is applied only when the set is created here; an existing set keeps its own.
  if (!params) {
    params = std::make_unique<TWsParams>();
    params->Encoding = encoding;
  }
  return *params;
}

TJSONParam& UndefinedParam(TWsParams& params) {
  // An existing "undefined" entry is reused, so repeated calls return the same parameter.
  if (TJSONParam* found = params.GetRecName("undefined")) return *found;
  const int index = params.Add(NewParam(params, "undefined"));
  return *params.GetRec(index);
}

}  // namespace quitandeiro
