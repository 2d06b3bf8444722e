// Running a server event for one request on the request's own data module instance, the event
// catalogue call, and the answer text built from an event's result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "events/server_events.h"
#include "module/data_module.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

// True when a server-events component is selected by the server-event name: its ContextName,
// its component name, or the module's class name, "." and the component name, ignoring ASCII
// letter case. An empty name selects a component whose ContextName is empty.
bool ServerEventsMatch(const TServerMethodDataModule& DataModule, const TWsServerEvents& Events,
                       std::string_view ServerEventName);

// Finds the event on the first matching server-events component that holds it, checks the
// access tag, the method and the event's authorization hook, fits Params and runs the handler.
// Returns whether an event was found; when none was, Result says so (if the module has any
// server-events component) and StatusCode becomes 404 unless it was set to something other
// than 200. Exceptions from hooks and handlers become Result with status 500; none escapes.
bool RunServerEvent(TServerMethodDataModule& DataModule, std::string_view EventName,
                    const std::vector<std::string>& RequestHeader, TRequestType RequestType,
                    std::string_view AccessTag, std::string& ContentType, int& StatusCode,
                    TJsonMode& JsonMode, TWsParams& Params, std::string& Result,
                    std::string_view ServerEventName);

// The catalogue call: sets the parameters "Error", "MessageError" and "Result" that Params
// holds from the catalogue of the first server-events component matching ServerEventName.
void BuildEventCatalogue(const TServerMethodDataModule& DataModule, TWsParams& Params,
                         std::string_view ServerEventName);

// The event of the first matching server-events component holding one of that name; none
// otherwise.
TWsEvent* FindServerEvent(const TServerMethodDataModule& DataModule, std::string_view EventName,
                          std::string_view ServerEventName);

// The answer text of an event call from its result and JSON mode. jmEnvelope and jmUndefined
// give {"PARAMS":[...], "RESULT":[...]} with the out and in-out parameters (a bare text result
// is quoted); jmPureJSON gives the result itself, or "{}" for a blank one when the welcome check
// accepted the call.
std::string BuildEventAnswer(const std::string& result, TJsonMode mode, const TWsParams& params,
                             bool welcome_accepted);

}  // namespace quitandeiro
