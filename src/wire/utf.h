// UTF-8 and UTF-16 helpers. Texts are UTF-8 in std::string; escapes name UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quitandeiro {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes the code point that starts at text[pos] and advances pos past it. A malformed or
// truncated sequence yields U+FFFD and advances by one byte, so every input terminates.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// Collects UTF-16 code units (from \uXXXX or %uXXXX escapes) into UTF-8, joining surrogate pairs.
// A lone surrogate becomes U+FFFD.
class Utf16Joiner {
 public:
  explicit Utf16Joiner(std::string& out) : out_(out) {}
  ~Utf16Joiner() { Flush(); }
  Utf16Joiner(const Utf16Joiner&) = delete;
  Utf16Joiner& operator=(const Utf16Joiner&) = delete;

  void Unit(std::uint16_t unit);
  // Ends a run of units: a pending high surrogate is written as U+FFFD.
  void Flush();

 private:
  std::string& out_;
  std::uint16_t high_ = 0;
};

// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Returns text with every malformed sequence replaced by U+FFFD (text itself when well-formed).
std::string SanitizeUtf8(std::string_view text);

}  // namespace quitandeiro
