/*
 * Looks up a server event by walking a data module's components, keeping only server-events
 * components that ServerEventsMatch selects. RunServerEvent checks the access tag and the route,
 * and ExecuteEvent runs the authorization hook, parameter fitting and handler. Failure codes go
 * through SetFailureStatus, so a code a hook already chose is kept. BuildEventAnswer then shapes
 * the result using the JSON mode that RunServerEvent leaves behind.
 */
#include "events/event_execution.h"

#include <exception>

#include "wire/encoding.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

constexpr std::string_view kEncodeStrings = "wsencodestrings";

// "<class>.<component>" compared without building the text.
bool SameQualifiedName(std::string_view text, std::string_view class_name, std::string_view name) {
  // The length test rejects most names before any comparison; for class TDm and component Events1
  // only an 11-character text such as "tdm.events1" can match.
  if (text.size() != class_name.size() + 1 + name.size()) return false;
  return text[class_name.size()] == '.' &&
         SameTextAscii(text.substr(0, class_name.size()), class_name) &&
         SameTextAscii(text.substr(class_name.size() + 1), name);
}

// Texts handed back to a client that asked for encoded strings travel as Base64.
std::string EncodeIfAsked(const TWsParams& params, std::string text) {
  return params.GetRecName(kEncodeStrings) != nullptr ? TextToBase64(text) : text;
}

void SetFailureStatus(int& status_code, int status) {
  // A code that a hook or handler already set, such as 403, is kept; only an unset code or the
  // success code 200 is replaced.
  if (status_code <= 0 || status_code == 200) status_code = status;
}

// Steps after the access tag and route checks; exceptions propagate to the caller's guard.
void ExecuteEvent(const TWsServerEvents& component, TWsEvent& event, std::string_view event_name,
                  const std::vector<std::string>& request_header, TRequestType request_type,
                  std::string& content_type, int& status_code, TJsonMode& json_mode,
                  TWsParams& params, std::string& result) {
  // Drops any "Event not found..." text left by earlier components, so a handler that writes
  // nothing ends with the status OK text.
  result.clear();
  component.CreateWsParams(event_name, params);
  if (event.OnAuthRequest) {
    bool rejected = false;
    std::string result_error;
    event.OnAuthRequest(params, rejected, result_error, status_code, request_header);
    if (rejected) {
      if (!result_error.empty()) {
        result = std::move(result_error);
        // Only a custom rejection text switches the content type to HTML; the default text keeps
        // the caller's content type.
        content_type = "text/html";
      } else {
        result = "The Requested URL was Rejected";
      }
      SetFailureStatus(status_code, 401);
      return;
    }
  }
  event.CompareParams(params);
  if (event.OnBeforeExecute) event.OnBeforeExecute(event);
  if (event.OnReplyEventByType)
    event.OnReplyEventByType(params, result, request_type, status_code, request_header);
  else if (event.OnReplyEvent)
    event.OnReplyEvent(params, result);
  json_mode = event.JsonMode;
}

}  // namespace

bool ServerEventsMatch(const TServerMethodDataModule& DataModule, const TWsServerEvents& Events,
                       std::string_view ServerEventName) {
  return SameTextAscii(ServerEventName, Events.ContextName) ||
         SameTextAscii(ServerEventName, Events.Name()) ||
         SameQualifiedName(ServerEventName, DataModule.ClassName(), Events.Name());
}

bool RunServerEvent(TServerMethodDataModule& DataModule, std::string_view EventName,
                    const std::vector<std::string>& RequestHeader, TRequestType RequestType,
                    std::string_view AccessTag, std::string& ContentType, int& StatusCode,
                    TJsonMode& JsonMode, TWsParams& Params, std::string& Result,
                    std::string_view ServerEventName) {
  for (TComponent* c : DataModule.Components()) {
    auto* component = dynamic_cast<TWsServerEvents*>(c);
    if (component == nullptr) continue;
    TWsEvent* event = ServerEventsMatch(DataModule, *component, ServerEventName)
                          ? component->Events().GetRecName(EventName)
                          : nullptr;
    if (event == nullptr) {
      Result = "Event not found...";
      // A later component may still match and overwrite this text; it stays only when none does.
      continue;
    }

    // Early answers below go out as pure JSON; only a run that reaches the end of ExecuteEvent
    // takes the event's own mode.
    JsonMode = jmPureJSON;
    // A blank component tag turns the check off; otherwise the request's tag must equal it
    // exactly, letter case included. The 401 here replaces any earlier code.
    if (!TrimText(component->AccessTag).empty() && component->AccessTag != AccessTag) {
      Result = EncodeIfAsked(Params, "Invalid Access tag...");
      StatusCode = 401;
      return true;
    }
    // A failed route check still counts as found; Result and StatusCode are whatever CheckRoute
    // left.
    if (!CheckRoute(event->Routes, RequestType, Result, StatusCode)) return true;

    // Whatever a hook or handler throws becomes the answer; nothing reaches the caller.
    try {
      ExecuteEvent(*component, *event, EventName, RequestHeader, RequestType, ContentType,
                   StatusCode, JsonMode, Params, Result);
    } catch (const std::exception& e) {
      Result = EncodeIfAsked(Params, e.what());
      SetFailureStatus(StatusCode, 500);
      JsonMode = jmPureJSON;
    } catch (...) {
      Result = EncodeIfAsked(Params, "Unknown error");
      SetFailureStatus(StatusCode, 500);
      JsonMode = jmPureJSON;
    }
    if (TrimText(Result).empty()) Result = kStatusOK;
    return true;
  }
  // Reached when no component held the event or the module had no server-events component.
  SetFailureStatus(StatusCode, 404);
  return false;
}

