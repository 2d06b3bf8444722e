#include "service/http_server.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "wire/encoding.h"
#include "wire/text.h"

namespace quitandeiro {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded (a malformed escape stays as it is); with plus_is_space, "+" is a blank
// as in form bodies.
std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

// Header texts written back must not break the header block.
std::string HeaderSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
}

bool IsTokenName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' ||
        c == '"' || c == '/' || c == '[' || c == ']' || c == '?' || c == '=' || c == '{' ||
        c == '}' || c == '\\' || c == '<' || c == '>' || c == '@')
      return false;
  }
  return true;
}

// Framing stays with the server.
bool IsFramingHeader(std::string_view name) {
  return SameTextAscii(name, "Content-Length") || SameTextAscii(name, "Transfer-Encoding") ||
         SameTextAscii(name, "Connection");
}

bool IsFormContentType(std::string_view content_type) {
  return SameTextAscii(TrimText(content_type.substr(0, content_type.find(';'))),
                       "application/x-www-form-urlencoded");
}

// What a request's answer must know about the request.
struct TRequestMeta {
  unsigned version = 11;
  bool keep_alive = true;
  bool head = false;
};

template <class Message>
void FillHeader(Message& res, THttpResponse& r, const TRequestMeta& meta, bool keep_alive,
                bool has_body) {
  res.version(meta.version);
  res.result(r.StatusCode >= 100 && r.StatusCode <= 999 ? static_cast<unsigned>(r.StatusCode)
                                                        : 500u);
  if (!r.ReasonText.empty()) res.reason(HeaderSafe(r.ReasonText));
  std::string content_type = r.ContentType;
  if (content_type.empty() && has_body) content_type = "text/html";
  if (!content_type.empty() && !r.CharSet.empty() &&
      LowerAscii(content_type).find("charset=") == std::string::npos)
    content_type += "; charset=" + r.CharSet;
  if (!content_type.empty()) res.set(http::field::content_type, HeaderSafe(content_type));
  if (!r.ContentEncoding.empty())
    res.set(http::field::content_encoding, HeaderSafe(r.ContentEncoding));
  for (const THttpHeader& h : r.CustomHeaders)
    if (IsTokenName(h.Name) && !IsFramingHeader(h.Name)) res.insert(h.Name, HeaderSafe(h.Value));
  if (!r.AuthRealm.empty()) {
    std::string realm;
    for (const char c : HeaderSafe(r.AuthRealm)) {
      if (c == '"' || c == '\\') realm += '\\';
      realm += c;
    }
    res.set(http::field::www_authenticate, "Basic realm=\"" + realm + "\"");
  }
  res.keep_alive(keep_alive);
}

bool StatusHasNoBody(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// The answer as Beast sends it. With take_body the response's body texts are moved out (the
// handler is done with it); an answer written ahead of the handler's return is copied.
http::message_generator MakeMessage(THttpResponse& r, const TRequestMeta& meta, bool keep_alive,
                                    bool take_body) {
  const bool no_body = StatusHasNoBody(r.StatusCode);
  if (r.BodyFile && !meta.head && !no_body) {
    beast::file file;
    const int fd = r.BodyFile->Release();
    if (fd < 0) throw Exception("The answer's file was sent already");
    file.native_handle(fd);
    http::response<http::file_body> res;
    beast::error_code ec;
    res.body().reset(std::move(file), ec);
    if (ec) throw Exception(ec.message());
    FillHeader(res, r, meta, keep_alive, true);
    res.prepare_payload();
    return http::message_generator(std::move(res));
  }
  std::string body;  // stays empty for a file answered without its bytes (HEAD, 204, 304)
  if (r.BodyFile) {
  } else if (r.BodyStream) {
    if (take_body)
      body = std::move(r.BodyStream->Buffer());
    else
      body = std::string(r.BodyStream->Bytes());
  } else {
    body = take_body ? std::move(r.Body) : r.Body;
  }
  if (meta.head || no_body) {
    http::response<http::empty_body> res;
    FillHeader(res, r, meta, keep_alive, false);
    if (!no_body)
      res.content_length(r.BodyFile ? r.BodyFile->Size() : static_cast<std::uint64_t>(body.size()));
    return http::message_generator(std::move(res));
  }
  http::response<http::string_body> res;
  FillHeader(res, r, meta, keep_alive, !body.empty());
  res.body() = std::move(body);
  res.prepare_payload();
  return http::message_generator(std::move(res));
}

http::message_generator PlainAnswer(http::status status, std::string text, unsigned version,
                                    bool keep_alive) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  res.keep_alive(keep_alive);
  res.prepare_payload();
  return http::message_generator(std::move(res));
}

}  // namespace

