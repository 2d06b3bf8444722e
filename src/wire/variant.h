// A dynamically typed value, as parameters and database fields hand values around: unassigned,
// null, text, integers, boolean, float, date-time or bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quitandeiro {

struct TUnassigned {
  bool operator==(const TUnassigned&) const = default;
};
struct TNull {
  bool operator==(const TNull&) const = default;
};
// Days since 1899-12-30 00:00, time of day as fraction.
struct TDateTime {
  double days = 0;
  bool operator==(const TDateTime&) const = default;
};
using TBytes = std::vector<std::uint8_t>;

class TVariant {
 public:
  using Storage = std::variant<TUnassigned, TNull, std::string, std::int32_t, std::int64_t, bool,
                               double, TDateTime, TBytes>;

  TVariant() = default;
  TVariant(TNull n) : v_(n) {}
  TVariant(std::string s) : v_(std::move(s)) {}
  TVariant(std::string_view s) : v_(std::string(s)) {}
  TVariant(const char* s) : v_(std::string(s)) {}
  TVariant(std::int32_t i) : v_(i) {}
  TVariant(std::int64_t i) : v_(i) {}
  TVariant(bool b) : v_(b) {}
  TVariant(double d) : v_(d) {}
  TVariant(TDateTime d) : v_(d) {}
  TVariant(TBytes b) : v_(std::move(b)) {}

  static TVariant Null() { return TVariant(TNull{}); }

  bool IsUnassigned() const { return std::holds_alternative<TUnassigned>(v_); }
  bool IsNull() const { return std::holds_alternative<TNull>(v_); }
  // Null or unassigned: no value at all.
  bool IsEmpty() const { return IsUnassigned() || IsNull(); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsBytes() const { return std::holds_alternative<TBytes>(v_); }

  const Storage& Get() const { return v_; }
  template <typename T>
  const T* If() const {
    return std::get_if<T>(&v_);
  }

  // Text form: "" for null and unassigned, decimal integers, "True"/"False", floats in the
  // general format with the local decimal separator, date-times as "yyyy-mm-dd hh:nn:ss"
  // (date only at midnight), bytes as they are.
  std::string ToText() const;
  // Integer value; texts are parsed (EConvertError when they do not parse), floats and
  // date-times rounded to nearest with ties to even, true is 1; null and unassigned are 0.
  std::int64_t ToInt64() const;
  // Float value; texts are parsed with the local decimal separator.
  double ToDouble() const;
  // true for true, non-zero numbers and the texts "true" (any case) and "1".
  bool ToBoolean() const;
  // Date-time value; numbers are day counts, texts are read as dates or day counts.
  double ToDateTime() const;

  bool operator==(const TVariant&) const = default;

 private:
  Storage v_;
};

// Integer and float parsing with the messages callers show for text that does not convert.
std::int64_t StrToInt64(std::string_view text);
std::int32_t StrToInt(std::string_view text);
double StrToFloat(std::string_view text);  // local decimal separator, plain or "E" notation

// Calendar conversions of day counts.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0);
// Reads "yyyy-mm-dd", "dd/mm/yyyy", either followed by " hh:nn[:ss[.zzz]]", or "hh:nn[:ss]".
// Throws EConvertError "'%s' is not a valid date and time".
double StrToDateTime(std::string_view text);
std::string DateTimeToText(double days);

}  // namespace quitandeiro
