/*
 * Implements the request's header helpers and the response's one-shot early send; WriteNow sets
 * written_ before calling Sender.
 */
#include "service/http_types.h"

#include "wire/text.h"

namespace quitandeiro {

std::string THttpRequest::RawHeaders() const {
  std::string out;
  for (const THttpHeader& h : Headers) {
    if (!out.empty()) out += "\r\n";
    out += h.Name;
    out += ": ";
    out += h.Value;
  }
  return out;
}

std::optional<std::string_view> THttpRequest::Header(std::string_view name) const {
  for (const THttpHeader& h : Headers)
    if (SameTextAscii(h.Name, name)) return std::string_view(h.Value);
  return std::nullopt;
}

void THttpResponse::WriteNow() {
  if (written_) return;
  // Set before Sender runs, so a second WriteNow call, even one made from inside Sender, returns
  // at once.
  written_ = true;
  if (Sender) Sender(*this);
}

}  // namespace quitandeiro
