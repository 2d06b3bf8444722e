// Arbitrary bytes through the JSON reader, the writer and the access layer. Only the project's
// own errors are expected; anything else (a crash, a sanitizer report, a foreign exception, a
// failed check) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/errors.h"
#include "wire/json.h"
#include "wire/json_access.h"

namespace quitandeiro {
namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Reads one wrapper every way the service does, a few levels down.
void Walk(const TWsJSONBase& wrapper, int depth) {
  static_cast<void>(wrapper.ToJSON());
  const int count = wrapper.PairCount();
  Require(count >= 0);
  for (int i = -1; i <= count && i < 64; ++i) {
    const TWsJSONPair pair = wrapper.GetPair(i);
    if (pair.IsNull) Require(pair.Value.empty());
    if (i < 0 || i >= count) Require(pair.ClassName.empty() && pair.Name.empty());
    static_cast<void>(wrapper.GetPairN(pair.Name));
    static_cast<void>(wrapper.OpenArray(pair.Name).PairCount());
    if (depth < 4) {
      Walk(wrapper.OpenArray(i), depth + 1);
      Walk(TWsJSONArray(wrapper).GetObject(i), depth + 1);
    }
  }
}

// Every key of every object is found again by the lookups.
void Lookups(const TJSONNode& node, int depth) {
  if (depth > 8) return;
  if (const TJSONObject* object = node.AsObject()) {
    for (const TJSONMember& member : object->members()) {
      Require(object->opt(member.key()) != nullptr);
      static_cast<void>(object->get(member.key()));
      try {
        static_cast<void>(object->getJSONArray(member.key()));
      } catch (const EJSONError&) {
      }
      Lookups(member.value(), depth + 1);
    }
  } else if (const TJSONArray* array = node.AsArray()) {
    for (std::size_t i = 0; i < array->length(); ++i) {
      try {
        static_cast<void>(array->get(static_cast<std::int64_t>(i)));
      } catch (const EJSONError&) {
        Require(array->elements()[i].IsAbsent());
      }
      Lookups(array->elements()[i], depth + 1);
    }
  }
}

void Fuzz(std::string_view text) {
  std::string written;
  try {
    const TJSONDocument document = TJSONDocument::Parse(text);
    written = document.Root().ToJSON();
    Lookups(document.Root(), 0);
  } catch (const EJSONParseError& e) {
    // what() ends at the first NUL, and the message quotes the source.
    if (text.find('\0') == std::string_view::npos)
      Require(std::string_view(e.what()).find(" at character ") != std::string_view::npos);
  }
  if (!written.empty()) {
    // The writer's text reads again (no catch: a failure here is a finding). Once read back it
    // is stable: a second round writes the same text.
    const std::string second = TJSONDocument::Parse(written).Root().ToJSON();
    const std::string third = TJSONDocument::Parse(second).Root().ToJSON();
    Require(second == third);
  }

  try {
    static_cast<void>(TJSONDocument::ParseObject(text));
  } catch (const EJSONParseError&) {
  }
  try {
    Walk(TWsJSONObject::Create(text), 0);
  } catch (const EJSONParseError&) {
  }
}

}  // namespace
}  // namespace quitandeiro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quitandeiro::Fuzz(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
