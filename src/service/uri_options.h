// TRestUriOptions: where one request is routed. The values are stored lower-cased so every later
// comparison with context, route and event names ignores letter case on the request side.
#pragma once

#include <string>
#include <string_view>

#include "wire/text.h"

namespace quitandeiro {

class TRestUriOptions {
 public:
  // Server context or data route: the first of up to three routing segments.
  const std::string& BaseServer() const { return base_server_; }
  void SetBaseServer(std::string_view value) { base_server_ = LowerAscii(value); }

  // Data route when both a context and a route are in use.
  const std::string& DataUrl() const { return data_url_; }
  void SetDataUrl(std::string_view value) { data_url_ = LowerAscii(value); }

  // Server-event component (or its context name); one leading "/" is dropped.
  const std::string& ServerEvent() const { return server_event_; }
  void SetServerEvent(std::string_view value) { server_event_ = LowerWithoutSlash(value); }

  // Event or pooler method name; one leading "/" is dropped.
  const std::string& EventName() const { return event_name_; }
  void SetEventName(std::string_view value) { event_name_ = LowerWithoutSlash(value); }

  void Clear() {
    base_server_.clear();
    data_url_.clear();
    server_event_.clear();
    event_name_.clear();
  }

 private:
  static std::string LowerWithoutSlash(std::string_view value) {
    std::string text = LowerAscii(value);
    if (!text.empty() && text.front() == '/') text.erase(0, 1);
    return text;
  }

  std::string base_server_;
  std::string data_url_;
  std::string server_event_;
  std::string event_name_;
};

}  // namespace quitandeiro
