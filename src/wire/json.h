// The lenient JSON object model, reader and writer.
//
// A parsed text lives in one TJSONDocument. Values are small handles (TJSONNode); strings, objects
// and arrays live in the document's arena and stay valid as long as the document does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quitandeiro {

class TJSONArena;
class TJSONArray;
class TJSONObject;
struct TJSONAccess;

// Deepest nesting of objects and arrays the reader accepts.
inline constexpr int kJSONMaxDepth = 512;

enum class TJSONKind : std::uint8_t {
  kAbsent,  // an array element left out between two separators; written as null
  kNull,
  kBoolean,
  kInteger,  // `_Integer`, 32 bits
  kInt64,    // `_Int64`
  kDouble,   // `_Double`
  kString,
  kObject,
  kArray,
};

// One value. Copying a node copies the handle, not the string or container behind it.
class TJSONNode {
 public:
  constexpr TJSONNode() = default;  // absent

  static TJSONNode Null() { return TJSONNode(TJSONKind::kNull); }
  static TJSONNode Boolean(bool value);
  static TJSONNode Integer(std::int32_t value);
  static TJSONNode Int64(std::int64_t value);
  static TJSONNode Double(double value);
  // Refers to text without owning it; TJSONObject::put and TJSONArray::put copy it into their
  // document, so such a node is meant to be passed straight to them.
  static TJSONNode String(std::string_view text);

  TJSONKind Kind() const { return kind_; }
  // The class name the access layer reports: "TJSONObject", "_String", "NULL" and so on.
  std::string_view ClassName() const;

  bool IsAbsent() const { return kind_ == TJSONKind::kAbsent; }
  bool IsNull() const { return kind_ == TJSONKind::kNull || kind_ == TJSONKind::kAbsent; }
  bool IsNumber() const {
    return kind_ == TJSONKind::kInteger || kind_ == TJSONKind::kInt64 ||
           kind_ == TJSONKind::kDouble;
  }
  bool IsString() const { return kind_ == TJSONKind::kString; }
  bool IsObject() const { return kind_ == TJSONKind::kObject; }
  bool IsArray() const { return kind_ == TJSONKind::kArray; }

  // Typed reads; a value of another kind gives false, 0 or the empty text.
  bool AsBoolean() const { return kind_ == TJSONKind::kBoolean && bool_; }
  std::int64_t AsInt64() const;  // integers only
  double AsDouble() const;       // any number
  std::string_view AsString() const;
  const TJSONObject* AsObject() const { return IsObject() ? object_ : nullptr; }
  TJSONObject* AsObject() { return IsObject() ? object_ : nullptr; }
  const TJSONArray* AsArray() const { return IsArray() ? array_ : nullptr; }
  TJSONArray* AsArray() { return IsArray() ? array_ : nullptr; }

  // The text form: strings unescaped, numbers as decimal or general float text, literals as
  // written, objects and arrays as the writer's text.
  std::string toString() const;
  void AppendText(std::string& out) const;

  // The writer's text.
  std::string ToJSON() const;
  void WriteJSON(std::string& out) const;

 private:
  friend struct TJSONAccess;
  constexpr explicit TJSONNode(TJSONKind kind) : kind_(kind) {}

  TJSONKind kind_ = TJSONKind::kAbsent;
  std::uint32_t size_ = 0;  // string length
  union {
    std::int64_t int_ = 0;
    double double_;
    bool bool_;
    const char* chars_;
    TJSONObject* object_;
    TJSONArray* array_;
  };
};

class TJSONMember {
 public:
  std::string_view key() const;
  const TJSONNode& value() const { return value_; }
  TJSONNode& value() { return value_; }

 private:
  friend struct TJSONAccess;
  // The key's characters; its length is stored in the four bytes before them, which keeps a
  // member at 24 bytes and lets records of one array share their keys.
  const char* key_ = nullptr;
  TJSONNode value_;
};

// Members in document order; keys may repeat. Lookups ignore ASCII letter case and take the
// first match.
class TJSONObject {
 public:
  TJSONObject(const TJSONObject&) = delete;
  TJSONObject& operator=(const TJSONObject&) = delete;

  std::size_t length() const { return size_; }
  std::span<const TJSONMember> members() const { return {items_, size_}; }
  const TJSONMember& member(std::size_t index) const { return items_[index]; }

