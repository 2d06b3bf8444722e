// Settings: defaults, the file, the environment and the command line, in that order, and the
// errors that name the key at fault.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app_test_support.h"

namespace quitandeiro {
namespace {

using testing::MapEnv;
using testing::TTempFolder;
using testing::WriteFile;

// The smallest file that loads, since both Basic credentials are required; it ends inside
// [service], so lines appended to it fall in that section.
constexpr const char* kCredentials =
    "[service]\nbasic_username = \"entregador\"\nbasic_password = \"senha-do-arquivo\"\n";

// Prepends the program name as argv[0]; any exit code, whether from help, version or an error,
// fails the test with what was written to err.
TCommandLine Parse(std::vector<const char*> args, bool offers_window = false) {
  args.insert(args.begin(), "quitandeirod");
  std::ostringstream out, err;
  TCommandLine command_line =
      ParseCommandLine(static_cast<int>(args.size()), args.data(), offers_window, out, err);
  EXPECT_FALSE(command_line.exit_code) << err.str();
  return command_line;
}

// Writes the text as quitandeiro.toml in the temporary folder and loads it; HOME points into that
// folder so derived defaults land there, and emplace leaves a HOME passed by the caller untouched.
class SettingsTest : public ::testing::Test {
 protected:
  std::string File(std::string_view text) {
    const std::string path = folder_ / "quitandeiro.toml";
    WriteFile(path, text);
    return path;
  }
  TAppSettings Load(std::string_view text, std::vector<const char*> args = {},
                    std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", folder_ / "home");
    return LoadSettings(File(text), MapEnv(std::move(env)), Parse(std::move(args)));
  }

