// Text conventions of the wire: number texts with "D" as decimal separator, date-times as whole
// seconds, the two JSON escapes, booleans, byte encodings, and small ASCII text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wire/enums.h"

namespace quitandeiro {

// The value of a hexadecimal digit of either letter case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII-only letter case helpers; other bytes pass unchanged.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Trims characters with codes 0 to 32 at both ends.
std::string_view TrimText(std::string_view text);

// The local decimal separator "D" on the wire: 3.5 -> 3D5 in jmEnvelope and jmUndefined; in
// jmPureJSON the separator becomes float_decimal_format when that is set and differs.
std::string FloatTextToWire(std::string_view text, TJsonMode mode,
                            std::string_view float_decimal_format);
// Every "D" becomes the local decimal separator.
std::string WireToFloatText(std::string_view text);
// A number written in the general 15-digit format with the local decimal separator.
std::string FloatToText(double value);

// Date-times are days since 1899-12-30 00:00 with the time of day as fraction. On the wire they
// are whole seconds, rounded to nearest with ties to even. Throws EConvertError for NaN,
// infinities and values beyond the 64-bit range.
std::int64_t DateTimeToWireSeconds(double date_time);
double WireSecondsToDateTime(std::int64_t seconds);

// Escapes backslash, double quote, "/", backspace, tab, line feed, form feed, carriage return.
std::string EscapeJSONChars(std::string_view text);
// Escapes every character outside a small safe set as \uXXXX (UTF-16 code units).
std::string EscapeJSONText(std::string_view text);
// Reverses both escapes. Throws EConvertError "Invalid unicode \uXXXX" for a bad \u escape.
std::string UnescapeJSONText(std::string_view text);

std::string BooleanToText(bool value);
// True when the trimmed text in lower case is "true".
bool TextIsTrue(std::string_view text);

// Byte encoding of texts inside value cells.
enum class TByteEncoding : std::uint8_t { Utf8, Ascii };
TByteEncoding TextEncodingOf(TEncodeSelect encoding);
// Text (UTF-8) to the bytes of an encoding; US-ASCII keeps 7-bit characters only and writes
// "?" for every other character.
std::string TextToEncodedBytes(std::string_view text, TByteEncoding encoding);
// Bytes of an encoding to text (UTF-8); malformed bytes become U+FFFD ("?" for US-ASCII).
std::string EncodedBytesToText(std::string_view bytes, TByteEncoding encoding);

}  // namespace quitandeiro
