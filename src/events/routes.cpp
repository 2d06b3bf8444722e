/*
 * Decides whether a route set accepts a request's HTTP method. When it does not, it builds the
 * rejection text and status code from the methods the set does accept.
 */
#include "events/routes.h"

namespace quitandeiro {

bool CheckRoute(const TWsRoutes& routes, TRequestType request_type, std::string& result,
                int& status_code) {
  if (routes.Contains(crAll) || routes.Contains(RequestTypeToRoute(request_type))) return true;
  static constexpr struct {
    TWsRoute route;
    const char* method;
  } kMethods[] = {{crGet, "GET"}, {crPost, "POST"}, {crPut, "PUT"}, {crPatch, "PATCH"},
                  {crDelete, "DELETE"}};
  std::string list;
  for (const auto& m : kMethods) {
    if (!routes.Contains(m.route)) continue;
    if (!list.empty()) list += ", ";
    list += m.method;
  }
  // An empty set, or one holding none of the five listed routes, reaches here with an empty list.
  if (list.empty()) {
    result = "Acceptable HTTP methods not defined on server";
    status_code = 500;
  } else {
    result = "Request rejected. Acceptable HTTP methods: " + list;
    status_code = 403;
  }
  return false;
}

}  // namespace quitandeiro
