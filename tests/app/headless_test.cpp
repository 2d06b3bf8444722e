// The headless program as a server runs it: it says where it listens, serves, and stops cleanly
// on SIGTERM or SIGINT; a failed start says why and ends non-zero.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "app_test_support.h"

namespace quitandeiro {
namespace {

namespace http = boost::beast::http;
using testing::TTempFolder;

// quitandeirod run with its output in a pipe; killed and waited for if still running at the end.
class TDaemon {
 public:
  // Both pipe ends are close-on-exec, and the dup2 actions give the child copies on stdout and
  // stderr without that flag. So the child holds only those, and reads end once every writer has
  // closed.
  TDaemon(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_fd_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // QUITANDEIROD_PATH comes from the build. The strings are borrowed from args and env, which
    // outlive the posix_spawn call.
    std::vector<char*> argv{const_cast<char*>(QUITANDEIROD_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // envp replaces the child's environment entirely; nothing of ours is inherited.
    const int rc =
        posix_spawn(&pid_, QUITANDEIROD_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
  }
  // If Wait has not run, pid_ is still positive: the daemon is killed and reaped, so it does not
  // outlive the test as a zombie or a stray server.
  ~TDaemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(read_fd_);
  }
  TDaemon(const TDaemon&) = delete;
  TDaemon& operator=(const TDaemon&) = delete;

  // Reads output until it holds text or the output ends; false on time-out.
  bool ReadUntil(std::string_view text, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // poll returning 0 or -1 just loops back to the deadline check; read returning 0 means every
    // writer has closed.
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{read_fd_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // The exit code, after the rest of the output has been read.
  int Wait() {
    // Waits for a text the output does not contain, so it returns only at end of output or after
    // 20 s. Draining first keeps a full pipe from blocking the child before it exits.
    ReadUntil(std::string_view("\x01never"), std::chrono::seconds(20));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // Death by a signal maps to 128 plus its number, e.g. SIGKILL 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string output_;
};

class HeadlessTest : public ::testing::Test {
 protected:
  // A bare environment, but the sanitizers' settings (suppressions) go through.
  std::vector<std::string> Env() const {
    // Only HOME and a fixed PATH, so no variable of the test runner reaches the daemon's settings.
    std::vector<std::string> env = {"HOME=" + home_.path().string(), "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
  }
  // extra is appended after the [service] keys, so it lands in that section.
  std::string WriteSettings(int port, std::string_view extra = {}) {
    const std::string path = home_ / "q.toml";
    testing::WriteFile(
        path, "[program]\ndata_folder = \"" + home_.path().string() +
                  "\"\n[service]\nbind_address = \"127.0.0.1\"\nport = " + std::to_string(port) +
                  "\nbasic_username = \"u\"\nbasic_password = \"p\"\n" + std::string(extra));
    return path;
  }

  TTempFolder home_;
};

TEST_F(HeadlessTest, ServesUntilSignalledAndExitsCleanly) {
  for (const int sig : {SIGTERM, SIGINT}) {
    const int port = testing::FreePort();
    TDaemon daemon({"--config", WriteSettings(port)}, Env());
    // The trailing newline ensures the whole port number has been printed.
    ASSERT_TRUE(daemon.ReadUntil("listening on 127.0.0.1:" + std::to_string(port) + "\n"))
        << daemon.output();
    const testing::TReply reply = testing::Request(
        port, http::verb::get, "/EntregouPedido?Entrada=1", testing::BasicAuthorization("u", "p"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    daemon.Signal(sig);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.output();
    EXPECT_NE(daemon.output().find("stopped"), std::string::npos) << daemon.output();
  }
}

TEST_F(HeadlessTest, FailedStartsSayWhyAndEndNonZero) {
  // Keeping the port listening makes the daemon's bind fail; a failed start ends with 1.
  testing::TPortHolder taken;
  TDaemon busy({"--config", WriteSettings(taken.port())}, Env());
  EXPECT_EQ(busy.Wait(), 1) << busy.output();
  EXPECT_NE(
      busy.output().find("the service could not start on port " + std::to_string(taken.port())),
      std::string::npos)
      << busy.output();

  // A malformed setting ends with 2 before any port is used, so port 1 is never bound.
  TDaemon bad({"--config", WriteSettings(1, "request_timeout_ms = \"1s\"\n")}, Env());
  EXPECT_EQ(bad.Wait(), 2) << bad.output();
  EXPECT_NE(bad.output().find("settings: [service] request_timeout_ms must be an integer"),
            std::string::npos)
      << bad.output();
}

TEST_F(HeadlessTest, FirstStartShowsTheNewCredentialsOnce) {
  const int port = testing::FreePort();
  const std::vector<std::string> args = {"--port", std::to_string(port), "--bind-address",
                                         "127.0.0.1"};
  std::string password;
  {
    TDaemon first(args, Env());
    ASSERT_TRUE(first.ReadUntil("listening on")) << first.output();
    const std::string& out = first.output();
    const std::size_t at = out.find("Basic password:");
    ASSERT_NE(at, std::string::npos) << out;
    // "Basic password:" is 15 characters; the value runs to the end of that line, then leading
    // spaces are trimmed.
    password = out.substr(at + 15, out.find('\n', at) - at - 15);
    password.erase(0, password.find_first_not_of(' '));
    ASSERT_FALSE(password.empty());
    const std::string file = testing::ReadFile(home_ / ".config/quitandeiro/quitandeiro.toml");
    EXPECT_NE(file.find("basic_password = \"" + password + "\""), std::string::npos);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
  }
  TDaemon second(args, Env());
  ASSERT_TRUE(second.ReadUntil("listening on")) << second.output();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(), 0);
  // A later start reuses the stored file and must print neither the password nor its label.
  EXPECT_EQ(second.output().find(password), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("Basic password"), std::string::npos);
}

}  // namespace
}  // namespace quitandeiro
