#include "wire/json.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "wire/errors.h"
#include "wire/numbers.h"
#include "wire/utf.h"

namespace quitandeiro {

static_assert(sizeof(TJSONNode) == 16, "nodes are kept small: a document holds many of them");
static_assert(sizeof(TJSONMember) == 24);
static_assert(std::is_trivially_copyable_v<TJSONNode>);
static_assert(std::is_trivially_copyable_v<TJSONMember>);

namespace {

std::atomic<std::size_t> g_block_cache_limit{std::size_t{16} << 20};

// Large blocks of finished documents, kept by each thread for its next parse. Fresh memory costs
// a page fault per page on first touch, which dominates reading a large text; small blocks are
// left to the heap, which reuses them anyway.
class BlockCache {
 public:
  static constexpr std::size_t kMinBlock = std::size_t{64} << 10;
  // Every cached block is allocated and freed with this alignment, so any block serves any
  // request of its size.
  static constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  static void* Allocate(std::size_t size) {
    return std::pmr::new_delete_resource()->allocate(size, kAlignment);
  }
  static void Free(void* block, std::size_t size) {
    std::pmr::new_delete_resource()->deallocate(block, size, kAlignment);
  }

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (std::size_t i = 0; i < count_; ++i) Free(entries_[i].block, entries_[i].size);
  }

  void* Take(std::size_t size) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i].size != size) continue;
      void* block = entries_[i].block;
      entries_[i] = entries_[--count_];
      bytes_ -= size;
      return block;
    }
    return nullptr;
  }

  bool Give(void* block, std::size_t size) {
    if (count_ == entries_.size() ||
        bytes_ + size > g_block_cache_limit.load(std::memory_order_relaxed))
      return false;
    entries_[count_++] = {block, size};
    bytes_ += size;
    return true;
  }

 private:
  struct Entry {
    void* block;
    std::size_t size;
  };
  std::array<Entry, 32> entries_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// The pointer is trivially destructible, so it can still be read after the thread's cache is
// gone (a document freed late in the thread's exit); it is null then and blocks go to the heap.
thread_local BlockCache* t_block_cache = nullptr;

struct BlockCacheOwner {
  BlockCache cache;
  BlockCacheOwner() { t_block_cache = &cache; }
  ~BlockCacheOwner() { t_block_cache = nullptr; }
};
thread_local BlockCacheOwner t_block_cache_owner;

BlockCache* CurrentBlockCache() {
  thread_local bool started = false;
  if (!started) {
    started = true;
    static_cast<void>(t_block_cache_owner.cache);
  }
  return t_block_cache;
}

// Heap memory through the calling thread's block cache. Stateless, so a document may be freed on
// any thread.
class RecyclingResource final : public std::pmr::memory_resource {
 private:
  static bool Cacheable(std::size_t bytes, std::size_t alignment) {
    return bytes >= BlockCache::kMinBlock && alignment <= BlockCache::kAlignment;
  }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (Cacheable(bytes, alignment)) {
      if (BlockCache* cache = CurrentBlockCache())
        if (void* block = cache->Take(bytes)) return block;
      return BlockCache::Allocate(bytes);
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }

  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    if (Cacheable(bytes, alignment)) {
      BlockCache* cache = CurrentBlockCache();
      if (cache == nullptr || !cache->Give(block, bytes)) BlockCache::Free(block, bytes);
      return;
    }
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

std::pmr::memory_resource* Recycler() {
  // Never destroyed: documents in static objects may be freed after main returns.
  static RecyclingResource* const resource = new RecyclingResource;
  return resource;
}

}  // namespace

void SetJSONBlockCacheLimit(std::size_t bytes) {
  g_block_cache_limit.store(bytes, std::memory_order_relaxed);
}

