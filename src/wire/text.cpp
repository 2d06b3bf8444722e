#include "wire/text.h"

#include <array>
#include <cmath>
#include <cstring>

#include "wire/errors.h"
#include "wire/locale.h"
#include "wire/numbers.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Adding or subtracting 32 moves between the ASCII cases; bytes outside A-Z and a-z, UTF-8 bytes
// included, are left alone.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// What EscapeJSONText writes for each ASCII character: the safe set as itself, the short
// escapes, and \uXXXX for everything else ("/" too, unless it follows "<").
struct EscapeEntry {
  char bytes[8];
  std::uint8_t length;
};
struct EscapeTextTable {
  EscapeEntry entries[128]{};
  constexpr EscapeTextTable() {
    for (int c = 0; c < 128; ++c) {
      EscapeEntry& e = entries[c];
      e.bytes[0] = '\\';
      e.bytes[1] = 'u';
      e.bytes[2] = '0';
      e.bytes[3] = '0';
      e.bytes[4] = kHexUpper[c >> 4];
      e.bytes[5] = kHexUpper[c & 15];
      e.length = 6;
    }
    const auto copy = [this](int c) {
      entries[c].bytes[0] = static_cast<char>(c);
      entries[c].length = 1;
    };
    for (char c : std::string_view(" !$'()*-.@_")) copy(static_cast<unsigned char>(c));
    for (int c = '0'; c <= '9'; ++c) copy(c);
    for (int c = 'A'; c <= 'Z'; ++c) copy(c);
    for (int c = 'a'; c <= 'z'; ++c) copy(c);
    const auto short_escape = [this](char c, char e) {
      entries[static_cast<unsigned char>(c)].bytes[1] = e;
      entries[static_cast<unsigned char>(c)].length = 2;
    };
    short_escape('\b', 'b');
    short_escape('\t', 't');
    short_escape('\n', 'n');
    short_escape('\f', 'f');
    short_escape('\r', 'r');
    short_escape('"', '"');
    short_escape('\\', '\\');
  }
};
constexpr EscapeTextTable kEscapeText;

// The character after the backslash for the short escapes, 0 for none.
constexpr std::array<char, 128> MakeShortEscapes() {
  std::array<char, 128> t{};
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  // Unlike the kEscapeText table, "/" has a short escape here, so EscapeJSONChars writes it as \/.
  t['/'] = '/';
  return t;
}
constexpr auto kShortEscapes = MakeShortEscapes();

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::string_view TrimText(std::string_view text) {
  // Every control byte and the space count as blank; bytes 128 and up are kept, so a UTF-8
  // sequence is never cut.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string FloatTextToWire(std::string_view text, TJsonMode mode,
                            std::string_view float_decimal_format) {
  const char local = TWireLocale::Instance().DecimalSeparator();
  std::string_view replacement;
  // In jmPureJSON the text is returned unchanged when no format is given or the format equals the
  // local separator; e.g. "3.5" with "," as format gives "3,5". Every other mode writes "D".
  if (mode == jmPureJSON) {
    if (float_decimal_format.empty() || float_decimal_format == std::string_view(&local, 1))
      return std::string(text);
    replacement = float_decimal_format;
  } else {
    replacement = "D";
  }
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == local)
      out += replacement;
    else
      out.push_back(c);
  }
  return out;
}

std::string WireToFloatText(std::string_view text) {
  const char local = TWireLocale::Instance().DecimalSeparator();
  std::string out(text);
  for (char& c : out)
    if (c == 'D') c = local;
  return out;
}

std::string FloatToText(double value) {
  return FloatToGeneralText(value, TWireLocale::Instance().DecimalSeparator());
}

std::int64_t DateTimeToWireSeconds(double date_time) {
  // One day is 86400 seconds, so 1.5 days gives 129600.
  const double seconds = std::nearbyint(date_time * 86400.0);  // ties to even
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 ||
      seconds < -9223372036854775808.0)
    throw EConvertError("Invalid date-time value");
  return static_cast<std::int64_t>(seconds);
}

double WireSecondsToDateTime(std::int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0;
}

