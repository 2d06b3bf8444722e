/*
 * Serves server contexts. It fits a request's parameters to a context's declared parameters,
 * writes and reads the context catalogue JSON, and dispatches a request to the matching context of
 * a data module. DispatchServerContext chooses a component by base name, finds the context by name
 * and checks its routes. RunContext then runs the component and authentication hooks, AdaptParams
 * and CompareParams, and takes the answer from a marked page rule, the whole rule set, the reply
 * handlers or the default HTML. The context list owns its contexts, while ContextRules is only
 * pointed to.
 */
#include "events/server_context.h"

#include <exception>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json_access.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// Fits a request's parameters to one context's declarations. Parameters the request brought keep
// their kind, direction, encoded flag and value; only names and aliases are adopted.
void AdaptParams(const TWsContext& context, TWsParams& list) {
  // The list is switched to jmPureJSON before fitting, replacing whatever mode it arrived with.
  list.JsonMode = jmPureJSON;
  for (int i = 0; i < context.WsParams.Count(); ++i) {
    const TWsParamMethod& declared = *context.WsParams.Items(i);
    // The declared name is tried first, then the alias, so a parameter the request sent under its
    // alias is still matched.
    TJSONParam* param = list.GetRecName(declared.ParamName());
    if (param == nullptr) param = list.GetRecName(declared.Alias);
    if (param != nullptr) {
      // Only a parameter matched by alias or by a differently spelled name is renamed and takes
      // the declared alias. One matched by name keeps its own alias unless that alias is empty.
      if (!SameTextAscii(param->ParamName(), declared.ParamName())) {
        param->Alias = declared.Alias;
        param->SetParamName(declared.ParamName());
      }
      if (param->Alias.empty()) param->Alias = declared.Alias;
      continue;
    }
    // A declared parameter the request lacks is created with the list's encoding and the declared
    // direction, kind and encoded flag.
    auto created = std::make_unique<TJSONParam>(list.Encoding);
    created->Alias = declared.Alias;
    created->SetParamName(declared.ParamName());
    created->SetObjectDirection(declared.ObjectDirection);
    created->SetObjectValue(declared.ObjectValue);
    created->SetEncoded(declared.Encoded);
    // created has been moved into the list, so the value Add returns is passed to GetRec to reach
    // the stored parameter.
    TJSONParam& added = *list.GetRec(list.Add(std::move(created)));
    // The declared default fills the new parameter only when its text is blank after trimming.
    if (!declared.DefaultValue.empty() && TrimText(added.AsString()).empty())
      added.SetVariantValue(TVariant(declared.DefaultValue));
  }
}

// Joins each declared parameter's catalogue form with ", ". No declarations give an empty string,
// so ToJSON writes "params":[].
std::string ParamsToJSON(const TWsParamsMethods& params) {
  std::string out;
  for (int i = 0; i < params.Count(); ++i) {
    if (i > 0) out += ", ";
    params.Items(i)->AppendJSON(out);
  }
  return out;
}

// Members are read by key here. A parameter already found by that name or alias is updated in
// place, otherwise one is added under the name, and array items that hold nothing are skipped.
void ParamsFromJSON(const TWsJSONArray& array, TWsParamsMethods& params) {
  for (int i = 0; i < array.ElementCount(); ++i) {
    const TWsJSONObject item = array.GetObject(i);
    if (item.HoldsNothing()) continue;
    const std::string name = item.GetPairN("paramname").Value;
    TWsParamMethod* declared = params.GetRecName(name);
    if (declared == nullptr) declared = &params.Add(name);
    declared->TypeObject = TextToTypeObject(item.GetPairN("typeobject").Value);
    declared->ObjectDirection = TextToObjectDirection(item.GetPairN("objectdirection").Value);
    declared->ObjectValue = TextToObjectValue(item.GetPairN("objectvalue").Value);
    declared->Encoded = TextIsTrue(item.GetPairN("encoded").Value);
    const std::string default_value = item.GetPairN("default").Value;
    // A blank default leaves any existing DefaultValue untouched; otherwise the Base64 text is
    // decoded.
    if (!TrimText(default_value).empty()) declared->DefaultValue = Base64ToText(default_value);
  }
}

