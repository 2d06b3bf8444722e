// Static files, scripts and the default page: the steps the request handler runs to answer a
// request from the files below the pooler's RootPath. Each step says whether it answered.
//
// A file is sent only when its real path (symbolic links and "..") lies below the real path of
// RootPath, and never when RootPath is the whole file system or empty.
#pragma once

#include <string>
#include <string_view>

#include "service/http_types.h"

namespace quitandeiro {

class TRESTServicePooler;

// The page answered when no default page is set.
inline constexpr std::string_view kBuiltInDefaultPage =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"/><title>REST Server - CORE</title>"
    "</head><body><h1>REST Server - CORE</h1><h2>Server Status - Online</h2></body></html>";

// The text of a refused request line or forbidden static path.
inline constexpr std::string_view kUrlNotFound = "HTTP/1.1 404 Url Not Found";

// The text with every "../" and every "..\" removed (one pass, as the request line is cleaned).
std::string RemoveParentFolderSequences(std::string_view text);

// Empty when static files can be served from root_path; otherwise the reason they are not.
std::string StaticRootProblem(std::string_view root_path);

// Pre-check for GET requests, before any parsing: answers an existing file below RootPath named
// by the request path, or refuses a system folder with 404 when PathTraversalRaiseError is on.
// command is the cleaned request line.
bool StaticFilePreCheck(const TRESTServicePooler& pooler, std::string_view command,
                        const THttpRequest& request, THttpResponse& response);

// Scripts after a dispatch that answered nothing. No script runner can be linked yet, so this
// never answers and the request goes on to StaticFileFallback.
bool ScriptAnswered(const TRESTServicePooler& pooler, const THttpRequest& request,
                    THttpResponse& response);

// Fallback after a dispatch that answered nothing: a file named by the URI (or the command when
// the URI is empty), tried again under the Referer's last segment; a map file name that does not
// exist is answered with an empty body. command is the request's command text.
bool StaticFileFallback(const TRESTServicePooler& pooler, std::string_view command,
                        const THttpRequest& request, THttpResponse& response);

// The default page: the DefaultPage lines, each followed by CR LF, or the built-in page.
std::string DefaultPageText(const TRESTServicePooler& pooler);
// Answers the default page: status 200, text/html.
void AnswerDefaultPage(const TRESTServicePooler& pooler, THttpResponse& response);

}  // namespace quitandeiro
