// A statement parameter: a name, the type the prepared statement gives it, and a value. Values
// are kept as given and converted to the parameter's SQL type when the statement runs, so a text
// for an INTEGER parameter is read as an integer then (or fails with a conversion message).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/enums.h"
#include "wire/variant.h"

namespace quitandeiro {

class TFbParam {
 public:
  TFbParam() = default;
  explicit TFbParam(std::string name, TObjectDirection direction = odIN)
      : name_(std::move(name)), direction_(direction) {}

  const std::string& Name() const { return name_; }
  TObjectDirection Direction() const { return direction_; }

  // ftUnknown until the statement is prepared or a value or type is set.
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  // Text and byte types: length in characters (bytes); ftFMTBcd: number of decimals;
  // otherwise 0.
  int Size() const { return size_; }
  int Precision() const { return precision_; }
  int Scale() const { return scale_; }  // 0 or negative, as Firebird counts it

  bool IsNull() const { return value_.IsEmpty(); }
  const TVariant& Value() const { return value_; }

  // Null in the database.
  void Clear();
  void SetAsString(std::string_view utf8);
  void SetAsInteger(std::int32_t value);
  void SetAsLargeInt(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  // Days since 1899-12-30 (local time). AsDate keeps the date part, AsTime the time of day.
  void SetAsDateTime(double days);
  void SetAsDate(double days);
  void SetAsTime(double days);
  // Raw bytes, for blob and OCTETS parameters.
  void LoadBlob(std::string_view bytes);
  // Any value: null and unassigned clear, texts, integers, booleans, floats, date-times, bytes.
  void SetValue(const TVariant& value);

  // The shape the prepared statement gives the parameter (used by the access layer).
  void SetShape(TFieldType type, int size, int precision, int scale);

 private:
  void Assign(TVariant value, TFieldType type_when_unknown);

  std::string name_;
  TObjectDirection direction_ = odIN;
  TFieldType data_type_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  int scale_ = 0;
  TVariant value_;
};

// Parameters of a statement, found by name (ASCII case-insensitive) or by position.
class TFbParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFbParam& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TFbParam& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // nullptr when there is none.
  TFbParam* Find(std::string_view name);
  // Throws Exception "Parameter '%s' not found".
  TFbParam& ByName(std::string_view name);

  std::vector<TFbParam>& Items() { return items_; }
  const std::vector<TFbParam>& Items() const { return items_; }

 private:
  std::vector<TFbParam> items_;
};

}  // namespace quitandeiro
