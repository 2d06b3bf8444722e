/*
 * Converts text between UTF-8 and a configurable single-byte code page through iconv, and keeps
 * that code page and the wire decimal separator in one process-wide instance. A small wrapper owns
 * one iconv descriptor and runs a conversion loop that grows the output buffer and writes a
 * replacement at each rejected sequence. A per-thread cache of up to eight wrappers, keyed by
 * target and source names, avoids reopening descriptors. Text made only of bytes below 0x80 is
 * copied without opening a converter. The code page is read and written under a mutex, while the
 * separator is an atomic.
 */
#include "wire/locale.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "wire/errors.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

// Both conversions return bytes below 0x80 unchanged, so text made only of them needs no
// converter.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    // iconv_open signals failure with (iconv_t)-1; throwing here means a constructed wrapper
    // always holds a usable descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw EConvertError("Unknown code page conversion " + from + " to " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  // Copies are deleted because the destructor closes the descriptor, and two owners would close it
  // twice.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts text; at each sequence iconv rejects, skip(pos) tells how many input bytes to drop
  // and the replacement is written in their place.
  template <typename Skip>
  std::string Convert(std::string_view text, std::string_view replacement, Skip skip) {
    std::string out;
    // The first guess is twice the input plus 16 bytes; E2BIG doubles the buffer and the loop
    // resumes where iconv stopped.
    out.resize(text.size() * 2 + 16);
    char* in_ptr = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    std::size_t used = 0;
    // Resets the shift state, because a cached descriptor is reused across calls and threads keep
    // it between texts.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
      // out_ptr is rebuilt from out.data() on every pass, since a resize may move the buffer.
      char* out_ptr = out.data() + used;
      std::size_t out_left = out.size() - used;
      const std::size_t rc = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
      used = out.size() - out_left;
      // Any result other than -1 means the remaining input was converted, so the loop ends.
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: an unconvertible or truncated sequence.
      const std::size_t offset = text.size() - in_left;
      // skip sees the whole input and the byte offset of the rejected sequence; min keeps the drop
      // within what is left.
      const std::size_t drop = std::min(in_left, skip(text, offset));
      in_ptr += drop;
      in_left -= drop;
      // Grows the buffer when the replacement would not fit after the last converted byte.
      if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
      std::memcpy(out.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

// Opening a converter costs far more than converting a short text, so each thread keeps the
// few it has used.
Iconv& CachedIconv(const std::string& to, const std::string& from) {
  struct TEntry {
    std::string to, from;
    std::unique_ptr<Iconv> cd;
  };
  // Being thread_local, the cache needs no lock; each thread opens its own descriptors.
  thread_local std::vector<TEntry> cache;
  for (TEntry& entry : cache)
    if (entry.to == to && entry.from == from) return *entry.cd;
  auto cd = std::make_unique<Iconv>(to, from);
  // At eight entries the oldest-inserted one is destroyed; hits do not reorder entries, so this is
  // first-in, first-out. A reference returned earlier for that entry is no longer valid.
  if (cache.size() >= 8) cache.erase(cache.begin());
  cache.push_back({to, from, std::move(cd)});
  return *cache.back().cd;
}

}  // namespace

TWireLocale& TWireLocale::Instance() {
  static TWireLocale locale;
  return locale;
}

void TWireLocale::SetDecimalSeparator(char separator) {
  decimal_separator_.store(separator, std::memory_order_relaxed);
}

std::string TWireLocale::AnsiCodePage() const {
  std::lock_guard lock(mutex_);
  return code_page_;
}

void TWireLocale::SetAnsiCodePage(const std::string& code_page) {
  // The probe only checks that iconv knows the code page; it throws before the lock is taken, so a
  // failed call leaves the stored code page as it was.
  Iconv probe(code_page, "UTF-8");  // throws for a code page iconv does not know
  std::lock_guard lock(mutex_);
  code_page_ = code_page;
}

std::string TWireLocale::Utf8ToAnsi(std::string_view text) const {
  if (IsAscii(text)) return std::string(text);
  // The code page is copied under the lock, and the per-thread converter is then looked up without
  // holding it.
  Iconv& cd = CachedIconv(AnsiCodePage(), "UTF-8");
  // The skip length is however far DecodeUtf8 moves next from the failing offset, so each rejected
  // stretch becomes a single "?".
  return cd.Convert(text, "?", [](std::string_view t, std::size_t pos) {
    std::size_t next = pos;
    DecodeUtf8(t, next);
    return next - pos;
  });
}

std::string TWireLocale::AnsiToUtf8(std::string_view bytes) const {
  if (IsAscii(bytes)) return std::string(bytes);
  Iconv& cd = CachedIconv("UTF-8", AnsiCodePage());
  // Each rejected byte is skipped alone and replaced by the three UTF-8 bytes of U+FFFD.
  return cd.Convert(bytes, "\xEF\xBF\xBD",
                    [](std::string_view, std::size_t) -> std::size_t { return 1; });
}

}  // namespace quitandeiro
