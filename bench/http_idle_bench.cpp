// Connection-count figures for the HTTP front end, on loopback:
//  1. with 2,000 idle keep-alive connections open, how long a new request takes to be answered,
//     and the resident memory of the process;
//  2. how long deactivating the service takes with 200 open connections.
// Usage: http_idle_bench [idle-connections] [connections-at-stop]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_module.h"
#include "service/request_pipeline.h"
#include "service/service_pooler.h"

namespace quitandeiro {
namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected loopback socket, or -1; on a connect failure the socket is closed first, so
// no descriptor is lost.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // TCP_NODELAY sends the small request at once instead of letting Nagle's algorithm hold it back.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One request, read until the whole answer (Content-Length) is in. False on any failure.
bool Exchange(int fd) {
  // An HTTP/1.1 request with no Connection header leaves the connection persistent by default,
  // which is what keeps the idle connections open after their exchange.
  static const std::string request =
      "GET /ListaEntrega?Entrada=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and a short send
  // also counts as failure.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return false;
  std::string in;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A peer close (0) or an error before the whole answer has arrived means failure.
    if (n <= 0) return false;
    in.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const std::size_t length = in.find("Content-Length: ");
    // An answer without Content-Length in its headers is treated as a failure.
    if (length == std::string::npos || length > end) return false;
    // 16 is the length of "Content-Length: ". With the header end at offset 100 and a body of 6,
    // the answer is complete at 100 + 4 + 6 = 110 bytes.
    const std::size_t body = std::strtoul(in.c_str() + length + 16, nullptr, 10);
    if (in.size() >= end + 4 + body) return true;
  }
}

// Reads the VmRSS line of /proc/self/status (in kB, with strtol skipping the blanks), or returns
// -1 if that line is not found.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Start(TRESTServicePooler& pooler) {
  // Port 0 lets the system choose a free port, which BoundPort reads back later.
  pooler.ServicePort = 0;
  pooler.BindAddress = "127.0.0.1";
  pooler.SetServerMethodClass(TServerMethodClass::Of<TBenchModule>("TMD"));
  InstallRequestPipeline(pooler);
  pooler.SetActive(true);
}

}  // namespace
}  // namespace quitandeiro

int main(int argc, char** argv) {
  using namespace quitandeiro;
  const int idle = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int at_stop = argc > 2 ? std::atoi(argv[2]) : 200;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The soft descriptor limit is raised to the hard limit so thousands of sockets can be open at
  // once; both call results are ignored.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  {
    TRESTServicePooler pooler;
    Start(pooler);
    const int port = pooler.BoundPort();
    const long rss_before = ResidentKiB();
    std::vector<int> open;
    // Each idle connection completes one full exchange before it is kept, so the server has served
    // it; any failure ends the program with status 1.
    for (int i = 0; i < idle; ++i) {
      const int fd = Connect(port);
      if (fd < 0 || !Exchange(fd)) {
        std::printf("connection %d failed\n", i);
        return 1;
      }
      open.push_back(fd);
    }
    std::vector<double> times;
    // Each of the 50 timings covers connect plus exchange, and the close comes after the clock
    // stops.
    for (int i = 0; i < 50; ++i) {
      const auto t0 = Clock::now();
      const int fd = Connect(port);
      const bool ok = fd >= 0 && Exchange(fd);
      times.push_back(Ms(Clock::now() - t0));
      if (fd >= 0) ::close(fd);
      if (!ok) {
        std::printf("new request failed\n");
        return 1;
      }
    }
    // After sorting, times[size / 2] is the median (index 25 of 50) and back() is the maximum.
    std::sort(times.begin(), times.end());
    std::printf("idle connections open: %zu (server counts %d)\n", open.size(),
                static_cast<int>(pooler.ConnectionCount()));
    std::printf("new connection + request with them open: median %.3f ms, max %.3f ms (50 runs)\n",
                times[times.size() / 2], times.back());
    const long rss = ResidentKiB();
    std::printf("resident memory: %.1f MiB (%.1f MiB before the connections)\n", rss / 1024.0,
                rss_before / 1024.0);
    // In this first phase the clients close their sockets before deactivation, so only the second
    // phase times a stop with connections open.
    for (int fd : open) ::close(fd);
    pooler.SetActive(false);
  }
  {
    TRESTServicePooler pooler;
    Start(pooler);
    std::vector<int> open;
    for (int i = 0; i < at_stop; ++i) {
      const int fd = Connect(pooler.BoundPort());
      if (fd < 0 || !Exchange(fd)) return 1;
      open.push_back(fd);
    }
    // Only SetActive(false) is timed, while all at_stop connections are still open.
    const auto t0 = Clock::now();
    pooler.SetActive(false);
    const double stop_ms = Ms(Clock::now() - t0);
    // Every client sees its connection end.
    int closed = 0;
    for (int fd : open) {
      char byte;
      // recv waits for the server; only a return of 0, an orderly close, counts as seen, while
      // data or an error does not.
      if (::recv(fd, &byte, 1, 0) == 0) ++closed;
      ::close(fd);
    }
    std::printf("deactivation with %d open connections: %.3f ms; %d of them saw the close\n",
                at_stop, stop_ms, closed);
  }
  return 0;
}
