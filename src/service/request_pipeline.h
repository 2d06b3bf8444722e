// The request pipeline: one HTTP request in, one answer out. It gathers the request's
// parameters, routes it to a server-method class, creates the request's own data module,
// authenticates, dispatches to the events and contexts (or answers a static file or the default
// page), and writes the answer in the service's JSON envelope, compressed when asked.
#pragma once

#include "service/http_types.h"

namespace quitandeiro {

class TRESTServicePooler;

// The handler for every HTTP method. Everything it produces goes into response; a failure
// that escapes the dispatch is answered 500 with its message, a request the parsers refuse 400.
void HandleRequest(TRESTServicePooler& pooler, const THttpConnection& connection,
                   THttpRequest& request, THttpResponse& response);

// Installs HandleRequest and the authentication layer's header hooks into the pooler.
void InstallRequestPipeline(TRESTServicePooler& pooler);

}  // namespace quitandeiro
