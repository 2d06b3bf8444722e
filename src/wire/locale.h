// The process-wide locale of the wire helpers: the local decimal separator that number texts
// use before they go on the wire, and the single-byte code page of "ANSI" texts. Both are
// settings read at every call; the C locale is never consulted.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace quitandeiro {

class TWireLocale {
 public:
  static TWireLocale& Instance();

  char DecimalSeparator() const { return decimal_separator_.load(std::memory_order_relaxed); }
  void SetDecimalSeparator(char separator);

  std::string AnsiCodePage() const;
  // Throws EConvertError when iconv does not know the code page.
  void SetAnsiCodePage(const std::string& code_page);

  // UTF-8 to the code page; characters it cannot hold become "?".
  std::string Utf8ToAnsi(std::string_view text) const;
  // Code page to UTF-8; bytes the code page leaves undefined become U+FFFD.
  std::string AnsiToUtf8(std::string_view bytes) const;

 private:
  TWireLocale() = default;

  std::atomic<char> decimal_separator_{'.'};
  mutable std::mutex mutex_;
  std::string code_page_ = "CP1252";
};

}  // namespace quitandeiro