  TTempFolder folder_;
};

// With only the credentials given, every path follows the data folder, which defaults to
// HOME/.local/share/quitandeiro, and both databases share one set of connection defaults.
TEST_F(SettingsTest, DefaultsFollowTheDataFolder) {
  const TAppSettings s = Load(kCredentials);
  const std::string data = folder_ / "home/.local/share/quitandeiro";
  EXPECT_EQ(s.data_folder, data);
  EXPECT_EQ(s.service.root_path, data + "/www");
  EXPECT_EQ(s.sibling_program, data + "/RoteiroDiario");
  EXPECT_EQ(s.main_database.path, data + "/DADOS.FDB");
  EXPECT_EQ(s.roteiro_database.path, data + "/RoteiroDiario.FDB");
  EXPECT_EQ(s.service.port, 2121);
  EXPECT_EQ(s.service.bind_address, "");
  EXPECT_EQ(s.service.request_timeout_ms, -1);
  EXPECT_FALSE(s.service.cors);
  EXPECT_FALSE(s.cipher.use);
  EXPECT_EQ(s.cipher.key, "");
  for (const TDatabaseSettings* db : {&s.main_database, &s.roteiro_database}) {
    EXPECT_EQ(db->host, "");
    EXPECT_EQ(db->port, 3050);
    EXPECT_EQ(db->user, "SYSDBA");
    EXPECT_EQ(db->charset, "LATIN1");
    EXPECT_EQ(db->password, "");
  }

  // The XDG folders take precedence over HOME; relative ones are ignored.
  EXPECT_EQ(DefaultConfigPath(MapEnv({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/cfg"}})),
            "/x/cfg/quitandeiro/quitandeiro.toml");
  EXPECT_EQ(DefaultConfigPath(MapEnv({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}})),
            "/h/.config/quitandeiro/quitandeiro.toml");
  EXPECT_EQ(DefaultDataFolder(MapEnv({{"HOME", "/h"}, {"XDG_DATA_HOME", "/x/data"}})),
            "/x/data/quitandeiro");
  // With neither HOME nor XDG_DATA_HOME there is no default data folder, and the result is the
  // empty string.
  EXPECT_EQ(DefaultDataFolder(MapEnv({})), "");
}

// Relative paths resolve against the data folder given in the same file: bin/Roteiro becomes
// /srv/q/bin/Roteiro and site becomes /srv/q/site; a [database] table may also follow its
// subtable.
TEST_F(SettingsTest, FileOverridesDefaults) {
  const TAppSettings s = Load(
      "[program]\ndata_folder = \"/srv/q\"\nsibling_program = \"bin/Roteiro\"\n"
      "[service]\nport = 8080\nbind_address = \"127.0.0.1\"\nroot_path = \"site\"\n"
      "request_timeout_ms = 5000\nmax_header_bytes = 2048\nmax_body_bytes = 1000\ncors = true\n"
      "basic_username = \"u\"\nbasic_password = \"p\"\n"
      "[cipher]\nuse = true\nkey = \"chave\"\n"
      "[database.main]\nhost = \"db.local\"\npath = \"/data/DADOS.FDB\"\nport = 3051\n"
      "user = \"VC\"\npassword = \"segredo\"\ncharset = \"UTF8\"\n"
      "[database]\npool = false\nallowed_databases = \"a.fdb, db.local:/b.fdb\"\n"
      "[database.roteiro]\npath = \"rd.fdb\"\n");
  EXPECT_EQ(s.data_folder, "/srv/q");
  EXPECT_EQ(s.sibling_program, "/srv/q/bin/Roteiro");
  EXPECT_EQ(s.service.port, 8080);
  EXPECT_EQ(s.service.bind_address, "127.0.0.1");
  EXPECT_EQ(s.service.root_path, "/srv/q/site");
  EXPECT_EQ(s.service.request_timeout_ms, 5000);
  EXPECT_EQ(s.service.max_header_bytes, 2048);
  EXPECT_EQ(s.service.max_body_bytes, 1000);
  EXPECT_TRUE(s.service.cors);
  EXPECT_TRUE(s.cipher.use);
  EXPECT_EQ(s.cipher.key, "chave");
  EXPECT_EQ(s.main_database.host, "db.local");
  EXPECT_EQ(s.main_database.path, "/data/DADOS.FDB");
  EXPECT_EQ(s.main_database.port, 3051);
  EXPECT_EQ(s.main_database.user, "VC");
  EXPECT_EQ(s.main_database.charset, "UTF8");
  EXPECT_FALSE(s.database_pool);
  // allowed_databases is kept as the raw text, not split on its commas.
  EXPECT_EQ(s.allowed_databases, "a.fdb, db.local:/b.fdb");
  // An embedded database's relative path lies in the data folder; the password of the sibling
  // program's database follows the main one unless given.
  EXPECT_EQ(s.roteiro_database.path, "/srv/q/rd.fdb");
  EXPECT_EQ(s.roteiro_database.host, "");
  EXPECT_EQ(s.roteiro_database.password, "segredo");
}

// Two loads of one file: first the environment beats the file for each secret, then the command
// line beats both.
TEST_F(SettingsTest, EnvironmentSecretsAndCommandLineOverrideTheFile) {
  const std::string file = std::string(kCredentials) + "[database.main]\npassword = \"arquivo\"\n";
  const std::map<std::string, std::string> env = {
      {"QUITANDEIRO_BASIC_PASSWORD", "senha-do-ambiente"},
      {"QUITANDEIRO_CIPHER_KEY", "chave-ambiente"},
      {"QUITANDEIRO_DB_PASSWORD", "banco-ambiente"},
      {"QUITANDEIRO_ROTEIRO_DB_PASSWORD", "roteiro-ambiente"}};

  TAppSettings s = Load(file, {}, env);
  EXPECT_EQ(s.service.basic_username, "entregador");
  EXPECT_EQ(s.service.basic_password, "senha-do-ambiente");
  EXPECT_EQ(s.cipher.key, "chave-ambiente");
  EXPECT_EQ(s.main_database.password, "banco-ambiente");
  EXPECT_EQ(s.roteiro_database.password, "roteiro-ambiente");

  s = Load(file,
           {"--basic-password", "senha-da-linha", "--port", "3000", "--cors", "yes",
            "--data-folder", "/var/q", "--roteiro-db-host", "servidor", "--roteiro-db-path",
            "/dados/rd.fdb", "--main-db-charset", "WIN1252", "--cipher-use", "true"},
           env);
  EXPECT_EQ(s.service.basic_password, "senha-da-linha");
  EXPECT_EQ(s.service.port, 3000);
  EXPECT_TRUE(s.service.cors);
  EXPECT_TRUE(s.cipher.use);
  EXPECT_EQ(s.data_folder, "/var/q");
  EXPECT_EQ(s.service.root_path, "/var/q/www");
  // The roteiro database takes its host and path from the command line independently of the main
  // one.
  EXPECT_EQ(s.roteiro_database.host, "servidor");
  EXPECT_EQ(s.roteiro_database.path, "/dados/rd.fdb");
  EXPECT_EQ(s.main_database.charset, "WIN1252");
}

// Each case must throw ESettingsError whose text contains the expected fragment; quoted numbers,
// fractions and out-of-range ports are refused whether they come from the file or from an option,
// and messages from options name that option.
TEST_F(SettingsTest, MalformedOrMissingValuesNameTheKey) {
  struct TCase {
    std::string file;
    std::vector<const char*> args;
    std::string message;
  };
  const std::string creds = kCredentials;
  const std::vector<TCase> cases = {
      {creds + "port = 70000\n", {}, "settings: [service] port must be an integer from 1 to 65535"},
      {creds + "port = \"2121\"\n", {}, "settings: [service] port must be an integer from 1 to"},
      {creds + "port = 21.5\n", {}, "settings: [service] port must be an integer from 1 to"},
      {creds, {"--port", "abc"}, "[service] port must be an integer from 1 to 65535 (from --port)"},
      {creds, {"--main-db-port", "0"}, "[database.main] port must be an integer from 1 to 65535"},
      {creds + "cors = \"yes\"\n", {}, "settings: [service] cors must be true or false"},
      {creds, {"--cipher-use", "talvez"}, "[cipher] use must be true or false (from --cipher-use)"},
      {creds + "prot = 1\n", {}, "settings: unknown key [service] prot"},
      {creds + "[servce]\nport = 1\n", {}, "settings: unknown key [servce] port"},
      {"port = 1\n" + creds, {}, "settings: unknown key port"},
      {"[service]\nbasic_username = 3\nbasic_password = \"p\"\n",
       {},
       "[service] basic_username must be a text in quotes"},
      {creds + "[service\n", {}, "quitandeiro.toml:4:"},
      {creds + "root_path = \"/\"\n", {}, "[service] root_path must be a folder of its own"},
      {creds + "root_path = \"/tmp/..\"\n", {}, "[service] root_path must be a folder of its own"},
      {"[service]\nbasic_username = \"u\"\n", {}, "[service] basic_password is not set"},
      {"[service]\nbasic_password = \"p\"\n", {}, "[service] basic_username is not set"},
      {creds, {"--basic-username", "a:b"}, "[service] basic_username must not contain \":\""},
      {creds + "[cipher]\nuse = true\n", {}, "settings: [cipher] key is not set"},
      {creds + "[database.main]\nhost = \"db\"\n", {}, "[database.main] path must name the"},
      {creds + "[database.roteiro]\nuser = \"\"\n", {}, "[database.roteiro] user must not be"},
  };
  // Only ESettingsError is caught, so any other exception fails the test through gtest instead of
  // counting as a match.
  for (const TCase& c : cases) {
    try {
      Load(c.file, c.args);
      ADD_FAILURE() << "accepted:\n" << c.file;
    } catch (const ESettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << "\nwanted: " << c.message;
    }
  }

  // A configuration path that is given but absent is an error rather than a fallback to defaults.
  try {
    LoadSettings(folder_ / "missing.toml", MapEnv({{"HOME", "/h"}}), Parse({}));
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const ESettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.toml does not exist"), std::string::npos)
        << e.what();
  }
}

// Help is checked once per window mode: it exits with 0, names every option from SettingKeys, the
// config, init and version switches and the secret environment variables, and lists --headless
// only where a window is offered.
TEST(SettingsCommandLineTest, HelpListsOptionsWithoutSecretsAndVersionPrints) {
  for (const bool offers_window : {false, true}) {
    std::vector<const char*> args = {"quitandeiro", "--help"};
    std::ostringstream out, err;
    const TCommandLine help = ParseCommandLine(2, args.data(), offers_window, out, err);
    ASSERT_TRUE(help.exit_code);
    EXPECT_EQ(*help.exit_code, 0);
    const std::string text = out.str();
    for (const TSettingKey& key : SettingKeys())
      EXPECT_NE(text.find(std::string(key.option)), std::string::npos) << key.option;
    for (const char* expected : {"--config", "--init", "--version", "default 2121", "LATIN1",
                                 "QUITANDEIRO_BASIC_PASSWORD", "QUITANDEIRO_DB_PASSWORD"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(text.find("--headless") != std::string::npos, offers_window);
    // No secret option shows a value.
    std::istringstream lines(text);
    // A help line about a password or the cipher key must carry no default, so none of their
    // values is printed.
    for (std::string line; std::getline(lines, line);) {
      if (line.find("password") != std::string::npos ||
          line.find("--cipher-key") != std::string::npos) {
        EXPECT_EQ(line.find("default"), std::string::npos) << line;
      }
    }
  }

  std::vector<const char*> args = {"quitandeiro", "--version"};
  std::ostringstream out, err;
  const TCommandLine version = ParseCommandLine(2, args.data(), false, out, err);
  ASSERT_TRUE(version.exit_code);
  EXPECT_EQ(*version.exit_code, 0);
  // The version text must appear verbatim on out.
  EXPECT_NE(out.str().find(QUITANDEIRO_VERSION), std::string::npos) << out.str();

  // An unknown option ends with a nonzero exit code and is named on err.
  args = {"quitandeiro", "--nao-existe"};
  std::ostringstream out2, err2;
  const TCommandLine wrong = ParseCommandLine(2, args.data(), false, out2, err2);
  ASSERT_TRUE(wrong.exit_code);
  EXPECT_NE(*wrong.exit_code, 0);
  EXPECT_NE(err2.str().find("--nao-existe"), std::string::npos) << err2.str();
}

}  // namespace
}  // namespace quitandeiro
