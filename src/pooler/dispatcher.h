// The one call through which a routed, authenticated request reaches its data module: the
// pooler methods, the catalogue call GETEVENTS, the server events and, when no event takes the
// name, the server contexts, all gated by the outcome of the welcome check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/data_module.h"
#include "pooler/connection_defs.h"
#include "wire/enums.h"
#include "wire/params.h"
#include "wire/stream.h"

namespace quitandeiro {

// The short status documents of the dispatcher.
inline constexpr const char* kDispatchOK = "{\"MESSAGE\":\"OK\",  \"RESULT\":\"OK\"}";
inline constexpr const char* kDispatchNOK = "{\"MESSAGE\":\"NOK\", \"RESULT\":\"NOK\"}";
inline constexpr const char* kDispatchBadTag =
    "{\"MESSAGE\":\"NOK\", \"RESULT\":\"Invalid Access tag...\"}";
inline constexpr const char* kDispatchBadPooler =
    "{\"MESSAGE\":\"NOK\", \"RESULT\":\"Invalid Pooler Name...\"}";
inline constexpr const char* kDispatchWelcomeRefused =
    "{\"MESSAGE\":\"NOK\", \"RESULT\":\"Invalid welcomemessage...\"}";

// The request state the dispatcher reads and writes; the pipeline owns it for one request.
struct TDispatchState {
  // In/out: the method or event name of the URL and the server-event name.
  std::string EventName;
  std::string ServerEvent;
  // Out: the status text or result text the answer is built from.
  std::string Result;
  TJsonMode JsonMode = jmEnvelope;
  // In/out: the HTTP status.
  int ErrorCode = 200;
  std::string ContentType;
  // Out: a server context answered, possibly with a stream.
  bool ContextAnswer = false;
  std::unique_ptr<TMemoryStream> ContextStream;
  // In.
  std::string PeerIP;
  std::shared_ptr<TConnectionDefs> ConnectionDefs;  // absent unless the request sent some
  bool EncodeStrings = false;
  std::string AccessTag;
  bool WelcomeAccepted = true;
  TRequestType RequestType = rtGet;
  std::string Mark;
  std::vector<std::string> RequestHeader;
  bool Binary = false;
  bool Metadata = false;
  bool BinaryCompatible = false;
  bool CompareContext = false;
  bool ForceWelcomeAccess = false;
};

// Returns true for GETEVENTS exactly when the catalogue was found, for an event that handled
// the request when its result text is not empty, and otherwise what the server contexts return.
bool DispatchServerMethod(TServerMethodDataModule& module, TWsParams& params,
                          TDispatchState& state);

}  // namespace quitandeiro
