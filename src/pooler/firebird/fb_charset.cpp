/*
 * Converts text between UTF-8 and a Firebird attachment's character set through two iconv
 * descriptors, one for each direction, opened once per converter. The constructor maps the
 * Firebird set name to an iconv name. It skips iconv for sets whose bytes already travel as UTF-8,
 * and it throws when either direction cannot be opened. ToUtf8 replaces bytes it cannot decode
 * with U+FFFD and keeps going, while FromUtf8 throws at the first character the target set cannot
 * hold. BytesPerChar gives the widest character of a set by id, which turns a CHAR column's byte
 * length into a character count.
 */
#include "pooler/firebird/fb_charset.h"

#include <cerrno>
#include <string>

#include "wire/errors.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro::fbapi {

namespace {

struct TNameMap {
  const char* firebird;
  const char* iconv;
};

// Firebird's names for the character sets iconv knows under another name.
constexpr TNameMap kNames[] = {
    {"ASCII", "ASCII"},
    {"BIG_5", "BIG5"},
    {"CP943C", "CP932"},
    {"CYRL", "CP1251"},
    {"EUCJ_0208", "EUC-JP"},
    {"GB_2312", "GB2312"},
    {"GB18030", "GB18030"},
    {"GBK", "GBK"},
    {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},
    {"KSC_5601", "EUC-KR"},
    {"SJIS_0208", "SHIFT_JIS"},
    {"TIS620", "TIS-620"},
    {"ISO8859_1", "ISO-8859-1"},
    {"ISO8859_2", "ISO-8859-2"},
    {"ISO8859_3", "ISO-8859-3"},
    {"ISO8859_4", "ISO-8859-4"},
    {"ISO8859_5", "ISO-8859-5"},
    {"ISO8859_6", "ISO-8859-6"},
    {"ISO8859_7", "ISO-8859-7"},
    {"ISO8859_8", "ISO-8859-8"},
    {"ISO8859_9", "ISO-8859-9"},
    {"ISO8859_13", "ISO-8859-13"},
};

// The table is checked first, then the WIN/DOS prefix rule; any other name goes to iconv
// unchanged, so an unknown set fails later in iconv_open. Example: WIN1252 becomes CP1252 and
// DOS866 becomes CP866.
std::string IconvName(const std::string& name) {
  for (const TNameMap& m : kNames)
    if (name == m.firebird) return m.iconv;
  // WIN1250..WIN1258 and DOS437..DOS869 are the CP code pages of the same numbers.
  if (name.rfind("WIN", 0) == 0) return "CP" + name.substr(3);
  if (name.rfind("DOS", 0) == 0) return "CP" + name.substr(3);
  return name;
}

}  // namespace

// The name is upper-cased, so the comparisons below ignore case. Returning early leaves both
// descriptors at kNone, and that is exactly what makes Passthrough() true.
TFbCharset::TFbCharset(std::string_view firebird_name) : name_(UpperAscii(firebird_name)) {
  // NONE sends bytes untouched; they are taken as UTF-8 like the rest.
  if (name_.empty() || name_ == "UTF8" || name_ == "UNICODE_FSS" || name_ == "NONE") return;
  const std::string iconv_name = IconvName(name_);
  to_utf8_ = iconv_open("UTF-8", iconv_name.c_str());
  from_utf8_ = iconv_open(iconv_name.c_str(), "UTF-8");
  // The object never finishes construction here and its destructor will not run, so the direction
  // that did open must be closed now.
  if (to_utf8_ == kNone || from_utf8_ == kNone) {
    if (to_utf8_ != kNone) iconv_close(to_utf8_);
    if (from_utf8_ != kNone) iconv_close(from_utf8_);
    to_utf8_ = from_utf8_ = kNone;
    throw Exception("Character set " + name_ + " is not supported by the client");
  }
}

TFbCharset::~TFbCharset() {
  if (to_utf8_ != kNone) iconv_close(to_utf8_);
  if (from_utf8_ != kNone) iconv_close(from_utf8_);
}

std::string TFbCharset::ToUtf8(std::string_view bytes) {
  if (Passthrough()) return IsValidUtf8(bytes) ? std::string(bytes) : SanitizeUtf8(bytes);
  // Resets the shift state so nothing from an earlier call carries into this one.
  iconv(to_utf8_, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  // Four output bytes per input byte plus slack is the first guess; the E2BIG branch doubles the
  // buffer when it falls short.
  out.resize(bytes.size() * 4 + 8);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    // Any return other than -1 means all remaining input was converted, so the loop ends.
    if (iconv(to_utf8_, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // resize may move the buffer, so dst is re-pointed at the same offset instead of kept.
      const std::size_t used = out.size() - out_left;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
      continue;
    }
    // A byte the character set leaves undefined, or a cut multi-byte sequence.
    const std::size_t used = out.size() - out_left;
    out.resize(used);
    AppendUtf8(out, kReplacementChar);
    out.resize(out.size() + in_left * 4 + 8);
    dst = out.data() + used + 3;
    out_left = out.size() - used - 3;
    ++in;
    --in_left;
    iconv(to_utf8_, nullptr, nullptr, nullptr, nullptr);
  }
  // Drops the unused tail of the buffer.
  out.resize(out.size() - out_left);
  return out;
}

std::string TFbCharset::FromUtf8(std::string_view text) {
  if (Passthrough()) return std::string(text);
  iconv(from_utf8_, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  // Input size plus slack suits single-byte targets; wider output is handled by doubling on E2BIG.
  out.resize(text.size() + 8);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(from_utf8_, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      const std::size_t used = out.size() - out_left;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
      continue;
    }
    // No replacement here: any character the target set lacks stops the conversion.
    throw EConvertError("Text cannot be converted to the character set " + name_);
  }
  out.resize(out.size() - out_left);
  return out;
}

// Describe divides a CHAR column's byte length by this: CHAR(10) in UTF8 arrives as 40 bytes, and
// 40 / 4 gives 10. Ids not listed count as one byte per character.
int BytesPerChar(unsigned charset_id) {
  switch (charset_id) {
    case 3:  // UNICODE_FSS
      return 3;
    case 4:   // UTF8
    case 69:  // GB18030
      return 4;
    case 5:   // SJIS_0208
    case 6:   // EUCJ_0208
    case 44:  // KSC_5601
    case 56:  // BIG_5
    case 57:  // GB_2312
    case 67:  // GBK
    case 68:  // CP943C
      return 2;
    default:
      return 1;
  }
}

}  // namespace quitandeiro::fbapi
