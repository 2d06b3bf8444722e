/*
 * Routes one request through the data module and records the outcome in the request's
 * TDispatchState. The order is: the welcome gate, then pooler methods, then GETEVENTS, then server
 * events, and last the server contexts. Result carries the status or answer text and ErrorCode the
 * HTTP status. When server events and contexts are both tried, the code keeps whichever status and
 * text are more telling.
 */
#include "pooler/dispatcher.h"

#include "events/event_execution.h"
#include "events/server_context.h"
#include "pooler/pooler_methods.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// The output parameters of the catalogue call, created when the request did not send them.
void EnsureOutputParam(TWsParams& params, const char* name) {
  // A parameter the client already sent is left as it is, direction included.
  if (params.GetRecName(name) != nullptr) return;
  params.CreateParam(name).SetObjectDirection(odOUT);
}

bool RunCatalogueCall(TServerMethodDataModule& module, TWsParams& params, TDispatchState& state) {
  EnsureOutputParam(params, "Error");
  EnsureOutputParam(params, "MessageError");
  EnsureOutputParam(params, "Result");
  BuildEventCatalogue(module, params, state.ServerEvent);
  // The catalogue call's outcome is read back from the Error and MessageError parameters after it
  // runs.
  const TJSONParam* error = params.GetRecName("Error");
  // Error being false means success. Otherwise the MessageError text, even when empty, becomes the
  // result.
  if (error != nullptr && !error->AsBoolean()) {
    state.Result = kDispatchOK;
  } else if (const TJSONParam* message = params.GetRecName("MessageError")) {
    state.Result = message->AsString();
  } else {
    state.Result = kDispatchNOK;
    state.ErrorCode = 500;
  }
  return state.Result == kDispatchOK;
}

}  // namespace

bool DispatchServerMethod(TServerMethodDataModule& module, TWsParams& params,
                          TDispatchState& state) {
  const std::string method = UpperAscii(state.EventName);
  // After a refused welcome, only GETEVENTS is let through, and only when ForceWelcomeAccess is
  // off.
  if (!state.WelcomeAccepted) {
    if (method == "GETEVENTS" && !state.ForceWelcomeAccess)
      return RunCatalogueCall(module, params, state);
    state.Result = kDispatchWelcomeRefused;
    // With ForceWelcomeAccess, the refusal is also marked in the parameters. When there is no
    // MessageError parameter, a status below 1 or of 200 becomes 500, so the refusal is never
    // answered as a success.
    if (state.ForceWelcomeAccess) {
      if (TJSONParam* error = params.GetRecName("Error")) error->SetAsBoolean(true);
      TJSONParam* message = params.GetRecName("MessageError");
      if (message != nullptr)
        message->SetAsString("Invalid welcomemessage...");
      else if (state.ErrorCode < 1 || state.ErrorCode == 200)
        state.ErrorCode = 500;
    }
    return false;
  }

  bool pooler_answer = false;
  // RunPoolerMethod returns whether it took the method. Its own answer comes back in
  // pooler_answer.
  if (RunPoolerMethod(module, method, params, state, pooler_answer)) return pooler_answer;
  if (method == "GETEVENTS") return RunCatalogueCall(module, params, state);

  // The server events get the request first.
  std::string remembered;
  // With CompareContext, the server-event name is held back from the event attempt and put back
  // for the contexts further down.
  if (state.CompareContext) remembered = std::move(state.ServerEvent), state.ServerEvent.clear();
  // A copy is used so that an event attempt which does not take the name leaves state.ContentType
  // unchanged.
  std::string content_type = state.ContentType;
  if (RunServerEvent(module, method, state.RequestHeader, state.RequestType, state.AccessTag,
                     content_type, state.ErrorCode, state.JsonMode, params, state.Result,
                     state.ServerEvent)) {
    state.ContentType = std::move(content_type);
    // An event that handled the request but left Result empty still makes this return false.
    return !state.Result.empty();
  }

  // No event took the name: the contexts set their own status. When they do not answer either,
  // the name is unknown and the event attempt's 404 and text stand, rather than a 200.
  const int event_status = state.ErrorCode;
  std::string event_result = state.Result;
  // The status is reset to 200 so it can be told whether the contexts set one. For example, the
  // event attempt leaves 404, the contexts leave 200, and 404 is restored below.
  state.ErrorCode = 200;
  if (state.CompareContext) state.ServerEvent = std::move(remembered);
  bool error = false;
  std::string result;
  const bool handled = DispatchServerContext(
      module, method, state.ErrorCode, state.RequestHeader, state.Mark, state.RequestType, params,
      error, state.ContextStream, state.ContentType, result, state.ServerEvent);
  state.ContextAnswer = handled;
  if (handled) {
    state.Result = std::move(result);
    return true;
  }
  if (state.ErrorCode == 200) state.ErrorCode = event_status;
  // Context text wins when there is any; otherwise the event attempt's text stands.
  state.Result = result.empty() ? std::move(event_result) : std::move(result);
  return false;
}

}  // namespace quitandeiro