class TSessionBase;

using TStrand = net::strand<net::io_context::executor_type>;
using TSocket = tcp::socket::rebind_executor<TStrand>::other;

// One running server: its sockets, threads and open connections. Lives from Start to Stop.
struct THttpServer::TCore {
  TCore(const THttpServerOptions& opts, THttpServer& owner)
      : options(opts),
        server(owner),
        timeout(opts.RequestTimeout > 0 ? opts.RequestTimeout : 60000),
        acceptor(net::make_strand(ioc)),
        retry_accept(acceptor.get_executor()),
        sweeper(acceptor.get_executor()) {}

  // A thread running the I/O loop. Written by its own thread: whether it is inside a request
  // handler and how many it has entered. The watchdog's own notes are kept under loops_lock.
  struct TLoop {
    std::thread thread;
    std::atomic<bool> inside{false};
    std::atomic<std::uint32_t> entered{0};
    bool retired = false;
    std::uint32_t seen = 0;
    int held_ticks = 0;
  };

  void Open();
  void Launch();
  // Starts one more loop thread; false when the system refuses a thread.
  bool AddLoop(bool extra);
  void RunLoop(TLoop& loop, bool extra);
  void Watch();
  // Marks the calling loop thread busy around a request handler.
  void EnterHandler();
  void LeaveHandler();
  void Shutdown();
  void Accept();
  // Closes the connections whose deadline has passed, then looks again a little later.
  void Sweep();
  // False once stopping: the connection is then dropped.
  bool Register(std::uint64_t id, const std::shared_ptr<TSessionBase>& session);
  void Unregister(std::uint64_t id);

  const THttpServerOptions options;
  THttpServer& server;
  const std::chrono::milliseconds timeout;
  THttpHandler handler;
  THttpHeadersHook headers_hook;
  THttpAuthenticationHook auth_hook;

  net::io_context ioc;
  // Keeps the I/O threads alive while handlers run and no socket operation is pending; they
  // must be there to take a finished handler's answer until Stop has seen every connection go.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> keep_running;
  std::optional<ssl::context> tls;
  tcp::acceptor acceptor;
  net::steady_timer retry_accept;
  // One timer for all connections, rather than one per socket operation.
  net::steady_timer sweeper;

  // Handlers block (database calls, started programs) and run on the loop threads. A watchdog
  // adds a loop thread whenever every loop has been inside a handler for a while, so a slow
  // handler never stalls the other connections; extra loops retire after a quiet spell.
  std::mutex loops_lock;
  std::list<TLoop> loops;  // stable addresses: each thread keeps a pointer to its own
  std::size_t base_loops = 0;
  std::size_t active_loops = 0;
  std::atomic<bool> watchdog_idle{false};
  bool watchdog_stop = false;
  std::condition_variable watchdog_wake;
  std::thread watchdog;

  // The open connections, under the server's own lock.
  std::mutex sessions_lock;
  std::condition_variable sessions_gone;
  std::unordered_map<std::uint64_t, std::weak_ptr<TSessionBase>> sessions;
  bool stopping = false;
  std::atomic<bool> closing{false};
  std::uint64_t next_id = 1;
  int bound_port = 0;
};

namespace {

// The core whose handler runs on this thread; a handler must not stop its own server.
thread_local const THttpServer::TCore* current_core = nullptr;
// The loop this thread runs, if it is one of a server's loop threads.
thread_local THttpServer::TCore::TLoop* current_loop = nullptr;

// A loop seen inside the same handler at this many ticks in a row counts as held up.
constexpr auto kWatchTick = std::chrono::milliseconds(5);
constexpr int kHeldTicks = 2;
// The watchdog sleeps after this many ticks without a handler running.
constexpr int kQuietTicks = 200;
// Extra loops that found nothing to do for this long leave.
constexpr auto kRetireAfter = std::chrono::seconds(30);

}  // namespace

