/*
 * Converts between Firebird's wire values and the dataset's types. Column metadata is reduced to a
 * TFbType and mapped to a field type, size and precision. ISC_DATE and ISC_TIME are turned into
 * fractional day counts and back, and into ISO-like text, using calendar helpers on days counted
 * from 1970-01-01. Scaled integers are formatted, rounded and parsed as exact decimals. Floats are
 * widened and parsed with "." or the wire locale's separator.
 */
#include "pooler/firebird/fb_values.h"

#include <ibase.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pooler/firebird/fb_api.h"
#include "pooler/firebird/fb_charset.h"
#include "wire/errors.h"
#include "wire/locale.h"
#include "wire/numbers.h"

namespace quitandeiro::fbapi {

TFbType DescribeType(Firebird::ThrowStatusWrapper* status, Firebird::IMessageMetadata* meta,
                     unsigned index) {
  TFbType t;
  // Clearing the lowest bit lets the type compare equal to the SQL_ constants whether that bit is
  // set or not.
  t.sql_type = meta->getType(status, index) & ~1u;
  t.sub_type = meta->getSubType(status, index);
  t.scale = meta->getScale(status, index);
  t.length = meta->getLength(status, index);
  // Only the low byte is kept, the part compared against the character-set constants.
  t.charset = meta->getCharSet(status, index) & 0xFFu;
  return t;
}

TFbShape MapType(const TFbType& t, int declared_precision) {
  // Converts the byte length into characters for the column's character set.
  const auto chars = [&] { return static_cast<int>(t.length) / BytesPerChar(t.charset); };
  switch (t.sql_type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      if (t.scale < 0) {
        // Scaled integers become decimals with -scale digits after the point and the storage
        // type's precision (4, 9 or 18) when none is declared.
        const int storage = t.sql_type == SQL_SHORT ? 4 : t.sql_type == SQL_LONG ? 9 : 18;
        return {ftFMTBcd, -t.scale, declared_precision > 0 ? declared_precision : storage};
      }
      return {t.sql_type == SQL_SHORT  ? ftSmallint
              : t.sql_type == SQL_LONG ? ftInteger
                                       : ftLargeint,
              0, 0};
    }
    case SQL_FLOAT:
      return {ftSingle, 0, 7};
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return {ftFloat, 0, 15};
    case SQL_TYPE_DATE:
      return {ftDate, 0, 0};
    case SQL_TYPE_TIME:
      return {ftTime, 0, 0};
    case SQL_TIMESTAMP:
      return {ftDateTime, 0, 0};
    case SQL_TEXT:
      if (t.charset == kCharsetOctets) return {ftBytes, static_cast<int>(t.length), 0};
      return {ftFixedChar, chars(), 0};
    case SQL_VARYING:
      if (t.charset == kCharsetOctets) return {ftBytes, static_cast<int>(t.length), 0};
      return {ftString, chars(), 0};
    case SQL_BLOB:
      return {t.sub_type == isc_blob_text ? ftMemo : ftBlob, 0, 0};
    case SQL_BOOLEAN:
      return {ftBoolean, 0, 0};
    case SQL_ARRAY:
      return {ftArray, 0, 0};
    case SQL_NULL:
      return {ftString, 0, 0};
    default:
      return {ftUnknown, 0, 0};
  }
}

namespace {

// Proleptic Gregorian calendar, days relative to 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day falls last; 400-year eras of 146097 days keep the
  // arithmetic non-negative.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // The inverse of DaysFromCivil: shifts to a March-based era, splits it into year, day of year
  // and month.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// ISC_DATE 0 is 1858-11-17.
const std::int64_t kMjdEpochFromUnix = DaysFromCivil(1858, 11, 17);
// ISC_DATE bounds for 0001-01-01 and 9999-12-31, used by DaysToTimestamp.
const std::int64_t kFirstDate = DaysFromCivil(1, 1, 1) - kMjdEpochFromUnix;
const std::int64_t kLastDate = DaysFromCivil(9999, 12, 31) - kMjdEpochFromUnix;

}  // namespace

double DateToDays(ISC_DATE date) {
  return static_cast<double>(date) - kDateOffset;
}

double TimeToDays(ISC_TIME time) {
  return static_cast<double>(time) / static_cast<double>(kTimeUnitsPerDay);
}

double TimestampToDays(ISC_DATE date, ISC_TIME time) {
  const double d = DateToDays(date);
  // Before day 0 the time of day still counts forwards from midnight.
  return d < 0 ? d - TimeToDays(time) : d + TimeToDays(time);
}

void DaysToTimestamp(double days, ISC_DATE& date, ISC_TIME& time) {
  // The 4e6 bound keeps the day count within int64 before the exact range check against year 1 to
  // 9999.
  if (!std::isfinite(days) || std::fabs(days) > 4e6)
    throw EConvertError("Date-time value " + DoubleText(days) + " is out of range");
  double whole = std::trunc(days);
  // The fraction is taken as a magnitude, so the sign lives only in the whole days.
  std::int64_t units =
      std::llround(std::fabs(days - whole) * static_cast<double>(kTimeUnitsPerDay));
  // A fraction that rounds up to a full day carries into the whole days instead of producing an
  // invalid time.
  if (units >= kTimeUnitsPerDay) {
    units -= kTimeUnitsPerDay;
    whole += 1;
  }
  const std::int64_t d = static_cast<std::int64_t>(whole) + kDateOffset;
  if (d < kFirstDate || d > kLastDate)
    throw EConvertError("Date-time value " + DoubleText(days) + " is out of range");
  date = static_cast<ISC_DATE>(d);
  time = static_cast<ISC_TIME>(units);
}