void BuildEventCatalogue(const TServerMethodDataModule& DataModule, TWsParams& Params,
                         std::string_view ServerEventName) {
  std::string catalogue;
  int components = 0;
  for (TComponent* c : DataModule.Components()) {
    const auto* component = dynamic_cast<const TWsServerEvents*>(c);
    if (component == nullptr) continue;
    // Counts only the components looked at up to the first match, since the loop stops there.
    ++components;
    if (ServerEventsMatch(DataModule, *component, ServerEventName)) {
      catalogue = component->Events().ToJSON();
      break;
    }
  }
  // A matching component whose catalogue text is empty is answered as not found.
  if (catalogue.empty()) {
    if (TJSONParam* message = Params.GetRecName("MessageError"))
      message->SetAsString(components >= 2
                               ? "There is more than one ServerEvent.\r\nChoose the desired "
                                 "ServerEvent in the ServerEventName property."
                               : "Event Not Found");
  }
  if (TJSONParam* error = Params.GetRecName("Error")) error->SetAsBoolean(catalogue.empty());
  if (TJSONParam* result = Params.GetRecName("Result")) {
    // Cleared on failure; otherwise the catalogue is wrapped in brackets and keeps the parameter's
    // encoded flag.
    if (catalogue.empty())
      result->Clear();
    else
      result->SetValue("[" + catalogue + "]", result->Encoded());
  }
}

TWsEvent* FindServerEvent(const TServerMethodDataModule& DataModule, std::string_view EventName,
                          std::string_view ServerEventName) {
  for (TComponent* c : DataModule.Components()) {
    const auto* component = dynamic_cast<const TWsServerEvents*>(c);
    if (component == nullptr || !ServerEventsMatch(DataModule, *component, ServerEventName))
      continue;
    // A matching component that lacks the event is passed over, so a later matching one can still
    // supply it.
    if (TWsEvent* event = component->Events().GetRecName(EventName)) return event;
  }
  return nullptr;
}

std::string BuildEventAnswer(const std::string& result, TJsonMode mode, const TWsParams& params,
                             bool welcome_accepted) {
  if (mode == jmPureJSON) {
    if (welcome_accepted && TrimText(result).empty()) return "{}";
    return result;
  }
  const std::string_view r = result;
  // Braces or brackets count as JSON when both of a pair appear anywhere in the text, not only at
  // its ends.
  const bool braces = r.find('{') != r.npos && r.find('}') != r.npos;
  const bool brackets = r.find('[') != r.npos && r.find(']') != r.npos;
  const bool quote =
      !TrimText(r).empty() && !braces && !brackets && !(r.front() == '"' && r.back() == '"');

  std::string out;
  out.reserve(result.size() + 64 + 128 * static_cast<std::size_t>(params.Count()));
  out += "{\"PARAMS\":[";
  bool any = false;
  for (int i = 0; i < params.Count(); ++i) {
    const TJSONParam* p = params.Items(i);
    if (p->ObjectDirection() != odOUT && p->ObjectDirection() != odINOUT) continue;
    if (any) out += ", ";
    out += p->ToJSON();
    any = true;
  }
  // Example: no out parameters and the result abc give {"PARAMS":[null], "RESULT":["abc"]}; a
  // result already in quotes or holding {...} goes in as it is.
  if (!any) out += "null";
  out += "], \"RESULT\":[";
  if (quote) out += '"';
  out += result;
  if (quote) out += '"';
  out += "]}";
  return out;
}

}  // namespace quitandeiro
