/*
 * Defines every setting once, in one table, and uses that table to parse the command line, read
 * the TOML settings file, apply environment values, check the result and write a new settings
 * file. Each row pairs a TSettingKey (section, key, kind, option, environment variable, help and
 * range) with an accessor that points into a TAppSettings. This lets StoreText and StoreNode write
 * a value without naming fields. LoadSettings layers the sources in order: defaults, then the
 * file, then environment variables, then command-line overrides, each replacing the one before.
 * Finish then places paths in the data folder and rejects incomplete settings. SettingsFileText
 * walks the same table.
 */
#include "app/settings.h"

#include <toml++/toml.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <variant>

#ifndef QUITANDEIRO_VERSION
#error "QUITANDEIRO_VERSION must be defined by the build"
#endif

namespace quitandeiro {
namespace {

namespace fs = std::filesystem;

using TField = std::variant<std::string*, int*, std::int64_t*, bool*>;
using TFieldOf = TField (*)(TAppSettings&);

// One table row: the key's description and the accessor that finds its field in a given
// TAppSettings.
struct TKeyEntry {
  TSettingKey key;
  TFieldOf field;
};

// The top of the port range, used for the service port and both database ports.
constexpr std::int64_t kMaxPort = 65535;

// Every key, in the order the settings file lists them.
const std::vector<TKeyEntry>& Entries() {
  using K = TSettingKey;
  // Built once, on the first call. The row order sets the order of the file's keys and of the
  // command-line options. The indices stored in TCommandLine overrides point into this table.
  static const std::vector<TKeyEntry> entries = {
      {{"program", "data_folder", K::Text, "--data-folder", "",
        "folder of the web root, the database files and the sibling program (default: "
        "$XDG_DATA_HOME/quitandeiro, else ~/.local/share/quitandeiro)"},
       [](TAppSettings& s) -> TField { return &s.data_folder; }},
      {{"program", "sibling_program", K::Text, "--sibling-program", "",
        "program started by ListaEntrega (empty: RoteiroDiario in the data folder)"},
       [](TAppSettings& s) -> TField { return &s.sibling_program; }},
      {{"service", "port", K::Integer, "--port", "", "listening port", 1, kMaxPort},
       [](TAppSettings& s) -> TField { return &s.service.port; }},
      {{"service", "bind_address", K::Text, "--bind-address", "",
        "address to listen on (empty: every local address)"},
       [](TAppSettings& s) -> TField { return &s.service.bind_address; }},
      {{"service", "root_path", K::Text, "--root-path", "",
        "folder of static files (empty: www in the data folder)"},
       [](TAppSettings& s) -> TField { return &s.service.root_path; }},
      {{"service", "request_timeout_ms", K::Integer, "--request-timeout", "",
        "milliseconds a connection may stay silent (-1: the HTTP layer's default, 60 s)", -1,
        86'400'000},
       [](TAppSettings& s) -> TField { return &s.service.request_timeout_ms; }},
      {{"service", "max_header_bytes", K::Integer, "--max-header-bytes", "",
        "largest request line plus headers", 1024, 16ll * 1024 * 1024},
       [](TAppSettings& s) -> TField { return &s.service.max_header_bytes; }},
      {{"service", "max_body_bytes", K::Integer, "--max-body-bytes", "", "largest request body", 1,
        16ll * 1024 * 1024 * 1024},
       [](TAppSettings& s) -> TField { return &s.service.max_body_bytes; }},
      {{"service", "cors", K::Boolean, "--cors", "", "add CORS headers to every answer"},
       [](TAppSettings& s) -> TField { return &s.service.cors; }},
      {{"service", "basic_username", K::Text, "--basic-username", "QUITANDEIRO_BASIC_USERNAME",
        "user name of HTTP Basic authentication"},
       [](TAppSettings& s) -> TField { return &s.service.basic_username; }},
      {{"service", "basic_password", K::Secret, "--basic-password", "QUITANDEIRO_BASIC_PASSWORD",
        "password of HTTP Basic authentication"},
       [](TAppSettings& s) -> TField { return &s.service.basic_password; }},
      {{"cipher", "use", K::Boolean, "--cipher-use", "", "decipher text parameters on request"},
       [](TAppSettings& s) -> TField { return &s.cipher.use; }},
      {{"cipher", "key", K::Secret, "--cipher-key", "QUITANDEIRO_CIPHER_KEY",
        "key of the payload cipher"},
       [](TAppSettings& s) -> TField { return &s.cipher.key; }},

      {{"database", "pool", K::Boolean, "--db-pool", "",
        "keep database attachments in a pool between requests (false: attach per request)"},
       [](TAppSettings& s) -> TField { return &s.database_pool; }},
      {{"database", "allowed_databases", K::Text, "--allowed-databases", "",
        "databases that clients' connection definitions may name, comma-separated, as "
        "\"path\", \"host:path\" or \"host/port:path\" (empty: none)"},
       [](TAppSettings& s) -> TField { return &s.allowed_databases; }},

      {{"database.main", "path", K::Text, "--main-db-path", "",
        "main database: file (empty: DADOS.FDB in the data folder), or path or alias on the "
        "host"},
       [](TAppSettings& s) -> TField { return &s.main_database.path; }},
      {{"database.main", "host", K::Text, "--main-db-host", "",
        "main database: server host (empty: embedded engine)"},
       [](TAppSettings& s) -> TField { return &s.main_database.host; }},
      {{"database.main", "port", K::Integer, "--main-db-port", "", "main database: server port", 1,
        kMaxPort},
       [](TAppSettings& s) -> TField { return &s.main_database.port; }},
      {{"database.main", "user", K::Text, "--main-db-user", "", "main database: user"},
       [](TAppSettings& s) -> TField { return &s.main_database.user; }},
      {{"database.main", "password", K::Secret, "--main-db-password", "QUITANDEIRO_DB_PASSWORD",
        "main database: password"},
       [](TAppSettings& s) -> TField { return &s.main_database.password; }},
      {{"database.main", "charset", K::Text, "--main-db-charset", "",
        "main database: connection character set"},
       [](TAppSettings& s) -> TField { return &s.main_database.charset; }},

      {{"database.roteiro", "path", K::Text, "--roteiro-db-path", "",
        "sibling program's database: file (empty: RoteiroDiario.FDB in the data folder), or "
        "path or alias on the host"},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.path; }},
      {{"database.roteiro", "host", K::Text, "--roteiro-db-host", "",
        "sibling program's database: server host (empty: embedded engine)"},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.host; }},
      {{"database.roteiro", "port", K::Integer, "--roteiro-db-port", "",
        "sibling program's database: server port", 1, kMaxPort},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.port; }},
      {{"database.roteiro", "user", K::Text, "--roteiro-db-user", "",
        "sibling program's database: user"},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.user; }},
      {{"database.roteiro", "password", K::Secret, "--roteiro-db-password",
        "QUITANDEIRO_ROTEIRO_DB_PASSWORD",
        "sibling program's database: password (empty: the main database's)"},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.password; }},
      {{"database.roteiro", "charset", K::Text, "--roteiro-db-charset", "",
        "sibling program's database: connection character set"},
       [](TAppSettings& s) -> TField { return &s.roteiro_database.charset; }},
  };
  return entries;
}