// The part of a connection the server's registry sees. Unregistering happens in this base's
// destructor, after the derived connection has closed its socket, so Stop cannot tear the
// I/O context down beneath a connection that is still being destroyed.
class TSessionBase {
 public:
  TSessionBase(THttpServer::TCore& core, std::uint64_t id) : core_(core), id_(id) {}
  virtual ~TSessionBase() { core_.Unregister(id_); }
  TSessionBase(const TSessionBase&) = delete;
  TSessionBase& operator=(const TSessionBase&) = delete;

  // Closes the socket at once (on the connection's strand).
  virtual void Close() = 0;

  // Steady-clock nanoseconds after which the sweep closes the connection; 0 for never.
  std::int64_t Deadline() const { return deadline_.load(std::memory_order_relaxed); }

 protected:
  void ExpireAt(std::chrono::steady_clock::time_point when) {
    deadline_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count(),
        std::memory_order_relaxed);
  }
  void ExpireAfter(std::chrono::milliseconds after) {
    ExpireAt(std::chrono::steady_clock::now() + after);
  }
  void ExpireNever() { deadline_.store(0, std::memory_order_relaxed); }

  std::atomic<std::int64_t> deadline_{0};
  THttpServer::TCore& core_;
  const std::uint64_t id_;
};

namespace {

template <class Stream>
class TSession : public TSessionBase, public std::enable_shared_from_this<TSession<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, TSocket>;

 public:
  TSession(THttpServer::TCore& core, std::uint64_t id, TSocket&& socket)
      : TSessionBase(core, id),
        stream_(MakeStream(core, std::move(socket))),
        buffer_(core.options.MaxHeaderSize + 64 * 1024) {
    connection_.Id = id;
    beast::error_code ec;
    const tcp::endpoint peer = Socket().remote_endpoint(ec);
    if (!ec) {
      net::ip::address address = peer.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
      peer_ip_ = address.to_string();
      ip_version_ = address.is_v4() ? "4" : "6";
      peer_port_ = peer.port();
    }
    const tcp::endpoint local = Socket().local_endpoint(ec);
    if (!ec) local_port_ = local.port();
  }

