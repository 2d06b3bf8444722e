// A lookup table of a parameter list's names and aliases, for readers that look up one name per
// record: it answers what TWsParams::GetRecName answers (the first parameter in list order whose
// name or alias matches, ignoring ASCII letter case) without scanning the list each time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wire/params.h"
#include "wire/text.h"

namespace quitandeiro {

class TParamNameIndex {
 public:
  explicit TParamNameIndex(const TWsParams& list) : list_(list) { Rebuild(); }

  TJSONParam* Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    const auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second;
  }

  // Records a parameter appended at the end of the list.
  void Appended(TJSONParam* param) {
    Insert(param->ParamName(), param);
    Insert(param->Alias, param);
  }

  // Forgets a parameter about to leave the list; a later one of the same name takes its place.
  void Removing(const TJSONParam* param) {
    bool changed = false;
    for (auto it = map_.begin(); it != map_.end();) {
      if (it->second == param) {
        it = map_.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    if (changed) Rebuild(param);
  }

 private:
  void Insert(std::string_view key, TJSONParam* param) {
    if (!key.empty() && map_.find(key) == map_.end()) map_.emplace(std::string(key), param);
  }

  void Rebuild(const TJSONParam* skip = nullptr) {
    map_.clear();
    for (int i = 0; i < list_.Count(); ++i) {
      TJSONParam* p = list_.GetRec(i);
      if (p != skip) Appended(p);
    }
  }

  // Hashing and comparison that ignore ASCII letter case, usable with string_view keys.
  struct CaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      std::uint64_t h = 1469598103934665603ULL;
      for (char c : s) {
        h ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
        h *= 1099511628211ULL;
      }
      return static_cast<std::size_t>(h);
    }
  };
  struct CaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameTextAscii(a, b); }
  };

  const TWsParams& list_;
  std::unordered_map<std::string, TJSONParam*, CaseHash, CaseEqual> map_;
};

}  // namespace quitandeiro
