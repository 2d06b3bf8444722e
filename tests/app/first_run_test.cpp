// First start on a new machine: the settings file with fresh secrets, shown once, the data
// folder with its web root, and the database files made through the creator.
#include "app/first_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "app/program.h"
#include "app_test_support.h"

namespace quitandeiro {
namespace {

using testing::MapEnv;
using testing::TTempFolder;

// Returns only the permission bits (mask 07777), so a regular file with rw for the owner compares
// equal to 0600u. A failed stat is reported as a test failure, and the zeroed stat then yields 0.
unsigned Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Each test gets its own temporary HOME, so the default settings path and data folder start out
// absent and are removed afterwards.
class FirstRunTest : public ::testing::Test {
 protected:
  struct TStart {
    TProgramStart start;
    std::string out;
    std::string err;
  };
  // Prepends the program name as argv[0] and runs PrepareProgram with an environment holding only
  // HOME, capturing both streams. With with_creator false the creator stays default-constructed,
  // which takes the no-creator path.
  TStart Start(std::vector<const char*> args = {}, bool with_creator = true) {
    args.insert(args.begin(), "quitandeirod");
    std::ostringstream out, err;
    TDatabaseCreator creator;
    if (with_creator)
      creator = [this](const std::string& path) {
        created_.push_back(path);
        testing::WriteFile(path, "fdb");
      };
    // Braced-initializer elements are evaluated left to right, so out.str() and err.str() run
    // after PrepareProgram has written everything.
    TStart result{PrepareProgram(static_cast<int>(args.size()), args.data(), false,
                                 MapEnv({{"HOME", home_.path().string()}}), creator, out, err),
                  out.str(), err.str()};
    return result;
  }
  // The default settings location under HOME, used when no --config is given.
  std::string ConfigPath() const { return home_ / ".config/quitandeiro/quitandeiro.toml"; }
  std::string DataFolder() const { return home_ / ".local/share/quitandeiro"; }

