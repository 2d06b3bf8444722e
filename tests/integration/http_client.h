// Calls the service as client components do: the parameters as multipart text fields holding
// each parameter's JSON form, with Basic credentials.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <string>
#include <utility>

#include "wire/encoding.h"
#include "wire/params.h"

namespace quitandeiro::testing {

// Returns the status and the body.
inline std::pair<int, std::string> CallService(int port, const std::string& method,
                                               const TWsParams& params,
                                               const std::string& credentials) {
  namespace beast = boost::beast;
  namespace http = beast::http;
  using tcp = boost::asio::ip::tcp;
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(
      tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  http::request<http::string_body> req{http::verb::post, "/" + method, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::authorization, "Basic " + BytesToBase64(credentials));
  req.set(http::field::content_type, "multipart/form-data; boundary=limite");
  std::string body;
  for (int i = 0; i < params.Count(); ++i) {
    const TJSONParam& p = *params.Items(i);
    body += "--limite\r\nContent-Disposition: form-data; name=\"" + p.ParamName() + "\"\r\n\r\n" +
            p.ToJSON() + "\r\n";
  }
  req.body() = body + "--limite--\r\n";
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return {static_cast<int>(res.result_int()), res.body()};
}

// The parameters of ExecuteCommandJSON for a query on the named pooler.
inline void QueryParams(TWsParams& params, const std::string& pooler, const std::string& sql) {
  params.CreateParam("Pooler", pooler);
  params.CreateParam("SQL", sql);
  params.CreateParam("Execute").SetAsBoolean(false);
  params.CreateParam("Error").SetAsBoolean(false);
  params.CreateParam("MessageError").SetObjectDirection(odOUT);
  params.CreateParam("RowsAffected").SetAsInteger(0);
  params.CreateParam("Result").SetObjectDirection(odOUT);
}

// The text of the "result" output parameter of an answer, decoded; empty when absent.
inline std::string ResultText(const std::string& body) {
  const std::size_t key = body.find("\"result\":\"");
  if (key == std::string::npos) return {};
  const std::size_t start = key + 10, end = body.find('"', start);
  return Base64ToText(body.substr(start, end - start));
}

}  // namespace quitandeiro::testing