// For example, section "database.main" and key "port" give "[database.main] port".
std::string KeyName(const TSettingKey& key) {
  return "[" + std::string(key.section) + "] " + std::string(key.key);
}

// Every settings error names the key, the problem and where the value came from. For example:
// "settings: [service] port must be an integer from 1 to 65535 (from --port)".
[[noreturn]] void Fail(const TSettingKey& key, std::string_view problem, std::string_view origin) {
  throw ESettingsError("settings: " + KeyName(key) + " " + std::string(problem) + " (" +
                       std::string(origin) + ")");
}

std::string RangeText(const TSettingKey& key) {
  return "must be an integer from " + std::to_string(key.min) + " to " + std::to_string(key.max);
}

void StoreInteger(const TKeyEntry& entry, TAppSettings& settings, std::int64_t value,
                  std::string_view origin) {
  // The range is inclusive at both ends. It is checked before the narrowing cast, so an int field
  // only ever receives a value inside the key's range.
  if (value < entry.key.min || value > entry.key.max) Fail(entry.key, RangeText(entry.key), origin);
  TField field = entry.field(settings);
  // Integer rows point at either an int or an int64_t field; the variant tells which width to
  // store.
  if (int** small = std::get_if<int*>(&field))
    **small = static_cast<int>(value);
  else
    *std::get<std::int64_t*>(field) = value;
}