// Bump allocator behind one document. Nothing is freed before the document goes, so a parse
// costs a handful of upstream allocations whatever the number of values.
class TJSONArena {
 public:
  TJSONArena(std::pmr::memory_resource* upstream, std::size_t first_chunk)
      : upstream_(upstream),
        next_size_(std::bit_ceil(std::clamp(first_chunk, kMinChunk, kMaxChunk))) {}
  TJSONArena(const TJSONArena&) = delete;
  TJSONArena& operator=(const TJSONArena&) = delete;
  ~TJSONArena() {
    while (head_ != nullptr) {
      Chunk* next = head_->next;
      upstream_->deallocate(head_, head_->size, alignof(std::max_align_t));
      head_ = next;
    }
  }

  // 8-byte aligned storage for nodes and containers.
  void* Allocate(std::size_t bytes) {
    const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(cur_)) & 7;
    if (static_cast<std::size_t>(end_ - cur_) < pad + bytes) return AllocateSlow(bytes);
    char* p = cur_ + pad;
    cur_ = p + bytes;
    return p;
  }

  char* AllocateChars(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) return static_cast<char*>(AllocateSlow(n));
    char* p = cur_;
    cur_ += n;
    return p;
  }

  // Gives back the unused tail of the latest allocation (an unescaped string is shorter than
  // its source).
  void ShrinkLast(char* p, std::size_t reserved, std::size_t used) {
    if (p + reserved == cur_) cur_ = p + used;
  }

  char* CopyChars(std::string_view text) {
    if (text.empty()) return nullptr;
    char* p = AllocateChars(text.size());
    std::memcpy(p, text.data(), text.size());
    return p;
  }

  std::size_t Reserved() const { return reserved_; }

 private:
  struct Chunk {
    Chunk* next;
    std::size_t size;
  };
  static_assert(sizeof(Chunk) % 8 == 0);
  static constexpr std::size_t kMinChunk = 256;
  static constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

  // size counts the chunk's header.
  char* NewChunk(std::size_t size) {
    auto* chunk = static_cast<Chunk*>(upstream_->allocate(size, alignof(std::max_align_t)));
    chunk->next = head_;
    chunk->size = size;
    head_ = chunk;
    reserved_ += size;
    return reinterpret_cast<char*>(chunk + 1);
  }

  void* AllocateSlow(std::size_t bytes) {
    // A large block gets a chunk of its own, so the current chunk keeps being filled.
    if (bytes > next_size_ / 4) return NewChunk(sizeof(Chunk) + bytes);
    // Chunk sizes are powers of two, so the blocks of one document fit the next one.
    char* data = NewChunk(next_size_);
    cur_ = data + bytes;
    end_ = data + (next_size_ - sizeof(Chunk));
    next_size_ = std::min(next_size_ * 2, kMaxChunk);
    return data;
  }

  std::pmr::memory_resource* upstream_;
  Chunk* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_size_;
  std::size_t reserved_ = 0;
};

// Construction of nodes and containers, shared by the reader and by put.
struct TJSONAccess {
  static TJSONNode StringNode(const char* chars, std::size_t size) {
    TJSONNode node(TJSONKind::kString);
    node.chars_ = chars;
    node.size_ = static_cast<std::uint32_t>(size);
    return node;
  }

  static TJSONNode CopyString(TJSONArena& arena, std::string_view text) {
    return StringNode(arena.CopyChars(text), text.size());
  }

  // A key: its length in four bytes, then its characters. Returns the characters.
  static const char* CopyKey(TJSONArena& arena, std::string_view text) {
    char* block = static_cast<char*>(arena.Allocate(sizeof(std::uint32_t) + text.size()));
    const auto size = static_cast<std::uint32_t>(text.size());
    std::memcpy(block, &size, sizeof size);
    if (size != 0) std::memcpy(block + sizeof size, text.data(), size);
    return block + sizeof size;
  }

  static TJSONMember Member(const char* key, TJSONNode value) {
    TJSONMember member;
    member.key_ = key;
    member.value_ = value;
    return member;
  }