std::string DateText(ISC_DATE date) {
  std::int64_t y;
  unsigned m, d;
  // Adding the epoch offset turns ISC_DATE into days since 1970; date 0 prints 1858-11-17.
  CivilFromDays(static_cast<std::int64_t>(date) + kMjdEpochFromUnix, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::string TimeText(ISC_TIME time) {
  // The code reads ISC_TIME as ten-thousandths of a second: 451234567 gives 45123 s and 456 ms,
  // printed 12:32:03.456.
  const unsigned ms = time / 10 % 1000;
  const unsigned secs = time / 10000;
  char buf[32];
  if (ms == 0)
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", secs / 3600, secs / 60 % 60, secs % 60);
  else
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", secs / 3600, secs / 60 % 60, secs % 60,
                  ms);
  return buf;
}

std::string TimestampText(ISC_DATE date, ISC_TIME time) {
  return DateText(date) + " " + TimeText(time);
}

std::string DaysText(double days) {
  ISC_DATE date;
  ISC_TIME time;
  DaysToTimestamp(days, date, time);
  return TimestampText(date, time);
}

std::int64_t PowerOfTen(int exponent) {
  std::int64_t p = 1;
  // Exponents of zero or below give 1.
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

std::string ScaledText(std::int64_t value, int scale) {
  if (scale >= 0) return std::to_string(value);
  const bool negative = value < 0;
  // The magnitude as unsigned so INT64_MIN has one too.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const std::size_t decimals = static_cast<std::size_t>(-scale);
  // Pads with zeros so at least one integer digit remains: 5 at scale -3 becomes "0005", printed
  // "0.005".
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  std::string fraction = digits.substr(digits.size() - decimals);
  digits.resize(digits.size() - decimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = negative ? "-" : "";
  out += digits;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::int64_t DescaleRounded(std::int64_t value, int scale) {
  if (scale >= 0) return value;
  const std::int64_t p = PowerOfTen(-scale);
  const std::int64_t q = value / p;
  const std::int64_t r = value % p;
  // Halves round away from zero: 1250 at scale -2 gives 13 and -1250 gives -13.
  if (r >= 0 ? r * 2 >= p : -r * 2 >= p) return value < 0 ? q - 1 : q + 1;
  return q;
}

bool ParseScaled(std::string_view text, int scale, std::int64_t& value) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  const char local = TWireLocale::Instance().DecimalSeparator();
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  // Digits before and after the separator, collected without it.
  std::string digits;
  int fraction_digits = 0;
  bool separator = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (separator) ++fraction_digits;
    } else if ((c == '.' || c == local) && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  int exponent = 0;
  if (i < text.size()) {
    // Anything after the digits other than an exponent makes the text invalid.
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    const char* begin = text.data() + i;
    if (i < text.size() && text[i] == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), exponent);
    if (ec != std::errc() || ptr != text.data() + text.size() || std::abs(exponent) > 400)
      return false;
  }
  // value = digits * 10^(exponent - fraction_digits - scale)
  int shift = exponent - fraction_digits - scale;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    value = 0;
    return true;
  }
  digits.erase(0, first);
  bool round_up = false;
  if (shift < 0) {
    const std::size_t drop = static_cast<std::size_t>(-shift);
    if (drop > digits.size()) {
      // Dropping more digits than exist leaves zero without rounding.
      digits.assign(1, '0');
    } else {
      // The first dropped digit decides rounding: "12345" drops "5", leaving 1234 rounded to 1235,
      // read as 12.35.
      round_up = digits[digits.size() - drop] >= '5';
      digits.resize(digits.size() - drop);
      if (digits.empty()) digits.assign(1, '0');
    }
    shift = 0;
  }
  // At most 19 digits fit in uint64 without overflow; the int64 limit is checked after parsing.
  if (digits.size() + static_cast<std::size_t>(shift) > 19) return false;
  digits.append(static_cast<std::size_t>(shift), '0');
  std::uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc()) return false;
  if (round_up) ++magnitude;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value =
      negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string DoubleText(double value) {
  return FloatToGeneralText(value, '.');
}

double SingleToDouble(float value) {
  // The shortest decimal that reads back as the same float, as a double.
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return value;
  double d = value;
  // For 0.1f the text is "0.1", so the result is 0.1 rather than 0.100000001490116.
  std::from_chars(buf, ptr, d);
  return d;
}

bool ParseDouble(std::string_view text, double& value) {
  // The "." form is tried first, then the wire locale's decimal separator.
  return TryTextToFloat(text, '.', value) ||
         TryTextToFloat(text, TWireLocale::Instance().DecimalSeparator(), value);
}

}  // namespace quitandeiro::fbapi
