// Texts between UTF-8 (the system's text form) and an attachment's character set. UTF8 and
// UNICODE_FSS attachments pass texts through; single-byte and other multi-byte sets go through
// iconv. One converter belongs to one attachment and is used by one thread at a time.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace quitandeiro::fbapi {

class TFbCharset {
 public:
  // Throws Exception when the character set has no iconv counterpart.
  explicit TFbCharset(std::string_view firebird_name);
  ~TFbCharset();
  TFbCharset(const TFbCharset&) = delete;
  TFbCharset& operator=(const TFbCharset&) = delete;

  const std::string& Name() const { return name_; }
  // True when texts travel as UTF-8 (no conversion).
  bool Passthrough() const { return to_utf8_ == kNone; }

  // Bytes of the character set to UTF-8; undefined bytes become U+FFFD.
  std::string ToUtf8(std::string_view bytes);
  // UTF-8 to the character set. Throws EConvertError naming the character set when a
  // character has no place in it.
  std::string FromUtf8(std::string_view text);

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  std::string name_;
  iconv_t to_utf8_ = kNone;
  iconv_t from_utf8_ = kNone;
};

// Largest number of bytes one character takes in a Firebird character set (by id).
int BytesPerChar(unsigned charset_id);

inline constexpr unsigned kCharsetNone = 0;
inline constexpr unsigned kCharsetOctets = 1;

}  // namespace quitandeiro::fbapi
