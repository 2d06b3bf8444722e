// The program's settings: one TOML file, environment variables for the secrets, and command-line
// options, applied in that order over the defaults below. Paths left empty are placed under the
// data folder when the settings are finished.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "wire/errors.h"

namespace quitandeiro {

// A setting that is missing or malformed; the message names the key and where it came from.
class ESettingsError : public Exception {
 public:
  using Exception::Exception;
};

struct TServiceSettings {
  int port = 2121;
  // Empty: every local address.
  std::string bind_address;
  // Folder of static files; empty: "www" in the data folder. Never "/".
  std::string root_path;
  // Milliseconds a connection may stay silent; -1 keeps the HTTP layer's default.
  int request_timeout_ms = -1;
  std::int64_t max_header_bytes = 64 * 1024;
  std::int64_t max_body_bytes = 64ll * 1024 * 1024;
  bool cors = false;
  // Credentials of HTTP Basic authentication; no defaults, the first run generates them.
  std::string basic_username;
  std::string basic_password;
};

struct TCipherSettings {
  bool use = false;
  std::string key;
};

// One Firebird database. An empty host opens the file with the embedded engine.
struct TDatabaseSettings {
  // File path (relative paths and empty defaults lie in the data folder when the host is empty)
  // or the server's path or alias when a host is set.
  std::string path;
  std::string host;
  int port = 3050;
  std::string user = "SYSDBA";
  std::string password;
  // The delivered databases use LATIN1.
  std::string charset = "LATIN1";
};

struct TAppSettings {
  // Holds the web root, the database files and the sibling program by default.
  std::string data_folder;
  // The delivery-route program started by "ListaEntrega"; empty: "RoteiroDiario" in the data
  // folder.
  std::string sibling_program;
  TServiceSettings service;
  TCipherSettings cipher;
  // The main database and the sibling program's database.
  TDatabaseSettings main_database;
  TDatabaseSettings roteiro_database;
  // Pooled attachments (false attaches and detaches on every request, for comparison).
  bool database_pool = true;
  // Databases clients may name in connection definitions, comma-separated; empty: none.
  std::string allowed_databases;
};

// Reads an environment variable; nullopt when unset. Tests pass their own.
using TEnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
TEnvLookup ProcessEnvironment();

// $XDG_CONFIG_HOME/quitandeiro/quitandeiro.toml, else ~/.config/quitandeiro/quitandeiro.toml.
std::string DefaultConfigPath(const TEnvLookup& env);
// $XDG_DATA_HOME/quitandeiro, else ~/.local/share/quitandeiro.
std::string DefaultDataFolder(const TEnvLookup& env);

// One settings key as the file, the environment and the command line name it.
struct TSettingKey {
  enum TKind : std::uint8_t { Text, Secret, Integer, Boolean };
  std::string_view section;  // the TOML table, e.g. "service" or "database.main"
  std::string_view key;
  TKind kind;
  std::string_view option;  // command-line option, e.g. "--port"
  std::string_view env;     // environment variable, empty for none
  std::string_view help;
  std::int64_t min = 0;
  std::int64_t max = 0;
};
const std::vector<TSettingKey>& SettingKeys();

// What the command line asks for besides the settings.
struct TCommandLine {
  // Set when the program should end at once (after --help, --version or a parse error).
  std::optional<int> exit_code;
  std::string config_path;  // empty: the default path
  bool init = false;
  // Read the settings (and with init prepare what is missing), then end without serving.
  bool check = false;
  bool headless = false;
  // Settings given as options: key index in SettingKeys() and the text.
  std::vector<std::pair<std::size_t, std::string>> overrides;
};

// Parses the options. --help and --version print to out, parse errors to err. offers_window
// adds --headless.
TCommandLine ParseCommandLine(int argc, const char* const* argv, bool offers_window,
                              std::ostream& out, std::ostream& err);

// The defaults, then the file (when path is not empty), the environment's secrets and the
// command-line overrides; then empty paths are placed and everything is checked. Throws
// ESettingsError.
TAppSettings LoadSettings(const std::string& path, const TEnvLookup& env,
                          const TCommandLine& command_line);

// A settings file holding the given values, each key with its help as a comment. Empty paths
// that follow the data folder are written as comments showing where they lie.
std::string SettingsFileText(const TAppSettings& settings);

}  // namespace quitandeiro
