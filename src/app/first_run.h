// First-run setup: a settings file with fresh credentials, the data folder with an empty web
// root, and the database files, so that the program serves right away on a new machine.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace quitandeiro {

// Creates an empty database file at path; throws when it cannot. Supplied by the database
// layer; first-run setup skips the database files while none is given.
using TDatabaseCreator = std::function<void(const std::string& path)>;

// length characters drawn uniformly from alphabet with the kernel's CSPRNG.
std::string RandomText(std::size_t length, std::string_view alphabet);

// Secrets written into a new settings file.
struct TGeneratedSecrets {
  std::string basic_username;
  std::string basic_password;
  std::string cipher_key;
};

// Writes a new settings file (mode 0600; folders created 0700) for data_folder with freshly
// generated Basic credentials and a 13-character cipher key. Nothing when the file exists
// already, also when another process wins the race to create it. Throws Exception on I/O
// failures.
std::optional<TGeneratedSecrets> CreateSettingsFile(const std::string& config_path,
                                                    const std::string& data_folder);

// Creates the data folder and the web root (0700) when missing, and each embedded database
// file that does not exist yet through create_database; without a creator it says so on log
// and goes on. Throws Exception when a folder or a database cannot be created.
void PrepareDataFolder(const TAppSettings& settings, const TDatabaseCreator& create_database,
                       std::ostream& log);

// Creates path and its missing parents with the given mode; existing folders stay as they are.
void MakeFolders(const std::string& path, unsigned mode);

}  // namespace quitandeiro
