// Reading parsed JSON by position or by name, as the rest of the service does.
//
// A wrapper holds an object, an array, a single value, or nothing. Wrappers opened from another
// share its document, so they stay valid on their own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "wire/json.h"

namespace quitandeiro {

class TWsJSONArray;
class TWsJSONObject;

// One member as the access layer reports it. An empty member (all fields empty) stands for a
// position or name that is not there.
struct TWsJSONPair {
  bool IsNull = false;    // set exactly when the value text was "null"; Value is then empty
  std::string ClassName;  // "TJSONObject", "TJSONArray", "_String", "_Integer", ...
  std::string Name;
  std::string Value;      // the text form of the value
};

class TWsJSONBase {
 public:
  TWsJSONBase() = default;  // holds nothing

  bool HoldsNothing() const { return value_ == nullptr; }
  // The wrapped value, or nullptr.
  const TJSONNode* Node() const { return value_; }

  // Members of an object, elements of an array, 1 for a single value, 0 for nothing.
  int PairCount() const;
  // The member or element at Index (a single value is the pair at 0); an empty member for a
  // position that is not there.
  TWsJSONPair GetPair(int Index) const;
  // The first member whose key equals Name ignoring letter case; an empty member when there is
  // none or the wrapper holds no object.
  TWsJSONPair GetPairN(std::string_view Name) const;
  // The array member named Key (letter case ignored); nothing when there is no such array.
  TWsJSONArray OpenArray(std::string_view Key) const;
  // The member value or element at Index; nothing when out of range or left out.
  TWsJSONArray OpenArray(int Index) const;
  // The writer's text of the wrapped value; empty when the wrapper holds nothing.
  std::string ToJSON() const;

 protected:
  TWsJSONBase(std::shared_ptr<const TJSONDocument> document, const TJSONNode* value)
      : document_(std::move(document)), value_(value) {}

  // The member value or element at Index, or nullptr.
  const TJSONNode* ChildAt(int Index) const;

  std::shared_ptr<const TJSONDocument> document_;
  const TJSONNode* value_ = nullptr;
};

class TWsJSONObject : public TWsJSONBase {
 public:
  TWsJSONObject() = default;
  // Another wrapper's value, read through this class.
  explicit TWsJSONObject(const TWsJSONBase& other) : TWsJSONBase(other) {}
  // A text starting with "[" is read as an array, one starting with "{" as an object; any other
  // text (leading white space included) gives an empty object. Throws EJSONParseError.
  explicit TWsJSONObject(std::string_view JSONValue);
  static TWsJSONObject Create(std::string_view JSONValue) { return TWsJSONObject(JSONValue); }

 private:
  friend class TWsJSONBase;
  friend class TWsJSONArray;
  using TWsJSONBase::TWsJSONBase;
};

class TWsJSONArray : public TWsJSONBase {
 public:
  TWsJSONArray() = default;
  // Another wrapper's value read as an array, e.g. a text that Create read as an array.
  explicit TWsJSONArray(const TWsJSONBase& other) : TWsJSONBase(other) {}

  // Elements of an array, members of an object.
  int ElementCount() const;
  // The element (or member value) at Index; nothing when it is out of range, left out or null.
  TWsJSONObject GetObject(int Index) const;

 private:
  friend class TWsJSONBase;
  using TWsJSONBase::TWsJSONBase;
};

}  // namespace quitandeiro
