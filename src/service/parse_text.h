// Small text helpers shared by the request parsers: line lists, containment ignoring ASCII case,
// and the markers by which a value is recognised as a parameter's own JSON form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wire/params.h"

namespace quitandeiro {

// Start of a parameter's JSON form; a value holding it is read with FromJSON.
inline constexpr std::string_view kToParamMarker = "{\"ObjectType\":\"toParam\", \"Direction\":\"";
inline constexpr std::string_view kToObjectMarker =
    "{\"ObjectType\":\"toObject\", \"Direction\":\"";

// Lines of a text as a line list reads them: CR LF, CR or LF end a line, and a final line break
// does not start another (empty) line. An empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF, the text form of a line list.
std::string JoinLines(const std::vector<std::string>& lines);

// True when needle occurs in text, ASCII letter case ignored.
bool ContainsNoCase(std::string_view text, std::string_view needle);
bool HasToParamMarker(std::string_view value);

// Every CR LF pair removed, then every remaining CR.
std::string RemoveLineBreaks(std::string_view text);

// A new parameter with the list's encoding, the given name and direction odIN; not yet added.
std::unique_ptr<TJSONParam> NewParam(const TWsParams& params, std::string_view name);

// A new parameter read from its JSON form. A text that does not read as one is kept as the
// string value of a parameter named fallback_name, so a malformed value is neither lost nor a
// reason to fail the request.
std::unique_ptr<TJSONParam> ParamFromJSON(const TWsParams& params, std::string_view json,
                                          std::string_view fallback_name);

// A parameter's text, or the empty text when its value does not read as one (a number or date
// parameter whose text is not a number or date): parsers never fail on what a client sent.
std::string ParamText(const TJSONParam& param);

// The list, created with the given encoding when absent.
TWsParams& EnsureParams(std::unique_ptr<TWsParams>& params, TEncodeSelect encoding);

// The parameter named "undefined", created and added when absent.
TJSONParam& UndefinedParam(TWsParams& params);

}  // namespace quitandeiro
