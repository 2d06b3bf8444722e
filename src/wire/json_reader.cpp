// The lenient reader: one pass from text to a document, in the arena of that document.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "wire/errors.h"
#include "wire/text.h"
#include "wire/json.h"
#include "wire/json_arena.h"
#include "wire/numbers.h"
#include "wire/utf.h"

namespace quitandeiro {

using json_internal::EqualsNoCase;
using json_internal::kMaxText;
using json_internal::MakeTable;
using json_internal::Recycler;
using json_internal::U8;

namespace {

// Unquoted text ends before any of these.
constexpr auto kStopChar = MakeTable(",:]}/\\\"[{;=#", true);
// Characters that end a plain run inside a quoted string.
constexpr auto kStringSpecial = MakeTable("\"'\\\n\r", false);

char* EncodeUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Sign and decimal digits only.
bool ParseDecimalInteger(std::string_view text, std::int64_t& value) {
  // Text must not be empty, since text[0] is read before any size check; a lone sign is rejected
  // at the next step.
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') i = 1;
  if (i == text.size()) return false;
  // A negative magnitude may reach 2^63, so INT64_MIN is accepted while 9223372036854775808
  // without a sign is not.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    // Characters below '0' wrap to a large unsigned value, so a single test rejects every
    // non-digit.
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (digit > 9) return false;
    // This checks magnitude * 10 + digit <= limit without overflowing; for 9223372036854775808,
    // (limit - 8) / 10 is 922337203685477579, which is less than the 922337203685477580 read so
    // far, so the text is rejected.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Negating in unsigned arithmetic turns a magnitude of 2^63 into INT64_MIN with no signed
  // overflow.
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// The number rules of unquoted text. False when the text is not a number at all.
bool ReadNumber(std::string_view text, TJSONNode& out) {
  // Hex needs "0x" and at most 8 digits, and its value must fit in int32; for example, 0xFFFFFFFF
  // fails here and falls through to the float parser below.
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t value = 0;
    bool ok = text.size() - 2 <= 8;
    for (std::size_t i = 2; ok && i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      ok = digit >= 0;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    if (ok && value <= INT32_MAX) {
      out = TJSONNode::Integer(static_cast<std::int32_t>(value));
      return true;
    }
  } else if (text.size() == 1 && text[0] == '0') {
    out = TJSONNode::Integer(0);
    return true;
  } else if (text[0] != '0' && text.find('.') == std::string_view::npos) {
    std::int64_t value = 0;
    if (ParseDecimalInteger(text, value)) {
      // The choice goes by character count, sign included: "-99999999" becomes Integer, while
      // "1234567890" becomes Int64 even though it would fit in 32 bits.
      out = text.size() <= 9 ? TJSONNode::Integer(static_cast<std::int32_t>(value))
                             : TJSONNode::Int64(value);
      return true;
    }
  }
  // Whatever the integer paths did not accept, such as "1.5", ".5" or "1e3", ends up here; when
  // this parser rejects it, the caller keeps the text as a string.
  double value = 0;
  if (!TryTextToFloat(text, '.', value)) return false;
  out = TJSONNode::Double(value);
  return true;
}

// Error texts. Fail appends the position and the context to them.
constexpr std::string_view kMustBeginObject = "A TJSONObject must begin with \"{\"";
constexpr std::string_view kMustEndObject = "A TJSONObject must end with \"}\"";
constexpr std::string_view kExpectedColon = "Expected a \":\" after a key";
constexpr std::string_view kExpectedCommaBrace = "Expected a \",\" or \"}\"";
constexpr std::string_view kMustStartArray = "A TJSONArray must start with \"[\"";
constexpr std::string_view kExpectedCommaBracket = "Expected a \",\" or \"]\"";
constexpr std::string_view kMissingValue = "Missing value.";
constexpr std::string_view kUnterminated = "Unterminated string";
constexpr std::string_view kUnclosedComment = "Unclosed comment.";
constexpr std::string_view kTooDeep = "Nesting too deep";

// One pass over the text with a cursor. Containers are collected on two scratch stacks shared
// by all nesting levels and copied into the arena, at their exact size, when they close.
class Reader {
 public:
  // The scratch stacks use the upstream resource rather than the arena, so the space they use
  // while growing is given back once the parse ends.
  Reader(std::string_view text, TJSONArena& arena, std::pmr::memory_resource* scratch)
      : text_(text),
        begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        arena_(arena),
        elements_(scratch),
        members_(scratch) {}

  // Dispatches on the first significant character. A quoted string is copied into the arena unless
  // unescaping already put it there, so the document never points into the caller's text.
  TJSONNode ReadValue() {
    SkipSpace();
    if (p_ == end_) Fail(kMissingValue, p_);
    switch (*p_) {
      case '"':
      case '\'': {
        bool in_arena = false;
        const std::string_view text = ReadString(in_arena);
        return in_arena ? TJSONAccess::StringNode(text.data(), text.size())
                        : TJSONAccess::CopyString(arena_, text);
      }
      case '{':
        return ReadObjectBody();
      case '[':
        return ReadArrayBody();
      default: {
        const std::string_view text = ReadUnquotedText();
        TJSONNode node;
        // Bare text that is neither a literal nor a number becomes a string; for example, abc
        // reads as "abc".
        return ClassifyUnquoted(text, node) ? node : TJSONAccess::CopyString(arena_, text);
      }
    }
  }

  // Fail at the end of the text reports the end itself, while FailAfter reports the position just
  // past the wrong character.
  TJSONNode ReadObject() {
    SkipSpace();
    if (p_ == end_) Fail(kMustBeginObject, p_);
    if (*p_ != '{') FailAfter(kMustBeginObject, p_);
    return ReadObjectBody();
  }

  TJSONNode ReadArray() {
    SkipSpace();
    if (p_ == end_) Fail(kMustStartArray, p_);
    if (*p_ != '[') FailAfter(kMustStartArray, p_);
    return ReadArrayBody();
  }

 private:
  // White space is every code from 1 to 32; comments count as white space.
  void SkipSpace() {
    while (p_ < end_) {
      const unsigned char c = U8(*p_);
      // Code 0 wraps to a large value here, so NUL is not white space, while codes 1 to 32 are.
      if (c - 1u < 32u) {
        ++p_;
      } else if (c == '#') {
        SkipLine(p_ + 1);
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
        SkipLine(p_ + 2);
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
        const char* q = p_ + 2;
        for (;;) {
          q = static_cast<const char*>(std::memchr(q, '*', static_cast<std::size_t>(end_ - q)));
          if (q == nullptr || q + 1 >= end_) {
            p_ = end_;
            Fail(kUnclosedComment, end_);
          }
          if (q[1] == '/') break;
          // A '*' not followed by '/' is just content, so the search resumes after it.
          ++q;
        }
        p_ = q + 2;
      } else {
        return;
      }
    }
  }

  void SkipLine(const char* from) {
    p_ = from;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
  }

  void Enter() {
    // Limits recursion through ReadValue and the body readers, so that deeply nested input fails
    // with an error instead of using up the stack.
    if (++depth_ > kJSONMaxDepth) Fail(kTooDeep, p_);
  }

  // Members collect on members_ above mark, and nested objects push and pop above them. Keys may
  // be followed by ':', '=' or '=>', members may be separated by ',' or ';', and a separator just
  // before '}' is allowed.
  TJSONNode ReadObjectBody() {
    ++p_;  // the "{"
    Enter();
    const std::size_t mark = members_.size();
    for (;;) {
      SkipSpace();
      if (p_ == end_) Fail(kMustEndObject, p_);
      if (*p_ == '}') {
        ++p_;
        break;
      }
      const char* const key = ReadKey();
      SkipSpace();
      if (p_ == end_) Fail(kExpectedColon, p_);
      if (*p_ == ':') {
        ++p_;
      } else if (*p_ == '=') {
        ++p_;
        if (p_ < end_ && *p_ == '>') ++p_;
      } else {
        FailAfter(kExpectedColon, p_);
      }
      const TJSONNode value = ReadValue();
      members_.push_back(TJSONAccess::Member(key, value));
      SkipSpace();
      if (p_ == end_) Fail(kExpectedCommaBrace, p_);
      const char separator = *p_;
      if (separator == ',' || separator == ';') {
        ++p_;
        SkipSpace();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          break;
        }
      } else if (separator == '}') {
        ++p_;
        break;
      } else {
        FailAfter(kExpectedCommaBrace, p_);
      }
    }
    --depth_;
    const TJSONNode node =
        TJSONAccess::NewObject(arena_, members_.data() + mark, members_.size() - mark);
    // Pops this object's members so the enclosing level's stay in place; for example, an outer
    // object at mark 0 with 2 members, whose nested object pushed slots 2 to 4, is back at size 2.
    members_.resize(mark);
    return node;
  }

  // "[]" is handled before the loop. A separator where an element should be stores a default node,
  // so "[1,,2]" has three elements and "[,]" has one.
  TJSONNode ReadArrayBody() {
    ++p_;  // the "["
    Enter();
    const std::size_t mark = elements_.size();
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
    } else {
      for (;;) {
        SkipSpace();
        if (p_ < end_ && (*p_ == ',' || *p_ == ';')) {
          elements_.push_back(TJSONNode());  // left out
        } else {
          const TJSONNode value = ReadValue();
          elements_.push_back(value);
        }
        SkipSpace();
        if (p_ == end_) Fail(kExpectedCommaBracket, p_);
        const char separator = *p_;
        if (separator == ',' || separator == ';') {
          ++p_;
          SkipSpace();
          // A trailing separator closes the array: "[1,]" has one element.
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            break;
          }
        } else if (separator == ']') {
          ++p_;
          break;
        } else {
          FailAfter(kExpectedCommaBracket, p_);
        }
      }
    }
    --depth_;
    const TJSONNode node =
        TJSONAccess::NewArray(arena_, elements_.data() + mark, elements_.size() - mark);
    elements_.resize(mark);
    return node;
  }