// A value given as text (command line or environment).
void StoreText(const TKeyEntry& entry, TAppSettings& settings, const std::string& text,
               std::string_view origin) {
  switch (entry.key.kind) {
    case TSettingKey::Text:
    case TSettingKey::Secret:
      *std::get<std::string*>(entry.field(settings)) = text;
      return;
    case TSettingKey::Integer: {
      std::int64_t value = 0;
      const char* end = text.data() + text.size();
      // from_chars must consume the whole text. "80" is accepted, while "80x", " 80", "+80" and ""
      // fail with the range message, as does a number too large for int64_t.
      const auto [ptr, ec] = std::from_chars(text.data(), end, value);
      if (text.empty() || ec != std::errc() || ptr != end)
        Fail(entry.key, RangeText(entry.key), origin);
      StoreInteger(entry, settings, value, origin);
      return;
    }
    case TSettingKey::Boolean: {
      // Compared without regard to case, so "Yes", "ON" and "1" all give true. Any text outside
      // the eight accepted words fails.
      std::string lower = text;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      bool value = false;
      if (lower == "true" || lower == "1" || lower == "yes" || lower == "on")
        value = true;
      else if (lower != "false" && lower != "0" && lower != "no" && lower != "off")
        Fail(entry.key, "must be true or false", origin);
      *std::get<bool*>(entry.field(settings)) = value;
      return;
    }
  }
}

void StoreNode(const TKeyEntry& entry, TAppSettings& settings, const toml::node& node,
               std::string_view origin) {
  // A value in the file must have the key's TOML type. For example, port = "80" is rejected as not
  // an integer, although the same text from the command line would be accepted.
  switch (entry.key.kind) {
    case TSettingKey::Text:
    case TSettingKey::Secret:
      if (!node.is_string()) Fail(entry.key, "must be a text in quotes", origin);
      *std::get<std::string*>(entry.field(settings)) = node.as_string()->get();
      return;
    case TSettingKey::Integer:
      if (!node.is_integer()) Fail(entry.key, RangeText(entry.key), origin);
      StoreInteger(entry, settings, node.as_integer()->get(), origin);
      return;
    case TSettingKey::Boolean:
      if (!node.is_boolean()) Fail(entry.key, "must be true or false", origin);
      *std::get<bool*>(entry.field(settings)) = node.as_boolean()->get();
      return;
  }
}

// A linear search over the table. Returns nullptr for an unknown section and key pair.
const TKeyEntry* FindEntry(std::string_view section, std::string_view key) {
  for (const TKeyEntry& entry : Entries())
    if (entry.key.section == section && entry.key.key == key) return &entry;
  return nullptr;
}

// Applies every value of a table; section is the dotted name of the table ("" at the top).
void ApplyTable(const toml::table& table, const std::string& section, TAppSettings& settings,
                const std::string& origin) {
  // Nested tables recurse with dotted names, so a key under [database.main] is looked up with
  // section "database.main". A key at the top level gets section "" and, with no row of that
  // section, is reported as unknown.
  for (const auto& [name, node] : table) {
    const std::string key(name.str());
    if (const toml::table* sub = node.as_table()) {
      ApplyTable(*sub, section.empty() ? key : section + "." + key, settings, origin);
      continue;
    }
    const TKeyEntry* entry = FindEntry(section, key);
    // An unknown key stops loading instead of being ignored, so a misspelt key is reported.
    if (!entry)
      throw ESettingsError("settings: unknown key " +
                           (section.empty() ? key : "[" + section + "] " + key) + " (" + origin +
                           ")");
    StoreNode(*entry, settings, node, origin);
  }
}

