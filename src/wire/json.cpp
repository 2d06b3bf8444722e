/*
 * Implements the value handles, the object and array containers, deep copies into a document's
 * arena, and the JSON writer. A node is a 16-byte tagged union whose strings and containers point
 * into an arena owned by one TJSONDocument. put on an object or array first copies the incoming
 * value into that container's arena through TJSONAccess::Copy, then grows the item storage through
 * TJSONAccess::Reserve. WriteJSON walks containers recursively and passes every string and key
 * through QuoteJSONString, while AppendText gives scalars their raw text.
 */
#include "wire/json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "wire/errors.h"
#include "wire/json_arena.h"
#include "wire/numbers.h"
#include "wire/utf.h"

namespace quitandeiro {

using json_internal::EqualsNoCase;
using json_internal::kMaxText;
using json_internal::MakeTable;
using json_internal::U8;

// Reserve moves items with memcpy and Copy returns nodes by value, so nodes and members must stay
// trivially copyable; these asserts stop the build if the union or the key layout grows.
static_assert(sizeof(TJSONNode) == 16, "nodes are kept small: a document holds many of them");
static_assert(sizeof(TJSONMember) == 24);
static_assert(std::is_trivially_copyable_v<TJSONNode>);
static_assert(std::is_trivially_copyable_v<TJSONMember>);

namespace {

// Characters the writer leaves as they are.
constexpr auto kWriterPlain = MakeTable(
    "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", false);

constexpr char kHexUpper[] = "0123456789ABCDEF";

void AppendInt(std::string& out, std::int64_t value) {
  // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters), so to_chars
  // cannot fail here.
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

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
  // Both integer kinds store into int_, so AsInt64 and AppendText read them alike.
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
  // The node keeps the caller's characters without copying them, so the text must outlive the node
  // until put copies it.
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
    // Absent and null report the same name.
    case TJSONKind::kAbsent: return "NULL";
  }
  return "NULL";
}

std::int64_t TJSONNode::AsInt64() const {
  // A double gives 0 rather than a truncated value: Double(2.5).AsInt64() is 0.
  return (kind_ == TJSONKind::kInteger || kind_ == TJSONKind::kInt64) ? int_ : 0;
}

double TJSONNode::AsDouble() const {
  if (kind_ == TJSONKind::kDouble) return double_;
  // Integers widen to double, so an int64 above 2^53 may lose its low digits.
  return static_cast<double>(AsInt64());
}

std::string_view TJSONNode::AsString() const {
  // The length comes from size_, so a string holding NUL bytes keeps them.
  return kind_ == TJSONKind::kString ? std::string_view(chars_, size_) : std::string_view();
}

// Strings are appended unescaped (the text a"b stays a"b), while containers go through WriteJSON
// and so come out escaped; doubles always use '.' as the decimal separator.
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
      // Members are written in stored order, so a repeated key appears twice in the output.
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

// ---- copies into a document, for put ----

TJSONNode TJSONAccess::Copy(const TJSONNode& node, TJSONArena& arena) {
  // Scalars return as they are; strings are copied into the arena. For a container the new node
  // starts from the source's items, and the loop then replaces each key and value in the new
  // container with its own copy, recursing through nested containers, so nothing in the result
  // points back into the source document.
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
void TJSONAccess::Reserve(TJSONArena& arena, T*& items, std::uint32_t size,
                          std::uint32_t& capacity) {
  // Grows only when the storage is full. Capacity 0 becomes 4, then doubles (a parsed object with
  // 6 members grows to 12), capped at the uint32 maximum; the size check first refuses an append
  // that would wrap size_.
  if (size < capacity) return;
  if (size == std::numeric_limits<std::uint32_t>::max()) throw EJSONError("Too many members");
  const std::uint32_t grown = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::max<std::uint64_t>(4, capacity * 2ULL), std::numeric_limits<std::uint32_t>::max()));
  auto* data = static_cast<T*>(arena.Allocate(grown * sizeof(T)));
  if (size != 0) std::memcpy(static_cast<void*>(data), items, size * sizeof(T));
  items = data;
  capacity = grown;
}

// ---- objects ----

std::string_view TJSONMember::key() const {
  // The length is read from the four bytes before the characters; memcpy avoids any alignment
  // demand on that prefix. A null key_ reads as the empty key.
  if (key_ == nullptr) return {};
  std::uint32_t size;
  std::memcpy(&size, key_ - sizeof size, sizeof size);
  return {key_, size};
}

std::ptrdiff_t TJSONObject::IndexOf(std::string_view key) const {
  // Linear scan with ASCII case folding that stops at the first hit, so "Name" finds a member
  // keyed "NAME" before a later "name".
  for (std::uint32_t i = 0; i < size_; ++i)
    if (EqualsNoCase(items_[i].key(), key)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

const TJSONNode* TJSONObject::opt(std::optional<std::string_view> key) const {
  // An empty optional throws, unlike the empty key "", which is looked up like any other.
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
  // A null member also fails this test and throws the "is not a TJSONArray" message.
  if (!value.IsArray())
    throw EJSONError("TJSONObject[" + QuoteJSONString(*key) + "] is not a TJSONArray.");
  return *value.AsArray();
}

void TJSONObject::put(std::optional<std::string_view> key, const TJSONNode& value) {
  if (!key) throw EJSONError("Null key");
  if (key->size() > kMaxText) throw EJSONError("String too long");
  // The copy is taken before Reserve may move items_, so a value that is itself a member of this
  // object is read from its current place.
  TJSONNode copy = value.IsAbsent() ? TJSONNode::Null() : TJSONAccess::Copy(value, *arena_);
  const std::ptrdiff_t index = IndexOf(*key);
  if (index >= 0) {
    // Replacing keeps the stored key's spelling: put("NAME", v) on a member keyed "name" leaves
    // the key "name".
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
  // Negative and out-of-range positions give nullptr, and so do absent elements, which makes get
  // throw for them too.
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
  // Unlike the object put, an absent value is appended as absent and later written as null.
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
// Defaulted here, where TJSONArena is a complete type, because the unique_ptr member must be able
// to destroy it.
TJSONDocument::TJSONDocument(TJSONDocument&&) noexcept = default;
TJSONDocument& TJSONDocument::operator=(TJSONDocument&&) noexcept = default;
TJSONDocument::~TJSONDocument() = default;

TJSONDocument TJSONDocument::NewObject() {
  TJSONDocument document;
  document.arena_ = std::make_unique<TJSONArena>(std::pmr::get_default_resource(), 0);
  // The root starts with no item storage, so its first put allocates room for 4 members.
  document.root_ = TJSONAccess::NewObject(*document.arena_, nullptr, 0);
  return document;
}

TJSONDocument TJSONDocument::NewArray() {
  TJSONDocument document;
  document.arena_ = std::make_unique<TJSONArena>(std::pmr::get_default_resource(), 0);
  document.root_ = TJSONAccess::NewArray(*document.arena_, nullptr, 0);
  return document;
}

// A default-constructed or moved-from document has no arena and reports 0.
std::size_t TJSONDocument::ArenaBytes() const { return arena_ ? arena_->Reserved() : 0; }

// ---- writer ----

void QuoteJSONString(std::string_view text, std::string& out) {
  // A lower bound only; escapes add more than the reserved size.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  char previous = 0;
  while (i < text.size()) {
    const unsigned char c = U8(text[i]);
    // A run of plain characters is appended in one call, and previous keeps its last character for
    // the '/' rule.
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