  // Position of the first member whose key matches, or -1.
  std::ptrdiff_t IndexOf(std::string_view key) const;

  // Throws EJSONError "TJSONObject[<quoted key>] not found." (or "Null key").
  const TJSONNode& get(std::optional<std::string_view> key) const;
  // nullptr when there is no such member; "Null key" for an absent key.
  const TJSONNode* opt(std::optional<std::string_view> key) const;
  TJSONNode* opt(std::optional<std::string_view> key);
  // Also throws "TJSONObject[<quoted key>] is not a TJSONArray." for a member of another kind.
  const TJSONArray& getJSONArray(std::optional<std::string_view> key) const;

  // Replaces the value of the first matching member, or appends a member. The value (strings
  // and containers included) is copied into this object's document; an absent value is stored
  // as null.
  void put(std::optional<std::string_view> key, const TJSONNode& value);

  std::string toString() const;

 private:
  friend struct TJSONAccess;
  TJSONObject(TJSONArena* arena, TJSONMember* items, std::uint32_t size)
      : arena_(arena), items_(items), size_(size), capacity_(size) {}

  TJSONArena* arena_;
  TJSONMember* items_;
  std::uint32_t size_;
  std::uint32_t capacity_;
};

// Elements in order; an element may be absent.
class TJSONArray {
 public:
  TJSONArray(const TJSONArray&) = delete;
  TJSONArray& operator=(const TJSONArray&) = delete;

  std::size_t length() const { return size_; }
  std::span<const TJSONNode> elements() const { return {items_, size_}; }

  // Throws EJSONError "TJSONArray[<index>] not found." for a position out of range or absent.
  const TJSONNode& get(std::int64_t index) const;
  // nullptr for a position out of range or absent.
  const TJSONNode* opt(std::int64_t index) const;

  // Appends a copy of value (copied into this array's document).
  void put(const TJSONNode& value);

  std::string toString() const;

 private:
  friend struct TJSONAccess;
  TJSONArray(TJSONArena* arena, TJSONNode* items, std::uint32_t size)
      : arena_(arena), items_(items), size_(size), capacity_(size) {}

  TJSONArena* arena_;
  TJSONNode* items_;
  std::uint32_t size_;
  std::uint32_t capacity_;
};

// Owns one parsed or built value and everything it refers to. Move-only.
class TJSONDocument {
 public:
  TJSONDocument();  // holds an absent value
  TJSONDocument(TJSONDocument&&) noexcept;
  TJSONDocument& operator=(TJSONDocument&&) noexcept;
  ~TJSONDocument();

  // Reads the first complete value of text; anything after it is ignored. Throws
  // EJSONParseError. Memory (arena and reader scratch) comes from upstream; with the heap as
  // upstream, large blocks go through the thread's block cache (SetJSONBlockCacheLimit).
  static TJSONDocument Parse(std::string_view text,
                             std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
  // As Parse, but the value must be an object (respectively an array).
  static TJSONDocument ParseObject(
      std::string_view text, std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
  static TJSONDocument ParseArray(
      std::string_view text, std::pmr::memory_resource* upstream = std::pmr::get_default_resource());

  static TJSONDocument NewObject();
  static TJSONDocument NewArray();

  const TJSONNode& Root() const { return root_; }
  TJSONNode& Root() { return root_; }

  // Bytes the document's arena holds.
  std::size_t ArenaBytes() const;

 private:
  friend struct TJSONAccess;
  std::unique_ptr<TJSONArena> arena_;
  TJSONNode root_;
};

// Each thread keeps the large memory blocks of documents it frees, up to this many bytes, and
// reuses them for its next parse (default 16 MiB; 0 keeps none). Applies to documents parsed with
// the default memory resource.
void SetJSONBlockCacheLimit(std::size_t bytes);

// Writes text as the writer's quoted string: double quotes around it, \b \t \n \f \r, backslash
// before '"' and '\', "\/" after '<', the characters ! $ ' ( ) * - . 0-9 @ A-Z _ a-z as they are,
// and every other character (the space included) as \uXXXX UTF-16 code units.
void QuoteJSONString(std::string_view text, std::string& out);
std::string QuoteJSONString(std::string_view text);

}  // namespace quitandeiro