void ApplyFile(const std::string& path, TAppSettings& settings) {
  std::error_code ec;
  // A missing path and a folder both give the same error. Passing ec keeps a failing check from
  // throwing.
  if (!fs::is_regular_file(path, ec))
    throw ESettingsError("settings: the settings file " + path + " does not exist");
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    // The error gives path:line:column, taken from the start of the source region where parsing
    // failed.
    const auto& where = e.source().begin;
    throw ESettingsError("settings: " + path + ":" + std::to_string(where.line) + ":" +
                         std::to_string(where.column) + ": " + std::string(e.description()));
  }
  // The origin "in <path>" ends every error raised while storing the file's values.
  ApplyTable(table, "", settings, "in " + path);
}

// The name an empty path of this key takes in the data folder; empty for other keys.
std::string_view PlacedName(const TSettingKey& key) {
  if (key.section == "program" && key.key == "sibling_program") return "RoteiroDiario";
  if (key.section == "service" && key.key == "root_path") return "www";
  if (key.section == "database.main" && key.key == "path") return "DADOS.FDB";
  if (key.section == "database.roteiro" && key.key == "path") return "RoteiroDiario.FDB";
  return {};
}

// A path of the settings made absolute: relative ones lie in the data folder, empty ones take
// their default name there.
void PlaceInDataFolder(std::string& path, const fs::path& data_folder, const TSettingKey& key) {
  // With data folder /d, an empty root_path becomes "/d/www" and "bin/../x" becomes "/d/x".
  // Absolute paths are kept as given.
  if (path.empty())
    path = (data_folder / PlacedName(key)).string();
  else if (fs::path(path).is_relative())
    path = (data_folder / path).lexically_normal().string();
}

// Precondition: the pair must be in the table, because FindEntry's result is dereferenced without
// a check.
const TSettingKey& KeyOf(std::string_view section, std::string_view key) {
  return FindEntry(section, key)->key;
}

// Without a host, the database is a file placed in the data folder. With a host, the path is
// passed as it is and must not be empty, since it names the database on the server.
void PlaceDatabase(TDatabaseSettings& db, const char* section, const fs::path& data_folder) {
  if (db.host.empty())
    PlaceInDataFolder(db.path, data_folder, KeyOf(section, "path"));
  else if (db.path.empty())
    Fail(KeyOf(section, "path"), "must name the database on the host", "host is set");
  // The user and the character set are required whether or not a host is set.
  if (db.user.empty()) Fail(KeyOf(section, "user"), "must not be empty", "the database user");
  if (db.charset.empty())
    Fail(KeyOf(section, "charset"), "must not be empty", "the connection character set");
}

// Runs after every source has been applied. The data folder is made absolute first, because every
// later placement joins onto it.
void Finish(TAppSettings& s, const TEnvLookup& env) {
  if (s.data_folder.empty()) s.data_folder = DefaultDataFolder(env);
  if (s.data_folder.empty())
    Fail(KeyOf("program", "data_folder"), "is not set", "neither HOME nor XDG_DATA_HOME is set");
  // Resolved against the working directory and normalised. For example, "data/./x" run from
  // /home/u becomes /home/u/data/x.
  const fs::path data_folder = fs::absolute(s.data_folder).lexically_normal();
  s.data_folder = data_folder.string();

  PlaceInDataFolder(s.service.root_path, data_folder, KeyOf("service", "root_path"));
  std::error_code ec;
  // weakly_canonical resolves symbolic links in the part of the path that exists, so a root that
  // links to "/" is caught as well. If resolution fails, only the literal text is compared.
  const fs::path real_root = fs::weakly_canonical(s.service.root_path, ec);
  if (fs::path(s.service.root_path) == "/" || (!ec && real_root == "/"))
    Fail(KeyOf("service", "root_path"), "must be a folder of its own, not \"/\"",
         "static files are served from it");
  PlaceInDataFolder(s.sibling_program, data_folder, KeyOf("program", "sibling_program"));
  PlaceDatabase(s.main_database, "database.main", data_folder);
  PlaceDatabase(s.roteiro_database, "database.roteiro", data_folder);
  // Both databases normally share one server login.
  if (s.roteiro_database.password.empty()) s.roteiro_database.password = s.main_database.password;

  // The user name may not contain a colon, because Basic credentials travel as user:password and
  // the first colon splits them.
  const TSettingKey& username = KeyOf("service", "basic_username");
  if (s.service.basic_username.empty())
    Fail(username, "is not set", "give it in the settings file or QUITANDEIRO_BASIC_USERNAME");
  if (s.service.basic_username.find(':') != std::string::npos)
    Fail(username, "must not contain \":\"", "HTTP Basic authentication");
  if (s.service.basic_password.empty())
    Fail(KeyOf("service", "basic_password"), "is not set",
         "give it in the settings file or QUITANDEIRO_BASIC_PASSWORD");
  // A cipher key is required only while the cipher is on.
  if (s.cipher.use && s.cipher.key.empty())
    Fail(KeyOf("cipher", "key"), "is not set", "needed while [cipher] use is true");
}