// Steps after the route check: hooks, parameter fitting and the answer itself. Returns whether
// the context handled the request.
bool RunContext(TWsServerContext& server, TWsContext& context, int& status_code,
                const std::vector<std::string>& request_header, const std::string& mark,
                TRequestType request_type, TWsParams& params, bool& error,
                std::unique_ptr<TMemoryStream>& context_stream, std::string& content_type,
                std::string& result) {
  try {
    // The component hook runs before authentication for every context of this component that is
    // reached.
    if (server.OnBeforeRenderer) server.OnBeforeRenderer(server);
    if (context.OnAuthRequest) {
      bool rejected = false;
      std::string reject_text;
      // The hook may set status_code itself, and the value is passed straight through to the
      // answer.
      context.OnAuthRequest(params, rejected, reject_text, status_code, request_header);
      // A rejection returns false (not handled), skipping the OK fallback below. An empty reason
      // gets a fixed text; a reason given by the hook is sent as HTML.
      if (rejected) {
        if (reject_text.empty()) {
          result = "The Requested URL was Rejected";
        } else {
          result = std::move(reject_text);
          content_type = "text/html";
        }
        return false;
      }
    }

    // Clears any earlier text, for example "Invalid request url." left by a previous component in
    // the dispatch loop.
    result.clear();
    // Fitting before pruning means declared parameters the request lacked are already present,
    // with their defaults, when CompareParams drops the undeclared ones.
    AdaptParams(context, params);
    context.CompareParams(&params);
    content_type = context.ContentType;

    // A wsmark value selects one page rule. The context answers only when that rule exists and has
    // a handler, and the content type starts as JSON for it.
    if (!mark.empty()) {
      TWsContextRule* rule =
          context.ContextRules != nullptr ? context.ContextRules->Items.MarkByName(mark) : nullptr;
      if (rule == nullptr || !rule->OnRequestExecute) return false;
      content_type = "application/json";
      rule->OnRequestExecute(params, content_type, result);
    } else if (context.ContextRules != nullptr) {
      content_type = context.ContextRules->ContentType;
      result = context.ContextRules->BuildContext(server.BaseHeader, context.IgnoreBaseHeader);
    } else {
      if (context.OnBeforeCall) context.OnBeforeCall(context);
      if (context.OnReplyRequest)
        context.OnReplyRequest(params, content_type, result, request_type);
      // Both reply handlers may run. A stream is kept only when it is non-empty and is rewound to
      // its start, while a text result from OnReplyRequest stays in result.
      if (context.OnReplyRequestStream) {
        auto stream = std::make_unique<TMemoryStream>();
        context.OnReplyRequestStream(params, content_type, *stream, request_type, status_code);
        if (stream->Size() > 0) {
          stream->Rewind();
          context_stream = std::move(stream);
        }
      }
      // The default HTML is used only when neither reply handler is set. The context's renderer
      // hook receives the base header joined into one text and may change the page and its type.
      if (!context.OnReplyRequest && !context.OnReplyRequestStream) {
        result = StringListText(context.DefaultHtml);
        if (context.OnBeforeRenderer)
          context.OnBeforeRenderer(StringListText(server.BaseHeader), content_type, result,
                                   request_type);
      }
    }
  } catch (const std::exception& e) {
    // A failing handler answers with its message; the connection must never see the exception.
    error = true;
    // When the request carries a wsencodestrings parameter, the message is Base64-encoded.
    result = params.GetRecName("wsencodestrings") != nullptr ? TextToBase64(e.what()) : e.what();
  }
  // Any handled request with a blank result answers the OK status document. This includes a
  // handler that wrote nothing or an exception with an empty message.
  if (TrimText(result).empty()) result = kStatusOK;
  return true;
}

}  // namespace

TWsContext::TWsContext(std::string_view name) {
  SetName(name);
}

void TWsContext::SetName(std::string_view name) {
  // Only a blank name is rejected; unlike event names, context names need not be identifiers.
  if (TrimText(name).empty()) throw Exception("Invalid Context Name");
  name_ = std::string(name);
  // ContextName is filled only while empty, so a later rename leaves it at the first name.
  if (ContextName.empty()) ContextName = name_;
}

void TWsContext::CompareParams(TWsParams* dest) const {
  if (!OnlyPreDefinedParams || dest == nullptr) return;
  if (WsParams.Count() == 0) {
    dest->Clear();
    return;
  }
  // Walks backwards so deleting index i does not shift the indexes still to be visited.
  for (int i = dest->Count() - 1; i >= 0; --i) {
    const TJSONParam& param = *dest->GetRec(i);
    if (WsParams.GetRecName(param.Alias) == nullptr &&
        WsParams.GetRecName(param.ParamName()) == nullptr)
      dest->Delete(i);
  }
}

TWsContext* TWsContextList::Add() {
  if (!Editable) return nullptr;
  // The number is Count()+1: with two contexts the new one is named "wscontext3".
  items_.push_back(std::make_unique<TWsContext>("wscontext" + std::to_string(Count() + 1)));
  return items_.back().get();
}

