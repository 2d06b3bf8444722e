/*
 * Keeps parameter values as given and records a data type for each parameter. The first value set
 * on a parameter whose type is still unknown fixes that type, while SetShape overwrites type,
 * size, precision and scale outright. TFbParams looks parameters up by name, ASCII
 * case-insensitive, returning the first match.
 */
#include "pooler/firebird/fb_param.h"

#include <cmath>

#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

void TFbParam::Assign(TVariant value, TFieldType type_when_unknown) {
  value_ = std::move(value);
  // Once a type is known, later values keep it: after SetShape to ftInteger, SetAsString leaves
  // ftInteger. Clear leaves the type unchanged.
  if (data_type_ == ftUnknown) data_type_ = type_when_unknown;
}

void TFbParam::Clear() {
  value_ = TVariant::Null();
}
void TFbParam::SetAsString(std::string_view utf8) {
  Assign(TVariant(utf8), ftString);
}
void TFbParam::SetAsInteger(std::int32_t value) {
  Assign(TVariant(value), ftInteger);
}
void TFbParam::SetAsLargeInt(std::int64_t value) {
  Assign(TVariant(value), ftLargeint);
}
void TFbParam::SetAsFloat(double value) {
  Assign(TVariant(value), ftFloat);
}
void TFbParam::SetAsBoolean(bool value) {
  Assign(TVariant(value), ftBoolean);
}
void TFbParam::SetAsDateTime(double days) {
  Assign(TVariant(TDateTime{days}), ftDateTime);
}
void TFbParam::SetAsDate(double days) {
  // Truncates toward zero: 45000.75 becomes 45000, and SetAsTime keeps 0.75; for -1.25 the date is
  // -1 and the time 0.25.
  Assign(TVariant(TDateTime{std::trunc(days)}), ftDate);
}
void TFbParam::SetAsTime(double days) {
  Assign(TVariant(TDateTime{std::fabs(days - std::trunc(days))}), ftTime);
}
void TFbParam::LoadBlob(std::string_view bytes) {
  Assign(TVariant(TBytes(bytes.begin(), bytes.end())), ftBlob);
}

void TFbParam::SetValue(const TVariant& value) {
  struct {
    TFieldType operator()(const TUnassigned&) const { return ftUnknown; }
    TFieldType operator()(const TNull&) const { return ftUnknown; }
    TFieldType operator()(const std::string&) const { return ftString; }
    TFieldType operator()(std::int32_t) const { return ftInteger; }
    TFieldType operator()(std::int64_t) const { return ftLargeint; }
    TFieldType operator()(bool) const { return ftBoolean; }
    TFieldType operator()(double) const { return ftFloat; }
    TFieldType operator()(const TDateTime&) const { return ftDateTime; }
    TFieldType operator()(const TBytes&) const { return ftBlob; }
  } kind;
  // An unassigned value is stored as null; both map to ftUnknown, so they never set the type.
  Assign(value.IsUnassigned() ? TVariant::Null() : value, std::visit(kind, value.Get()));
}

void TFbParam::SetShape(TFieldType type, int size, int precision, int scale) {
  data_type_ = type;
  size_ = size;
  precision_ = precision;
  scale_ = scale;
}

TFbParam* TFbParams::Find(std::string_view name) {
  // With duplicate names the first parameter in order wins.
  for (TFbParam& p : items_)
    if (SameTextAscii(p.Name(), name)) return &p;
  return nullptr;
}

TFbParam& TFbParams::ByName(std::string_view name) {
  if (TFbParam* p = Find(name)) return *p;
  throw Exception("Parameter '" + std::string(name) + "' not found");
}

}  // namespace quitandeiro
