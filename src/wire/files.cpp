/*
 * Maps file names to content types and decides whether a requested name may be served from a root
 * folder. MimeTypeForFile tries the substring patterns first and only then the lookup by the last
 * extension. FileExistsUnderRoot resolves the root and each candidate with realpath and accepts a
 * candidate only when it lies strictly below the resolved root and is a regular file. The
 * system-folder and hidden-resource checks are plain substring tests that touch no file.
 */
#include "wire/files.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include "wire/text.h"

namespace quitandeiro {

namespace {

// Tested in this order as substrings of the upper-case name, so the first hit wins: "DATA.JSON"
// contains ".JS" and gets application/javascript, and "a.png.html" gets text/html because ".HTML"
// is tested before ".PNG".
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPatterns = {{
    {".HTML", "text/html"},
    {".PHP", "text/php"},
    {".PNG", "image/png"},
    {".BMP", "image/bmp"},
    {".ICO", "image/ico"},
    {".GIF", "image/gif"},
    {".JPG", "image/jpg"},
    {".JS", "application/javascript"},
    {".PDF", "application/pdf"},
    {".ZIP", "application/zip"},
    {".RAR", "application/rar"},
    {".CSS", "text/css"},
}};

// The host's table for the extensions outside the list above.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kByExtension = {{
    {"htm", "text/html"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"xml", "application/xml"},
    {"json", "application/json"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"7z", "application/x-7z-compressed"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"wasm", "application/wasm"},
    {"mjs", "text/javascript"},
}};

// realpath() of a path, or empty when it does not resolve.
std::string Resolve(const std::string& path) {
  // realpath with a null buffer returns memory from malloc, so the unique_ptr releases it with
  // free; a path that does not exist gives null and so the empty text.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, but callers pass paths already resolved by realpath, so this
  // tests the final target; a directory fails here.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Below(const std::string& path, const std::string& root) {
  // A root of "/" contains every absolute path except "/" itself. Otherwise the character after
  // the prefix must be '/', so "/srv/www2/x" is not below "/srv/www", and the root itself is
  // rejected because the path must be longer.
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

std::string MimeTypeForFile(std::string_view file_name) {
  // Upper case lets the patterns match whatever case the request uses.
  const std::string upper = UpperAscii(file_name);
  for (const auto& [pattern, type] : kPatterns)
    if (upper.find(pattern) != std::string::npos) return std::string(type);
  // Only the text after the last dot counts: "backup.tar.gz" gives "gz", and "dir.v2/file" gives
  // "v2/file", which matches nothing and falls through to the default.
  const std::size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = LowerAscii(file_name.substr(dot + 1));
    for (const auto& [e, type] : kByExtension)
      if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

bool FileExistsUnderRoot(std::string_view file_name, std::string_view root_path) {
  // A NUL inside either text would cut the C string handed to realpath, so such names are refused
  // before any resolution.
  if (file_name.find('.') == std::string_view::npos || file_name.find('\0') != std::string_view::npos ||
      root_path.empty() || root_path.find('\0') != std::string_view::npos)
    return false;
  // A root that does not resolve (missing folder) makes every name fail.
  const std::string root = Resolve(std::string(root_path));
  if (root.empty()) return false;
  // The second candidate joins root_path and the name with no separator added, so one of them must
  // supply the '/'; the first candidate resolves against the process's working folder when the
  // name is relative.
  for (const std::string& candidate :
       {std::string(file_name), std::string(root_path) + std::string(file_name)}) {
    const std::string resolved = Resolve(candidate);
    if (!resolved.empty() && Below(resolved, root) && IsRegularFile(resolved)) return true;
  }
  return false;
}

bool IsSystemFolderPath(std::string_view path) {
  std::string lower = LowerAscii(path);
  for (char& c : lower)
    if (c == '/') c = '\\';
  // Slashes are turned into backslashes first, so "C:/Windows/System32" matches; "c:\windows" with
  // no trailing separator does not.
  return lower.find("\\winnt\\") != std::string::npos ||
         lower.find("\\windows\\") != std::string::npos;
}

bool IsHiddenResource(std::string_view name) {
  // Matches anywhere and in exact case, so "app.mapper.js" is hidden while "X.MAP" is not.
  return name.find(".map") != std::string_view::npos ||
         name.find(".webwspc") != std::string_view::npos;
}

}  // namespace quitandeiro
