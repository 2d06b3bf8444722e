// Value conversions between Firebird's message formats and the system's forms, and the mapping
// of Firebird column types to field types.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "wire/enums.h"

namespace quitandeiro::fbapi {

// Column and parameter types as a message describes them.
struct TFbType {
  unsigned sql_type = 0;  // SQL_... without the nullable bit
  int sub_type = 0;
  int scale = 0;
  unsigned length = 0;  // bytes in the message
  unsigned charset = 0;
};

// Describes column or parameter `index` of a message.
TFbType DescribeType(Firebird::ThrowStatusWrapper* status, Firebird::IMessageMetadata* meta,
                     unsigned index);

struct TFbShape {
  TFieldType type = ftUnknown;
  int size = 0;
  int precision = 0;
};

// Field type, size and precision of a Firebird type. declared_precision is the precision a
// NUMERIC or DECIMAL was declared with, or 0 when it is not known.
//
//   Firebird type                     field type    Size               Precision
//   SMALLINT                          ftSmallint    0                  0
//   INTEGER                           ftInteger     0                  0
//   BIGINT                            ftLargeint    0                  0
//   NUMERIC/DECIMAL(p, s), s > 0      ftFMTBcd      s                  p (4, 9 or 18 if unknown)
//   NUMERIC/DECIMAL(p, 0)             as the integer type that stores it
//   FLOAT                             ftSingle      0                  7
//   DOUBLE PRECISION                  ftFloat       0                  15
//   DATE                              ftDate        0                  0
//   TIME                              ftTime        0                  0
//   TIMESTAMP                         ftDateTime    0                  0
//   CHAR(n)                           ftFixedChar   n (characters)     0
//   VARCHAR(n)                        ftString      n (characters)     0
//   CHAR(n)/VARCHAR(n) OCTETS         ftBytes       n (bytes)          0
//   BLOB SUB_TYPE TEXT                ftMemo        0                  0
//   BLOB (binary and other subtypes)  ftBlob        0                  0
//   BOOLEAN                           ftBoolean     0                  0
//   ARRAY                             ftArray       0                  0 (values are not read)
//
// Texts are UTF-8 whatever the column's character set, yet the types stay ftString, ftFixedChar
// and ftMemo, the names older readers know. VARCHAR OCTETS is ftBytes rather than ftVarBytes
// because the compatible binary stream carries no value for ftVarBytes. FLOAT is ftSingle so its
// text keeps the digits it was stored with (1.1, not 1.10000002384186).
TFbShape MapType(const TFbType& type, int declared_precision);

// Days since 1899-12-30 to and from Firebird's date and time counts.
double DateToDays(ISC_DATE date);
double TimeToDays(ISC_TIME time);
double TimestampToDays(ISC_DATE date, ISC_TIME time);
// Throws EConvertError for NaN, infinities and dates beyond years 1..9999.
void DaysToTimestamp(double days, ISC_DATE& date, ISC_TIME& time);

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss", with ".zzz" when there are milliseconds.
std::string DateText(ISC_DATE date);
std::string TimeText(ISC_TIME time);
std::string TimestampText(ISC_DATE date, ISC_TIME time);
std::string DaysText(double days);  // date-time text of a day count

// Exact decimal text of value * 10^scale (scale <= 0) without trailing fraction zeros.
std::string ScaledText(std::int64_t value, int scale);
// Reads a decimal number ("." or the local decimal separator, optional exponent) as an integer
// scaled by 10^-scale, rounding half away from zero. False when the text is not a number or does
// not fit.
bool ParseScaled(std::string_view text, int scale, std::int64_t& value);
// value / 10^-scale rounded half away from zero.
std::int64_t DescaleRounded(std::int64_t value, int scale);
std::int64_t PowerOfTen(int exponent);

// Number text with "." whatever the local separator; FLOAT values with the digits they keep.
std::string DoubleText(double value);
double SingleToDouble(float value);

// A number text read with "." or the local decimal separator.
bool ParseDouble(std::string_view text, double& value);

}  // namespace quitandeiro::fbapi
