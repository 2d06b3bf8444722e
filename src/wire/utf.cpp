/*
 * Encodes and decodes UTF-8 by hand and joins UTF-16 units into it. DecodeUtf8 answers every
 * malformed form with U+FFFD and a one-byte step, which IsValidUtf8 uses as its test and
 * SanitizeUtf8 as its repair.
 */
#include "wire/utf.h"

#include <cstring>

namespace quitandeiro {

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and code points past U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must be below text.size(); the first byte is read without a bounds check.
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0, C1 and F5 to FF never start a valid sequence; min rejects the remaining overlong forms,
  // e.g. E0 80 80 decodes to 0, below 0x800.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacementChar;
  }
  if (text.size() - pos < len) {
    ++pos;
    return kReplacementChar;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacementChar;
  }
  pos += len;
  return cp;
}

void Utf16Joiner::Unit(std::uint16_t unit) {
  if (high_ != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // E.g. D83D then DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = U+1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(high_ - 0xD800) << 10) | (unit - 0xDC00));
      high_ = 0;
      AppendUtf8(out_, cp);
      return;
    }
    // A high surrogate not followed by a low one becomes U+FFFD before the new unit is handled.
    Flush();
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;
    return;
  }
  AppendUtf8(out_, unit);  // a lone low surrogate turns into U+FFFD there
}

void Utf16Joiner::Flush() {
  if (high_ != 0) {
    AppendUtf8(out_, kReplacementChar);
    high_ = 0;
  }
}

namespace {

// Length of the ASCII prefix, eight bytes at a time.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // Any byte with its high bit set stops the word loop; the byte loop after it then finds that
    // byte exactly.
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII runs are skipped in bulk; only bytes from 0x80 up go through DecodeUtf8.
    pos += AsciiPrefix(text.substr(pos));
    if (pos >= text.size()) break;
    const std::size_t start = pos;
    // U+FFFD itself is three bytes long, so a one-byte advance means a malformed sequence.
    if (DecodeUtf8(text, pos) == kReplacementChar && pos == start + 1) return false;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  // Well-formed input is copied as it is; otherwise each malformed byte becomes one three-byte
  // U+FFFD.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
    } else {
      AppendUtf8(out, DecodeUtf8(text, pos));
    }
  }
  return out;
}

}  // namespace quitandeiro
