/*
 * Formats and parses the wire's decimal number text with a separator chosen by the caller.
 * FloatToGeneralText takes the 15 rounded significant digits and the decimal exponent from
 * std::to_chars in scientific form, drops trailing zeros, and lays the digits out in plain or "E"
 * notation depending on the exponent. TryTextToFloat accepts exactly one number: while validating,
 * it rewrites the text into a form with '.' and 'e', parses that with std::from_chars, and falls
 * back to strtod to tell overflow from underflow.
 */
#include "wire/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace quitandeiro {

std::string FloatToGeneralText(double value, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";

  // d.dddddddddddddde[+-]x: the 15 significant digits after rounding, and the exponent.
  char buf[40];
  // Precision 14 after the point gives 15 significant digits; 0.1 becomes "1.00000000000000e-01".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view s(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e_pos = s.find('e');
  char digits[16];
  std::size_t ndigits = 0;
  // Copies the digits without the point, then trims trailing zeros, so 1.5 leaves the digits "15".
  for (char c : s.substr(0, e_pos))
    if (c != '.' && ndigits < sizeof digits) digits[ndigits++] = c;
  while (ndigits > 1 && digits[ndigits - 1] == '0') --ndigits;
  int exponent = 0;
  const std::string_view exp_text = s.substr(e_pos + 1);
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                  exp_text.data() + exp_text.size(), exponent);
  const std::string_view dv(digits, ndigits);

  std::string out;
  out.reserve(24);
  if (negative) out.push_back('-');
  // Exponents -5 through 14 use plain notation; others use the E form.
  if (exponent < 15 && exponent >= -5) {
    if (exponent < 0) {
      out.push_back('0');
      out.push_back(decimal_separator);
      // For 0.00015 the digits are "15" with exponent -4, giving "0." plus three zeros plus "15",
      // that is 0.00015.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += dv;
    } else {
      const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      // For 1000 the digits are "1" and int_len is 4, so three zeros are padded; for 123.45 the
      // digits "12345" split after 3 into 123 and 45.
      if (dv.size() <= int_len) {
        out += dv;
        out.append(int_len - dv.size(), '0');
      } else {
        out += dv.substr(0, int_len);
        out.push_back(decimal_separator);
        out += dv.substr(int_len);
      }
    }
  } else {
    // For 1.5e20 this writes "1.5E20"; a negative exponent keeps its minus through to_string, as
    // in "1.5E-7".
    out.push_back(dv[0]);
    if (dv.size() > 1) {
      out.push_back(decimal_separator);
      out += dv.substr(1);
    }
    out.push_back('E');
    out += std::to_string(exponent);
  }
  return out;
}

bool TryTextToFloat(std::string_view text, char decimal_separator, double& value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Blank-only and over-long texts are rejected before any parsing.
  if (text.empty() || text.size() > 512) return false;

  std::string normal;
  normal.reserve(text.size());
  bool seen_separator = false;
  std::size_t i = 0;
  // A leading '+' is dropped because std::from_chars does not accept it.
  if (text[0] == '+' || text[0] == '-') {
    if (text[0] == '-') normal.push_back('-');
    i = 1;
  }
  bool digits = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      normal.push_back(c);
    } else if (c == decimal_separator && !seen_separator) {
      seen_separator = true;
      normal.push_back('.');
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    normal.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
    const std::size_t exp_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') normal.push_back(text[i++]);
    // The exponent needs at least one digit, and nothing may follow it.
    if (i == exp_start || i != text.size()) return false;
  }
  double result = 0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  if (ptr != normal.data() + normal.size()) return false;
  // On out-of-range input from_chars leaves result unset; strtod returns infinity on overflow and
  // a tiny or zero value on underflow, so "1e400" fails while "1e-400" reads as zero.
  if (ec == std::errc::result_out_of_range) {
    // Overflow is not a number we can carry; underflow reads as zero.
    double probe = std::strtod(normal.c_str(), nullptr);
    if (std::isinf(probe)) return false;
    result = probe;
  } else if (ec != std::errc()) {
    return false;
  }
  value = result;
  return true;
}

}  // namespace quitandeiro
