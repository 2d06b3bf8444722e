/*
 * Converts between the TVariant alternatives and text: strict integer, float and date parsing that
 * throws EConvertError, a day-count calendar around 1899-12-30 for date-times, and one std::visit
 * per target type. Numbers use the decimal separator of the TWireLocale singleton. Date-times are
 * doubles of days with the time of day as fraction, so DaysFromCivil and CivilFromDays must stay
 * inverse to each other.
 */
#include "wire/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "wire/errors.h"
#include "wire/locale.h"
#include "wire/numbers.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// Merges several lambdas into one visitor so that std::visit calls the lambda matching each
// alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::int64_t RoundToInt64(double d) {
  const double r = std::nearbyint(d);
  // Rounds to nearest first; values that do not fit int64 throw instead of being cast.
  if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    throw EConvertError("Invalid floating point operation");
  return static_cast<std::int64_t>(r);
}

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day is the last day of a year; 400-year eras of
  // 146097 days repeat exactly, and 719468 moves the count from 0000-03-01 to 1970-01-01. E.g.
  // 1970-01-01 gives 25569 and 1899-12-30 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t unix_days = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  return unix_days + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d) {
  // Reverses DaysFromCivil, e.g. day 36526 gives 2000-01-01.
  std::int64_t z = days - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

bool ParseUnsigned(std::string_view s, int& out) {
  // At most nine characters, so the value always fits an int; the whole piece must be consumed.
  if (s.empty() || s.size() > 9) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::int64_t StrToInt64(std::string_view text) {
  const std::string_view t = TrimText(text);
  std::int64_t v = 0;
  std::string_view digits = t;
  // std::from_chars takes no '+', so one is skipped here. Empty text, overflow or trailing
  // characters throw, with the untrimmed text in the message.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::int32_t StrToInt(std::string_view text) {
  // Parsing as 64-bit first means values beyond int32 throw with the same message instead of
  // wrapping.
  const std::int64_t v = StrToInt64(text);
  if (v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<std::int32_t>(v);
}

double StrToFloat(std::string_view text) {
  double v = 0;
  if (!TryTextToFloat(text, TWireLocale::Instance().DecimalSeparator(), v))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
  const double date = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  // E.g. 2000-01-01 12:00 gives day 36526 plus 43200000 / 86400000, so 36526.5.
  const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) /
                      86400000.0;
  // Before day 0 the fraction still counts forwards from midnight, so it is subtracted.
  return date < 0 ? date - time : date + time;
}

double StrToDateTime(std::string_view text) {
  const std::string_view t = TrimText(text);
  // The lambda is typed to return double only so that each call can be written as return fail().
  const auto fail = [&]() -> double {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  };
  // A space splits date from time; without one, text with a ':' is a time only and any other text
  // a date only.
  std::string_view date_part = t, time_part;
  if (const std::size_t sp = t.find(' '); sp != std::string_view::npos) {
    date_part = t.substr(0, sp);
    time_part = TrimText(t.substr(sp + 1));
  } else if (t.find(':') != std::string_view::npos) {
    date_part = {};
    time_part = t;
  }
  // A missing date means 1899-12-30, day 0, so a time alone gives only the fraction.
  int y = 1899, m = 12, d = 30;
  if (!date_part.empty()) {
    // A '-' selects year-month-day, otherwise '/' with day/month/year such as "30/12/1899"; a
    // third separator ends up in the last piece and fails its parse.
    const char sep = date_part.find('-') != std::string_view::npos ? '-' : '/';
    const std::size_t a = date_part.find(sep);
    const std::size_t b = a == std::string_view::npos ? a : date_part.find(sep, a + 1);
    if (b == std::string_view::npos) return fail();
    int p1, p2, p3;
    if (!ParseUnsigned(date_part.substr(0, a), p1) ||
        !ParseUnsigned(date_part.substr(a + 1, b - a - 1), p2) ||
        !ParseUnsigned(date_part.substr(b + 1), p3))
      return fail();
    if (sep == '-') {
      y = p1, m = p2, d = p3;
    } else {
      d = p1, m = p2, y = p3;
    }
    // February allows 29 here, and the leap test below rejects it in other years.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] ||
        (m == 2 && d == 29 && !leap))
      return fail();
  }
  int hh = 0, nn = 0, ss = 0, zzz = 0;
  if (!time_part.empty()) {
    std::string_view rest = time_part;
    const auto next = [&rest](char sep, int& out) {
      const std::size_t pos = rest.find(sep);
      const std::string_view piece = rest.substr(0, pos);
      rest = pos == std::string_view::npos ? std::string_view() : rest.substr(pos + 1);
      return ParseUnsigned(piece, out);
    };
    // Hours and minutes are both required; seconds and the part after '.' are optional, and that
    // part is taken as milliseconds as written, so "12:30:15.5" gives 5 ms.
    if (!next(':', hh) || !next(':', nn)) return fail();
    if (!rest.empty()) {
      const std::size_t dot = rest.find('.');
      if (!ParseUnsigned(rest.substr(0, dot), ss)) return fail();
      if (dot != std::string_view::npos && !ParseUnsigned(rest.substr(dot + 1), zzz)) return fail();
    }
    if (hh > 23 || nn > 59 || ss > 59 || zzz > 999) return fail();
  }
  return EncodeDateTime(y, m, d, hh, nn, ss, zzz);
}

