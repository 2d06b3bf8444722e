// The server event catalogue: named entry points that clients call by URL, each with the HTTP
// methods it accepts, its declared parameters and its handlers, held by a TWsServerEvents
// component on the server data module.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events/param_methods.h"
#include "events/routes.h"
#include "module/component.h"
#include "wire/enums.h"
#include "wire/params.h"

namespace quitandeiro {

class TWsEvent;
class TWsServerEvents;

// Handler types. Params and Result may be changed by the handler; RequestHeader holds the
// request's header lines ("Name: value").
using TWsReplyEvent = std::function<void(TWsParams& Params, std::string& Result)>;
using TWsReplyEventByType =
    std::function<void(TWsParams& Params, std::string& Result, TRequestType RequestType,
                       int& StatusCode, const std::vector<std::string>& RequestHeader)>;
using TWsAuthRequest =
    std::function<void(TWsParams& Params, bool& Rejected, std::string& ResultError, int& StatusCode,
                       const std::vector<std::string>& RequestHeader)>;
using TObjectExecute = std::function<void(TWsEvent& aSelf)>;
using TObjectEvent = std::function<void(TWsServerEvents& aSelf)>;

class TWsEvent {
 public:
  // The name must be a valid identifier (see SetName).
  explicit TWsEvent(std::string_view name);
  TWsEvent(const TWsEvent&) = delete;
  TWsEvent& operator=(const TWsEvent&) = delete;

  std::vector<std::string> Description;
  TWsRoutes Routes{crAll};
  TJsonMode JsonMode = jmEnvelope;
  // A second name; lookups never use it.
  std::string EventName;
  bool OnlyPreDefinedParams = false;
  // False lets calls of this event skip the authentication check.
  bool NeedAuthorization = true;

  TWsReplyEvent OnReplyEvent;
  // Takes precedence over OnReplyEvent when both are set.
  TWsReplyEventByType OnReplyEventByType;
  TWsAuthRequest OnAuthRequest;
  TObjectExecute OnBeforeExecute;

  const std::string& Name() const { return name_; }
  // A blank name raises "Invalid Event Name"; a name that is not an identifier (a letter or
  // "_" first, then letters, digits or "_") raises "'<name>' is not a valid component name".
  // The name is stored as given and copied to an empty EventName.
  void SetName(std::string_view name);
  // Raises the errors SetName would raise for name, changing nothing.
  static void CheckName(std::string_view name);

  TWsParamsMethods& WsParams() { return params_; }
  const TWsParamsMethods& WsParams() const { return params_; }

  // With OnlyPreDefinedParams on, removes every parameter of Dest that no declared parameter
  // names by its name or alias; with no declared parameters Dest ends empty.
  void CompareParams(TWsParams& Dest) const;

 private:
  std::string name_;
  TWsParamsMethods params_;
};

class TWsEventList {
 public:
  TWsEventList() = default;
  TWsEventList(const TWsEventList&) = delete;
  TWsEventList& operator=(const TWsEventList&) = delete;

  // Add, Delete and the replacing writes act only while this is on.
  bool Editable = true;

  int Count() const { return static_cast<int>(items_.size()); }
  // Appends an event named "wsevent" followed by the count including it; none when the list is
  // not editable.
  TWsEvent* Add();
  void Delete(int index);
  // Deletes every event, editable or not.
  void Clear() { items_.clear(); }
  TWsEvent* Items(int index) const;
  // Replaces the event at index (inside the list, while editable).
  void PutRec(int index, std::unique_ptr<TWsEvent> item);
  // The first event whose Name (never its EventName) equals name ignoring ASCII letter case.
  TWsEvent* GetRecName(std::string_view name) const;
  // Replaces the event GetRecName finds (while editable); nothing when none matches.
  void PutRecName(std::string_view name, std::unique_ptr<TWsEvent> item);
  TWsEvent* EventByName(std::string_view name) const { return GetRecName(name); }

  // {"serverevents":[...]}: every event with its declared parameters, in catalogue order.
  std::string ToJSON() const;
  // Reads a JSON array whose elements hold a "serverevents" array (the catalogue text in
  // brackets, as the catalogue call answers it); members are read by position. Events and
  // declared parameters are updated by name or added. Throws EJSONParseError for unreadable
  // JSON and the naming errors for blank or invalid names.
  void FromJSON(std::string_view Value);

 private:
  std::vector<std::unique_ptr<TWsEvent>> items_;
};

class TWsServerEvents : public TComponent {
 public:
  // Stored only; nothing in the service consults it.
  bool IgnoreInvalidParams = false;
  // When not blank, calls must carry exactly this access tag.
  std::string AccessTag;
  // Another name by which requests select this component.
  std::string ContextName;
  // Kept with the component; the service never calls it.
  TObjectEvent OnCreate;

  TWsEventList& Events() { return events_; }
  const TWsEventList& Events() const { return events_; }

  // Fits a request's parameters to the declarations of the event named EventName: request
  // parameters are renamed to the declared (upper-case) name and take its alias and direction,
  // keeping their kind, encoded flag and value; declared parameters the request lacks are
  // appended with their defaults. Returns false, changing nothing, when there is no such event.
  bool CreateWsParams(std::string_view EventName, TWsParams& WsParams) const;
  // The same for a list that may be absent: a missing list is created, and the list is
  // released when there is no such event.
  void CreateWsParams(std::string_view EventName, std::unique_ptr<TWsParams>& WsParams) const;

 private:
  TWsEventList events_;
};

}  // namespace quitandeiro
