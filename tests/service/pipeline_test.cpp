// The whole pipeline over real HTTP on loopback: a service pooler with a data module shaped like
// the delivery program's, Basic credentials, and a client written with Boost.Beast.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "events/delivery_module.h"
#include "service/request_pipeline.h"
#include "service/service_pooler.h"
#include "wire/encoding.h"
#include "wire/params.h"

namespace quitandeiro {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// Status, reason, body and headers of one response, copied out of the Beast message so the tests
// compare plain strings.
struct TReply {
  int status = 0;
  std::string reason;
  std::string body;
  std::string content_type;
  // An absent header gives an empty string instead of throwing; the std::map lookup is
  // case-sensitive against the names as they were read.
  std::string header(const char* name) const { return headers.count(name) ? headers.at(name) : ""; }
  std::map<std::string, std::string> headers;
};

// Starts a live service pooler on a loopback port before each test and stops it after, so each
// test talks to a freshly configured server over real sockets.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; BoundPort, read after activation, reports which
    // one, and every Send connects to the port_ taken from it.
    pooler_.ServicePort = 0;
    pooler_.BindAddress = "127.0.0.1";
    // Registers the delivery data module class, under the name TMD, as the class that serves the
    // calls.
    pooler_.SetServerMethodClass(TServerMethodClass::Of<testing::TDeliveryModule>("TMD"));
    auto auth = std::make_shared<TRestServerAuthOptionParams>();
    // Basic authorization with a fixed user and password; Send builds the matching Authorization
    // header unless asked to leave credentials out.
    auth->SetAuthorizationOption(rstAOBasic);
    auth->BasicOptions()->Username = "entregador";
    auth->BasicOptions()->Password = "s3nha-de-teste";
    pooler_.SetAuthenticationOptions(auth);
    // With CORS on, replies carry Access-Control-Allow-Origin, which the first two tests check.
    pooler_.CORS = true;
    // The pipeline is installed before SetActive, here and in the token fixture, so the server has
    // its handlers when it starts taking connections.
    InstallRequestPipeline(pooler_);
    pooler_.SetActive(true);
    port_ = pooler_.BoundPort();
  }
  // Stops whichever server is running, including the one the TLS test restarts with certificates.
  void TearDown() override { pooler_.SetActive(false); }

  // true sends the fixture's Basic credentials; false passes an empty authorization, which Request
  // turns into no Authorization header at all.
  TReply Send(http::verb verb, const std::string& target, const std::string& body = {},
              const std::string& content_type = {}, bool credentials = true) {
    return Send(verb, target, body, content_type,
                credentials ? "Basic " + BytesToBase64("entregador:s3nha-de-teste") : "");
  }
  // Opens a new TCP connection for each call, writes one request and reads one response; the
  // socket closes when it leaves scope, so no connection is reused between calls.
  TReply Send(http::verb verb, const std::string& target, const std::string& body,
              const std::string& content_type, const std::string& authorization) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(port_)));
    http::request<http::string_body> req = Request(verb, target, body, content_type, authorization);
    http::write(socket, req);
    return Read(socket);
  }

  // Version 11 is Beast's encoding of HTTP/1.1; an empty authorization or content type leaves that
  // header out, and prepare_payload sets Content-Length from the body, 0 for an empty one.
  static http::request<http::string_body> Request(http::verb verb, const std::string& target,
                                                  const std::string& body,
                                                  const std::string& content_type,
                                                  const std::string& authorization) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    // This user agent shows up in the text given to the OnLastRequest hook, which
    // HooksSeeRequestsAndAnswers compares exactly.
    req.set(http::field::user_agent, "pipeline-test");
    if (!authorization.empty()) req.set(http::field::authorization, authorization);
    if (!content_type.empty()) req.set(http::field::content_type, content_type);
    req.body() = body;
    req.prepare_payload();
    return req;
  }

  // A template so the same reader serves the plain socket and the TLS stream; it reads one whole
  // response into a string body.
  template <class Stream>
  static TReply Read(Stream& stream) {
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    TReply reply;
    reply.status = static_cast<int>(res.result_int());
    reply.reason = std::string(res.reason());
    reply.body = res.body();
    // A header name that appears twice keeps only its last value in the map.
    for (const auto& f : res) reply.headers[std::string(f.name_string())] = std::string(f.value());
    reply.content_type = reply.header("Content-Type");
    return reply;
  }

  TRESTServicePooler pooler_;
  int port_ = 0;
};