  void Run() {
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  void Close() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->CloseNow(); });
  }

 private:
  static Stream MakeStream(THttpServer::TCore& core, TSocket&& socket) {
    if constexpr (kTls)
      return Stream(std::move(socket), *core.tls);
    else
      return Stream(std::move(socket));
  }

  TSocket& Socket() { return beast::get_lowest_layer(stream_); }

  void Begin() {
    if constexpr (kTls) {
      ExpireAfter(core_.timeout);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->CloseNow();
                                self->ReadRequest();
                              });
    } else {
      ReadRequest();
    }
  }

  // A fresh parser per message, so nothing of one request leaks into the next.
  void ReadRequest() {
    if (closed_) return;
    parser_.emplace();
    parser_->header_limit(
        static_cast<std::uint32_t>(std::min<std::size_t>(core_.options.MaxHeaderSize, UINT32_MAX)));
    parser_->body_limit(core_.options.MaxBodySize);
    expect_checked_ = false;
    ReadSome();
  }

  // Read piece by piece so that the time-out counts silence, not the length of an upload.
  void ReadSome() {
    ExpireAfter(core_.timeout);
    http::async_read_some(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&TSession::OnRead, this->shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (closed_) return;
    if (ec) {
      if (ec == http::error::body_limit)
        return RefuseAndClose(http::status::payload_too_large, "Request body too large");
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return RefuseAndClose(http::status::request_header_fields_too_large,
                              "Request header fields too large");
      if (ec == http::error::end_of_stream) return CloseGracefully();
      if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
          ec != http::error::partial_message)
        return RefuseAndClose(http::status::bad_request, "Bad Request");
      return CloseNow();  // time-out, reset, truncated TLS
    }
    if (!parser_->is_header_done()) return ReadSome();
    if (!expect_checked_) {
      expect_checked_ = true;
      const auto& header = parser_->get();
      const auto expect = header.find(http::field::expect);
      if (expect != header.end() && !parser_->is_done() && header.version() >= 11 &&
          SameTextAscii(TrimText(std::string_view(expect->value().data(), expect->value().size())),
                        "100-continue")) {
        auto interim =
            std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        ExpireAfter(core_.timeout);
        return http::async_write(
            stream_, *interim,
            [self = this->shared_from_this(), interim](beast::error_code e, std::size_t) {
              if (e) return self->CloseNow();
              if (!self->closed_) self->ReadSome();
            });
      }
    }
    if (!parser_->is_done()) return ReadSome();
    Dispatch();
  }

  void Dispatch() {
    ExpireNever();  // the handler may take its time; the client waits for it
    auto request = std::make_shared<http::request<http::string_body>>(parser_->release());
    parser_.reset();
    handler_done_ = false;
    early_sent_ = false;
    early_in_flight_ = false;
    // Runs on this same thread once the strand is free, so an early answer can be written
    // while the handler is still at work.
    net::defer(core_.ioc.get_executor(),
               [self = this->shared_from_this(), request] { self->Serve(*request); });
  }

  // Outside the connection's strand: the handler and everything that may take long.
  void Serve(http::request<http::string_body>& source) {
    core_.EnterHandler();
    current_core = &core_;
    TRequestMeta meta;
    meta.version = source.version();
    meta.keep_alive = source.keep_alive();
    meta.head = source.method() == http::verb::head;
    std::optional<http::message_generator> answer;
    bool keep_alive = meta.keep_alive;
    THttpResponse response;
    try {
      THttpRequest request = MakeRequest(source);
      auto self = this->shared_from_this();
      response.Sender = [self, meta](THttpResponse& early) {
        const bool keep = meta.keep_alive && !early.CloseConnection;
        auto message =
            std::make_shared<http::message_generator>(MakeMessage(early, meta, keep, false));
        net::post(self->stream_.get_executor(),
                  [self, message] { self->WriteEarly(std::move(*message)); });
      };
      if (core_.handler) core_.handler(connection_, request, response);
      keep_alive = meta.keep_alive && !response.CloseConnection;
      if (!response.Written()) answer.emplace(MakeMessage(response, meta, keep_alive, true));
    } catch (const std::exception& e) {
      // A failure that escapes the handler is answered with its message.
      keep_alive = false;
      if (!response.Written())
        answer.emplace(
            PlainAnswer(http::status::internal_server_error, e.what(), meta.version, false));
    } catch (...) {
      keep_alive = false;
      if (!response.Written())
        answer.emplace(PlainAnswer(http::status::internal_server_error, "Internal Server Error",
                                   meta.version, false));
    }
    current_core = nullptr;
    core_.LeaveHandler();
    auto pending = std::make_shared<std::optional<http::message_generator>>(std::move(answer));
    net::defer(stream_.get_executor(), [self = this->shared_from_this(), pending, keep_alive] {
      self->OnHandled(std::move(*pending), keep_alive);
    });
  }

  THttpRequest MakeRequest(http::request<http::string_body>& source) {
    THttpRequest r;
    const std::string_view method(source.method_string().data(), source.method_string().size());
    const std::string_view target(source.target().data(), source.target().size());
    r.Method = UpperAscii(method);
    r.Version = source.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    r.RawRequestLine.reserve(method.size() + target.size() + 10);
    r.RawRequestLine.append(method).append(" ").append(target).append(" ").append(r.Version);
    const std::size_t query = target.find('?');
    r.URI = std::string(target.substr(0, query));
    if (query != std::string_view::npos) r.QueryString = std::string(target.substr(query + 1));
    r.Document = PercentDecode(r.URI, false);
    r.Headers.reserve(std::distance(source.begin(), source.end()));
    for (const auto& field : source)
      r.Headers.push_back({std::string(field.name_string()), std::string(field.value())});
    if (core_.headers_hook) core_.headers_hook(connection_, r.Headers);

    if (auto v = r.Header("Content-Type")) r.ContentType = std::string(*v);
    if (auto v = r.Header("User-Agent")) r.UserAgent = std::string(*v);
    if (auto v = r.Header("Referer")) r.Referer = std::string(*v);
    if (auto v = r.Header("Authorization")) {
      const std::string_view value = TrimText(*v);
      const std::size_t blank = value.find(' ');
      const std::string_view scheme = value.substr(0, blank);
      const std::string_view data =
          blank == std::string_view::npos ? std::string_view() : TrimText(value.substr(blank + 1));
      bool handled = false;
      if (core_.auth_hook) core_.auth_hook(connection_, scheme, data, handled);
      if (!handled && SameTextAscii(scheme, "Basic")) {
        const std::string decoded = Base64ToBytes(data);
        const std::size_t colon = decoded.find(':');
        r.HasBasicAuth = true;
        r.AuthUsername = decoded.substr(0, colon);
        if (colon != std::string::npos) r.AuthPassword = decoded.substr(colon + 1);
      }
    }

    if (IsFormContentType(r.ContentType)) {
      r.FormText = std::move(source.body());
      std::string_view rest = r.FormText;
      while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        if (!piece.empty()) r.FormFields.push_back(PercentDecode(piece, true));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
      }
    } else {
      r.Body.Buffer() = std::move(source.body());
    }
    r.PeerIP = peer_ip_;
    r.PeerPort = peer_port_;
    r.IPVersion = ip_version_;
    r.LocalPort = local_port_;
    r.Secure = kTls;
    return r;
  }

  // An answer the handler sent before returning.
  void WriteEarly(http::message_generator message) {
    if (closed_) return;
    early_sent_ = true;
    early_in_flight_ = true;
    keep_after_ = message.keep_alive();
    ExpireAfter(core_.timeout);
    beast::async_write(stream_, std::move(message),
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                         self->early_in_flight_ = false;
                         if (ec) return self->CloseNow();
                         self->ExpireNever();
                         if (self->handler_done_) self->Continue(self->keep_after_);
                       });
  }

  void OnHandled(std::optional<http::message_generator> answer, bool keep_alive) {
    handler_done_ = true;
    if (closed_) return;
    if (early_sent_) {
      // The connection goes on only once the handler has returned and the early answer is out.
      if (!early_in_flight_) Continue(keep_after_);
      return;
    }
    if (!answer) return CloseNow();
    ExpireAfter(core_.timeout);
    beast::async_write(
        stream_, std::move(*answer),
        [self = this->shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
          if (ec) return self->CloseNow();
          self->Continue(keep_alive);
        });
  }

  void Continue(bool keep_alive) {
    if (closed_) return;
    if (!keep_alive || core_.closing) return CloseGracefully();
    ReadRequest();
  }

  // A request that cannot be served gets a short answer, and the connection ends: after a
  // malformed message the stream has no trustworthy framing left.
  void RefuseAndClose(http::status status, const char* text) {
    ExpireAfter(core_.timeout);
    beast::async_write(stream_, PlainAnswer(status, text, 11, false),
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->CloseNow();
                         self->Linger();
                       });
  }

  // Reads and drops what the client still sends for a short while, so that closing does not
  // reset the connection before the client has read the answer.
  void Linger() {
    if (closed_) return;
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    linger_until_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    DrainSome();
  }

  void DrainSome() {
    if (closed_ || std::chrono::steady_clock::now() >= linger_until_) return CloseNow();
    ExpireAt(linger_until_);
    Socket().async_read_some(net::buffer(drain_),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->CloseNow();
                               self->DrainSome();
                             });
  }

  void CloseGracefully() {
    if constexpr (kTls) {
      ExpireAfter(std::min<std::chrono::milliseconds>(core_.timeout, std::chrono::seconds(5)));
      stream_.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->CloseNow(); });
    } else {
      beast::error_code ec;
      Socket().shutdown(tcp::socket::shutdown_send, ec);
      CloseNow();
    }
  }

  void CloseNow() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_both, ec);
    Socket().close(ec);
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  THttpConnection connection_;
  std::string peer_ip_;
  std::string ip_version_;
  int peer_port_ = 0;
  int local_port_ = 0;
  bool closed_ = false;
  bool expect_checked_ = false;
  bool handler_done_ = false;
  bool early_sent_ = false;
  bool early_in_flight_ = false;
  bool keep_after_ = false;
  std::chrono::steady_clock::time_point linger_until_;
  std::array<char, 4096> drain_{};
};

