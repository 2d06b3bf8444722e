/*
 * Tests the static-file layer: StaticFilePreCheck answers from a request line with a file below
 * RootPath, StaticFileFallback tries the URI, the command text and the Referer's folder, and
 * ScriptAnswered, the default page and RemoveParentFolderSequences get their own cases. The
 * fixture builds a fresh tree per test in a temp folder named by the process id, with files of
 * several extensions, a folder whose name has a dot, a "windows" folder, and two symlinks, one
 * staying inside the root and one leading to a file beside it. BodyOf reads a file-backed body
 * back, so cases compare content whether the response holds text or a file.
 */
#include "service/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/http_server.h"
#include "service/service_pooler.h"

namespace quitandeiro {
namespace {

namespace fs = std::filesystem;

// What an answered response body holds: the text, or the file's bytes read back.
std::string BodyOf(THttpResponse& response) {
  if (!response.BodyFile) return response.Body;
  // BodyOf closes the descriptor Release returns; pread from offset 0 reads up to Size() bytes,
  // and a failed read gives an empty body.
  const int fd = response.BodyFile->Release();
  std::string bytes(response.BodyFile->Size(), '\0');
  const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

// base/root holds the served files; base/outside.txt lies next to the root, out of reach.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing a tree; TearDown removes the whole of
    // base_.
    base_ = fs::temp_directory_path() / ("quitandeiro_static_" + std::to_string(::getpid()));
    root_ = base_ / "root";
    fs::create_directories(root_ / "sub");
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "windows");
    fs::create_directories(root_ / "folder.d");
    Write(base_ / "outside.txt", "secret");
    Write(root_ / "index.html", "<p>index</p>");
    Write(root_ / "logo.PNG", "png");
    Write(root_ / "report.pdf.zip", "zip");
    Write(root_ / "noext", "no extension");
    Write(root_ / "sub" / "app.js", "js");
    Write(root_ / "app" / "style.css", "css");
    Write(root_ / "windows" / "sys.ini", "ini");
    // escape.txt resolves to base_/outside.txt, one level above the root, while inner.txt resolves
    // to index.html inside it.
    fs::create_symlink(base_ / "outside.txt", root_ / "escape.txt");
    fs::create_symlink(root_ / "index.html", root_ / "inner.txt");
    pooler_.RootPath = root_.string();
  }
  void TearDown() override { fs::remove_all(base_); }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static THttpRequest Request(std::string uri, std::string referer = "") {
    THttpRequest request;
    request.URI = std::move(uri);
    request.Referer = std::move(referer);
    return request;
  }

  fs::path base_, root_;
  TRESTServicePooler pooler_;
};

TEST_F(StaticFilesTest, PreCheckServesFilesBelowTheRootOnly) {
  struct TCase {
    std::string uri;
    bool answered;
    std::string content_type;
    std::string body;
  };
  // Content type comes from the extension regardless of case, a doubled slash still finds the
  // file, and every "..", whether plain, escaped as "%2e%2e" or rebuilt after "../" removal, must
  // stay unanswered.
  const std::vector<TCase> cases = {
      {"/index.html", true, "text/html", "<p>index</p>"},
      {"/logo.PNG", true, "image/png", "png"},
      {"/report.pdf.zip", true, "application/pdf", "zip"},  // first pattern found wins
      {"/sub//app.js", true, "application/javascript", "js"},
      {"/inner.txt", true, "text/plain", "<p>index</p>"},  // a link that stays inside
      {"/noext", false, "", ""},                          // no "." is no file
      {"/folder.d", false, "", ""},                       // not a regular file
      {"/missing.txt", false, "", ""},
      {"/escape.txt", false, "", ""},                     // a link out of the root
      {"/../outside.txt", false, "", ""},
      {"/....//outside.txt", false, "", ""},  // "../" removal leaves "../" behind
      {"/%2e%2e/outside.txt", false, "", ""},
      {"/sub/%2e%2e/%2e%2e/outside.txt", false, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.uri);
    THttpRequest request = Request(c.uri);
    THttpResponse response;
    // The second argument is the whole request line, while request.URI carries the path alone.
    EXPECT_EQ(StaticFilePreCheck(pooler_, "GET " + c.uri + " HTTP/1.1", request, response),
              c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.ContentType, c.content_type);
    EXPECT_EQ(BodyOf(response), c.body);
  }
}

