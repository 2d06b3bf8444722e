// Declared parameters of events and contexts: what a handler expects to find in the request's
// parameter list, under which name and alias, and with which defaults.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wire/enums.h"

namespace quitandeiro {

class TWsParamMethod {
 public:
  TTypeObject TypeObject = toParam;
  TObjectDirection ObjectDirection = odINOUT;
  TObjectValue ObjectValue = ovString;
  std::string Alias;
  bool Encoded = true;
  std::string DefaultValue;

  const std::string& ParamName() const { return param_name_; }
  // Stores the trimmed name; a blank one raises "Invalid Param Name".
  void SetParamName(std::string_view name);
  // The catalogue form: {"typeobject":..., "objectdirection":..., "objectvalue":...,
  // "paramname":..., "encoded":..., "default": Base64 of the default}.
  void AppendJSON(std::string& out) const;

 private:
  friend class TWsParamsMethods;
  std::string param_name_;
};

class TWsParamsMethods {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends a parameter named "wsparam" followed by the count including it.
  TWsParamMethod& Add();
  // Appends a parameter with the given name (and the other defaults).
  TWsParamMethod& Add(std::string_view param_name);
  TWsParamMethod* Items(int index) const;
  void Delete(int index);
  void Clear() { items_.clear(); }
  // The first declared parameter whose name or alias equals name ignoring ASCII letter case;
  // none for an empty name.
  TWsParamMethod* GetRecName(std::string_view name) const;
  TWsParamMethod* ParamByName(std::string_view name) const { return GetRecName(name); }
  // Replaces the fields of the parameter GetRecName finds; nothing when none matches.
  void PutRecName(std::string_view name, const TWsParamMethod& item);

 private:
  std::vector<std::unique_ptr<TWsParamMethod>> items_;
};

}  // namespace quitandeiro
