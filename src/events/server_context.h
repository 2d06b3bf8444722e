// Server contexts: named pages a data module answers when a request names no pooler method and
// no server event. Each context declares its parameters and accepted methods and answers through
// a reply handler (text or stream), a set of page rules, or a default HTML text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events/context_rules.h"
#include "events/param_methods.h"
#include "events/routes.h"
#include "module/component.h"
#include "module/data_module.h"
#include "wire/enums.h"
#include "wire/params.h"
#include "wire/stream.h"

namespace quitandeiro {

using TWsReplyRequest = std::function<void(TWsParams& Params, std::string& ContentType,
                                           std::string& Result, TRequestType RequestType)>;
using TWsReplyRequestStream =
    std::function<void(TWsParams& Params, std::string& ContentType, TMemoryStream& Result,
                       TRequestType RequestType, int& StatusCode)>;
// Receives the text of the component's base header and may change the default page.
using TWsBeforeRenderer =
    std::function<void(const std::string& BaseHeader, std::string& ContentType,
                       std::string& ContentRenderer, TRequestType RequestType)>;

class TWsContext {
 public:
  using TWsAuthRequest =
      std::function<void(TWsParams& Params, bool& Rejected, std::string& ResultError,
                         int& StatusCode, const std::vector<std::string>& RequestHeader)>;
  using TObjectExecute = std::function<void(TWsContext& Sender)>;

  // A blank name raises "Invalid Context Name".
  explicit TWsContext(std::string_view name);

  const std::string& Name() const { return name_; }
  // A blank name raises "Invalid Context Name"; the name also becomes ContextName while that
  // is empty.
  void SetName(std::string_view name);

  std::string ContextName;
  TWsParamsMethods WsParams;
  std::string ContentType = "text/html";
  std::vector<std::string> DefaultHtml;
  std::vector<std::string> Description;
  TWsRoutes Routes{crAll};
  // The page builder, a component of the same data module; not owned, may be null.
  TWsContextRules* ContextRules = nullptr;
  bool OnlyPreDefinedParams = false;
  bool IgnoreBaseHeader = false;
  bool NeedAuthorization = true;

  TWsAuthRequest OnAuthRequest;
  TWsReplyRequest OnReplyRequest;
  TWsReplyRequestStream OnReplyRequestStream;
  TWsBeforeRenderer OnBeforeRenderer;
  TObjectExecute OnBeforeCall;

  // With OnlyPreDefinedParams: drops every parameter of dest that is declared neither by name
  // nor by alias (all of them when nothing is declared). Nothing for a null dest.
  void CompareParams(TWsParams* dest) const;

 private:
  std::string name_;
};

class TWsContextList {
 public:
  // Add, Delete and the replacements do nothing while this is off; Clear always acts.
  bool Editable = true;

  int Count() const { return static_cast<int>(items_.size()); }
  // Appends a context named "wscontext" followed by the count including it; null while not
  // editable.
  TWsContext* Add();
  TWsContext* Items(int index) const;
  void Delete(int index);
  // Replaces the context at index (inside the list only).
  void PutRec(int index, std::unique_ptr<TWsContext> item);
  // Replaces the context ContextByName finds; nothing when none matches.
  void PutRecName(std::string_view name, std::unique_ptr<TWsContext> item);
  void Clear() { items_.clear(); }
  // The first context whose Name equals name ignoring ASCII letter case.
  TWsContext* ContextByName(std::string_view name) const;

  // {"serverevents":[{"contextname":"...", "params":[...]}, ...]}
  std::string ToJSON() const;
  // Reads the ToJSON form: contexts are found by name or added, their declared parameters by
  // name or added. Throws EJSONParseError for unreadable text.
  void FromJSON(std::string_view value);

 private:
  std::vector<std::unique_ptr<TWsContext>> items_;
};

class TWsServerContext : public TComponent {
 public:
  using TObjectEvent = std::function<void(TWsServerContext& Sender)>;

  // Kept for the pipeline; dispatch does not read it.
  bool IgnoreInvalidParams = false;
  TWsContextList ContextList;
  // Kept for the pipeline; dispatch does not read it.
  std::string AccessTag;
  // The first URL segment this component answers to.
  std::string BaseContext;
  // The HTML frame page rules build into.
  std::vector<std::string> BaseHeader;
  // The context run when the URL names none.
  std::string RootContext;
  // Called with the component before one of its contexts runs.
  TObjectEvent OnBeforeRenderer;

  // Fits ws_params to the declarations of the named context: a null list is created first;
  // for an unknown context the list is released and left null.
  void CreateWsParams(std::string_view context_name, std::unique_ptr<TWsParams>& ws_params) const;
  // The same for a list the caller keeps; nothing for an unknown context.
  void CreateWsParams(std::string_view context_name, TWsParams& ws_params) const;
};

// Offers a request to the server contexts of module. context_name is the URL's event segment,
// base_name its server-event segment, mark the "wsmark:" value. Returns whether a context
// handled the request; status_code, error, context_stream, content_type and result carry the
// answer. Errors raised by handlers or the page builder become the result, never escape.
bool DispatchServerContext(TServerMethodDataModule& module, std::string context_name,
                           int& status_code, const std::vector<std::string>& request_header,
                           const std::string& mark, TRequestType request_type, TWsParams& params,
                           bool& error, std::unique_ptr<TMemoryStream>& context_stream,
                           std::string& content_type, std::string& result, std::string base_name);

}  // namespace quitandeiro