TWsContext* TWsContextList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TWsContextList::Delete(int index) {
  if (!Editable || index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TWsContextList::PutRec(int index, std::unique_ptr<TWsContext> item) {
  if (!Editable || !item || index < 0 || index >= Count()) return;
  // The replaced context is destroyed here, so pointers obtained to it earlier no longer refer to
  // a live object.
  items_[static_cast<std::size_t>(index)] = std::move(item);
}

void TWsContextList::PutRecName(std::string_view name, std::unique_ptr<TWsContext> item) {
  if (!Editable || !item) return;
  for (auto& context : items_) {
    if (SameTextAscii(context->Name(), name)) {
      context = std::move(item);
      return;
    }
  }
}

TWsContext* TWsContextList::ContextByName(std::string_view name) const {
  // Linear search ignoring ASCII letter case; with duplicate names the first one wins.
  for (const auto& context : items_)
    if (SameTextAscii(context->Name(), name)) return context.get();
  return nullptr;
}

std::string TWsContextList::ToJSON() const {
  std::string out = "{\"serverevents\":[";
  for (int i = 0; i < Count(); ++i) {
    const TWsContext& context = *Items(i);
    if (i > 0) out += ", ";
    out += "{\"contextname\":\"" + context.Name() + "\", \"params\":[" +
           ParamsToJSON(context.WsParams) + "]}";
  }
  out += "]}";
  return out;
}

void TWsContextList::FromJSON(std::string_view value) {
  const TWsJSONObject document(value);
  const TWsJSONArray contexts = document.OpenArray("serverevents");
  for (int i = 0; i < contexts.ElementCount(); ++i) {
    const TWsJSONObject item = contexts.GetObject(i);
    if (item.HoldsNothing()) continue;
    const std::string name = item.GetPairN("contextname").Value;
    // Lookup is by Name only. A missing context is added under a generated name and then renamed.
    TWsContext* context = ContextByName(name);
    if (context == nullptr) {
      context = Add();
      if (context == nullptr) continue;  // not editable: nothing can be added
      context->SetName(name);
    }
    // This is needed for added contexts. The generated name already filled ContextName, so SetName
    // above left it as "wscontextN".
    context->ContextName = name;
    // The form lists every declared parameter, so an empty or absent list declares none.
    const TWsJSONArray params = item.OpenArray("params");
    if (params.ElementCount() == 0) {
      context->WsParams.Clear();
      continue;
    }
    ParamsFromJSON(params, context->WsParams);
  }
}

void TWsServerContext::CreateWsParams(std::string_view context_name,
                                      std::unique_ptr<TWsParams>& ws_params) const {
  const TWsContext* context = ContextList.ContextByName(context_name);
  if (context == nullptr) {
    ws_params.reset();
    return;
  }
  if (!ws_params) ws_params = std::make_unique<TWsParams>();
  AdaptParams(*context, *ws_params);
}

void TWsServerContext::CreateWsParams(std::string_view context_name, TWsParams& ws_params) const {
  if (const TWsContext* context = ContextList.ContextByName(context_name))
    AdaptParams(*context, ws_params);
}

bool DispatchServerContext(TServerMethodDataModule& module, std::string context_name,
                           int& status_code, const std::vector<std::string>& request_header,
                           const std::string& mark, TRequestType request_type, TWsParams& params,
                           bool& error, std::unique_ptr<TMemoryStream>& context_stream,
                           std::string& content_type, std::string& result, std::string base_name) {
  // A lone URL segment arrives as the context name; it names the component (or, below, one of
  // the contexts of a component without a base context).
  if (!context_name.empty() && base_name.empty()) {
    // For example, a URL with only "orders" arrives as context "orders" with an empty base, and
    // continues as base "orders" with no context.
    base_name = std::move(context_name);
    context_name.clear();
  }
  // Components are tried in module order. The first one that matches and has the context decides
  // the answer, so a later component with the same base is never reached.
  for (TComponent* component : module.Components()) {
    auto* server = dynamic_cast<TWsServerContext*>(component);
    if (server == nullptr) continue;
    // The name looked up is kept per component, so one component's RootContext never leaks
    // into the lookup of the next.
    std::string name;
    // Base names are compared ignoring ASCII case. With base "api" and no context segment, the
    // component's RootContext is run.
    if (SameTextAscii(base_name, server->BaseContext)) {
      name = context_name.empty() ? server->RootContext : context_name;
    } else if (TrimText(server->BaseContext).empty() && context_name.empty() &&
               server->ContextList.ContextByName(base_name) != nullptr) {
      // A component without a base context answers its contexts straight under the root: the
      // lone segment names the context to run, which takes precedence over RootContext.
      name = base_name;
    } else {
      continue;
    }
    TWsContext* context = server->ContextList.ContextByName(name);
    if (context == nullptr) {
      // A matching component without the context records the error but lets later components try.
      // If none of them handles the request, this text stays as the result.
      error = true;
      result = "Invalid request url.";
      continue;
    }
    // A refused method ends the dispatch at once, with CheckRoute's text and a 403 or 500.
    if (!CheckRoute(context->Routes, request_type, result, status_code)) return false;
    return RunContext(*server, *context, status_code, request_header, mark, request_type, params,
                      error, context_stream, content_type, result);
  }
  // Reached when no component matched, or when each matching component lacked the context.
  return false;
}

}  // namespace quitandeiro
