// What the JSON reader and the object model share: the document arena, the construction of nodes
// and containers, and a few character helpers. Internal to src/wire; use wire/json.h elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory_resource>
#include <new>
#include <string_view>

#include "wire/json.h"

namespace quitandeiro {

namespace json_internal {

// Lengths are kept in 32 bits.
inline constexpr std::uint64_t kMaxText = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<bool, 256> MakeTable(std::string_view chars, bool controls) {
  std::array<bool, 256> table{};
  if (controls)
    for (int c = 0; c < 32; ++c) table[c] = true;
  for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  return table;
}

inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The heap through the calling thread's block cache (SetJSONBlockCacheLimit). Stateless, so a
// document may be freed on any thread.
std::pmr::memory_resource* Recycler();

}  // namespace json_internal

// Bump allocator behind one document. Nothing is freed before the document goes, so a parse
// costs a handful of upstream allocations whatever the number of values.
class TJSONArena {
 public:
  TJSONArena(std::pmr::memory_resource* upstream, std::size_t first_chunk);
  TJSONArena(const TJSONArena&) = delete;
  TJSONArena& operator=(const TJSONArena&) = delete;
  ~TJSONArena();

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
  char* NewChunk(std::size_t size);
  void* AllocateSlow(std::size_t bytes);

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

  // A copy of node whose strings and containers live in arena. This and Reserve serve put only,
  // so they are defined with it.
  static TJSONNode Copy(const TJSONNode& node, TJSONArena& arena);
  template <typename T>
  static void Reserve(TJSONArena& arena, T*& items, std::uint32_t size, std::uint32_t& capacity);

  // Defined with the reader.
  enum class Expect { kAny, kObject, kArray };
  static TJSONDocument Parse(std::string_view text, std::pmr::memory_resource* upstream,
                             Expect expect);
};

}  // namespace quitandeiro