std::string EscapeJSONChars(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  // run marks the first byte not yet copied, so plain stretches go out in one append each; e.g.
  // a"b takes two appends with \" between them.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 128 || kShortEscapes[c] == 0) continue;
    out.append(text.data() + run, i - run);
    out.push_back('\\');
    out.push_back(kShortEscapes[c]);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

std::string EscapeJSONText(std::string_view text) {
  // Two passes: measure, then write through a raw pointer. Each ASCII character is written as
  // its fixed eight-byte table entry and the pointer advances by the entry's length.
  const auto slash_after_lt = [&text](std::size_t i) { return i > 0 && text[i - 1] == '<'; };
  // The measure pass must count exactly what the write pass writes: 1, 2 or 6 bytes per ASCII
  // character, 6 for a code point below U+10000 and 12 for a surrogate pair.
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 128) {
      size += (c == '/' && slash_after_lt(i)) ? 2 : kEscapeText.entries[c].length;
      ++i;
    } else {
      // DecodeUtf8 advances i itself; a malformed byte decodes to U+FFFD and counts as 6, just as
      // the write pass writes it.
      size += DecodeUtf8(text, i) >= 0x10000 ? 12 : 6;
    }
  }
  std::string out;
  out.resize(size + 8);  // slack for the last fixed-size copy
  char* o = out.data();
  const auto unicode = [&o](std::uint32_t unit) {
    o[0] = '\\';
    o[1] = 'u';
    o[2] = kHexUpper[(unit >> 12) & 0xF];
    o[3] = kHexUpper[(unit >> 8) & 0xF];
    o[4] = kHexUpper[(unit >> 4) & 0xF];
    o[5] = kHexUpper[unit & 0xF];
    o += 6;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 128) {
      if (c == '/' && slash_after_lt(i)) {
        // "/" is escaped short only after "<", so "</" cannot close a script.
        o[0] = '\\';
        o[1] = '/';
        o += 2;
      } else {
        const auto& entry = kEscapeText.entries[c];
        // Copying all eight bytes can write past the entry's length; those bytes are overwritten
        // by the next write or cut off by the final resize.
        std::memcpy(o, entry.bytes, 8);
        o += entry.length;
      }
      ++i;
      continue;
    }
    const char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      unicode(0xD800 + ((cp - 0x10000) >> 10));
      unicode(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unicode(cp);
    }
  }
  out.resize(size);
  return out;
}

std::string UnescapeJSONText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The joiner holds a pending high surrogate; flushing it before each other append puts a lone
  // surrogate's U+FFFD at its own place.
  Utf16Joiner joiner(out);
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    if (i > run) {
      joiner.Flush();
      out.append(text.data() + run, i - run);
    }
    if (i + 1 >= text.size()) {  // a lone backslash at the end stays as it is
      joiner.Flush();
      out.push_back('\\');
      run = i = text.size();
      break;
    }
    const char e = text[i + 1];
    if (e == 'u') {
      const std::string_view digits = text.substr(i + 2, 4);
      int unit = digits.size() == 4 ? 0 : -1;
      for (char d : digits) {
        const int v = HexDigitValue(d);
        if (v < 0 || unit < 0) {
          unit = -1;
          break;
        }
        unit = unit * 16 + v;
      }
      if (unit < 0) {
        joiner.Flush();
        throw EConvertError("Invalid unicode \\u" + std::string(digits));
      }
      joiner.Unit(static_cast<std::uint16_t>(unit));
      i += 6;
    } else {
      joiner.Flush();
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        default: out.push_back(e); break;
      }
      i += 2;
    }
    run = i;
  }
  // Appends the tail after the last escape; text with no backslash at all is copied here whole.
  if (run < text.size()) {
    joiner.Flush();
    out.append(text.data() + run, text.size() - run);
  }
  joiner.Flush();
  return out;
}

std::string BooleanToText(bool value) { return value ? "true" : "false"; }

// Surrounding blanks and letter case are ignored, so " TRUE " is true; anything else, "1"
// included, is false.
bool TextIsTrue(std::string_view text) { return SameTextAscii(TrimText(text), "true"); }

TByteEncoding TextEncodingOf(TEncodeSelect encoding) {
  return encoding == esUtf8 ? TByteEncoding::Utf8 : TByteEncoding::Ascii;
}

std::string TextToEncodedBytes(std::string_view text, TByteEncoding encoding) {
  if (encoding == TByteEncoding::Utf8) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      // The whole UTF-8 sequence is consumed and replaced by one "?", e.g. "é" gives "?"; a
      // malformed byte consumes one byte and gives one "?".
      DecodeUtf8(text, i);
      out.push_back('?');
    }
  }
  return out;
}

std::string EncodedBytesToText(std::string_view bytes, TByteEncoding encoding) {
  if (encoding == TByteEncoding::Utf8) return SanitizeUtf8(bytes);
  std::string out(bytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return out;
}

}  // namespace quitandeiro