int TlsVersionCode(TSSLVersion version) {
  switch (version) {
    case sslvTLSv1_2:
      return TLS1_2_VERSION;
    case sslvTLSv1_3:
      return TLS1_3_VERSION;
    default:
      return 0;  // too old to be offered
  }
}

ssl::context MakeTlsContext(const THttpTlsOptions& o) {
  ssl::context ctx(ssl::context::tls_server);
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                  ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                  ssl::context::single_dh_use);
  int min_version = 0, max_version = 0;
  for (const TSSLVersion v : o.Versions) {
    const int code = TlsVersionCode(v);
    if (code == 0) continue;
    min_version = min_version == 0 ? code : std::min(min_version, code);
    max_version = std::max(max_version, code);
  }
  if (min_version == 0 && TlsVersionCode(o.Method) != 0)
    min_version = max_version = TlsVersionCode(o.Method);
  SSL_CTX_set_min_proto_version(ctx.native_handle(), min_version ? min_version : TLS1_2_VERSION);
  if (max_version) SSL_CTX_set_max_proto_version(ctx.native_handle(), max_version);

  const std::string password = o.PrivateKeyPassword;
  ctx.set_password_callback(
      [password](std::size_t, ssl::context::password_purpose) { return password; });
  beast::error_code ec;
  ctx.use_certificate_chain_file(o.CertFile, ec);
  if (ec) throw Exception(ec.message());
  ctx.use_private_key_file(o.PrivateKeyFile, ssl::context::pem, ec);
  if (ec) throw Exception(ec.message());
  if (!o.RootCertFile.empty()) {
    ctx.load_verify_file(o.RootCertFile, ec);
    if (ec) throw Exception(ec.message());
  }
  // Client certificates are judged by the TLS library's own verdict at every depth.
  ssl::verify_mode mode = ssl::verify_none;
  if (o.VerifyMode.count(sslvrfPeer)) mode |= ssl::verify_peer;
  if (o.VerifyMode.count(sslvrfFailIfNoPeerCert)) mode |= ssl::verify_fail_if_no_peer_cert;
  if (o.VerifyMode.count(sslvrfClientOnce)) mode |= ssl::verify_client_once;
  ctx.set_verify_mode(mode, ec);
  if (ec) throw Exception(ec.message());
  if (o.VerifyDepth > 0) SSL_CTX_set_verify_depth(ctx.native_handle(), o.VerifyDepth);
  return ctx;
}

}  // namespace