// Reads the default from a freshly built TAppSettings through the row's accessor, so help shows
// whatever TAppSettings starts with. An empty text default yields "", and the caller leaves it
// out.
std::string DefaultText(const TSettingKey& key) {
  TAppSettings defaults;
  const TKeyEntry& entry = *FindEntry(key.section, key.key);
  TField field = entry.field(defaults);
  if (int** small = std::get_if<int*>(&field)) return std::to_string(**small);
  if (std::int64_t** large = std::get_if<std::int64_t*>(&field)) return std::to_string(**large);
  if (bool** flag = std::get_if<bool*>(&field)) return **flag ? "true" : "false";
  return *std::get<std::string*>(field);
}

std::string TomlQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char buffer[8];
      // The eight-byte buffer fits the six characters of the escape plus the terminating NUL.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// The returned lookup calls getenv each time it runs, not when it is created, so later setenv
// calls are seen.
TEnvLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

namespace {

// $<xdg_var>/<tail>, else $HOME/<home_tail>/<tail>; empty when neither is set.
std::string XdgPath(const TEnvLookup& env, std::string_view xdg_var, std::string_view home_tail,
                    std::string_view tail) {
  const std::optional<std::string> xdg = env(xdg_var);
  // The XDG variable is used only when it is set, non-empty and absolute. For example,
  // XDG_CONFIG_HOME=/c gives /c/quitandeiro/quitandeiro.toml, while a relative value falls back to
  // HOME.
  if (xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) return (fs::path(*xdg) / tail).string();
  const std::optional<std::string> home = env("HOME");
  // An empty result means neither variable can be used; callers turn it into a settings error.
  if (!home || home->empty()) return {};
  return (fs::path(*home) / home_tail / tail).string();
}

}  // namespace

std::string DefaultConfigPath(const TEnvLookup& env) {
  return XdgPath(env, "XDG_CONFIG_HOME", ".config", "quitandeiro/quitandeiro.toml");
}

// For example, HOME=/home/u without XDG_DATA_HOME gives /home/u/.local/share/quitandeiro.
std::string DefaultDataFolder(const TEnvLookup& env) {
  return XdgPath(env, "XDG_DATA_HOME", ".local/share", "quitandeiro");
}

// The keys only, in table order, so an index here is the same row index that LoadSettings uses for
// overrides.
const std::vector<TSettingKey>& SettingKeys() {
  static const std::vector<TSettingKey> keys = [] {
    std::vector<TSettingKey> out;
    for (const TKeyEntry& entry : Entries()) out.push_back(entry.key);
    return out;
  }();
  return keys;
}

