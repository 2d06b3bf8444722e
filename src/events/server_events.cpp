/*
 * Holds the server event catalogue. Event names are checked as identifiers, events and their
 * declared parameters are written to and read from the catalogue JSON, and a request's parameter
 * list is fitted to an event's declarations. FromJSON reads members by position through ReadEvent
 * and ReadParamMethod, updating entries found by name or adding new ones. CreateWsParams renames
 * matched request parameters to the declared name, copies their alias and direction, and appends
 * declared parameters the request lacks with their defaults.
 */
#include "events/server_events.h"

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json_access.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// ASCII only: "_id2" passes, while "2id", "my-event" and an empty name fail.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || !IsIdentStart(name.front())) return false;
  for (char c : name.substr(1))
    if (!IsIdentChar(c)) return false;
  return true;
}

// Members are written in the order ReadEvent reads them by position: name, JSON mode, params,
// needauth, onlypredefparams.
void AppendEventJSON(std::string& out, const TWsEvent& e) {
  out += "{\"eventname\":\"";
  out += e.Name();
  out += "\", \"jsonmode\":\"";
  out += JsonModeToText(e.JsonMode);
  out += "\", \"params\":[";
  const TWsParamsMethods& params = e.WsParams();
  for (int i = 0; i < params.Count(); ++i) {
    if (i > 0) out += ", ";
    params.Items(i)->AppendJSON(out);
  }
  out += "], \"needauth\":\"";
  out += BooleanToText(e.NeedAuthorization);
  out += "\", \"onlypredefparams\":\"";
  out += BooleanToText(e.OnlyPreDefinedParams);
  out += "\"}";
}

// One declared parameter object: 0 type, 1 direction, 2 value kind, 3 name, 4 encoded flag,
// 5 default (Base64).
void ReadParamMethod(TWsParamsMethods& params, const TWsJSONObject& object) {
  const std::string name = object.GetPair(3).Value;
  // Validate before adding so that a bad name leaves no half-made parameter behind.
  TWsParamMethod probe;
  probe.SetParamName(name);
  TWsParamMethod* p = params.GetRecName(name);
  if (p == nullptr) p = &params.Add(name);
  p->TypeObject = TextToTypeObject(object.GetPair(0).Value);
  p->ObjectDirection = TextToObjectDirection(object.GetPair(1).Value);
  p->ObjectValue = TextToObjectValue(object.GetPair(2).Value);
  // A parameter found by alias, or under a different letter case, takes the catalogue's name.
  p->SetParamName(name);
  // Positions 4 and 5 are optional. With only four members the parameter keeps its current Encoded
  // and DefaultValue, which are true and empty for a new one.
  const int members = object.PairCount();
  if (members > 4) p->Encoded = TextIsTrue(object.GetPair(4).Value);
  if (members > 5) {
    const std::string def = object.GetPair(5).Value;
    // A blank default leaves any existing DefaultValue untouched.
    if (!TrimText(def).empty()) p->DefaultValue = Base64ToText(def);
  }
}