  static TJSONNode NewObject(TJSONArena& arena, const TJSONMember* items, std::size_t size) {
    void* block = arena.Allocate(sizeof(TJSONObject) + size * sizeof(TJSONMember));
    auto* data = reinterpret_cast<TJSONMember*>(static_cast<char*>(block) + sizeof(TJSONObject));
    if (size != 0) std::memcpy(static_cast<void*>(data), items, size * sizeof(TJSONMember));
    TJSONNode node(TJSONKind::kObject);
    node.object_ = new (block) TJSONObject(&arena, size != 0 ? data : nullptr,
                                           static_cast<std::uint32_t>(size));
    return node;
  }

  static TJSONNode NewArray(TJSONArena& arena, const TJSONNode* items, std::size_t size) {
    void* block = arena.Allocate(sizeof(TJSONArray) + size * sizeof(TJSONNode));
    auto* data = reinterpret_cast<TJSONNode*>(static_cast<char*>(block) + sizeof(TJSONArray));
    if (size != 0) std::memcpy(static_cast<void*>(data), items, size * sizeof(TJSONNode));
    TJSONNode node(TJSONKind::kArray);
    node.array_ = new (block) TJSONArray(&arena, size != 0 ? data : nullptr,
                                         static_cast<std::uint32_t>(size));
    return node;
  }

  // A copy of node whose strings and containers live in arena.
  static TJSONNode Copy(const TJSONNode& node, TJSONArena& arena) {
    switch (node.kind_) {
      case TJSONKind::kString:
        return CopyString(arena, node.AsString());
      case TJSONKind::kObject: {
        const TJSONObject& source = *node.object_;
        TJSONNode copy = NewObject(arena, source.items_, source.size_);
        TJSONObject& target = *copy.object_;
        for (std::uint32_t i = 0; i < target.size_; ++i) {
          TJSONMember& member = target.items_[i];
          member.key_ = CopyKey(arena, member.key());
          member.value_ = Copy(member.value_, arena);
        }
        return copy;
      }
      case TJSONKind::kArray: {
        const TJSONArray& source = *node.array_;
        TJSONNode copy = NewArray(arena, source.items_, source.size_);
        TJSONArray& target = *copy.array_;
        for (std::uint32_t i = 0; i < target.size_; ++i)
          target.items_[i] = Copy(target.items_[i], arena);
        return copy;
      }
      default:
        return node;
    }
  }

  template <typename T>
  static void Reserve(TJSONArena& arena, T*& items, std::uint32_t size, std::uint32_t& capacity) {
    if (size < capacity) return;
    if (size == std::numeric_limits<std::uint32_t>::max()) throw EJSONError("Too many members");
    const std::uint32_t grown =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(4, capacity * 2ULL),
                                                           std::numeric_limits<std::uint32_t>::max()));
    auto* data = static_cast<T*>(arena.Allocate(grown * sizeof(T)));
    if (size != 0) std::memcpy(static_cast<void*>(data), items, size * sizeof(T));
    items = data;
    capacity = grown;
  }

  enum class Expect { kAny, kObject, kArray };
  static TJSONDocument Parse(std::string_view text, std::pmr::memory_resource* upstream,
                             Expect expect);
};