// A form-encoded POST must come back as the JSON envelope: a PARAMS list holding Entrada as an
// in-out value with its text in Base64, and the module's OK result.
TEST_F(PipelineTest, TypicalCallAnswersTheEnvelopeWithEntrada) {
  const TReply reply =
      Send(http::verb::post, "/ListaEntrega", "Entrada=123", "application/x-www-form-urlencoded");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("{\"PARAMS\":["), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("\"Direction\":\"odINOUT\""), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("\"ENTRADA\":\"" + TextToBase64("123") + "\""), std::string::npos)
      << reply.body;
  // The expected text has two spaces after the comma, so it matches the server's output byte for
  // byte.
  EXPECT_NE(reply.body.find("\"RESULT\":[{\"MESSAGE\":\"OK\",  \"RESULT\":\"OK\"}]"),
            std::string::npos)
      << reply.body;
  // Present because CORS was switched on in SetUp.
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
}

// The query-string form of a call succeeds, then the error paths: no credentials, an unknown
// method, a path with dot segments, the root page and a CORS preflight.
TEST_F(PipelineTest, GetWithQueryAndRoutingErrors) {
  const TReply get = Send(http::verb::get, "/ListaEntrega?Entrada=abc");
  EXPECT_EQ(get.status, 200) << get.body;
  EXPECT_NE(get.body.find(TextToBase64("abc")), std::string::npos) << get.body;

  // The same call without an Authorization header is refused with 401.
  EXPECT_EQ(Send(http::verb::get, "/ListaEntrega", {}, {}, false).status, 401);
  const TReply unknown = Send(http::verb::get, "/NaoExiste");
  EXPECT_EQ(unknown.status, 404) << unknown.body;
  // The path with dot segments gets 404, and its body is the status line text itself.
  const TReply traversal = Send(http::verb::get, "/../etc/passwd");
  EXPECT_EQ(traversal.status, 404);
  EXPECT_EQ(traversal.body, "HTTP/1.1 404 Url Not Found");
  // The root path serves an HTML page rather than an event call.
  const TReply page = Send(http::verb::get, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.content_type.find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find("REST Server - CORE"), std::string::npos);
  // OPTIONS without credentials still gets the CORS header and an empty body, since browsers send
  // preflight requests without Authorization.
  const TReply options = Send(http::verb::options, "/ListaEntrega", {}, {}, false);
  EXPECT_EQ(options.header("Access-Control-Allow-Origin"), "*");
  EXPECT_TRUE(options.body.empty());
}