  // A key is any value, taken in its text form. Keys of plain text come straight from the source
  // through the key cache, so the records of an array share them.
  const char* ReadKey() {
    SkipSpace();
    const char c = p_ < end_ ? *p_ : '\0';
    if (c == '"' || c == '\'') {
      bool in_arena = false;
      const std::string_view text = ReadString(in_arena);
      return in_arena ? TJSONAccess::CopyKey(arena_, text) : InternKey(text);
    }
    if (c != '{' && c != '[') {
      const std::string_view text = ReadUnquotedText();
      TJSONNode node;
      if (!ClassifyUnquoted(text, node)) return InternKey(text);
      return InternKey(node.toString());
    }
    return InternKey(ReadValue().toString());
  }

  // A direct-mapped cache of 256 slots, local to this parse, so repeated short keys (1 to 64
  // bytes) share one arena copy. A collision replaces the slot; the size and byte comparison means
  // a hit is never the wrong key.
  const char* InternKey(std::string_view text) {
    const std::size_t size = text.size();
    if (size == 0 || size > kInternedKeyMax) return TJSONAccess::CopyKey(arena_, text);
    const char* const chars = text.data();
    const std::uint64_t hash = (ShortKeyBits(chars, size) * 0x9E3779B97F4A7C15ULL) ^ size;
    // Bits 40 to 47 of the mixed hash select the slot.
    const char*& slot = key_cache_[(hash >> 40) & (kKeyCacheSlots - 1)];
    if (slot != nullptr) {
      std::uint32_t cached_size;
      // CopyKey stored the length in the four bytes just before the characters.
      std::memcpy(&cached_size, slot - sizeof cached_size, sizeof cached_size);
      if (cached_size == size && SameBytes(slot, chars, size)) return slot;
    }
    slot = TJSONAccess::CopyKey(arena_, text);
    return slot;
  }