void THttpServer::TCore::Open() {
  if (options.Port < 0 || options.Port > 65535)
    throw Exception("Invalid port " + std::to_string(options.Port));
  if (options.Tls) tls.emplace(MakeTlsContext(*options.Tls));

  beast::error_code ec;
  const auto port = static_cast<unsigned short>(options.Port);
  auto listen_on = [&](const tcp::endpoint& endpoint, bool dual_stack) {
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return;
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec && dual_stack) acceptor.set_option(net::ip::v6_only(false), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor.close(ignored);
    }
  };
  if (options.BindAddress.empty()) {
    listen_on(tcp::endpoint(net::ip::address_v6::any(), port), true);
    // A host without IPv6 refuses the socket itself; then IPv4 alone.
    if (ec == net::error::address_family_not_supported || ec == net::error::no_protocol_option)
      listen_on(tcp::endpoint(net::ip::address_v4::any(), port), false);
  } else {
    const net::ip::address address = net::ip::make_address(options.BindAddress, ec);
    if (ec) throw Exception(ec.message());
    listen_on(tcp::endpoint(address, port), false);
  }
  if (ec) throw Exception(ec.message());
  bound_port = acceptor.local_endpoint(ec).port();
  if (ec) throw Exception(ec.message());
}

void THttpServer::TCore::Launch() {
  keep_running.emplace(ioc.get_executor());
  Accept();
  net::post(sweeper.get_executor(), [this] { Sweep(); });
  const int wanted = options.IoThreads > 0
                         ? options.IoThreads
                         : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  base_loops = static_cast<std::size_t>(wanted);
  for (int i = 0; i < wanted; ++i)
    if (!AddLoop(false)) throw Exception("Cannot start the server's threads");
  watchdog = std::thread([this] { Watch(); });
}