namespace {

constexpr std::uint64_t kMaxText = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<bool, 256> MakeTable(std::string_view chars, bool controls) {
  std::array<bool, 256> table{};
  if (controls)
    for (int c = 0; c < 32; ++c) table[c] = true;
  for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// Unquoted text ends before any of these.
constexpr auto kStopChar = MakeTable(",:]}/\\\"[{;=#", true);
// Characters that end a plain run inside a quoted string.
constexpr auto kStringSpecial = MakeTable("\"'\\\n\r", false);
// Characters the writer leaves as they are.
constexpr auto kWriterPlain = MakeTable(
    "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", false);

constexpr char kHexUpper[] = "0123456789ABCDEF";

inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

void AppendInt(std::string& out, std::int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// Sign and decimal digits only.
bool ParseDecimalInteger(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') i = 1;
  if (i == text.size()) return false;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (digit > 9) return false;
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// The number rules of unquoted text. False when the text is not a number at all.
bool ReadNumber(std::string_view text, TJSONNode& out) {
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t value = 0;
    bool ok = text.size() - 2 <= 8;
    for (std::size_t i = 2; ok && i < text.size(); ++i) {
      const int digit = HexValue(text[i]);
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
      out = text.size() <= 9 ? TJSONNode::Integer(static_cast<std::int32_t>(value))
                             : TJSONNode::Int64(value);
      return true;
    }
  }
  double value = 0;
  if (!TryTextToFloat(text, '.', value)) return false;
  out = TJSONNode::Double(value);
  return true;
}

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
  Reader(std::string_view text, TJSONArena& arena, std::pmr::memory_resource* scratch)
      : text_(text),
        begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        arena_(arena),
        elements_(scratch),
        members_(scratch) {}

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
        return ClassifyUnquoted(text, node) ? node : TJSONAccess::CopyString(arena_, text);
      }
    }
  }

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
    if (++depth_ > kJSONMaxDepth) Fail(kTooDeep, p_);
  }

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
    members_.resize(mark);
    return node;
  }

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

  const char* InternKey(std::string_view text) {
    const std::size_t size = text.size();
    if (size == 0 || size > kInternedKeyMax) return TJSONAccess::CopyKey(arena_, text);
    const char* const chars = text.data();
    const std::uint64_t hash = (ShortKeyBits(chars, size) * 0x9E3779B97F4A7C15ULL) ^ size;
    const char*& slot = key_cache_[(hash >> 40) & (kKeyCacheSlots - 1)];
    if (slot != nullptr) {
      std::uint32_t cached_size;
      std::memcpy(&cached_size, slot - sizeof cached_size, sizeof cached_size);
      if (cached_size == size && SameBytes(slot, chars, size)) return slot;
    }
    slot = TJSONAccess::CopyKey(arena_, text);
    return slot;
  }

  // Up to 8 bytes of a key, first and last included, read without a byte loop.
  static std::uint64_t ShortKeyBits(const char* p, std::size_t n) {
    if (n >= 8) return Load64(p) ^ (Load64(p + n - 8) >> 7);
    if (n >= 4) return Load32(p) | (std::uint64_t{Load32(p + n - 4)} << 32);
    return U8(p[0]) | (std::uint64_t{U8(p[n / 2])} << 8) | (std::uint64_t{U8(p[n - 1])} << 16);
  }

  static bool SameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (Load64(a + i) != Load64(b + i)) return false;
      return Load64(a + n - 8) == Load64(b + n - 8);
    }
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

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
      if (q == end_ || *q == quote || *q == '\n' || *q == '\r') break;
      if (*q == '\\') {
        escaped = true;
        q += (q + 1 < end_) ? 2 : 1;
      } else {
        ++q;  // the other quote character
      }
    }
    const bool closed = q < end_ && *q == quote;
    std::string_view text(start, static_cast<std::size_t>(q - start));
    // Escape errors come before the end in reading order, so they are raised first.
    if (escaped) text = Unescape(start, q);
    if (!closed) {
      if (q == end_) Fail(kUnterminated, end_);
      FailAfter(kUnterminated, q);
    }
    in_arena = escaped;
    p_ = q + 1;
    return text;
  }

  // Resolves the escapes of [start, stop). The result is never longer than its source.
  std::string_view Unescape(const char* start, const char* stop) {
    const std::size_t reserved = static_cast<std::size_t>(stop - start);
    char* const out = arena_.AllocateChars(reserved);
    char* o = out;
    char16_t high = 0;  // a high surrogate waiting for its pair
    const auto flush = [&] {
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
      if (s + 1 >= stop) break;  // a backslash at the end of the text: unterminated
      const char e = s[1];
      s += 2;
      if (e == 'u') {
        if (end_ - s < 4) Fail(kUnterminated, end_);
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int digit = HexValue(s[k]);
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
        default: *o++ = e; break;
      }
    }
    flush();
    const std::size_t used = static_cast<std::size_t>(o - out);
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
    for (std::size_t i = 0; i < offset; ++position) DecodeUtf8(text_, i);
    std::string text(message);
    text += " at character ";
    text += std::to_string(position);
    text += " of ";
    text += text_;
    text += " next to : ";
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
  int depth_ = 0;
  static constexpr std::size_t kKeyCacheSlots = 256;
  static constexpr std::size_t kInternedKeyMax = 64;
  std::array<const char*, kKeyCacheSlots> key_cache_{};
};

}  // namespace