// Reads the event catalogue back through the parameter parser, then checks that
// datacompression=true makes the body zlib data.
TEST_F(PipelineTest, CatalogueAndCompression) {
  const TReply catalogue = Send(http::verb::get, "/GETEVENTS");
  EXPECT_EQ(catalogue.status, 200) << catalogue.body;
  TWsParams params;
  const std::string_view b = catalogue.body;
  // Keeps the text between the first [ and the last "], \"RESULT\"", which is the contents of the
  // PARAMS array, and parses it as a parameter list.
  const std::size_t start = b.find("[") + 1;
  const std::size_t end = b.rfind("], \"RESULT\"");
  params.FromJSON(b.substr(start, end - start));
  ASSERT_NE(params.GetRecName("Result"), nullptr) << catalogue.body;
  EXPECT_EQ(params.GetRecName("Result")->AsString(),
            "[" + std::string(testing::kDeliveryCatalogue) + "]");

  const TReply packed = Send(http::verb::get, "/ListaEntrega?Entrada=zip&datacompression=true");
  ASSERT_EQ(packed.status, 200);
  // A 64 KiB output buffer; uncompress sets len to the real inflated size, and a larger reply
  // would fail the Z_OK check.
  std::string inflated(1 << 16, '\0');
  uLongf len = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &len,
                       reinterpret_cast<const Bytef*>(packed.body.data()),
                       static_cast<uLong>(packed.body.size())),
            Z_OK);
  inflated.resize(len);
  // The inflated data starts with an 8-byte length, read in host byte order, that must equal the
  // number of bytes after it.
  std::uint64_t length = 0;
  std::memcpy(&length, inflated.data(), 8);
  EXPECT_EQ(length, inflated.size() - 8);
  EXPECT_NE(inflated.find("\"RESULT\":["), std::string::npos) << inflated;
}

// With wsassyncexec the server answers at once with a fixed status message instead of the module's
// envelope.
TEST_F(PipelineTest, AsynchronousCallAnswersFirst) {
  const TReply reply = Send(http::verb::get, "/ListaEntrega?Entrada=x&wsassyncexec=true");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"status\":\"OK\", \"assyncmsg\":\"AssyncCommand Executed\"}");
}

// The hooks are set after SetUp has already activated the server, and each must fire exactly once
// for one call.
TEST_F(PipelineTest, HooksSeeRequestsAndAnswers) {
  std::vector<std::string> requests, answers;
  pooler_.OnLastRequest = [&](const std::string& v) { requests.push_back(v); };
  pooler_.OnLastResponse = [&](const std::string& v) { answers.push_back(v); };
  Send(http::verb::get, "/ListaEntrega?Entrada=1");
  ASSERT_EQ(requests.size(), 1u);
  // The request hook gets the user agent, a CRLF, then the request line.
  EXPECT_EQ(requests[0], "pipeline-test\r\nGET /ListaEntrega?Entrada=1 HTTP/1.1");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("\"PARAMS\""), std::string::npos);
  // No answer handed to the hook may contain the password.
  for (const std::string& a : answers) EXPECT_EQ(a.find("s3nha"), std::string::npos);
}

}  // namespace
}  // namespace quitandeiro