bool THttpServer::TCore::AddLoop(bool extra) {
  std::lock_guard<std::mutex> lock(loops_lock);
  // Threads that retired themselves are joined here; they hold no lock on the way out.
  for (auto it = loops.begin(); it != loops.end();) {
    if (it->retired) {
      if (it->thread.joinable()) it->thread.join();
      it = loops.erase(it);
    } else {
      ++it;
    }
  }
  TLoop& loop = loops.emplace_back();
  try {
    loop.thread = std::thread([this, &loop, extra] { RunLoop(loop, extra); });
  } catch (const std::system_error&) {
    loops.pop_back();
    return false;
  }
  ++active_loops;
  return true;
}

void THttpServer::TCore::RunLoop(TLoop& loop, bool extra) {
  current_loop = &loop;
  if (!extra) {
    ioc.run();
    return;
  }
  for (;;) {
    const std::size_t done = ioc.run_one_for(kRetireAfter);
    if (ioc.stopped()) return;
    if (done == 0) {
      std::lock_guard<std::mutex> lock(loops_lock);
      if (active_loops > base_loops) {
        --active_loops;
        loop.retired = true;
        return;
      }
    }
  }
}

void THttpServer::TCore::EnterHandler() {
  TLoop* loop = current_loop;
  if (!loop) return;
  loop->entered.store(loop->entered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  loop->inside.store(true);
  if (watchdog_idle.load()) {
    // Taking the lock orders this with the watchdog's last look, so the wake-up is not lost.
    { std::lock_guard<std::mutex> lock(loops_lock); }
    watchdog_wake.notify_one();
  }
}

void THttpServer::TCore::LeaveHandler() {
  if (current_loop) current_loop->inside.store(false, std::memory_order_release);
}

void THttpServer::TCore::Watch() {
  std::unique_lock<std::mutex> lock(loops_lock);
  auto any_inside = [this] {
    for (const TLoop& loop : loops)
      if (!loop.retired && loop.inside.load()) return true;
    return false;
  };
  int quiet_ticks = 0;
  while (!watchdog_stop) {
    // Under load handlers come and go all the time: the watchdog sleeps only after a quiet
    // second, so handlers seldom have to wake it.
    quiet_ticks = any_inside() ? 0 : quiet_ticks + 1;
    if (quiet_ticks > kQuietTicks) {
      quiet_ticks = 0;
      watchdog_idle = true;
      watchdog_wake.wait(lock, [&] { return watchdog_stop || any_inside(); });
      watchdog_idle = false;
      continue;
    }
    watchdog_wake.wait_for(lock, kWatchTick, [this] { return watchdog_stop; });
    if (watchdog_stop) break;
    std::size_t running = 0, held = 0;
    for (TLoop& loop : loops) {
      if (loop.retired) continue;
      ++running;
      const std::uint32_t entered = loop.entered.load(std::memory_order_relaxed);
      if (loop.inside.load(std::memory_order_acquire) && entered == loop.seen)
        ++loop.held_ticks;
      else
        loop.held_ticks = 0;
      loop.seen = entered;
      if (loop.held_ticks >= kHeldTicks) ++held;
    }
    if (running > 0 && held == running) {
      lock.unlock();
      AddLoop(true);  // when refused, the next tick tries again
      lock.lock();
    }
  }
}

void THttpServer::TCore::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, TSocket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly rather than spin.
      retry_accept.expires_after(std::chrono::milliseconds(50));
      retry_accept.async_wait([this](beast::error_code e) {
        if (!e && acceptor.is_open()) Accept();
      });
      return;
    }
    const std::uint64_t id = next_id++;
    try {
      if (tls) {
        auto s =
            std::make_shared<TSession<beast::ssl_stream<TSocket>>>(*this, id, std::move(socket));
        if (!Register(id, s)) return;
        s->Run();
      } else {
        auto s = std::make_shared<TSession<TSocket>>(*this, id, std::move(socket));
        if (!Register(id, s)) return;
        s->Run();
      }
    } catch (const std::exception&) {
      // Could not set the connection up (memory); it is dropped.
    }
    Accept();
  });
}

