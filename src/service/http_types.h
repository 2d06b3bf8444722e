// What the HTTP layer hands the request pipeline and what the pipeline hands back: one request
// in, one answer out. The pipeline sees only these types, so it runs the same behind a real
// socket and in a test that fills them by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/stream.h"

namespace quitandeiro {

// One header line, name and value as received (names keep their letter case).
struct THttpHeader {
  std::string Name;
  std::string Value;
};

// An open file answered as a body (defined with the HTTP server).
class THttpFileBody;

class THttpRequest {
 public:
  // "GET /path?query HTTP/1.1", as received.
  std::string RawRequestLine;
  // The method word in upper case ("GET", "POST", "OPTIONS", ...).
  std::string Method;
  // The request target's path without the query string, as received (still percent-encoded).
  std::string URI;
  // URI with percent escapes decoded.
  std::string Document;
  // The text after "?" in the target, as received; empty when there is none.
  std::string QueryString;
  // "HTTP/1.1" or "HTTP/1.0".
  std::string Version;
  // Every header line in order.
  std::vector<THttpHeader> Headers;
  // The request body. For an application/x-www-form-urlencoded body the HTTP layer leaves
  // FormText holding the body text and Body empty (the body is consumed).
  TMemoryStream Body;
  std::string FormText;
  // Decoded form fields of FormText, as "name=value" lines.
  std::vector<std::string> FormFields;
  std::string ContentType;
  std::string UserAgent;
  std::string Referer;
  // Credentials of a Basic Authorization header, when one was sent and decodes.
  bool HasBasicAuth = false;
  std::string AuthUsername;
  std::string AuthPassword;
  // The peer and the local end.
  std::string PeerIP;
  int PeerPort = 0;
  std::string IPVersion;  // "4" or "6"
  int LocalPort = 0;
  bool Secure = false;

  // The raw header block: every header as "Name: value" lines joined by "\r\n".
  std::string RawHeaders() const;
  // The first header of that name (ASCII letter case ignored).
  std::optional<std::string_view> Header(std::string_view name) const;
};

class THttpResponse {
 public:
  int StatusCode = 200;
  // Empty: the standard reason text of the status code.
  std::string ReasonText;
  std::string ContentType;
  std::string CharSet;
  std::string ContentEncoding;
  // Custom headers, written in order after the standard ones.
  std::vector<THttpHeader> CustomHeaders;
  // Realm of a WWW-Authenticate: Basic challenge; empty for none.
  std::string AuthRealm;
  // The body: a text, or a stream when one is set (the stream wins).
  std::string Body;
  std::unique_ptr<TMemoryStream> BodyStream;
  // A file sent as the body straight from disk (static files); wins over Body and BodyStream.
  // It is opened by whoever sets it, so the file sent is the file that was checked.
  std::shared_ptr<THttpFileBody> BodyFile;
  // When set, the connection is closed after this answer.
  bool CloseConnection = false;

  // Sends the answer now, before the handler returns (asynchronous answers); the HTTP layer
  // sends nothing more for this request. Does nothing when it has been sent already.
  void WriteNow();
  bool Written() const { return written_; }

  // Installed by the HTTP layer: how to send an answer ahead of the handler's return.
  std::function<void(THttpResponse&)> Sender;

 private:
  bool written_ = false;
};

// The connection a request arrived on, as far as a handler may see it.
struct THttpConnection {
  std::uint64_t Id = 0;
  // Data a layer above keeps for the life of the connection (the authentication layer's
  // per-connection state, for one). The requests of one connection are handled one after
  // another, so the slot needs no lock; it is released with the connection.
  mutable std::shared_ptr<void> Attachment;
};

using THttpHandler =
    std::function<void(const THttpConnection& connection, THttpRequest& request,
                       THttpResponse& response)>;

}  // namespace quitandeiro