TJSONDocument TJSONAccess::Parse(std::string_view text, std::pmr::memory_resource* upstream,
                                 Expect expect) {
  if (text.size() > kMaxText) throw EJSONParseError("JSON text too long");
  TJSONDocument document;
  // The model takes somewhat more room than its text; start near that and grow from there.
  if (upstream == std::pmr::new_delete_resource()) upstream = Recycler();
  document.arena_ = std::make_unique<TJSONArena>(upstream, text.size() + text.size() / 2);
  Reader reader(text, *document.arena_, upstream);
  switch (expect) {
    case Expect::kAny: document.root_ = reader.ReadValue(); break;
    case Expect::kObject: document.root_ = reader.ReadObject(); break;
    case Expect::kArray: document.root_ = reader.ReadArray(); break;
  }
  return document;
}

namespace {

void AppendUnit(std::string& out, std::uint32_t unit) {
  const char text[6] = {'\\', 'u', kHexUpper[(unit >> 12) & 15], kHexUpper[(unit >> 8) & 15],
                        kHexUpper[(unit >> 4) & 15], kHexUpper[unit & 15]};
  out.append(text, sizeof text);
}

}  // namespace

// ---- nodes ----

TJSONNode TJSONNode::Boolean(bool value) {
  TJSONNode node(TJSONKind::kBoolean);
  node.bool_ = value;
  return node;
}

TJSONNode TJSONNode::Integer(std::int32_t value) {
  TJSONNode node(TJSONKind::kInteger);
  node.int_ = value;
  return node;
}

TJSONNode TJSONNode::Int64(std::int64_t value) {
  TJSONNode node(TJSONKind::kInt64);
  node.int_ = value;
  return node;
}

TJSONNode TJSONNode::Double(double value) {
  TJSONNode node(TJSONKind::kDouble);
  node.double_ = value;
  return node;
}

TJSONNode TJSONNode::String(std::string_view text) {
  if (text.size() > kMaxText) throw EJSONError("String too long");
  return TJSONAccess::StringNode(text.data(), text.size());
}

std::string_view TJSONNode::ClassName() const {
  switch (kind_) {
    case TJSONKind::kObject: return "TJSONObject";
    case TJSONKind::kArray: return "TJSONArray";
    case TJSONKind::kString: return "_String";
    case TJSONKind::kInteger: return "_Integer";
    case TJSONKind::kInt64: return "_Int64";
    case TJSONKind::kDouble: return "_Double";
    case TJSONKind::kBoolean: return "_Boolean";
    case TJSONKind::kNull:
    case TJSONKind::kAbsent: return "NULL";
  }
  return "NULL";
}

std::int64_t TJSONNode::AsInt64() const {
  return (kind_ == TJSONKind::kInteger || kind_ == TJSONKind::kInt64) ? int_ : 0;
}

double TJSONNode::AsDouble() const {
  if (kind_ == TJSONKind::kDouble) return double_;
  return static_cast<double>(AsInt64());
}