namespace quitandeiro {
namespace {

// Writes raw bytes on a fresh connection and reads whatever comes back until the server closes
// or a second passes; the server must answer or close, never hang or die.
std::string RawExchange(int port, const std::string& bytes) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(
      tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  boost::asio::write(socket, boost::asio::buffer(bytes));
  // Half-closing the send side tells the server no more bytes will come, so a truncated request
  // ends rather than waits for data.
  socket.shutdown(tcp::socket::shutdown_send);
  std::string out;
  boost::system::error_code ec;
  std::array<char, 4096> buf;
  // A one-second receive timeout makes read_some fail if the server neither answers nor closes,
  // which ends the loop below.
  const timeval tv{1, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (true) {
    const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
    // An error (timeout, reset or end of stream) or a zero-byte read ends the reading.
    if (ec || n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

// Malformed and random requests must each get either no reply or a reply that begins with an
// HTTP/1.1 status line, and the server must still serve a proper call afterwards.
TEST_F(PipelineTest, GarbageCorpusThroughTheSocket) {
  // A fixed seed makes the random part of the corpus the same on every run.
  std::mt19937 rng(2121);
  // Hand-made cases: empty input, bare line ends, a missing request line part, an unknown version,
  // an oversized Content-Length, a bad chunk, broken percent escapes with dot segments, a cut-off
  // multipart body, bad Basic and Bearer values, and a 70000-byte line.
  std::vector<std::string> corpus = {
      "",
      "\r\n\r\n",
      "GET\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "POST /ListaEntrega HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
      "POST /ListaEntrega HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET /%zz%u12%uD800%%%/../..%2e%2e/x HTTP/1.1\r\nHost: a\r\n\r\n",
      "POST /ListaEntrega HTTP/1.1\r\nHost: a\r\nContent-Type: multipart/form-data; "
      "boundary=xx\r\nContent-Length: 40\r\n\r\n--xx\r\nContent-Disposition: form-data\r\n",
      "GET /ListaEntrega HTTP/1.1\r\nAuthorization: Basic !!!!\r\n\r\n",
      "GET /ListaEntrega HTTP/1.1\r\nAuthorization: Bearer a.b.c\r\n\r\n",
      std::string(70000, 'A') + "\r\n\r\n",
  };
  // 40 random blobs of 0 to 599 bytes; odd rounds put them behind a POST header announcing 600
  // bytes, more than any blob holds, so the body always ends short.
  for (int i = 0; i < 40; ++i) {
    std::string junk(rng() % 600, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    corpus.push_back((i % 2 ? "POST /ListaEntrega HTTP/1.1\r\nContent-Length: 600\r\n\r\n" : "") +
                     junk);
  }
  for (const std::string& bytes : corpus) {
    const std::string reply = RawExchange(port_, bytes);
    // An empty reply, meaning the server closed without answering, is accepted; any other reply
    // must start with a status line.
    if (!reply.empty()) {
      EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << reply.substr(0, 80);
    }
  }
  // The service still answers a proper call.
  EXPECT_EQ(Send(http::verb::get, "/ListaEntrega?Entrada=ok").status, 200);
}

// A module that issues tokens to any caller naming a user.
class TTokenModule : public testing::TDeliveryModule {
 public:
  // Accepts a GetToken call only when the parameters include usuario and issues a token for that
  // name; without it, accept is false and the call is refused.
  TTokenModule() {
    OnGetToken = [](const std::string&, const std::string&, TWsParams& params,
                    TRestAuthTokenParam& token, int&, std::string&, std::string& token_id,
                    bool& accept) {
      const TJSONParam* user = params.GetRecName("usuario");
      accept = user != nullptr;
      if (accept) token_id = token.GetToken(user->AsString());
    };
  }
};

// The same live server with Bearer tokens instead of Basic, served by the token-issuing module.
class PipelineTokenTest : public PipelineTest {
 protected:
  // Replaces the base SetUp rather than calling it, so the pooler is configured only once and CORS
  // stays off here.
  void SetUp() override {
    pooler_.ServicePort = 0;
    pooler_.BindAddress = "127.0.0.1";
    pooler_.SetServerMethodClass(TServerMethodClass::Of<TTokenModule>("TMD"));
    auto auth = std::make_shared<TRestServerAuthOptionParams>();
    auth->SetAuthorizationOption(rstAOBearer);
    auth->TokenOptions()->TokenHash = "chave-de-teste";
    auth->TokenOptions()->ServerSignature = "Quitandeiro";  // tokens that expire carry it
    // A token stamped 3600 seconds back is expected to be refused as expired under this LifeCycle.
    auth->TokenOptions()->LifeCycle = 60;
    pooler_.SetAuthenticationOptions(auth);
    InstallRequestPipeline(pooler_);
    pooler_.SetActive(true);
    port_ = pooler_.BoundPort();
  }
  // Direct access to the token settings the server uses, for minting tokens outside HTTP.
  TRestAuthTokenParam& Tokens() { return *pooler_.AuthenticationOptions()->TokenOptions(); }
};

// Gets a token over HTTP, uses it, then checks that a missing, altered, expired or wrong-kind
// credential is refused and sees none of the module's output.
TEST_F(PipelineTokenTest, TokensAreIssuedAcceptedAndRefusedOverHttp) {
  // An empty authorization string, so GetToken is reached with no credentials at all.
  const TReply issued = Send(http::verb::post, "/GetToken", "usuario=bia",
                             "application/x-www-form-urlencoded", std::string());
  ASSERT_EQ(issued.status, 200) << issued.body;
  const std::string prefix = "{\"token\":\"";
  ASSERT_EQ(issued.body.rfind(prefix, 0), 0u) << issued.body;
  // Strips the {"token":" prefix and the two closing characters, quote and brace: a body
  // {"token":"abc"} leaves abc.
  const std::string token =
      issued.body.substr(prefix.size(), issued.body.size() - prefix.size() - 2);

  const TReply used = Send(http::verb::get, "/ListaEntrega?Entrada=7", "", "", "Bearer " + token);
  EXPECT_EQ(used.status, 200) << used.body;
  EXPECT_NE(used.body.find("\"RESULT\":[{\"MESSAGE\":\"OK\""), std::string::npos) << used.body;

  std::string tampered = token;
  // Swaps the character three places after the first dot between A and B, which always changes it,
  // so the token differs from the one issued.
  const std::size_t middle = tampered.find('.') + 3;
  tampered[middle] = tampered[middle] == 'A' ? 'B' : 'A';
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // GetToken called with a time one hour back; its reply has the same JSON wrapping as the HTTP
  // one, so the same slicing yields the bare token.
  const std::string old = Tokens().GetToken("bia", now - 3600);
  const std::string expired = old.substr(prefix.size(), old.size() - prefix.size() - 2);
  for (const std::string& bad : {std::string(), "Bearer " + tampered, "Bearer " + expired,
                                 "Basic " + BytesToBase64("bia:x")}) {
    const TReply refused = Send(http::verb::get, "/ListaEntrega?Entrada=7", "", "", bad);
    EXPECT_EQ(refused.status, 401) << bad;
    // A refused call must not carry the module's output.
    EXPECT_EQ(refused.body.find("ENTRADA"), std::string::npos) << refused.body;
  }
  // Refused by the module's handler.
  EXPECT_EQ(Send(http::verb::post, "/GetToken", "", "", std::string()).status, 404);
}

// The whole service behind TLS, with a throw-away certificate made by the openssl command line.
TEST_F(PipelineTest, TypicalCallOverTls) {
  // The test is skipped rather than failed when the openssl tool is not available.
  if (std::system("openssl version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the openssl command line is not installed";
  // The process id in the directory name keeps test processes running at the same time from
  // sharing key files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quitandeiro_pipeline_tls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 "
      "-subj /CN=localhost -passout pass:segredo -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Stops the server started by SetUp so the certificate settings take effect on restart; the port
  // is read again since it may change.
  pooler_.SetActive(false);
  pooler_.SSLCertFile = cert;
  pooler_.SSLPrivateKeyFile = key;
  pooler_.SSLPrivateKeyPassword = "segredo";  // TLS needs all three settings
  pooler_.SetActive(true);
  port_ = pooler_.BoundPort();
  EXPECT_TRUE(pooler_.Secure());

  namespace ssl = boost::asio::ssl;
  boost::asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  // The client trusts only the certificate it just made and verifies the peer, so the handshake
  // fails unless the server presents that certificate.
  tls.load_verify_file(cert);
  tls.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<tcp::socket> stream(io, tls);
  stream.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                            static_cast<unsigned short>(port_)));
  stream.handshake(ssl::stream_base::client);
  for (const char* value : {"123", "456"}) {  // two calls on one connection
    http::write(stream, Request(http::verb::post, "/ListaEntrega", std::string("Entrada=") + value,
                                "application/x-www-form-urlencoded",
                                "Basic " + BytesToBase64("entregador:s3nha-de-teste")));
    const TReply reply = Read(stream);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.body.find("\"ENTRADA\":\"" + TextToBase64(value) + "\""), std::string::npos)
        << reply.body;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quitandeiro
