#include "app/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace quitandeiro {
namespace {

constexpr char kPrivatePrefix[] = "QUITANDEIRO_";

// Called through syscall: the C library's wrapper is missing from older versions.
int OpenPidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

class TSpawnAttributes {
 public:
  TSpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~TSpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

class TSpawnFileActions {
 public:
  TSpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~TSpawnFileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  TSpawnFileActions(const TSpawnFileActions&) = delete;
  TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// Waits for the children it is given, each through a pidfd, on one thread that sleeps in poll.
class TChildReaper {
 public:
  static TChildReaper& Instance() {
    static TChildReaper reaper;
    return reaper;
  }

  // Takes the child over; from now on only this reaper waits for it.
  void Watch(pid_t pid) {
    const int pidfd = wake_fd_ < 0 ? -1 : OpenPidfd(pid);
    if (pidfd < 0) {
      // Without pidfds (older kernels) a thread of its own waits for this child alone.
      std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.emplace_back(pid, pidfd);
    Wake();
  }

  ~TChildReaper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      Wake();
    }
    if (thread_.joinable()) thread_.join();
    for (const auto& [pid, fd] : watched_) ::close(fd);
    for (const auto& [pid, fd] : incoming_) ::close(fd);
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }

 private:
  TChildReaper() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { Run(); });
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }

  void Run() {
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        for (auto& child : incoming_) watched_.push_back(child);
        incoming_.clear();
      }
      fds.clear();
      fds.push_back({wake_fd_, POLLIN, 0});
      for (const auto& [pid, fd] : watched_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
      }
      // A pidfd turns readable when its process has ended.
      std::vector<std::pair<pid_t, int>> still_running;
      for (std::size_t i = 0; i < watched_.size(); ++i) {
        const auto [pid, fd] = watched_[i];
        if (fds[i + 1].revents == 0) {
          still_running.emplace_back(pid, fd);
          continue;
        }
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(fd);
      }
      watched_.swap(still_running);
    }
  }

  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::pair<pid_t, int>> incoming_;
  std::vector<std::pair<pid_t, int>> watched_;  // used by the reaper thread only
  int wake_fd_;
  std::thread thread_;
};

}  // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  TSpawnAttributes attr;
  TSpawnFileActions actions;
  if (!attr.ok() || !actions.ok()) return false;

  // The service blocks SIGINT and SIGTERM and may ignore SIGPIPE; the child starts with a clean
  // mask and default dispositions, and in a session of its own so that a Ctrl-C meant for the
  // service does not reach it.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGCHLD})
    sigaddset(&defaults, sig);
  if (posix_spawnattr_setsigmask(attr.get(), &empty) != 0 ||
      posix_spawnattr_setsigdefault(attr.get(), &defaults) != 0 ||
      posix_spawnattr_setflags(
          attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) != 0 ||
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      // Sockets of the service (the listener among them) are not all close-on-exec; a child
      // holding them would keep the port bound and connections open after the service ends.
      posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0)
    return false;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The program's own secrets given through the environment stay with it.
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, kPrivatePrefix, sizeof kPrivatePrefix - 1) != 0)
      envp.push_back(*entry);
  envp.push_back(nullptr);

  TChildReaper& reaper = TChildReaper::Instance();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), envp.data()) != 0)
    return false;
  reaper.Watch(pid);
  return true;
}

}  // namespace quitandeiro