std::string_view TJSONNode::AsString() const {
  return kind_ == TJSONKind::kString ? std::string_view(chars_, size_) : std::string_view();
}

void TJSONNode::AppendText(std::string& out) const {
  switch (kind_) {
    case TJSONKind::kAbsent:
    case TJSONKind::kNull: out += "null"; break;
    case TJSONKind::kBoolean: out += bool_ ? "true" : "false"; break;
    case TJSONKind::kInteger:
    case TJSONKind::kInt64: AppendInt(out, int_); break;
    case TJSONKind::kDouble: out += FloatToGeneralText(double_, '.'); break;
    case TJSONKind::kString: out.append(chars_, size_); break;
    case TJSONKind::kObject:
    case TJSONKind::kArray: WriteJSON(out); break;
  }
}

std::string TJSONNode::toString() const {
  std::string out;
  AppendText(out);
  return out;
}

void TJSONNode::WriteJSON(std::string& out) const {
  switch (kind_) {
    case TJSONKind::kString:
      QuoteJSONString(AsString(), out);
      break;
    case TJSONKind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const TJSONMember& member : object_->members()) {
        if (!first) out.push_back(',');
        first = false;
        QuoteJSONString(member.key(), out);
        out.push_back(':');
        member.value().WriteJSON(out);
      }
      out.push_back('}');
      break;
    }
    case TJSONKind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const TJSONNode& element : array_->elements()) {
        if (!first) out.push_back(',');
        first = false;
        element.WriteJSON(out);
      }
      out.push_back(']');
      break;
    }
    default:
      AppendText(out);
      break;
  }
}

std::string TJSONNode::ToJSON() const {
  std::string out;
  WriteJSON(out);
  return out;
}

// ---- objects ----

std::string_view TJSONMember::key() const {
  if (key_ == nullptr) return {};
  std::uint32_t size;
  std::memcpy(&size, key_ - sizeof size, sizeof size);
  return {key_, size};
}

std::ptrdiff_t TJSONObject::IndexOf(std::string_view key) const {
  for (std::uint32_t i = 0; i < size_; ++i)
    if (EqualsNoCase(items_[i].key(), key)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

const TJSONNode* TJSONObject::opt(std::optional<std::string_view> key) const {
  if (!key) throw EJSONError("Null key");
  const std::ptrdiff_t index = IndexOf(*key);
  return index < 0 ? nullptr : &items_[index].value();
}

TJSONNode* TJSONObject::opt(std::optional<std::string_view> key) {
  return const_cast<TJSONNode*>(std::as_const(*this).opt(key));
}

const TJSONNode& TJSONObject::get(std::optional<std::string_view> key) const {
  const TJSONNode* value = opt(key);
  if (value == nullptr) throw EJSONError("TJSONObject[" + QuoteJSONString(*key) + "] not found.");
  return *value;
}

const TJSONArray& TJSONObject::getJSONArray(std::optional<std::string_view> key) const {
  const TJSONNode& value = get(key);
  if (!value.IsArray())
    throw EJSONError("TJSONObject[" + QuoteJSONString(*key) + "] is not a TJSONArray.");
  return *value.AsArray();
}

void TJSONObject::put(std::optional<std::string_view> key, const TJSONNode& value) {
  if (!key) throw EJSONError("Null key");
  if (key->size() > kMaxText) throw EJSONError("String too long");
  TJSONNode copy = value.IsAbsent() ? TJSONNode::Null() : TJSONAccess::Copy(value, *arena_);
  const std::ptrdiff_t index = IndexOf(*key);
  if (index >= 0) {
    items_[index].value() = copy;
    return;
  }
  TJSONAccess::Reserve(*arena_, items_, size_, capacity_);
  items_[size_++] = TJSONAccess::Member(TJSONAccess::CopyKey(*arena_, *key), copy);
}

std::string TJSONObject::toString() const {
  std::string out;
  out.push_back('{');
  for (std::uint32_t i = 0; i < size_; ++i) {
    if (i != 0) out.push_back(',');
    QuoteJSONString(items_[i].key(), out);
    out.push_back(':');
    items_[i].value().WriteJSON(out);
  }
  out.push_back('}');
  return out;
}

// ---- arrays ----

const TJSONNode* TJSONArray::opt(std::int64_t index) const {
  if (index < 0 || static_cast<std::uint64_t>(index) >= size_) return nullptr;
  const TJSONNode& element = items_[index];
  return element.IsAbsent() ? nullptr : &element;
}

const TJSONNode& TJSONArray::get(std::int64_t index) const {
  const TJSONNode* element = opt(index);
  if (element == nullptr)
    throw EJSONError("TJSONArray[" + std::to_string(index) + "] not found.");
  return *element;
}

void TJSONArray::put(const TJSONNode& value) {
  const TJSONNode copy = TJSONAccess::Copy(value, *arena_);
  TJSONAccess::Reserve(*arena_, items_, size_, capacity_);
  items_[size_++] = copy;
}

std::string TJSONArray::toString() const {
  std::string out;
  out.push_back('[');
  for (std::uint32_t i = 0; i < size_; ++i) {
    if (i != 0) out.push_back(',');
    items_[i].WriteJSON(out);
  }
  out.push_back(']');
  return out;
}

// ---- documents ----

TJSONDocument::TJSONDocument() = default;
TJSONDocument::TJSONDocument(TJSONDocument&&) noexcept = default;
TJSONDocument& TJSONDocument::operator=(TJSONDocument&&) noexcept = default;
TJSONDocument::~TJSONDocument() = default;

TJSONDocument TJSONDocument::Parse(std::string_view text, std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kAny);
}

TJSONDocument TJSONDocument::ParseObject(std::string_view text,
                                         std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kObject);
}

