/*
 * Wraps a shared parsed document in name/value pair views that report each entry's name, class
 * name, text and null flag. A TWsJSONObject built from text owns the document through a
 * shared_ptr, and every array or object opened from it holds the same shared_ptr, so node pointers
 * stay valid while any wrapper lives. Pairs are read by position (GetPair) or by case-insensitive
 * name (GetPairN); positional names depend on the kind of the entry. Each pair passes through
 * Finish, which turns the text "null" into a null pair.
 */
#include "wire/json_access.h"

#include <string>

namespace quitandeiro {

namespace {

// Every byte at or below 32 (space and control characters) counts as blank, so the empty text is
// blank.
bool IsBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// Index 3 gives "arrayobj3".
std::string ArrayObjName(int Index) { return "arrayobj" + std::to_string(Index); }

void SetValue(TWsJSONPair& pair, const TJSONNode& value) {
  // Value is toString's text, so strings arrive unescaped and containers as the writer's JSON.
  pair.ClassName = value.ClassName();
  pair.Value = value.toString();
}

// A string whose content is "null" reads as null as well; callers rely on that.
TWsJSONPair Finish(TWsJSONPair pair) {
  // A literal null, an absent element and a string whose text is exactly "null" all end as IsNull
  // with an empty Value; the string "NULL" stays a value.
  if (pair.Value == "null") {
    pair.IsNull = true;
    pair.Value.clear();
  }
  return pair;
}

}  // namespace

// A wrapper over a scalar holds one pair; absent array elements are still counted.
int TWsJSONBase::PairCount() const {
  if (value_ == nullptr) return 0;
  if (const TJSONObject* object = value_->AsObject()) return static_cast<int>(object->length());
  if (const TJSONArray* array = value_->AsArray()) return static_cast<int>(array->length());
  return 1;
}

TWsJSONPair TWsJSONBase::GetPair(int Index) const {
  TWsJSONPair pair;
  if (value_ == nullptr) return pair;

  if (const TJSONObject* object = value_->AsObject()) {
    // An out-of-range position returns the default pair rather than throwing.
    if (Index < 0 || static_cast<std::size_t>(Index) >= object->length()) return pair;
    const std::string_view key = object->member(static_cast<std::size_t>(Index)).key();
    // The value is looked up by the key, so a repeated key reports its first member's value.
    const std::ptrdiff_t first = object->IndexOf(key);
    pair.Name = key;
    SetValue(pair, object->member(static_cast<std::size_t>(first)).value());
    return Finish(std::move(pair));
  }

  if (const TJSONArray* array = value_->AsArray()) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= array->length()) return pair;
    const TJSONNode& element = array->elements()[static_cast<std::size_t>(Index)];
    if (element.IsString()) {
      pair.Name = ArrayObjName(Index);
      SetValue(pair, element);
    } else if (element.IsObject() && element.AsObject()->length() != 0) {
      const TJSONMember& member = element.AsObject()->member(0);
      pair.Name = member.key();
      SetValue(pair, member.value());
    } else {
      SetValue(pair, element);
      const bool nested = pair.Value.find_first_of("{[") != std::string::npos;
      // For [10, [], null], position 0 gives Name "10"; position 1's text "[]" holds '[' and gets
      // "arrayobj1"; position 2 gets Name "null", and Finish then clears Value and marks it null
      // while the name stays "null".
      pair.Name = (IsBlank(pair.Value) || nested) ? ArrayObjName(Index) : pair.Value;
    }
    return Finish(std::move(pair));
  }

  // A single value is the wrapper's one pair, at position 0.
  if (Index != 0) return pair;
  SetValue(pair, *value_);
  return Finish(std::move(pair));
}

TWsJSONPair TWsJSONBase::GetPairN(std::string_view Name) const {
  TWsJSONPair pair;
  // Only an object can be searched by name; an array or scalar gives the default pair.
  const TJSONObject* object = value_ != nullptr ? value_->AsObject() : nullptr;
  if (object == nullptr) return pair;
  const std::ptrdiff_t index = object->IndexOf(Name);
  if (index < 0) return pair;
  const TJSONMember& member = object->member(static_cast<std::size_t>(index));
  pair.Name = member.key();
  SetValue(pair, member.value());
  return Finish(std::move(pair));
}

// Returns a child pointer into the shared document, so it stays valid while document_ does; array
// elements left out read as nullptr.
const TJSONNode* TWsJSONBase::ChildAt(int Index) const {
  if (value_ == nullptr || Index < 0) return nullptr;
  const auto at = static_cast<std::size_t>(Index);
  if (const TJSONObject* object = value_->AsObject())
    return at < object->length() ? &object->member(at).value() : nullptr;
  if (const TJSONArray* array = value_->AsArray()) {
    if (at >= array->length()) return nullptr;
    const TJSONNode& element = array->elements()[at];
    return element.IsAbsent() ? nullptr : &element;
  }
  return nullptr;
}

TWsJSONArray TWsJSONBase::OpenArray(std::string_view Key) const {
  const TJSONObject* object = value_ != nullptr ? value_->AsObject() : nullptr;
  if (object == nullptr) return {};
  const std::ptrdiff_t index = object->IndexOf(Key);
  if (index < 0) return {};
  const TJSONNode& value = object->member(static_cast<std::size_t>(index)).value();
  // A member of another kind gives an empty wrapper rather than an error.
  if (!value.IsArray()) return {};
  return TWsJSONArray(document_, &value);
}

TWsJSONArray TWsJSONBase::OpenArray(int Index) const {
  const TJSONNode* child = ChildAt(Index);
  // The child is wrapped whatever its kind, sharing this wrapper's document.
  if (child == nullptr) return {};
  return TWsJSONArray(document_, child);
}

std::string TWsJSONBase::ToJSON() const { return value_ != nullptr ? value_->ToJSON() : std::string(); }

TWsJSONObject::TWsJSONObject(std::string_view JSONValue) {
  // The parser is chosen from the very first character: leading whitespace or any other start
  // gives a new empty object, while malformed text that starts with '[' or '{' throws
  // EJSONParseError.
  const char first = JSONValue.empty() ? '\0' : JSONValue.front();
  auto document = std::make_shared<TJSONDocument>(
      first == '[' ? TJSONDocument::ParseArray(JSONValue)
      : first == '{' ? TJSONDocument::ParseObject(JSONValue)
                     : TJSONDocument::NewObject());
  // The root's address is taken before the shared_ptr moves; moving the pointer does not move the
  // document, so value_ stays valid.
  value_ = &document->Root();
  document_ = std::move(document);
}

// Object members count here as well, since this is PairCount over whatever is wrapped.
int TWsJSONArray::ElementCount() const { return PairCount(); }

TWsJSONObject TWsJSONArray::GetObject(int Index) const {
  const TJSONNode* child = ChildAt(Index);
  // Null and absent children give an empty wrapper; any other kind is wrapped as it is, sharing
  // the document.
  if (child == nullptr || child->IsNull()) return {};
  return TWsJSONObject(document_, child);
}

}  // namespace quitandeiro
