// TServerUtils: the stateless parsers that turn a request's path, query string, form fields and
// body into its routing (TRestUriOptions) and its parameter list (TWsParams).
//
// Every operation takes the request's list by reference and creates it (with the given
// encoding) when it is absent; new parameters are appended with the list's encoding and
// direction odIN. None of them fails on malformed input: unknown shapes give fewer or odder
// parameters, a malformed percent escape is dropped. They keep no state, so any number of
// request threads may call them at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/uri_options.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

class TServerUtils {
 public:
  TServerUtils() = delete;

  // Percent-decoding. "%XX" is one byte, "%uXXXX" one UTF-16 code unit (pairs are joined into
  // one character); a malformed escape is dropped with the characters it spans (three, or six
  // for the "%u" form); "+" stays as it is. The bytes are read as UTF-8 for esUtf8 and as 7-bit
  // ASCII otherwise ("?" for anything else).
  static std::string URLDecode(std::string_view text, TEncodeSelect encoding = esUtf8);

  // The path of cmd (before the first "?") gives the routing and, past routing depth
  // params_count, positional parameters "0", "1", ...; the query after "?" gives named
  // parameters, the "undefined" parameter for items without "=", and mark for a "wsmark:" item.
  // A path with at most one "/" ends the parse before the query is read.
  static void ParseRESTURL(std::string_view cmd, TEncodeSelect encoding, TRestUriOptions& uri,
                           std::unique_ptr<TWsParams>& params, std::string& mark, int params_count);

  // Routing from url (the request path without query string) and parameters from the form-field
  // lines of the HTTP layer ("name=value" each) or, for anything but a POST with form fields,
  // from the query string. With a content type other than "application/json", and always in
  // the form without one, a POST's form-field lines are URL-decoded and written back.
  static void ParseWebFormsParams(std::vector<std::string>& form_fields, std::string_view url,
                                  std::string_view query_string, TRestUriOptions& uri,
                                  std::unique_ptr<TWsParams>& params, std::string& mark,
                                  TEncodeSelect encoding, std::string_view content_type,
                                  std::string_view method_type, int params_count);
  static void ParseWebFormsParams(std::vector<std::string>& form_fields, std::string_view url,
                                  std::string_view query_string, TRestUriOptions& uri,
                                  std::unique_ptr<TWsParams>& params, std::string& mark,
                                  TEncodeSelect encoding, std::string_view method_type,
                                  int params_count);

  // A body of several lines: one "UNDEFINED" parameter when it is a JSON text, else one
  // parameter per "name=value" line. One line: "&"-separated items with "+" as blank; a line
  // without "=" is not recognised (false, nothing added).
  static bool ParseWsParamsURL(std::string_view cmd, TEncodeSelect encoding,
                               std::unique_ptr<TWsParams>& params);

  // A multipart/form-data text read line by line: each field line ("; name=\"...\"") gives a
  // parameter (lower-cased name) whose value is the first line after the field's blank line.
  static void ParseFormParamsToWsParam(std::string_view form_data, TEncodeSelect encoding,
                                       std::unique_ptr<TWsParams>& params);

  // The whole body as one parameter, named by "wsNameParamBody" or "UNDEFINED".
  static void ParseBodyRawToWsParam(std::string_view body, TEncodeSelect encoding,
                                    std::unique_ptr<TWsParams>& params);

  // The whole body as one parameter, named by "wsParamNameBody" or "UNDEFINED"; with
  // "wsFileNameBody" also "wsfilename" and, when not present yet, "Content-Type".
  static void ParseBodyBinToWsParam(std::string_view body, TEncodeSelect encoding,
                                    std::unique_ptr<TWsParams>& params);

  // {"STATUS":"<status>","MENSSAGE":"<message>"}, neither text escaped.
  static std::string Result2JSON(std::string_view status, std::string_view message);
};

}  // namespace quitandeiro