TEST_F(StaticFilesTest, PreCheckCharsetAndSystemFolders) {
  THttpRequest html = Request("/index.html");
  THttpResponse html_answer;
  ASSERT_TRUE(StaticFilePreCheck(pooler_, "GET /index.html HTTP/1.1", html, html_answer));
  // Only the HTML answer gets a utf-8 charset; the PNG has none.
  EXPECT_EQ(html_answer.CharSet, "utf-8");
  THttpRequest png = Request("/logo.PNG");
  THttpResponse png_answer;
  ASSERT_TRUE(StaticFilePreCheck(pooler_, "GET /logo.PNG HTTP/1.1", png, png_answer));
  EXPECT_EQ(png_answer.CharSet, "");

  THttpRequest system = Request("/windows/sys.ini");
  THttpResponse refused;
  ASSERT_TRUE(StaticFilePreCheck(pooler_, "GET /windows/sys.ini HTTP/1.1", system, refused));
  // With PathTraversalRaiseError on, a file under "windows" is still answered, but as a 404 text
  // with no file attached.
  EXPECT_EQ(refused.StatusCode, 404);
  EXPECT_EQ(refused.Body, "HTTP/1.1 404 Url Not Found");
  EXPECT_FALSE(refused.BodyFile);

  pooler_.PathTraversalRaiseError = false;
  THttpResponse served;
  ASSERT_TRUE(StaticFilePreCheck(pooler_, "GET /windows/sys.ini HTTP/1.1", system, served));
  EXPECT_EQ(served.StatusCode, 200);
  EXPECT_EQ(BodyOf(served), "ini");
}

TEST_F(StaticFilesTest, NothingIsServedFromTheWholeDisk) {
  // The same file named by its full path, first below "/" and then below a root that
  // resolves to "/".
  const std::string full = (root_ / "index.html").string();
  // "/tmp/.." and "" both resolve to "/", so each must be refused by both entry points and by
  // StaticServingProblem.
  for (const std::string root : {"/", "/tmp/..", ""}) {
    SCOPED_TRACE(root);
    pooler_.RootPath = root;
    THttpRequest request = Request(full);
    THttpResponse response;
    EXPECT_FALSE(StaticFilePreCheck(pooler_, "GET " + full + " HTTP/1.1", request, response));
    EXPECT_FALSE(StaticFileFallback(pooler_, "GET " + full, request, response));
    EXPECT_FALSE(pooler_.StaticServingProblem().empty());
  }
}

TEST_F(StaticFilesTest, FallbackServesByUriCommandOrReferer) {
  struct TCase {
    std::string uri;
    std::string command;
    std::string referer;
    bool answered;
    std::string content_type;
    std::string body;
  };
  const std::vector<TCase> cases = {
      {"/sub/app.js", "/sub/app.js", "", true, "application/javascript", "js"},
      {"", "GET /index.html", "", true, "text/html", "<p>index</p>"},
      {"/style.css", "/style.css", "http://host/app", true, "text/css", "css"},
      {"/style.css", "/style.css", "http://host/app/", false, "", ""},
      {"/missing.txt", "/missing.txt", "", false, "", ""},
      {"/escape.txt", "/escape.txt", "", false, "", ""},
      {"/noext", "/noext", "", false, "", ""},
      // A source map the folder does not hold is answered empty; one it holds, from the file.
      {"/app.js.map", "GET /app.js.map", "", true, "application/javascript", ""},
      {"/x.webwspc", "/x.webwspc", "", true, "application/octet-stream", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.uri + " | " + c.command + " | " + c.referer);
    THttpRequest request = Request(c.uri, c.referer);
    THttpResponse response;
    EXPECT_EQ(StaticFileFallback(pooler_, c.command, request, response), c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.ContentType, c.content_type);
    EXPECT_EQ(BodyOf(response), c.body);
  }
  // Writing the map now makes the same request serve the file's content instead of the empty
  // answer above.
  Write(root_ / "app.js.map", "{\"version\":3}");
  THttpRequest request = Request("/app.js.map");
  THttpResponse response;
  ASSERT_TRUE(StaticFileFallback(pooler_, "/app.js.map", request, response));
  EXPECT_EQ(BodyOf(response), "{\"version\":3}");
}

TEST_F(StaticFilesTest, ScriptsFallThroughWithoutARunner) {
  THttpRequest request = Request("/script.cgi");
  THttpResponse response;
  // With no CGIRunner set, the script is not answered and the request goes on to other handlers.
  EXPECT_FALSE(ScriptAnswered(pooler_, request, response));
}

TEST(DefaultPage, BuiltInOrConfiguredLines) {
  TRESTServicePooler pooler;
  EXPECT_EQ(DefaultPageText(pooler),
            "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"/><title>REST Server - CORE"
            "</title></head><body><h1>REST Server - CORE</h1><h2>Server Status - Online</h2>"
            "</body></html>");
  pooler.DefaultPage = {"<html>", "</html>"};
  THttpResponse response;
  response.StatusCode = 500;
  // Configured lines are each followed by CR LF, and the status is set to 200 whatever it was
  // before.
  AnswerDefaultPage(pooler, response);
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.ContentType, "text/html");
  EXPECT_EQ(response.Body, "<html>\r\n</html>\r\n");
}

// One pass removes "../" and "..\" but does not repeat, so "/....//x" leaves "/../x"; ".." not
// followed by a slash is kept.
TEST(RemoveParentFolderSequences, RemovesBothSlashFormsInOnePass) {
  EXPECT_EQ(RemoveParentFolderSequences("/a/../b/..\\c"), "/a/b/c");
  EXPECT_EQ(RemoveParentFolderSequences("/....//x"), "/../x");
  EXPECT_EQ(RemoveParentFolderSequences("/a..b/.."), "/a..b/..");
}

}  // namespace
}  // namespace quitandeiro
