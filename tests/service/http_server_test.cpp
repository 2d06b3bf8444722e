/*
 * Exercises THttpServer end to end over loopback: each test starts the server through the fixture
 * on a port the system picks, installs a handler, and talks to it with raw HTTP text through
 * TBasicClient or bare sockets. The client drives its own io_context for each operation, and every
 * wait ends within kLimit, so a server that hangs fails a test instead of blocking it. Request
 * bytes pass through the server's header and authentication hooks into the handler, and the client
 * then parses the THttpResponse that comes back. TearDown stops the server after each test, and
 * the TLS fixture adds a throw-away certificate made by the openssl command line.
 */
#include "service/http_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "wire/text.h"

namespace quitandeiro {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;
using TAnswer = http::response<http::string_body>;

// Every wait in these tests is bounded by this.
constexpr auto kLimit = 10s;

tcp::endpoint Loopback(int port) {
  // The port is narrowed to unsigned short; ports reported by the server always fit.
  return {net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
}

// A small HTTP client over a plain or TLS stream; every operation ends within kLimit.
template <class Stream>
class TBasicClient {
 public:
  // Connects and, for a TLS stream, also handshakes; the outcome is kept in error_ for Ok and
  // Error, since a constructor cannot return it.
  explicit TBasicClient(int port, ssl::context* tls = nullptr) : stream_(MakeStream(tls)) {
    auto& lowest = beast::get_lowest_layer(stream_);
    lowest.expires_after(kLimit);
    // would_block is only a starting value: if the handler never ran, ec keeps it and the connect
    // counts as failed.
    beast::error_code ec = net::error::would_block;
    // Capturing ec by reference works because Run returns only once the io_context has no work
    // left, so the handler has already run.
    lowest.async_connect(Loopback(port), [&](beast::error_code e) { ec = e; });
    Run();
    // A compile-time branch, because a plain tcp_stream has no async_handshake to instantiate.
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      if (!ec) {
        ec = net::error::would_block;
        stream_.async_handshake(ssl::stream_base::client, [&](beast::error_code e) { ec = e; });
        Run();
      }
    }
    error_ = ec;
  }

  bool Ok() const { return !error_; }
  beast::error_code Error() const { return error_; }

  bool Send(std::string_view raw) {
    // The expiry is reset on each call, so kLimit bounds this write alone, not the whole life of
    // the client.
    beast::get_lowest_layer(stream_).expires_after(kLimit);
    beast::error_code ec = net::error::would_block;
    net::async_write(stream_, net::buffer(raw), [&](beast::error_code e, std::size_t) { ec = e; });
    Run();
    return !ec;
  }

  // The next answer; nothing when the connection ended or the time ran out.
  std::optional<TAnswer> Read(bool head = false) {
    // A fresh parser per answer; buffer_ is a member, so bytes that arrive past one answer are
    // kept for the next Read.
    http::response_parser<http::string_body> parser;
    // Lifts the parser's own body cap, so a large body such as the 100000-byte file answer is
    // never refused by the client.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // skip tells the parser that no body follows, which a HEAD answer needs: its Content-Length
    // announces bytes that are never sent.
    parser.skip(head);
    beast::get_lowest_layer(stream_).expires_after(kLimit);
    beast::error_code ec = net::error::would_block;
    http::async_read(stream_, buffer_, parser, [&](beast::error_code e, std::size_t) { ec = e; });
    Run();
    // Failures are recorded so Error can report why a Read returned nothing.
    error_ = ec;
    if (ec) return std::nullopt;
    return parser.release();
  }

  std::optional<TAnswer> Exchange(std::string_view raw) {
    // A failed write returns nothing without trying to read.
    if (!Send(raw)) return std::nullopt;
    return Read();
  }

  // True when the server ends the connection (end of stream or reset) within the limit;
  // whatever else it sends first is dropped.
  bool ClosedByServer(std::chrono::milliseconds limit = kLimit) {
    auto& lowest = beast::get_lowest_layer(stream_);
    // The expiry is set once before the loop, so the limit bounds all reads together rather than
    // each one.
    lowest.expires_after(limit);
    for (;;) {
      beast::error_code ec = net::error::would_block;
      // Reads the lowest layer directly, bypassing buffer_ and any TLS layer, and throws each
      // chunk away in scratch_.
      lowest.async_read_some(net::buffer(scratch_),
                             [&](beast::error_code e, std::size_t) { ec = e; });
      Run();
      // A timeout means the connection was still open when the limit ran out.
      if (ec == beast::error::timeout) return false;
      if (ec) return true;
    }
  }

 private:
  // tls is dereferenced only for a TLS stream, so a TLS client must be given a context.
  Stream MakeStream(ssl::context* tls) {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
      return Stream(ioc_);
    else
      return Stream(ioc_, *tls);
  }
  void Run() {
    // run leaves the io_context stopped once it runs out of work; without restart every later run
    // would return at once.
    ioc_.restart();
    ioc_.run();
  }

  // Must stay declared before stream_, because members are built in declaration order and stream_
  // is built from ioc_.
  net::io_context ioc_;
  Stream stream_;
  beast::flat_buffer buffer_;
  beast::error_code error_;
  // Discard space for ClosedByServer only.
  std::array<char, 4096> scratch_{};
};

using TClient = TBasicClient<beast::tcp_stream>;

std::string Get(std::string_view target) {
  // HTTP/1.1 without a Connection header, so the connection stays open after the answer.
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n\r\n";
}

// Waits on a condition under a mutex, bounded by kLimit.
struct TSignal {
  std::mutex mutex;
  std::condition_variable changed;
  template <class Predicate>
  bool WaitFor(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex);
    // False when kLimit passes and the predicate is still false.
    return changed.wait_for(lock, kLimit, predicate);
  }
};

