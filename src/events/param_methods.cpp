/*
 * Keeps an ordered list of owned parameter descriptions, looks them up by name or alias ignoring
 * ASCII case, and writes one description as a JSON object.
 */
#include "events/param_methods.h"

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

void TWsParamMethod::SetParamName(std::string_view name) {
  const std::string_view trimmed = TrimText(name);
  if (trimmed.empty()) throw Exception("Invalid Param Name");
  // The trimmed name is stored, so " id " becomes "id".
  param_name_ = std::string(trimmed);
}

void TWsParamMethod::AppendJSON(std::string& out) const {
  out += "{\"typeobject\":\"";
  out += TypeObjectToText(TypeObject);
  out += "\", \"objectdirection\":\"";
  out += ObjectDirectionToText(ObjectDirection);
  out += "\", \"objectvalue\":\"";
  out += ObjectValueToText(ObjectValue);
  out += "\", \"paramname\":\"";
  out += param_name_;
  out += "\", \"encoded\":\"";
  out += BooleanToText(Encoded);
  out += "\", \"default\":\"";
  // Every value goes in as text; only the default is Base64-encoded, while the name is written as
  // it stands.
  out += TextToBase64(DefaultValue);
  out += "\"}";
}

TWsParamMethod& TWsParamsMethods::Add() {
  auto item = std::make_unique<TWsParamMethod>();
  // Named from the size before adding, so the second item is wsparam2.
  item->param_name_ = "wsparam" + std::to_string(items_.size() + 1);
  items_.push_back(std::move(item));
  return *items_.back();
}

TWsParamMethod& TWsParamsMethods::Add(std::string_view param_name) {
  TWsParamMethod& item = Add();
  item.SetParamName(param_name);
  return item;
}

TWsParamMethod* TWsParamsMethods::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TWsParamsMethods::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

TWsParamMethod* TWsParamsMethods::GetRecName(std::string_view name) const {
  // An empty name matches nothing, not even an item with an empty alias.
  if (name.empty()) return nullptr;
  for (const auto& item : items_)
    if (SameTextAscii(item->param_name_, name) || SameTextAscii(item->Alias, name))
      return item.get();
  return nullptr;
}

void TWsParamsMethods::PutRecName(std::string_view name, const TWsParamMethod& item) {
  // Assigns item over the first match by name or alias; when nothing matches, nothing changes.
  if (TWsParamMethod* target = GetRecName(name)) *target = item;
}

}  // namespace quitandeiro