TJSONDocument TJSONDocument::ParseArray(std::string_view text,
                                        std::pmr::memory_resource* upstream) {
  return TJSONAccess::Parse(text, upstream, TJSONAccess::Expect::kArray);
}

TJSONDocument TJSONDocument::NewObject() {
  TJSONDocument document;
  document.arena_ = std::make_unique<TJSONArena>(std::pmr::get_default_resource(), 0);
  document.root_ = TJSONAccess::NewObject(*document.arena_, nullptr, 0);
  return document;
}

TJSONDocument TJSONDocument::NewArray() {
  TJSONDocument document;
  document.arena_ = std::make_unique<TJSONArena>(std::pmr::get_default_resource(), 0);
  document.root_ = TJSONAccess::NewArray(*document.arena_, nullptr, 0);
  return document;
}

std::size_t TJSONDocument::ArenaBytes() const { return arena_ ? arena_->Reserved() : 0; }

// ---- writer ----

void QuoteJSONString(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  char previous = 0;
  while (i < text.size()) {
    const unsigned char c = U8(text[i]);
    if (kWriterPlain[c]) {
      const std::size_t start = i;
      while (i < text.size() && kWriterPlain[U8(text[i])]) ++i;
      out.append(text.data() + start, i - start);
      previous = text[i - 1];
      continue;
    }
    if (c >= 0x80) {
      char32_t cp = DecodeUtf8(text, i);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        AppendUnit(out, 0xD800 + (cp >> 10));
        AppendUnit(out, 0xDC00 + (cp & 0x3FF));
      } else {
        AppendUnit(out, cp);
      }
      previous = 0;
      continue;
    }
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/':
        if (previous == '<') {
          out += "\\/";
        } else {
          AppendUnit(out, c);
        }
        break;
      default: AppendUnit(out, c); break;
    }
    previous = static_cast<char>(c);
    ++i;
  }
  out.push_back('"');
}

std::string QuoteJSONString(std::string_view text) {
  std::string out;
  QuoteJSONString(text, out);
  return out;
}

}  // namespace quitandeiro
