/*
 * Checks the file helpers: the MIME type chosen for a file name, whether a requested path names a
 * regular file that really lies under a web root, and the checks for system folders and hidden
 * resources. A fixture builds a real folder tree, with a file outside the root and a symlink
 * inside it pointing out.
 */
#include "wire/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quitandeiro {
namespace {

namespace fs = std::filesystem;

// Patterns are tried before the extension table, so page.html.js is text/html; matching ignores
// letter case, json shares the javascript type, and jpg and jpeg give different types.
TEST(MimeType, PatternsInOrderThenTable) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},          {"INDEX.HTM", "text/html"},
      {"a.php", "text/php"},                {"logo.PNG", "image/png"},
      {"x.bmp", "image/bmp"},               {"favicon.ico", "image/ico"},
      {"a.gif", "image/gif"},               {"photo.jpg", "image/jpg"},
      {"app.js", "application/javascript"}, {"DATA.JSON", "application/javascript"},
      {"doc.pdf", "application/pdf"},       {"a.zip", "application/zip"},
      {"a.rar", "application/rar"},         {"site.css", "text/css"},
      {"page.html.js", "text/html"},        {"photo.jpeg", "image/jpeg"},
      {"notes.txt", "text/plain"},          {"noextension", "application/octet-stream"},
      {"weird.xyz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeForFile(c.name), c.type) << c.name;
}

class RootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id so that concurrent test programs do not collide;
    // TearDown must remove it, or the next test's create_symlink throws because the link already
    // exists.
    base_ = fs::temp_directory_path() / ("wire_files_" + std::to_string(::getpid()));
    fs::create_directories(base_ / "root" / "sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "root" / "index.html") << "hi";
    std::ofstream(base_ / "root" / "sub" / "a.css") << "x";
    std::ofstream(base_ / "root" / "noext") << "x";
    std::ofstream(base_ / "outside" / "secret.txt") << "s";
    fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "root" / "link.txt");
    // The root is passed with a trailing slash.
    root_ = (base_ / "root").string() + "/";
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  std::string root_;
};

// A name needs a dot and must be a regular file under the root; a leading slash is read relative
// to the root, while a .. step, an absolute path or a symlink leading outside is refused, an empty
// root refuses everything, and an embedded NUL fails.
TEST_F(RootFixture, AcceptsFilesBelowTheRootOnly) {
  EXPECT_TRUE(FileExistsUnderRoot("index.html", root_));
  EXPECT_TRUE(FileExistsUnderRoot("/sub/a.css", root_));
  EXPECT_TRUE(FileExistsUnderRoot(root_ + "sub/a.css", root_));  // as given, inside the root
  EXPECT_FALSE(FileExistsUnderRoot("noext", root_));              // no "."
  EXPECT_FALSE(FileExistsUnderRoot("missing.html", root_));
  EXPECT_FALSE(FileExistsUnderRoot("sub.", root_));
  EXPECT_FALSE(FileExistsUnderRoot("../outside/secret.txt", root_));
  EXPECT_FALSE(FileExistsUnderRoot((base_ / "outside" / "secret.txt").string(), root_));
  EXPECT_FALSE(FileExistsUnderRoot("link.txt", root_));           // symlink leading out
  EXPECT_FALSE(FileExistsUnderRoot("/etc/passwd.", root_));
  EXPECT_FALSE(FileExistsUnderRoot("sub/.", root_));              // a folder, not a file
  EXPECT_FALSE(FileExistsUnderRoot("index.html", ""));
  EXPECT_FALSE(FileExistsUnderRoot(std::string("index.html\0x", 12), root_));
}

TEST(PathChecks, SystemFoldersAndHiddenResources) {
  // Drive-letter and /mnt/c paths match regardless of case, but only on the whole folder name, so
  // windowsapps does not count.
  EXPECT_TRUE(IsSystemFolderPath("C:\\WINDOWS\\system32"));
  EXPECT_TRUE(IsSystemFolderPath("d:\\WinNT\\x"));
  EXPECT_TRUE(IsSystemFolderPath("/mnt/c/Windows/x"));
  EXPECT_FALSE(IsSystemFolderPath("C:\\windowsapps"));
  // Only the lower-case endings count, as APP.MAP shows.
  EXPECT_TRUE(IsHiddenResource("app.js.map"));
  EXPECT_TRUE(IsHiddenResource("x.webwspc"));
  EXPECT_FALSE(IsHiddenResource("APP.MAP"));
  EXPECT_FALSE(IsHiddenResource("index.html"));
}

}  // namespace
}  // namespace quitandeiro