class HttpServerTest : public ::testing::Test {
 protected:
  // Runs after every test, so no server outlives its test.
  void TearDown() override { server_.Stop(); }

  void Start(THttpHandler handler, THttpServerOptions options = {}) {
    // Each test is pinned to loopback, and port 0 lets the system pick a free port; Port then
    // reports the one actually bound.
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    server_.Handler = std::move(handler);
    server_.Start(options);
    port_ = server_.Port();
  }

  THttpServer server_;
  int port_ = 0;
};

TEST_F(HttpServerTest, RequestReachesTheHandlerWithEveryPart) {
  std::vector<THttpRequest> seen;
  std::vector<std::uint64_t> connections;
  // The hook edits the header list before the handler sees it.
  server_.OnHeadersAvailable = [](const THttpConnection&, std::vector<THttpHeader>& headers) {
    std::erase_if(headers, [](const THttpHeader& h) { return h.Name == "X-Drop"; });
  };
  server_.OnParseAuthentication = [](const THttpConnection&, std::string_view scheme,
                                     std::string_view, bool& handled) {
    // Marking the bearer scheme as handled keeps the server's own handling away from it; a Basic
    // header is left to the server.
    handled = SameTextAscii(scheme, "bearer");
  };
  Start([&](const THttpConnection& c, THttpRequest& request, THttpResponse&) {
    connections.push_back(c.Id);
    seen.push_back(std::move(request));
  });
  TClient client(port_);
  // The empty piece between the two ampersands is expected to vanish, while the '+' and the
  // escaped ampersand are decoded inside the second field.
  const std::string form = "a=1&b=x+y%26z&&c";
  ASSERT_TRUE(client.Exchange(
      "POST /a%20b/c.txt?x=1&y=%41 HTTP/1.1\r\nHost: h\r\nUser-Agent: ua/1\r\n"
      "Referer: http://ref/page\r\nX-Drop: gone\r\nx-Custom: One\r\n"
      "Authorization: Basic dXNlcjpwYTpzcw==\r\n"
      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
      "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form));
  // The body holds a NUL and a 0xff byte to check that it is passed on byte for byte.
  const std::string binary("\x00\x01\xff{}", 5);
  ASSERT_TRUE(client.Exchange("PUT /raw HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer abc\r\n"
                              "Content-Type: application/octet-stream\r\nContent-Length: 5\r\n\r\n" +
                              binary));
  ASSERT_EQ(seen.size(), 2u);

  const THttpRequest& form_request = seen[0];
  EXPECT_EQ(form_request.RawRequestLine, "POST /a%20b/c.txt?x=1&y=%41 HTTP/1.1");
  EXPECT_EQ(form_request.Method, "POST");
  // URI keeps its percent escapes; Document is the decoded form of the same path.
  EXPECT_EQ(form_request.URI, "/a%20b/c.txt");
  EXPECT_EQ(form_request.Document, "/a b/c.txt");
  EXPECT_EQ(form_request.QueryString, "x=1&y=%41");
  EXPECT_EQ(form_request.Version, "HTTP/1.1");
  ASSERT_GE(form_request.Headers.size(), 4u);
  EXPECT_EQ(form_request.Headers[0].Name, "Host");
  EXPECT_FALSE(form_request.Header("X-Drop").has_value());
  // Index 3 holds x-Custom: Host, User-Agent and Referer come first and X-Drop is gone, so removal
  // keeps the order and the name's case.
  EXPECT_EQ(form_request.Headers[3].Name, "x-Custom");
  EXPECT_EQ(form_request.Headers[3].Value, "One");
  EXPECT_EQ(form_request.UserAgent, "ua/1");
  EXPECT_EQ(form_request.Referer, "http://ref/page");
  EXPECT_EQ(form_request.ContentType, "application/x-www-form-urlencoded; charset=UTF-8");
  // A form body lands in FormText and FormFields, and Body stays empty (checked below).
  EXPECT_EQ(form_request.FormText, form);
  EXPECT_EQ(form_request.FormFields, (std::vector<std::string>{"a=1", "b=x y&z", "c"}));
  EXPECT_EQ(form_request.Body.Size(), 0);
  EXPECT_TRUE(form_request.HasBasicAuth);
  EXPECT_EQ(form_request.AuthUsername, "user");
  // The password keeps a colon, so only the first colon separates the name from the password.
  EXPECT_EQ(form_request.AuthPassword, "pa:ss");
  EXPECT_EQ(form_request.PeerIP, "127.0.0.1");
  EXPECT_EQ(form_request.IPVersion, "4");
  EXPECT_GT(form_request.PeerPort, 0);
  EXPECT_EQ(form_request.LocalPort, port_);
  EXPECT_FALSE(form_request.Secure);

  const THttpRequest& raw_request = seen[1];
  EXPECT_EQ(raw_request.Body.Bytes(), binary);
  EXPECT_TRUE(raw_request.FormText.empty());
  EXPECT_FALSE(raw_request.HasBasicAuth);  // the hook took the bearer header
  EXPECT_EQ(connections[0], connections[1]);  // kept alive
}

TEST_F(HttpServerTest, ResponseIsWrittenWithEveryPart) {
  // The process id keeps the file name apart from parallel runs of the test binary.
  const auto file = std::filesystem::temp_directory_path() /
                    ("quitandeiro_http_body_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(100000, 'f');
  }
  Start([&](const THttpConnection&, THttpRequest& request, THttpResponse& response) {
    if (request.URI == "/text") {
      response.StatusCode = 201;
      // CR LF in the reason is expected to become two spaces, so the text stays on the status
      // line.
      response.ReasonText = "Made\r\nX-Injected: 1";
      response.ContentType = "application/json";
      response.CharSet = "utf-8";
      response.ContentEncoding = "utf-8";
      response.CustomHeaders = {{"Access-Control-Allow-Origin", "*"},
                                {"Content-Length", "999"},
                                {"Bad Name", "x"},
                                {"X-Two", "a\r\nX-Injected: 2"}};
      // The quotes in the realm are expected back escaped inside the quoted realm parameter.
      response.AuthRealm = "REST \"Space\"";
      response.Body = "{\"ok\":1}";
    } else if (request.URI == "/stream") {
      // When both a stream and Body are set, the stream's bytes are what the client receives.
      response.BodyStream = std::make_unique<TMemoryStream>(std::string("\0bin\0", 5));
      response.Body = "ignored";
    } else if (request.URI == "/file") {
      response.ContentType = "application/octet-stream";
      response.BodyFile = THttpFileBody::Open(file.string());
    } else {
      response.Body = "head body";
    }
  });
  TClient client(port_);
  const auto text = client.Exchange(Get("/text"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->result_int(), 201u);
  EXPECT_EQ(text->reason(), "Made  X-Injected: 1");
  // CharSet is appended to ContentType as a charset parameter.
  EXPECT_EQ((*text)[http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ((*text)[http::field::content_encoding], "utf-8");
  EXPECT_EQ((*text)["Access-Control-Allow-Origin"], "*");
  EXPECT_EQ((*text)["X-Two"], "a  X-Injected: 2");
  EXPECT_EQ(text->count("X-Injected"), 0u);
  EXPECT_EQ(text->count("Bad Name"), 0u);
  EXPECT_EQ((*text)[http::field::content_length], "8");
  EXPECT_EQ((*text)[http::field::www_authenticate], "Basic realm=\"REST \\\"Space\\\"\"");
  EXPECT_EQ(text->body(), "{\"ok\":1}");

  const auto stream = client.Exchange(Get("/stream"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->body(), std::string("\0bin\0", 5));

  const auto from_file = client.Exchange(Get("/file"));
  ASSERT_TRUE(from_file);
  EXPECT_EQ(from_file->body(), std::string(100000, 'f'));

  ASSERT_TRUE(client.Send("HEAD /head HTTP/1.1\r\nHost: h\r\n\r\n"));
  const auto head = client.Read(true);
  ASSERT_TRUE(head);
  // 9 is the length of "head body": HEAD reports the size of the body it leaves out.
  EXPECT_EQ((*head)[http::field::content_length], "9");
  EXPECT_TRUE(head->body().empty());
  // The connection is still in step after the bodiless answer.
  const auto after = client.Exchange(Get("/other"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body(), "head body");
  std::filesystem::remove(file);
}

TEST_F(HttpServerTest, AttachmentLivesWithItsConnection) {
  Start([](const THttpConnection& c, THttpRequest& request, THttpResponse& response) {
    // Attachment is set through the const connection reference and is seen by later requests on
    // the same connection only.
    if (request.URI == "/set") c.Attachment = std::make_shared<std::string>(request.QueryString);
    auto value = std::static_pointer_cast<std::string>(c.Attachment);
    response.Body = value ? *value : "none";
  });
  // Two connections: the second never set an attachment, so it reads "none".
  TClient first(port_), second(port_);
  ASSERT_TRUE(first.Exchange(Get("/set?one")));
  const auto again = first.Exchange(Get("/get"));
  const auto other = second.Exchange(Get("/get"));
  ASSERT_TRUE(again && other);
  EXPECT_EQ(again->body(), "one");
  EXPECT_EQ(other->body(), "none");
}

TEST_F(HttpServerTest, SlowHandlersDoNotHoldUpOtherConnections) {
  struct TState : TSignal {
    int inside = 0;
    int inside_seen_by_fast = -1;
    bool release = false;
  };
  auto state = std::make_shared<TState>();
  Start([state](const THttpConnection&, THttpRequest& request, THttpResponse& response) {
    // Both slow handlers and the fast one share this mutex; wait_for below releases it while
    // waiting.
    std::unique_lock<std::mutex> lock(state->mutex);
    if (request.URI == "/fast") {
      state->inside_seen_by_fast = state->inside;
      response.Body = "fast";
      return;
    }
    ++state->inside;
    state->changed.notify_all();
    // Blocks a slow handler until the test sets release, or until kLimit.
    state->changed.wait_for(lock, kLimit, [&] { return state->release; });
    --state->inside;
    response.Body = "slow";
  });
  TClient a(port_), b(port_), c(port_);
  ASSERT_TRUE(a.Send(Get("/slow")));
  ASSERT_TRUE(b.Send(Get("/slow")));
  // Both slow handlers are running at the same time...
  EXPECT_TRUE(state->WaitFor([&] { return state->inside == 2; }));
  // ...and a third connection is still served while they run.
  const auto fast = c.Exchange(Get("/fast"));
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->body(), "fast");
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // 2 proves that the fast handler ran while both slow handlers were still blocked.
    EXPECT_EQ(state->inside_seen_by_fast, 2);
    state->release = true;
  }
  state->changed.notify_all();
  // After release both slow handlers return, and each connection gets its own answer.
  const auto slow_a = a.Read(), slow_b = b.Read();
  ASSERT_TRUE(slow_a && slow_b);
  EXPECT_EQ(slow_a->body(), "slow");
  EXPECT_EQ(slow_b->body(), "slow");
}

TEST_F(HttpServerTest, WriteNowAnswersBeforeTheHandlerReturns) {
  struct TState : TSignal {
    bool client_read = false;
    bool handler_saw_read = false;
    std::vector<std::string> events;
  };
  auto state = std::make_shared<TState>();
  Start([state](const THttpConnection&, THttpRequest& request, THttpResponse& response) {
    if (request.URI == "/early") {
      response.Body = "early";
      // Sends the answer now, while the handler is still running below.
      response.WriteNow();
      response.Body = "late";  // nothing more is sent for this request
      std::unique_lock<std::mutex> lock(state->mutex);
      // The handler waits until the client has read the early answer, which proves the answer left
      // before the handler returned.
      state->handler_saw_read =
          state->changed.wait_for(lock, kLimit, [&] { return state->client_read; });
      state->events.push_back("early returns");
      return;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->events.push_back("next runs");
    response.Body = "next";
  });
  TClient client(port_);
  // Both requests at once: the second must wait for the first handler to return.
  ASSERT_TRUE(client.Send(Get("/early") + Get("/next")));
  const auto early = client.Read();
  ASSERT_TRUE(early);
  EXPECT_EQ(early->body(), "early");
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->client_read = true;
  }
  state->changed.notify_all();
  const auto next = client.Read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body(), "next");
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_TRUE(state->handler_saw_read);
  // The event order shows that /next was handled only after /early returned.
  EXPECT_EQ(state->events, (std::vector<std::string>{"early returns", "next runs"}));
}

TEST_F(HttpServerTest, FailureEscapingTheHandlerIsAnswered500WithItsMessage) {
  Start([](const THttpConnection&, THttpRequest&, THttpResponse&) {
    // The exception's message is expected as the body of a 500 answer.
    throw Exception("Params is not a parameter list");
  });
  TClient client(port_);
  const auto answer = client.Exchange(Get("/x"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result_int(), 500u);
  EXPECT_EQ(answer->body(), "Params is not a parameter list");
}

TEST_F(HttpServerTest, LimitsAndMalformedRequestsAreRefusedAndTheServerStaysSane) {
  THttpServerOptions options;
  options.MaxHeaderSize = 1024;
  options.MaxBodySize = 1000;
  Start([](const THttpConnection&, THttpRequest&, THttpResponse& response) { response.Body = "ok"; },
        options);
  const std::string big(1500, 'b');
  struct TCase {
    std::string raw;
    unsigned status;
  };
  // Each case uses its own connection, because every refusal is expected to close it.
  const std::vector<TCase> cases = {
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1500\r\n\r\n" + big, 413},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2ee\r\n" +
           big.substr(0, 750) + "\r\n2ee\r\n" + big.substr(0, 750) + "\r\n0\r\n\r\n",
       413},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(2000, 'h') + "\r\n\r\n", 431},
      {"NOT A REQUEST\r\n\r\n", 400},
      {std::string("\x01\x02 / HTTP/1.1\r\n\r\n"), 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 40));
    TClient client(port_);
    ASSERT_TRUE(client.Ok());
    client.Send(c.raw);  // the server may refuse before the whole body is sent
    const auto answer = client.Read();
    ASSERT_TRUE(answer) << client.Error().message();
    EXPECT_EQ(answer->result_int(), c.status);
    // Every refusal announces the close and then closes.
    EXPECT_FALSE(answer->keep_alive());
    EXPECT_TRUE(client.ClosedByServer());
  }
  // A new connection after all refusals shows the server still answers.
  TClient fresh(port_);
  const auto answer = fresh.Exchange(Get("/"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "ok");
}

TEST_F(HttpServerTest, ExpectContinueGetsAnInterimAnswer) {
  Start([](const THttpConnection&, THttpRequest& request, THttpResponse& response) {
    response.Body = std::string(request.Body.Bytes());
  });
  TClient client(port_);
  ASSERT_TRUE(client.Send(
      "POST / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  // The 100 answer is parsed as a separate response before any body is sent.
  const auto interim = client.Read();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->result_int(), 100u);
  const auto answer = client.Exchange("body");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "body");
}

TEST_F(HttpServerTest, SilentConnectionIsClosedAfterTheTimeout) {
  THttpServerOptions options;
  // The client waits up to 5s for the close that follows the idle connection.
  options.RequestTimeout = 200;
  Start([](const THttpConnection&, THttpRequest&, THttpResponse& response) { response.Body = "ok"; },
        options);
  TClient client(port_);
  ASSERT_TRUE(client.Exchange(Get("/")));
  EXPECT_TRUE(client.ClosedByServer(5s));
}

TEST_F(HttpServerTest, StopClosesEveryOpenConnection) {
  Start([](const THttpConnection&, THttpRequest&, THttpResponse& response) { response.Body = "ok"; });
  // Half of them idle after an answer, half never sent a byte.
  constexpr int kConnections = 200;
  net::io_context ioc;
  std::vector<tcp::socket> sockets;
  for (int i = 0; i < kConnections; ++i) {
    sockets.emplace_back(ioc);
    sockets.back().connect(Loopback(port_));
  }
  const std::string request = Get("/");
  for (int i = 0; i < kConnections; i += 2) {
    net::write(sockets[i], net::buffer(request));
    beast::flat_buffer buffer;
    TAnswer answer;
    http::read(sockets[i], buffer, answer);
    ASSERT_EQ(answer.body(), "ok");
  }
  // A connect returning on the client side does not mean the server has counted the connection, so
  // this polls for up to 1000 × 10ms.
  for (int tries = 0; server_.ConnectionCount() < kConnections && tries < 1000; ++tries)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_.ConnectionCount(), static_cast<std::size_t>(kConnections));

  const auto started = std::chrono::steady_clock::now();
  server_.Stop();
  // Stop must not wait for the idle or silent connections to send anything.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // generous; closing is immediate
  EXPECT_FALSE(server_.Listening());
  EXPECT_EQ(server_.ConnectionCount(), 0u);

  int closed = 0, finished = 0;
  std::array<char, 64> scratch{};
  net::steady_timer guard(ioc, kLimit);
  for (tcp::socket& s : sockets)
    s.async_read_some(net::buffer(scratch), [&](beast::error_code ec, std::size_t) {
      // An abort comes only from the guard closing the socket, so it is not counted as closed by
      // the server.
      if (ec && ec != net::error::operation_aborted) ++closed;
      // The last read to finish cancels the guard so that run_for can return early.
      if (++finished == kConnections) guard.cancel();
    });
  guard.async_wait([&](beast::error_code ec) {
    // A set ec means the last read cancelled the guard; otherwise kLimit passed and the sockets
    // are closed to end their reads.
    if (ec) return;  // every socket has its outcome
    for (tcp::socket& s : sockets) s.close();
  });
  ioc.run_for(kLimit + 1s);
  EXPECT_EQ(closed, kConnections);
  tcp::socket late(ioc);
  beast::error_code ec;
  // With the listener gone, a new connect must fail.
  late.connect(Loopback(port_), ec);
  EXPECT_TRUE(ec);
}

TEST_F(HttpServerTest, StopFromAHandlerIsRefused) {
  std::string message;
  Start([&](const THttpConnection&, THttpRequest&, THttpResponse& response) {
    try {
      // The handler catches the refusal and goes on, so the answer is still written.
      server_.Stop();
    } catch (const Exception& e) {
      message = e.what();
    }
    response.Body = "still here";
  });
  TClient client(port_);
  const auto answer = client.Exchange(Get("/"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "still here");
  EXPECT_EQ(message, "The HTTP server cannot be stopped from one of its own requests");
}

TEST_F(HttpServerTest, PortInUseRaisesTheSystemMessage) {
  Start([](const THttpConnection&, THttpRequest&, THttpResponse&) {});
  THttpServer second;
  THttpServerOptions options;
  options.BindAddress = "127.0.0.1";
  options.Port = port_;
  try {
    // Binding the port the first server already holds must raise the operating system's own
    // message.
    second.Start(options);
    FAIL() << "the port was bound twice";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Address already in use");
  }
  EXPECT_FALSE(second.Listening());
  // A failed Start leaves the server not listening and reporting port 0.
  EXPECT_EQ(second.Port(), 0);
}

// A throw-away certificate and encrypted key made by the openssl command line.
class HttpServerTlsTest : public HttpServerTest {
 protected:
  void SetUp() override {
    // Skips rather than fails where the tool is missing; TearDown still runs, and an empty dir_
    // makes it remove nothing.
    if (std::system("openssl version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "the openssl command line is not installed";
    dir_ = std::filesystem::temp_directory_path() /
           ("quitandeiro_tls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // A self-signed EC certificate for localhost, with its key encrypted under the password
    // "secret" that Tls uses by default.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 "
        "-subj /CN=localhost -passout pass:secret -keyout " + Key() + " -out " + Cert() +
        " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override {
    HttpServerTest::TearDown();
    // dir_ is empty when SetUp skipped before setting it.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Key() const { return (dir_ / "key.pem").string(); }
  std::string Cert() const { return (dir_ / "cert.pem").string(); }
  // Each call builds new options, so a case may change its copy without touching the others.
  std::shared_ptr<THttpTlsOptions> Tls(std::string password = "secret") const {
    auto tls = std::make_shared<THttpTlsOptions>();
    tls->CertFile = Cert();
    tls->PrivateKeyFile = Key();
    tls->PrivateKeyPassword = std::move(password);
    return tls;
  }

  std::filesystem::path dir_;
};

TEST_F(HttpServerTlsTest, RoundTripOverTls) {
  THttpServerOptions options;
  options.Tls = Tls();
  Start([](const THttpConnection&, THttpRequest& request, THttpResponse& response) {
    response.Body = request.Secure ? "secure " + request.URI : "plain";
  }, options);
  // Secure reports that the options carried TLS settings.
  EXPECT_TRUE(server_.Secure());

  // The client trusts exactly the throw-away certificate, so the handshake proves it is served.
  ssl::context client_tls(ssl::context::tls_client);
  client_tls.load_verify_file(Cert());
  // With verify_peer the handshake succeeds only if the server presents the throw-away
  // certificate.
  client_tls.set_verify_mode(ssl::verify_peer);
  TBasicClient<beast::ssl_stream<beast::tcp_stream>> client(port_, &client_tls);
  ASSERT_TRUE(client.Ok()) << client.Error().message();
  const auto first = client.Exchange(Get("/one"));
  const auto second = client.Exchange(Get("/two"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body(), "secure /one");
  EXPECT_EQ(second->body(), "secure /two");

  // Plain HTTP on the TLS port gets nowhere.
  TClient plain(port_);
  plain.Send(Get("/"));
  // A plain request on the TLS port never yields an HTTP answer.
  EXPECT_FALSE(plain.Read());
}

TEST_F(HttpServerTlsTest, FilesThatDoNotLoadRaiseAndLeaveTheServerStopped) {
  struct TCase {
    const char* what;
    std::shared_ptr<THttpTlsOptions> tls;
    // The TLS library's own words; a wrong password fails in more than one way (a wrong key
    // usually, but not always, shows as bad padding).
    std::string message;
  };
  auto missing_cert = Tls();
  missing_cert->CertFile = (dir_ / "missing.pem").string();
  auto key_as_cert = Tls();
  // The key file has no certificate block, so loading it as a certificate fails.
  key_as_cert->CertFile = Key();
  const std::vector<TCase> cases = {
      {"wrong key password", Tls("not the password"), ""},
      {"missing certificate", missing_cert, "No such file or directory"},
      {"key file as certificate", key_as_cert, "no start line"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    THttpServer server;
    THttpServerOptions options;
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    options.Tls = c.tls;
    try {
      server.Start(options);
      ADD_FAILURE() << "started";
    } catch (const Exception& e) {
      // Whatever the TLS library says, the message must not be empty.
      EXPECT_STRNE(e.what(), "");
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // A Start that raised must leave the server not listening.
    EXPECT_FALSE(server.Listening());
  }
}

}  // namespace
}  // namespace quitandeiro