std::string DateTimeToText(double days) {
  // Non-finite values and those beyond three million days are written as plain numbers.
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return FloatToText(days);
  const double whole = std::floor(days);
  // The fraction is rounded to whole milliseconds; rounding up to a full day moves to the next day
  // at 00:00.
  std::int64_t ms = static_cast<std::int64_t>(std::llround((days - whole) * 86400000.0));
  std::int64_t day = static_cast<std::int64_t>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  char buf[96];
  const std::int64_t secs = ms / 1000;
  // Under one second of time only the date is printed, and milliseconds are never printed; e.g.
  // 36526.5 gives "2000-01-01 12:00:00".
  if (secs == 0) {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  }
  return buf;
}

std::string TVariant::ToText() const {
  // Booleans give "True" or "False" here, unlike the lowercase BooleanToText; bytes are copied as
  // raw characters, and unassigned or null values give an empty string.
  return std::visit(
      Overloaded{[](const TUnassigned&) { return std::string(); },
                 [](const TNull&) { return std::string(); },
                 [](const std::string& s) { return s; },
                 [](std::int32_t i) { return std::to_string(i); },
                 [](std::int64_t i) { return std::to_string(i); },
                 [](bool b) { return std::string(b ? "True" : "False"); },
                 [](double d) { return FloatToText(d); },
                 [](const TDateTime& d) { return DateTimeToText(d.days); },
                 [](const TBytes& b) { return std::string(b.begin(), b.end()); }},
      v_);
}

std::int64_t TVariant::ToInt64() const {
  // Doubles and date-times are rounded to nearest and throw when out of range; strings and bytes
  // must be exact integer text.
  return std::visit(
      Overloaded{[](const TUnassigned&) -> std::int64_t { return 0; },
                 [](const TNull&) -> std::int64_t { return 0; },
                 [](const std::string& s) -> std::int64_t { return StrToInt64(s); },
                 [](std::int32_t i) -> std::int64_t { return i; },
                 [](std::int64_t i) -> std::int64_t { return i; },
                 [](bool b) -> std::int64_t { return b ? 1 : 0; },
                 [](double d) -> std::int64_t { return RoundToInt64(d); },
                 [](const TDateTime& d) -> std::int64_t { return RoundToInt64(d.days); },
                 [](const TBytes& b) -> std::int64_t {
                   return StrToInt64(std::string(b.begin(), b.end()));
                 }},
      v_);
}

double TVariant::ToDouble() const {
  return std::visit(
      Overloaded{[](const TUnassigned&) { return 0.0; }, [](const TNull&) { return 0.0; },
                 [](const std::string& s) { return StrToFloat(s); },
                 [](std::int32_t i) { return static_cast<double>(i); },
                 [](std::int64_t i) { return static_cast<double>(i); },
                 [](bool b) { return b ? 1.0 : 0.0; }, [](double d) { return d; },
                 [](const TDateTime& d) { return d.days; },
                 [](const TBytes& b) { return StrToFloat(std::string(b.begin(), b.end())); }},
      v_);
}

bool TVariant::ToBoolean() const {
  // Strings are true only for "true" in any case or "1", after trimming, so "2" is false; the
  // numeric alternatives are true when not zero.
  if (const auto* s = If<std::string>()) return TextIsTrue(*s) || TrimText(*s) == "1";
  if (const auto* b = If<bool>()) return *b;
  if (IsEmpty() || IsBytes()) return false;
  return ToDouble() != 0;
}

double TVariant::ToDateTime() const {
  // Text is read as a day number first and as a date only after that, so "36526.5" and "2000-01-01
  // 12:00" give the same value.
  if (const auto* d = If<TDateTime>()) return d->days;
  if (const auto* s = If<std::string>()) {
    double v = 0;
    if (TryTextToFloat(*s, TWireLocale::Instance().DecimalSeparator(), v)) return v;
    return StrToDateTime(*s);
  }
  return ToDouble();
}

}  // namespace quitandeiro
