/*
 * Answers requests from files below RootPath through one shared check: the requested name must
 * contain ".", RootPath must pass StaticRootProblem, both paths are resolved with realpath, and
 * the file's real path must start with the root's real path plus "/" and name a regular file.
 * StaticFilePreCheck applies it to the cleaned URI; StaticFileFallback applies it to the URI or
 * command without its method word, then once more under the Referer's last segment. AnswerFile
 * makes the opened file the only body of the response.
 */
#include "service/static_files.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "service/http_server.h"
#include "service/service_pooler.h"
#include "wire/files.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// realpath() of a path, or empty when it does not resolve.
std::string RealPath(const std::string& path) {
  // An embedded NUL would cut the C string short and resolve some other path, so such text
  // resolves to nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  // With a null buffer realpath allocates the result with malloc, hence the free deleter; a
  // missing component gives a null result and so empty text.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// root + text with exactly one "/" between them and no doubled separators.
std::string JoinPath(std::string_view root, std::string_view text) {
  std::string joined(root);
  joined += '/';
  joined += text;
  std::string out;
  out.reserve(joined.size());
  // Collapses every run of "/", not only the join: root "/srv/www/" and text "/a//b.css" give
  // "/srv/www/a/b.css".
  for (const char c : joined)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  return out;
}

// The real path of an existing regular file at path when it lies below the root; else empty.
// Only a requested name holding "." can name a file.
std::string FileBelowRoot(const std::string& path, std::string_view requested,
                          std::string_view root_path) {
  // A name without "." is taken as a call, not a file: "/api/users" returns empty before any
  // file-system call.
  if (requested.find('.') == std::string_view::npos) return {};
  if (!StaticRootProblem(root_path).empty()) return {};
  const std::string root = RealPath(std::string(root_path));
  const std::string file = RealPath(path);
  // The "/" after the prefix matters: root "/srv/www" must not accept "/srv/www2/x.css", which
  // shares the prefix; a file equal to the root fails the size test.
  if (root.empty() || file.size() <= root.size() || file.compare(0, root.size(), root) != 0 ||
      file[root.size()] != '/')
    return {};
  struct stat st {};
  // Directories, devices and sockets are refused.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return file;
}

// Answers the file; false when it can no longer be opened.
bool AnswerFile(const std::string& real_path, const std::string& named_path,
                std::string_view charset, THttpResponse& response) {
  // The file is opened again after the check, so one removed in between gives false and this step
  // leaves the request unanswered.
  auto body = THttpFileBody::Open(real_path);
  if (!body) return false;
  response.StatusCode = 200;
  // The type is chosen from the joined requested path, not from the resolved target of a link.
  response.ContentType = MimeTypeForFile(named_path);
  if (!charset.empty()) response.CharSet = std::string(charset);
  response.Body.clear();
  // Body and BodyStream are cleared so the file is the response's only body.
  response.BodyStream.reset();
  response.BodyFile = std::move(body);
  return true;
}

// The text with a leading method word removed together with everything up to the first "/".
std::string_view WithoutMethodWord(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kWords = {"GET", "POST", "PUT", "DELETE",
                                                             "PATCH"};
  for (const std::string_view word : kWords) {
    // Matched as a prefix ignoring case, so "Postcard/x.js" also loses everything before its "/",
    // and a method word with no "/" after it leaves nothing.
    if (text.size() >= word.size() && SameTextAscii(text.substr(0, word.size()), word)) {
      const std::size_t slash = text.find('/');
      return slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
  }
  return text;
}

// The name a fallback request asks for: method word and one leading "/" removed, trimmed.
std::string FallbackName(std::string_view text) {
  std::string_view name = WithoutMethodWord(text);
  // E.g. "GET /css/site.css " gives "/css/site.css ", then "css/site.css " and, trimmed,
  // "css/site.css".
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(TrimText(name));
}

}  // namespace

std::string RemoveParentFolderSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // One left-to-right pass that never rescans its output: "..../" gives "..", and "....//" gives
    // "../".
    if (text.compare(i, 3, "../") == 0 || text.compare(i, 3, "..\\") == 0) {
      i += 3;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string StaticRootProblem(std::string_view root_path) {
  // Checked in order blank, unresolvable, whole file system; "/etc/.." resolves to "/" and is
  // refused like "/".
  if (TrimText(root_path).empty())
    return "RootPath is empty, so no static files are served; set RootPath to a folder of "
           "static files";
  const std::string root = RealPath(std::string(root_path));
  if (root.empty())
    return "RootPath \"" + std::string(root_path) + "\" does not exist, so no static files are "
           "served";
  if (root == "/")
    return "RootPath \"" + std::string(root_path) + "\" is the whole file system, so no static "
           "files are served from it; set RootPath to a folder of static files";
  return {};
}

bool StaticFilePreCheck(const TRESTServicePooler& pooler, std::string_view command,
                        const THttpRequest& request, THttpResponse& response) {
  const std::string uri = RemoveParentFolderSequences(request.URI);
  // Requests that name no file (most REST calls) cost nothing here.
  if (uri.find('.') == std::string::npos) return false;
  // A charset is set only when the command names an ".html" page, in any letter case; other files
  // go out without one.
  const bool html = UpperAscii(command).find(".HTML") != std::string::npos;
  const std::string path = JoinPath(pooler.RootPath, uri);
  const std::string real = FileBelowRoot(path, uri, pooler.RootPath);
  if (real.empty()) return false;
  // Runs only for an existing file below the root, and tests the joined path rather than the
  // resolved one.
  if (pooler.PathTraversalRaiseError && IsSystemFolderPath(path)) {
    response.StatusCode = 404;
    response.ContentType.clear();
    response.CharSet = "utf-8";
    response.Body = std::string(kUrlNotFound);
    return true;
  }
  return AnswerFile(real, path, html ? "utf-8" : "", response);
}

bool ScriptAnswered(const TRESTServicePooler&, const THttpRequest&, THttpResponse&) {
  return false;
}

bool StaticFileFallback(const TRESTServicePooler& pooler, std::string_view command,
                        const THttpRequest& request, THttpResponse& response) {
  // With an empty URI the command is used, and FallbackName strips its method word.
  const std::string_view source = request.URI.empty() ? command : std::string_view(request.URI);
  std::string name = FallbackName(source);
  std::string path = JoinPath(pooler.RootPath, name);
  std::string real = FileBelowRoot(path, name, pooler.RootPath);
  if (real.empty() && !request.Referer.empty()) {
    const std::size_t slash = request.Referer.rfind('/');
    const std::string segment =
        slash == std::string::npos ? request.Referer : request.Referer.substr(slash + 1);
    name = FallbackName(segment + request.URI);
    path = JoinPath(pooler.RootPath, name);
    real = FileBelowRoot(path, name, pooler.RootPath);
  }
  if (!real.empty()) return AnswerFile(real, path, "", response);
  // Only names IsHiddenResource accepts get the empty 200; anything else is left for the next
  // step.
  if (!IsHiddenResource(WithoutMethodWord(command))) return false;
  // A source map the folder does not hold: an empty answer keeps browser tools quiet.
  response.StatusCode = 200;
  // path is the last one tried, the Referer retry's when that ran.
  response.ContentType = MimeTypeForFile(path);
  response.Body.clear();
  response.BodyStream.reset();
  response.BodyFile.reset();
  return true;
}

std::string DefaultPageText(const TRESTServicePooler& pooler) {
  // An empty list gives the built-in page; a list holding one empty line gives just CR LF.
  if (pooler.DefaultPage.empty()) return std::string(kBuiltInDefaultPage);
  std::string text;
  for (const std::string& line : pooler.DefaultPage) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void AnswerDefaultPage(const TRESTServicePooler& pooler, THttpResponse& response) {
  response.StatusCode = 200;
  response.ContentType = "text/html";
  // Stream and file bodies are cleared so the page text is the only body.
  response.BodyStream.reset();
  response.BodyFile.reset();
  response.Body = DefaultPageText(pooler);
}

}  // namespace quitandeiro
