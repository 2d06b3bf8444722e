// Helpers of the program's tests: temporary folders, an environment of the test's own, a small
// HTTP client, a program that records how it was started, and a look at our child processes.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "wire/encoding.h"

namespace quitandeiro::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quitandeiro-app-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TTempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline TEnvLookup MapEnv(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

inline void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls condition every few milliseconds until it holds or timeout passes.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct TReply {
  int status = 0;
  std::string body;
};

inline std::string BasicAuthorization(std::string_view user, std::string_view password) {
  return "Basic " + BytesToBase64(std::string(user) + ":" + std::string(password));
}

// One request on a new loopback connection.
inline TReply Request(int port, boost::beast::http::verb verb, const std::string& target,
                      const std::string& authorization = {}, const std::string& body = {},
                      const std::string& content_type = {}) {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  if (!authorization.empty()) req.set(http::field::authorization, authorization);
  if (!content_type.empty()) req.set(http::field::content_type, content_type);
  req.body() = body;
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return {static_cast<int>(res.result_int()), res.body()};
}

// A port that was free a moment ago.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Holds a loopback port by listening on it.
class TPortHolder {
 public:
  TPortHolder() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 1);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~TPortHolder() { ::close(fd_); }
  TPortHolder(const TPortHolder&) = delete;
  TPortHolder& operator=(const TPortHolder&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A shell script in its own folder that writes its arguments, each ended by a NUL byte, to
// call.<its pid> there; the file appears whole, once the script is done.
class TRecorder {
 public:
  TRecorder() {
    WriteFile(program(),
              "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "tmp=\"$dir/.call.$$\"\n"
              ": > \"$tmp\"\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$tmp\"; done\n"
              "mv \"$tmp\" \"$dir/call.$$\"\n");
    fs::permissions(program(), fs::perms::owner_all);
  }
  std::string program() const { return folder_ / "record"; }

  struct TCall {
    pid_t pid = 0;
    std::vector<std::string> arguments;
  };
  std::vector<TCall> Calls() const {
    std::vector<TCall> calls;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("call.", 0) != 0) continue;
      TCall call;
      call.pid = std::stoi(name.substr(5));
      const std::string text = ReadFile(entry.path().string());
      std::size_t start = 0;
      for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        call.arguments.push_back(text.substr(start, end - start));
      calls.push_back(std::move(call));
    }
    return calls;
  }
  bool WaitForCalls(std::size_t count) const {
    return Eventually([&] { return Calls().size() >= count; }, std::chrono::seconds(10));
  }

 private:
  TTempFolder folder_;
};

// Our children as /proc shows them: pid and state letter.
inline std::map<pid_t, char> ChildProcesses() {
  std::map<pid_t, char> children;
  const pid_t self = ::getpid();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) children[std::stoi(name)] = state;
  }
  return children;
}

// True once none of pids is a child of ours any more, zombie or alive.
inline bool Reaped(const std::vector<pid_t>& pids) {
  return Eventually(
      [&] {
        const std::map<pid_t, char> children = ChildProcesses();
        for (const pid_t pid : pids)
          if (children.count(pid) != 0) return false;
        return true;
      },
      std::chrono::seconds(10));
}

}  // namespace quitandeiro::testing
