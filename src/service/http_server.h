// The HTTP/1.1 server in front of the request pipeline, over Boost.Beast with an optional TLS
// layer from OpenSSL. Sockets are driven asynchronously by a few I/O loop threads, which also
// run the request handlers; when every loop is held up in a slow handler (a database call, a
// started program) another loop thread is started, so such a handler holds up only its own
// connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "service/http_types.h"
#include "wire/errors.h"

namespace quitandeiro {

// TLS protocol methods and versions as the settings name them. SSL 2 and 3, TLS 1.0 and 1.1 are
// never negotiated: a method or version set naming only those gives TLS 1.2 and later.
enum TSSLVersion : std::uint8_t {
  sslvSSLv2,
  sslvSSLv23,
  sslvSSLv3,
  sslvTLSv1,
  sslvTLSv1_1,
  sslvTLSv1_2,
  sslvTLSv1_3
};
using TSSLVersions = std::set<TSSLVersion>;

// Peer (client certificate) verification.
enum TSSLVerifyModeItem : std::uint8_t { sslvrfPeer, sslvrfFailIfNoPeerCert, sslvrfClientOnce };
using TSSLVerifyMode = std::set<TSSLVerifyModeItem>;

struct THttpTlsOptions {
  std::string CertFile;
  std::string PrivateKeyFile;
  std::string PrivateKeyPassword;
  // Certificates that client certificates are verified against; empty for none.
  std::string RootCertFile;
  TSSLVersion Method = sslvSSLv2;
  TSSLVersions Versions;
  TSSLVerifyMode VerifyMode;
  // 0 keeps the TLS library's default depth.
  int VerifyDepth = 0;
};

struct THttpServerOptions {
  // Address to listen on; empty for every local address (IPv6 with IPv4 mapped where the host
  // has IPv6, else IPv4 only).
  std::string BindAddress;
  // 0 picks a free port (see THttpServer::Port).
  int Port = 8082;
  // Milliseconds a connection may stay silent while a request is expected or being read, and
  // the bound on writing one answer; 0 or less gives 60 seconds.
  int RequestTimeout = -1;
  // Bytes of request line plus headers; more is answered 431.
  std::size_t MaxHeaderSize = 64 * 1024;
  // Bytes of body; more is answered 413.
  std::uint64_t MaxBodySize = 64ull * 1024 * 1024;
  // Threads that drive the sockets; 0 picks one per core, at least two.
  int IoThreads = 0;
  // Set: every connection speaks TLS.
  std::shared_ptr<THttpTlsOptions> Tls;
};

// Called with a request's headers before its body is handed on; it may change them (the
// authentication layer moves a token header into the connection's attachment).
using THttpHeadersHook =
    std::function<void(const THttpConnection& connection, std::vector<THttpHeader>& headers)>;
// Called when a request has an Authorization header, with its scheme and the text after it.
// Setting handled keeps the server from decoding the header as Basic credentials.
using THttpAuthenticationHook =
    std::function<void(const THttpConnection& connection, std::string_view auth_type,
                       std::string_view auth_data, bool& handled)>;

// An open regular file answered as a body. Owns the descriptor until the server takes it.
class THttpFileBody {
 public:
  // The file opened for reading, or nullptr when it cannot be opened or is not a regular file.
  static std::shared_ptr<THttpFileBody> Open(const std::string& path);
  ~THttpFileBody();
  THttpFileBody(const THttpFileBody&) = delete;
  THttpFileBody& operator=(const THttpFileBody&) = delete;

  std::uint64_t Size() const { return size_; }
  // Hands the descriptor over (-1 when it was taken already).
  int Release();

 private:
  THttpFileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

class THttpServer {
 public:
  THttpServer();
  // Stops the server when it is listening.
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Taken when Start is called; later changes apply to the next Start.
  THttpHandler Handler;
  THttpHeadersHook OnHeadersAvailable;
  THttpAuthenticationHook OnParseAuthentication;

  // Binds, loads the TLS files when options.Tls is set, and starts serving. Throws Exception
  // with the underlying message when binding or loading fails; the server then stays stopped.
  // Does nothing when already listening.
  void Start(const THttpServerOptions& options);
  // Stops accepting, closes every open connection at once, then waits for the handlers that
  // are still running to return. Must not be called from a handler (throws Exception).
  void Stop();

  // These never wait, so handlers may call them while the server stops.
  bool Listening() const { return listening_; }
  bool Secure() const { return secure_; }
  // The bound port while listening, else 0.
  int Port() const { return port_; }
  // Connections open now.
  std::size_t ConnectionCount() const { return connections_; }

  struct TCore;  // the running server; defined with the implementation

 private:
  std::mutex lifecycle_;
  std::unique_ptr<TCore> core_;
  std::atomic<bool> listening_{false};
  std::atomic<bool> secure_{false};
  std::atomic<int> port_{0};
  std::atomic<std::size_t> connections_{0};
};

}  // namespace quitandeiro