  TTempFolder home_;
  std::vector<std::string> created_;
};

TEST_F(FirstRunTest, CreatesProtectedSettingsAndDataFolderAndShowsSecretsOnce) {
  const TStart first = Start();
  // An empty exit_code means the program goes on to run; a value means it ends with that code.
  ASSERT_FALSE(first.start.exit_code) << first.err;
  const TAppSettings& s = *first.start.settings;

  // The settings file, its folder and the data folder are owner-only.
  EXPECT_EQ(Mode(ConfigPath()), 0600u);
  EXPECT_EQ(Mode(home_ / ".config/quitandeiro"), 0700u);
  EXPECT_EQ(Mode(DataFolder()), 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(DataFolder() + "/www"));
  EXPECT_EQ(s.data_folder, DataFolder());
  EXPECT_EQ(s.service.root_path, DataFolder() + "/www");

  // Generated secrets are a 10-letter lowercase username, a password of at least 16 characters and
  // a 13-character cipher key.
  EXPECT_EQ(s.service.basic_username.size(), 10u);
  EXPECT_GE(s.service.basic_password.size(), 16u);
  EXPECT_EQ(s.cipher.key.size(), 13u);
  EXPECT_EQ(s.service.basic_username.find_first_not_of("abcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  // The first run must print every secret, since this is the only time they are shown.
  for (const std::string* secret :
       {&s.service.basic_username, &s.service.basic_password, &s.cipher.key})
    EXPECT_NE(first.out.find(*secret), std::string::npos) << "not shown: " << first.out;

  // Both databases are created in this order, inside the data folder.
  EXPECT_EQ(created_, (std::vector<std::string>{DataFolder() + "/DADOS.FDB",
                                                DataFolder() + "/RoteiroDiario.FDB"}));

  // A later start reads the same secrets, shows none and creates nothing.
  created_.clear();
  // Same HOME, so the existing file is read rather than generated again.
  const TStart second = Start();
  ASSERT_FALSE(second.start.exit_code) << second.err;
  EXPECT_EQ(second.start.settings->service.basic_username, s.service.basic_username);
  EXPECT_EQ(second.start.settings->service.basic_password, s.service.basic_password);
  EXPECT_EQ(second.start.settings->cipher.key, s.cipher.key);
  EXPECT_EQ(second.out.find(s.service.basic_password), std::string::npos) << second.out;
  EXPECT_EQ(second.err.find(s.service.basic_password), std::string::npos) << second.err;
  EXPECT_TRUE(created_.empty());

  // Another machine gets other secrets.
  TTempFolder other_home;
  std::ostringstream out, err;
  const char* args[] = {"quitandeirod"};
  // A nullptr creator is accepted; a separate HOME yields a different password and key.
  const TProgramStart other = PrepareProgram(
      1, args, false, MapEnv({{"HOME", other_home.path().string()}}), nullptr, out, err);
  ASSERT_FALSE(other.exit_code) << err.str();
  EXPECT_NE(other.settings->service.basic_password, s.service.basic_password);
  EXPECT_NE(other.settings->cipher.key, s.cipher.key);
}

TEST_F(FirstRunTest, CreatorIsCalledForMissingDatabaseFilesOnly) {
  // DADOS.FDB already exists, so only RoteiroDiario.FDB is created and the existing content stays
  // untouched.
  MakeFolders(DataFolder(), 0700);
  testing::WriteFile(DataFolder() + "/DADOS.FDB", "existing");
  const TStart start = Start();
  ASSERT_FALSE(start.start.exit_code) << start.err;
  EXPECT_EQ(created_, std::vector<std::string>{DataFolder() + "/RoteiroDiario.FDB"});
  EXPECT_EQ(testing::ReadFile(DataFolder() + "/DADOS.FDB"), "existing");
}

TEST_F(FirstRunTest, WithoutCreatorTheDatabasesAreSkippedWithAMessage) {
  const TStart start = Start({}, false);
  ASSERT_FALSE(start.start.exit_code) << start.err;
  // Each database gets its own message. The first find checks the message prefix with the path,
  // the second checks the path with its ending.
  EXPECT_NE(start.err.find("no database creator is available; " + DataFolder() + "/DADOS.FDB"),
            std::string::npos)
      << start.err;
  EXPECT_NE(start.err.find(DataFolder() + "/RoteiroDiario.FDB was not created"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/DADOS.FDB"));
}

TEST_F(FirstRunTest, FailingCreatorEndsTheStart) {
  std::ostringstream out, err;
  const char* args[] = {"quitandeirod"};
  // An exception from the creator ends the start with code 1, and the message includes both the
  // path and the exception text. The split literal joins to "disco cheio".
  const TProgramStart start = PrepareProgram(
      1, args, false, MapEnv({{"HOME", home_.path().string()}}),
      [](const std::string&) { throw Exception("disco cheio"); }, out, err);
  ASSERT_TRUE(start.exit_code);
  EXPECT_EQ(*start.exit_code, 1);
  EXPECT_NE(err.str().find("could not create the database " + DataFolder() +
                           "/DADOS.FDB: disco "
                           "cheio"),
            std::string::npos)
      << err.str();
}

TEST_F(FirstRunTest, GivenSettingsFileMustExistUnlessInitIsAsked) {
  const std::string config = home_ / "etc/q.toml";
  const std::string data = home_ / "srv/dados";
  // An explicit --config naming a missing file ends with code 2 and writes nothing, neither there
  // nor at the default path.
  const TStart missing = Start({"--config", config.c_str()});
  ASSERT_TRUE(missing.start.exit_code);
  EXPECT_EQ(*missing.start.exit_code, 2);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));

  // --init creates the named file, the chosen data folder with its web root, and both databases,
  // and still leaves the default path alone.
  const TStart init = Start({"--config", config.c_str(), "--init", "--data-folder", data.c_str()});
  ASSERT_FALSE(init.start.exit_code) << init.err;
  EXPECT_EQ(Mode(config), 0600u);
  EXPECT_EQ(init.start.settings->data_folder, data);
  EXPECT_TRUE(std::filesystem::is_directory(data + "/www"));
  EXPECT_EQ(created_.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));

  // --check reports and sets exit code 0, so the program stops instead of running.
  const TStart check = Start({"--config", config.c_str(), "--check"});
  ASSERT_TRUE(check.start.exit_code) << check.err;
  EXPECT_EQ(*check.start.exit_code, 0);
  EXPECT_NE(check.out.find("the settings in " + config + " are complete"), std::string::npos);

  // The data folder chosen at the first run stays in the file.
  const TStart again = Start({"--config", config.c_str()});
  ASSERT_FALSE(again.start.exit_code) << again.err;
  EXPECT_EQ(again.start.settings->data_folder, data);
  EXPECT_EQ(again.start.settings->service.basic_password,
            init.start.settings->service.basic_password);
}

TEST(RandomTextTest, DrawsFromTheWholeAlphabetOnly) {
  // With 4000 draws from three letters, the chance that a given letter never appears is about
  // (2/3)^4000, so requiring all three letters is not flaky.
  const std::string text = RandomText(4000, "abc");
  EXPECT_EQ(text.size(), 4000u);
  EXPECT_EQ(text.find_first_not_of("abc"), std::string::npos);
  EXPECT_EQ(std::set<char>(text.begin(), text.end()).size(), 3u);
}

}  // namespace
}  // namespace quitandeiro