// One event object: 0 name, 1 JSON mode, 2 declared parameters, 3 authentication flag,
// 4 pruning flag.
void ReadEvent(TWsEventList& list, const TWsJSONObject& object) {
  const std::string name = object.GetPair(0).Value;
  // The name is checked before Add, so a bad name throws without leaving a generated "wseventN"
  // entry behind.
  TWsEvent::CheckName(name);
  TWsEvent* event = list.GetRecName(name);
  if (event == nullptr) event = list.Add();
  if (event == nullptr) return;  // not editable
  // Renames a new event from its generated name, and SetName then fills the EventName that Add
  // cleared. A found event takes the catalogue's spelling while keeping its EventName.
  event->SetName(name);
  event->JsonMode = TextToJsonMode(object.GetPair(1).Value);
  event->NeedAuthorization = TextIsTrue(object.GetPair(3).Value);
  event->OnlyPreDefinedParams = TextIsTrue(object.GetPair(4).Value);
  const TWsJSONArray params = object.OpenArray(2);
  const TJSONNode* node = params.Node();
  // A missing, non-array or empty position 2 removes every declared parameter, since the catalogue
  // lists them all.
  if (node == nullptr || !node->IsArray() || params.ElementCount() == 0) {
    event->WsParams().Clear();
    return;
  }
  for (int i = 0; i < params.ElementCount(); ++i)
    ReadParamMethod(event->WsParams(), params.GetObject(i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWsEvent

TWsEvent::TWsEvent(std::string_view name) {
  SetName(name);
}

void TWsEvent::CheckName(std::string_view name) {
  if (TrimText(name).empty()) throw Exception("Invalid Event Name");
  if (!IsIdentifier(name))
    throw Exception("'" + std::string(name) + "' is not a valid component name");
}

void TWsEvent::SetName(std::string_view name) {
  CheckName(name);
  name_ = std::string(name);
  // EventName is filled only while empty, so it keeps the first name given.
  if (EventName.empty()) EventName = name_;
}

void TWsEvent::CompareParams(TWsParams& Dest) const {
  // Without pruning, Dest stays exactly as the request sent it.
  if (!OnlyPreDefinedParams) return;
  if (params_.Count() == 0) {
    Dest.Clear();
    return;
  }
  // Walks backwards so a deletion does not shift the indexes still to be visited.
  for (int i = Dest.Count() - 1; i >= 0; --i) {
    const TJSONParam* p = Dest.Items(i);
    if (params_.GetRecName(p->Alias) == nullptr && params_.GetRecName(p->ParamName()) == nullptr)
      Dest.Delete(i);
  }
}

// ---------------------------------------------------------------------------------------------
// TWsEventList

TWsEvent* TWsEventList::Add() {
  if (!Editable) return nullptr;
  // The count is taken before the push: with three events the new one is "wsevent4".
  auto item = std::make_unique<TWsEvent>("wsevent" + std::to_string(items_.size() + 1));
  // The generated name is not a name the event was given.
  item->EventName.clear();
  items_.push_back(std::move(item));
  return items_.back().get();
}

void TWsEventList::Delete(int index) {
  if (!Editable || index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

TWsEvent* TWsEventList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TWsEventList::PutRec(int index, std::unique_ptr<TWsEvent> item) {
  if (!Editable || !item || index < 0 || index >= Count()) return;
  // The replaced event is destroyed, so pointers obtained to it earlier no longer refer to a live
  // object.
  items_[static_cast<std::size_t>(index)] = std::move(item);
}

TWsEvent* TWsEventList::GetRecName(std::string_view name) const {
  for (const auto& item : items_)
    if (SameTextAscii(item->Name(), name)) return item.get();
  return nullptr;
}

void TWsEventList::PutRecName(std::string_view name, std::unique_ptr<TWsEvent> item) {
  if (!Editable || !item) return;
  for (auto& slot : items_) {
    if (SameTextAscii(slot->Name(), name)) {
      slot = std::move(item);
      return;
    }
  }
}

std::string TWsEventList::ToJSON() const {
  std::string out = "{\"serverevents\":[";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out += ", ";
    AppendEventJSON(out, *items_[i]);
  }
  out += "]}";
  return out;
}

void TWsEventList::FromJSON(std::string_view Value) {
  // The whole text is read as an array. A root that is anything else reads nothing and changes
  // nothing.
  const TWsJSONArray outer{TWsJSONObject(Value)};
  const TJSONNode* root = outer.Node();
  if (root == nullptr || !root->IsArray()) return;
  for (int i = 0; i < outer.ElementCount(); ++i) {
    // Each element may carry its own serverevents array, and all of them are merged into this list
    // in order.
    const TWsJSONArray events = outer.GetObject(i).OpenArray("serverevents");
    for (int j = 0; j < events.ElementCount(); ++j) ReadEvent(*this, events.GetObject(j));
  }
}

// ---------------------------------------------------------------------------------------------
// TWsServerEvents

bool TWsServerEvents::CreateWsParams(std::string_view EventName, TWsParams& WsParams) const {
  const TWsEvent* event = events_.GetRecName(EventName);
  if (event == nullptr) return false;
  // The mode is set first because parameters added below copy it from the list.
  WsParams.JsonMode = event->JsonMode;
  const TWsParamsMethods& declared = event->WsParams();
  for (int i = 0; i < declared.Count(); ++i) {
    const TWsParamMethod& d = *declared.Items(i);
    TJSONParam* p = WsParams.GetRecName(d.ParamName());
    if (p == nullptr) p = WsParams.GetRecName(d.Alias);
    if (p != nullptr) {
      // A parameter with an empty name, or one found by alias, is renamed to the declared name and
      // takes the declared alias.
      if (p->ParamName().empty() || !SameTextAscii(p->ParamName(), d.ParamName())) {
        p->Alias = d.Alias;
        p->SetParamName(d.ParamName());
      }
      if (p->Alias.empty()) p->Alias = d.Alias;
      // The declaration decides whether the parameter travels back in the answer.
      p->SetObjectDirection(d.ObjectDirection);
      continue;
    }
    auto added = std::make_unique<TJSONParam>(WsParams.Encoding);
    added->Alias = d.Alias;
    added->SetParamName(d.ParamName());
    added->SetObjectDirection(d.ObjectDirection);
    added->SetObjectValue(d.ObjectValue);
    added->SetEncoded(d.Encoded);
    added->JsonMode = WsParams.JsonMode;
    // Unlike contexts, an added parameter takes any non-empty declared default without checking
    // its current value.
    if (!d.DefaultValue.empty()) added->SetVariantValue(TVariant(d.DefaultValue));
    WsParams.Add(std::move(added));
  }
  return true;
}

void TWsServerEvents::CreateWsParams(std::string_view EventName,
                                     std::unique_ptr<TWsParams>& WsParams) const {
  // The event is checked before anything is created, so an unknown event never leaves a fresh
  // empty list; an existing list is released as well.
  if (events_.GetRecName(EventName) == nullptr) {
    WsParams.reset();
    return;
  }
  if (!WsParams) WsParams = std::make_unique<TWsParams>();
  CreateWsParams(EventName, *WsParams);
}

}  // namespace quitandeiro