  // Up to 8 bytes of a key, first and last included, read without a byte loop.
  static std::uint64_t ShortKeyBits(const char* p, std::size_t n) {
    // For 8 or more bytes, the first and last words overlap when n is below 16. For 4 to 7 bytes,
    // two overlapping 32-bit words are used, and for 1 to 3, the first, middle and last bytes.
    if (n >= 8) return Load64(p) ^ (Load64(p + n - 8) >> 7);
    if (n >= 4) return Load32(p) | (std::uint64_t{Load32(p + n - 4)} << 32);
    return U8(p[0]) | (std::uint64_t{U8(p[n / 2])} << 8) | (std::uint64_t{U8(p[n - 1])} << 16);
  }

  static bool SameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
      // Compares whole words while a full word remains before the end, then the last 8 bytes,
      // which may overlap; for n = 12 that means bytes 0 to 7, then 4 to 11.
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (Load64(a + i) != Load64(b + i)) return false;
      return Load64(a + n - 8) == Load64(b + n - 8);
    }
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  // memcpy allows unaligned reads of the source text.
  static std::uint64_t Load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::uint32_t Load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // The string's characters: a view of the source when it has no escapes, else its decoded
  // form in the arena (in_arena set).
  std::string_view ReadString(bool& in_arena) {
    const char quote = *p_++;
    const char* const start = p_;
    // Find the end first: the closing quote, a raw line break or the end of the text.
    const char* q = p_;
    bool escaped = false;
    for (;;) {
      while (q < end_ && !kStringSpecial[U8(*q)]) ++q;
      // A raw line break ends the string just as the end of the text does, and is reported as
      // unterminated.
      if (q == end_ || *q == quote || *q == '\n' || *q == '\r') break;
      if (*q == '\\') {
        escaped = true;
        // Skipping the escaped character keeps \" from closing the string; a backslash at the very
        // end advances by one only.
        q += (q + 1 < end_) ? 2 : 1;
      } else {
        // The other quote character is plain content, as in "it's".
        ++q;  // the other quote character
      }
    }
    const bool closed = q < end_ && *q == quote;
    std::string_view text(start, static_cast<std::size_t>(q - start));
    // Escape errors come before the end in reading order, so they are raised first.
    if (escaped) text = Unescape(start, q);
    if (!closed) {
      // At the end of the text, the failure points to the end; at a line break, it points past
      // that break.
      if (q == end_) Fail(kUnterminated, end_);
      FailAfter(kUnterminated, q);
    }
    in_arena = escaped;
    p_ = q + 1;
    return text;
  }

  // Resolves the escapes of [start, stop). The result is never longer than its source.
  std::string_view Unescape(const char* start, const char* stop) {
    // The arena reserves the source length and gives back the unused tail afterwards.
    const std::size_t reserved = static_cast<std::size_t>(stop - start);
    char* const out = arena_.AllocateChars(reserved);
    char* o = out;
    char16_t high = 0;  // a high surrogate waiting for its pair
    const auto flush = [&] {
      // A high surrogate with no low one after it becomes the replacement character.
      if (high != 0) {
        o = EncodeUtf8(o, kReplacementChar);
        high = 0;
      }
    };
    const char* s = start;
    while (s < stop) {
      if (*s != '\\') {
        flush();
        const char* run = s;
        while (s < stop && *s != '\\') ++s;
        std::memcpy(o, run, static_cast<std::size_t>(s - run));
        o += s - run;
        continue;
      }
      // A backslash that is the last byte before stop is dropped; this is only reached for an
      // unterminated string, which then fails.
      if (s + 1 >= stop) break;  // a backslash at the end of the text: unterminated
      const char e = s[1];
      s += 2;
      if (e == 'u') {
        // Four characters must remain in the whole text; a non-hex one among them, such as a
        // closing quote, gives the hexadecimal error.
        if (end_ - s < 4) Fail(kUnterminated, end_);
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int digit = HexDigitValue(s[k]);
          if (digit < 0) {
            std::string message = "'\\u";
            message.append(s, CharsAhead(s, 4));
            message += "' is not a valid hexadecimal escape";
            Fail(message, s + CharsAhead(s, 4));
          }
          unit = unit * 16 + digit;
        }
        s += 4;
        if (high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
          o = EncodeUtf8(o, 0x10000 + ((static_cast<char32_t>(high - 0xD800) << 10) |
                                       static_cast<char32_t>(unit - 0xDC00)));
          high = 0;
          continue;
        }
        flush();
        // A high surrogate waits for the next escape, and a lone low surrogate becomes the
        // replacement character.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          high = static_cast<char16_t>(unit);
        } else {
          o = EncodeUtf8(o, (unit >= 0xDC00 && unit <= 0xDFFF) ? kReplacementChar
                                                                : static_cast<char32_t>(unit));
        }
        continue;
      }
      flush();
      switch (e) {
        case 'b': *o++ = '\b'; break;
        case 'f': *o++ = '\f'; break;
        case 'n': *o++ = '\n'; break;
        case 'r': *o++ = '\r'; break;
        case 't': *o++ = '\t'; break;
        // Any other escaped character stands for itself: \" gives ", \/ gives / and \q gives q.
        default: *o++ = e; break;
      }
    }
    flush();
    const std::size_t used = static_cast<std::size_t>(o - out);
    // Only takes effect if this block is still the arena's latest allocation.
    arena_.ShrinkLast(out, reserved, used);
    return {out, used};
  }

  // Unquoted text, trimmed; it ends before a stop character.
  std::string_view ReadUnquotedText() {
    const char* const start = p_;
    while (p_ < end_ && !kStopChar[U8(*p_)]) ++p_;
    const char* stop = p_;
    while (stop > start && U8(stop[-1]) <= 32) --stop;
    if (stop == start) Fail(kMissingValue, p_);
    return {start, static_cast<std::size_t>(stop - start)};
  }

  // A literal or number for unquoted text; false when the text is a string.
  static bool ClassifyUnquoted(std::string_view text, TJSONNode& out) {
    // Literals ignore letter case, so TRUE and Null are accepted. The text is never empty here,
    // because ReadUnquotedText fails first.
    if (text.size() == 4 || text.size() == 5) {
      if (EqualsNoCase(text, "true")) return out = TJSONNode::Boolean(true), true;
      if (EqualsNoCase(text, "false")) return out = TJSONNode::Boolean(false), true;
      if (EqualsNoCase(text, "null")) return out = TJSONNode::Null(), true;
    }
    const char first = text[0];
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.')
      return ReadNumber(text, out);
    return false;
  }

  // Bytes taken by the next count characters from p (fewer at the end of the text).
  std::size_t CharsAhead(const char* p, int count) const {
    std::size_t pos = static_cast<std::size_t>(p - begin_);
    const std::size_t from = pos;
    for (int k = 0; k < count && pos < text_.size(); ++k) DecodeUtf8(text_, pos);
    return pos - from;
  }

  // Fails with the cursor just after the character at `at`.
  [[noreturn]] void FailAfter(std::string_view message, const char* at) const {
    Fail(message, at + CharsAhead(at, 1));
  }

  // The message, then where the cursor stands: its position counted in characters from 1, the
  // whole source, and the next 10 characters.
  [[noreturn]] void Fail(std::string_view message, const char* cursor) const {
    const std::size_t offset = static_cast<std::size_t>(cursor - begin_);
    std::size_t position = 1;
    // The position counts characters, not bytes, by decoding from the start up to the cursor.
    for (std::size_t i = 0; i < offset; ++position) DecodeUtf8(text_, i);
    std::string text(message);
    text += " at character ";
    text += std::to_string(position);
    text += " of ";
    text += text_;
    text += " next to : ";
    // At the end of the text there is nothing to quote.
    if (cursor != end_) text.append(cursor, CharsAhead(cursor, 10));
    throw EJSONParseError(text);
  }

  const std::string_view text_;
  const char* const begin_;
  const char* p_;
  const char* const end_;
  TJSONArena& arena_;
  std::pmr::vector<TJSONNode> elements_;
  std::pmr::vector<TJSONMember> members_;
  // Nesting level, checked by Enter and decremented when a container closes.
  int depth_ = 0;
  static constexpr std::size_t kKeyCacheSlots = 256;
  static constexpr std::size_t kInternedKeyMax = 64;
  // The slots point into this document's arena, so the cache lives and dies with one Reader.
  std::array<const char*, kKeyCacheSlots> key_cache_{};
};

}  // namespace

