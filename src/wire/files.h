// File-serving helpers: content types, and checks of file names that requests ask for.
#pragma once

#include <string>
#include <string_view>

namespace quitandeiro {

// Content type by extension: a fixed list of patterns tested in order anywhere in the upper-case
// name (so "DATA.JSON" is JavaScript), then a table by the last extension, then
// "application/octet-stream".
std::string MimeTypeForFile(std::string_view file_name);

// True when file_name contains "." and names a regular file that lies below root_path once
// both are resolved (symbolic links and ".." included). The name is tried as given and as
// root_path followed by the name; a name that resolves outside the root is never accepted.
bool FileExistsUnderRoot(std::string_view file_name, std::string_view root_path);

// True when the lower-case path contains a Windows system folder ("\winnt\", "\windows\",
// with either kind of slash).
bool IsSystemFolderPath(std::string_view path);

// True when the name contains ".map" or ".webwspc" (exact letter case).
bool IsHiddenResource(std::string_view name);

}  // namespace quitandeiro