void THttpServer::TCore::Sweep() {
  if (!acceptor.is_open()) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::vector<std::shared_ptr<TSessionBase>> late;
  {
    std::lock_guard<std::mutex> lock(sessions_lock);
    for (auto& [id, weak] : sessions)
      if (auto s = weak.lock()) {
        const std::int64_t deadline = s->Deadline();
        if (deadline != 0 && deadline <= now) late.push_back(std::move(s));
      }
  }
  // Outside the lock: the last reference may go here, and a connection unregisters itself.
  for (auto& s : late) s->Close();
  late.clear();
  const auto every = std::clamp<std::chrono::milliseconds>(
      timeout / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  sweeper.expires_after(every);
  sweeper.async_wait([this](beast::error_code ec) {
    if (!ec) Sweep();
  });
}

bool THttpServer::TCore::Register(std::uint64_t id, const std::shared_ptr<TSessionBase>& session) {
  // Checked together with the insertion, so Stop never misses a connection it must wait for.
  std::lock_guard<std::mutex> lock(sessions_lock);
  if (stopping) return false;
  sessions.emplace(id, session);
  server.connections_ = sessions.size();
  return true;
}

void THttpServer::TCore::Unregister(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(sessions_lock);
  sessions.erase(id);
  server.connections_ = sessions.size();
  if (sessions.empty()) sessions_gone.notify_all();
}

void THttpServer::TCore::Shutdown() {
  closing = true;
  std::vector<std::shared_ptr<TSessionBase>> open;
  {
    std::lock_guard<std::mutex> lock(sessions_lock);
    stopping = true;
    open.reserve(sessions.size());
    for (auto& [id, weak] : sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  net::post(acceptor.get_executor(), [this] {
    beast::error_code ignored;
    acceptor.close(ignored);
    retry_accept.cancel();
    sweeper.cancel();
  });
  // Closing happens outside the lock: the last reference may go here, and a connection
  // unregisters itself as it goes.
  for (auto& s : open) s->Close();
  open.clear();
  {
    std::unique_lock<std::mutex> lock(sessions_lock);
    sessions_gone.wait(lock, [this] { return sessions.empty(); });
  }
  keep_running.reset();
  ioc.stop();
  {
    std::lock_guard<std::mutex> lock(loops_lock);
    watchdog_stop = true;
  }
  watchdog_wake.notify_all();
  if (watchdog.joinable()) watchdog.join();
  std::list<TLoop> stopped;
  {
    std::lock_guard<std::mutex> lock(loops_lock);
    stopped.splice(stopped.end(), loops);
  }
  for (TLoop& loop : stopped)
    if (loop.thread.joinable()) loop.thread.join();
}

std::shared_ptr<THttpFileBody> THttpFileBody::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<THttpFileBody>(
      new THttpFileBody(fd, static_cast<std::uint64_t>(st.st_size)));
}

THttpFileBody::~THttpFileBody() {
  if (fd_ >= 0) ::close(fd_);
}

int THttpFileBody::Release() {
  return std::exchange(fd_, -1);
}

THttpServer::THttpServer() = default;

THttpServer::~THttpServer() {
  try {
    Stop();
  } catch (const std::exception&) {
    // Destroyed from its own handler: nothing sane is left to do but to proceed.
  }
}

void THttpServer::Start(const THttpServerOptions& options) {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (core_) return;
  auto core = std::make_unique<TCore>(options, *this);
  core->handler = Handler;
  core->headers_hook = OnHeadersAvailable;
  core->auth_hook = OnParseAuthentication;
  core->Open();
  try {
    core->Launch();
  } catch (const std::exception& e) {
    core->Shutdown();  // the threads that did start
    throw Exception(e.what());
  }
  port_ = core->bound_port;
  secure_ = core->tls.has_value();
  core_ = std::move(core);
  listening_ = true;
}

void THttpServer::Stop() {
  // Checked before the lock: a Stop running elsewhere holds it while it waits for this handler.
  if (current_core != nullptr && &current_core->server == this)
    throw Exception("The HTTP server cannot be stopped from one of its own requests");
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (!core_) return;
  listening_ = false;
  core_->Shutdown();
  core_.reset();
  secure_ = false;
  port_ = 0;
  connections_ = 0;
}

}  // namespace quitandeiro