TJSONDocument TJSONAccess::Parse(std::string_view text, std::pmr::memory_resource* upstream,
                                 Expect expect) {
  // Lengths and sizes are stored in 32 bits, so longer text is refused before any allocation.
  if (text.size() > kMaxText) throw EJSONParseError("JSON text too long");
  TJSONDocument document;
  // The model takes somewhat more room than its text; start near that and grow from there.
  if (upstream == std::pmr::new_delete_resource()) upstream = Recycler();
  // The first chunk is sized at 1.5 times the text; for example, 1000 bytes asks for 1500, which
  // the arena rounds up to 2048.
  document.arena_ = std::make_unique<TJSONArena>(upstream, text.size() + text.size() / 2);
  Reader reader(text, *document.arena_, upstream);
  switch (expect) {
    case Expect::kAny: document.root_ = reader.ReadValue(); break;
    case Expect::kObject: document.root_ = reader.ReadObject(); break;
    case Expect::kArray: document.root_ = reader.ReadArray(); break;
  }
  return document;
}

TJSONDocument TJSONDocument::Parse(std::string_view text, std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kAny);
}

// Rejects, with "must begin", any text whose first significant character is not '{'.
TJSONDocument TJSONDocument::ParseObject(std::string_view text,
                                         std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kObject);
}

TJSONDocument TJSONDocument::ParseArray(std::string_view text,
                                        std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kArray);
}

}  // namespace quitandeiro
