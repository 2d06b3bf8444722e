// HTTP methods an event or a context accepts, and the answer to a method it does not.
#pragma once

#include <initializer_list>
#include <string>

#include "wire/enums.h"

namespace quitandeiro {

// A set of TWsRoute values.
class TWsRoutes {
 public:
  TWsRoutes() = default;
  TWsRoutes(std::initializer_list<TWsRoute> routes) {
    for (TWsRoute r : routes) Include(r);
  }
  void Include(TWsRoute route) { bits_ |= Bit(route); }
  void Exclude(TWsRoute route) { bits_ &= ~Bit(route); }
  bool Contains(TWsRoute route) const { return (bits_ & Bit(route)) != 0; }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const TWsRoutes&) const = default;

 private:
  static unsigned Bit(TWsRoute route) { return 1u << static_cast<unsigned>(route); }
  unsigned bits_ = 0;
};

// The answer text of the OK status document (two blanks after the comma).
inline constexpr const char* kStatusOK = "{\"MESSAGE\":\"OK\",  \"RESULT\":\"OK\"}";

// True when routes accept the request type (its own route or crAll). Otherwise result and
// status say why: 403 with the accepted methods, or 500 when the set accepts none.
bool CheckRoute(const TWsRoutes& routes, TRequestType request_type, std::string& result,
                int& status_code);

}  // namespace quitandeiro