TCommandLine ParseCommandLine(int argc, const char* const* argv, bool offers_window,
                              std::ostream& out, std::ostream& err) {
  TCommandLine result;
  CLI::App app(offers_window ? "Quitandeiro: the delivery REST service, with its window"
                             : "Quitandeiro: the delivery REST service");
  app.set_version_flag("--version", std::string(QUITANDEIRO_VERSION));
  app.add_option("--config", result.config_path,
                 "settings file (default: $XDG_CONFIG_HOME/quitandeiro/quitandeiro.toml, else "
                 "~/.config/quitandeiro/quitandeiro.toml)");
  app.add_flag("--init", result.init,
               "create the settings file, the data folder and missing database files when they "
               "do not exist yet");
  app.add_flag("--check", result.check,
               "read and check the settings (with --init: after creating what is missing), "
               "then end without serving");
  // --headless is added only when a window can be offered. In the headless build, CLI11 rejects it
  // as an unknown option.
  if (offers_window)
    app.add_flag("--headless", result.headless, "serve without the window even on a desktop");

  const auto& entries = Entries();
  // Every setting is read as plain text, so integers and booleans are checked later by StoreText
  // under the same rules as environment values.
  std::vector<std::string> values(entries.size());
  std::vector<CLI::Option*> options(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TSettingKey& key = entries[i].key;
    // Help joins the key's text and its file name, and for non-secrets its default. For example:
    // "listening port; [service] port; default " followed by the DefaultText value.
    std::string help = std::string(key.help) + "; " + KeyName(key);
    // Secrets never show a value here, not even a default.
    if (key.kind != TSettingKey::Secret) {
      const std::string value = DefaultText(key);
      if (!value.empty()) help += "; default " + value;
    }
    if (!key.env.empty()) help += "; also " + std::string(key.env);
    CLI::Option* option = app.add_option(std::string(key.option), values[i], help);
    option->type_name(key.kind == TSettingKey::Integer   ? "INT"
                      : key.kind == TSettingKey::Boolean ? "BOOL"
                                                         : "TEXT");
    options[i] = option;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error message and returns the code the program
    // ends with.
    result.exit_code = app.exit(e, out, err);
    return result;
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (options[i]->count() > 0) result.overrides.emplace_back(i, values[i]);
  return result;
}

TAppSettings LoadSettings(const std::string& path, const TEnvLookup& env,
                          const TCommandLine& command_line) {
  const auto& entries = Entries();
  TAppSettings settings;
  // An empty path skips the file, so the sources start from the defaults alone.
  if (!path.empty()) ApplyFile(path, settings);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A variable that is set but empty still overrides. For example, an empty
    // QUITANDEIRO_BASIC_PASSWORD clears the file's password, and Finish then fails.
    if (entries[i].key.env.empty()) continue;
    if (const std::optional<std::string> value = env(entries[i].key.env)) {
      StoreText(entries[i], settings, *value, "from " + std::string(entries[i].key.env));
    }
  }
  for (const auto& [index, text] : command_line.overrides) {
    // at() checks the index against the table before it is used.
    StoreText(entries.at(index), settings, text, "from " + std::string(entries[index].key.option));
  }
  // Runs last, so its defaults and checks see the merged values of every source.
  Finish(settings, env);
  return settings;
}

std::string SettingsFileText(const TAppSettings& settings) {
  std::ostringstream out;
  out << "# Quitandeiro settings. Secrets may also come from the environment:\n"
         "# QUITANDEIRO_BASIC_USERNAME, QUITANDEIRO_BASIC_PASSWORD, QUITANDEIRO_CIPHER_KEY,\n"
         "# QUITANDEIRO_DB_PASSWORD, QUITANDEIRO_ROTEIRO_DB_PASSWORD.\n";
  // A copy, because the accessors need a non-const TAppSettings.
  TAppSettings copy = settings;
  std::string_view section;
  for (const TKeyEntry& entry : Entries()) {
    const TSettingKey& key = entry.key;
    // A header is written whenever the section changes, so the rows of one section must stay next
    // to each other in the table, or their header is written twice.
    if (key.section != section) {
      section = key.section;
      out << "\n[" << section << "]\n";
    }
    out << "# " << key.help << "\n";
    TField field = entry.field(copy);
    if (int** small = std::get_if<int*>(&field)) {
      out << key.key << " = " << **small << "\n";
    } else if (std::int64_t** large = std::get_if<std::int64_t*>(&field)) {
      out << key.key << " = " << **large << "\n";
    } else if (bool** flag = std::get_if<bool*>(&field)) {
      out << key.key << " = " << (**flag ? "true" : "false") << "\n";
    } else {
      const std::string& value = *std::get<std::string*>(field);
      // For example, with data folder /d an empty root_path is written as # root_path = "/d/www".
      // As a comment, it leaves the key empty when the file is read back.
      const std::string_view placed = PlacedName(key);
      // An empty path that follows the data folder is shown as a comment, so that moving the
      // data folder moves it.
      if (value.empty() && !placed.empty())
        out << "# " << key.key << " = "
            << TomlQuoted((fs::path(settings.data_folder) / placed).string()) << "\n";
      else
        out << key.key << " = " << TomlQuoted(value) << "\n";
    }
  }
  return out.str();
}

}  // namespace quitandeiro
