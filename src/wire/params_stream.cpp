// The binary form of a parameter list: a 20-byte header (6, 0, record count, byte length) and
// one record per parameter. Every number is little-endian.
#include <bit>
#include <cstring>
#include <fstream>

#include "wire/errors.h"
#include "wire/kinds.h"
#include "wire/locale.h"
#include "wire/param_index.h"
#include "wire/params.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// Put and Get copy values in host byte order, so the stream comes out little-endian only on a
// little-endian host; this check stops the build on any other host.
static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");

// Thrown for a bad header and for any enum number outside its range.
constexpr const char* kInvalidStream = "Invalid Stream...";

// The float row's null marker: peers that read this form treat the text "D" as no value.
constexpr std::string_view kFloatNull = "D";

// Writes the sizeof(T) raw bytes of value at the current position, e.g. four for an int32 and
// eight for an int64.
template <typename T>
void Put(TMemoryStream& s, T value) {
  s.Write(&value, sizeof value);
}

// Reads sizeof(T) raw bytes into a zero-initialised value.
template <typename T>
T Get(TMemoryStream& s) {
  T value{};
  s.ReadBuffer(&value, sizeof value);
  return value;
}

// Checks the count against the bytes left before allocating, so a negative or oversized length
// read from the stream throws instead of sizing a string past the data.
std::string GetBytes(TMemoryStream& s, std::int64_t count) {
  if (count < 0 || static_cast<std::uint64_t>(count) > s.Remaining())
    throw EReadError("Stream read error");
  std::string out(static_cast<std::size_t>(count), '\0');
  s.ReadBuffer(out.data(), out.size());
  return out;
}

// twspxt_IN keeps odIN and odINOUT, twspxt_OUT keeps odOUT and odINOUT, and any other filter keeps
// every parameter.
bool Passes(TObjectDirection direction, TWsParamExpType filter) {
  switch (filter) {
    case twspxt_IN: return direction != odOUT;
    case twspxt_OUT: return direction != odIN;
    default: return true;
  }
}

// These groups pick a record's value layout; a kind in no group and not named in WriteRecord gets
// no value bytes, and LoadFromStream reads none for it.
bool IsStringRow(TObjectValue k) {
  return k == ovString || k == ovFixedChar || k == ovWideString || k == ovObject;
}
bool IsInt32Row(TObjectValue k) {
  return k == ovSmallint || k == ovInteger || k == ovAutoInc || k == ovLongWord ||
         k == ovShortint;
}
bool IsFloatRow(TObjectValue k) {
  return k == ovFloat || k == ovCurrency || k == ovBCD || k == ovFMTBcd || k == ovExtended;
}
bool IsDateRow(TObjectValue k) {
  return k == ovDate || k == ovTime || k == ovDateTime || k == ovTimeStamp ||
         k == ovTimeStampOffset;
}
bool IsBytesRow(TObjectValue k) { return k == ovBytes || k == ovBlob || k == ovStream; }

// 4 + 4 + 4 + 8 = 20 bytes; length counts only the bytes after the header.
void WriteHeader(TMemoryStream& s, std::int32_t count, std::int64_t length) {
  Put<std::int32_t>(s, 6);
  Put<std::int32_t>(s, 0);
  Put<std::int32_t>(s, count);
  Put<std::int64_t>(s, length);
}

// Record layout: int64 name length and ANSI name, int32 direction, two bytes whose first is the
// encoded flag, int32 JSON mode, int32 object type, int32 kind, then the value bytes for that
// kind.
void WriteRecord(TMemoryStream& s, const TJSONParam& p) {
  const std::string name = TWireLocale::Instance().Utf8ToAnsi(p.ParamName());
  Put<std::int64_t>(s, static_cast<std::int64_t>(name.size()));
  s.Write(name);
  Put<std::int32_t>(s, p.ObjectDirection());
  const unsigned char encoded[2] = {static_cast<unsigned char>(p.Encoded() ? 1 : 0), 0};
  s.Write(encoded, 2);
  Put<std::int32_t>(s, p.JsonMode);
  Put<std::int32_t>(s, p.TypeObject);
  const TObjectValue kind = p.ObjectValue();
  Put<std::int32_t>(s, kind);
  // A null is written as empty text, 0 or "D", so on reading an integer null comes back as 0,
  // while empty text, a zero date, "D" and zero blob bytes leave the parameter null.
  const bool null = p.IsNull();
  if (IsStringRow(kind)) {
    const std::string text = null ? std::string() : TWireLocale::Instance().Utf8ToAnsi(p.AsString());
    Put<std::int64_t>(s, static_cast<std::int64_t>(text.size()));
    s.Write(text);
  } else if (IsInt32Row(kind)) {
    Put<std::int32_t>(s, null ? 0 : p.AsInteger());
  } else if (kind == ovWord) {
    Put<std::uint16_t>(s, null ? 0 : p.AsWord());
  } else if (kind == ovBoolean) {
    const unsigned char b[2] = {static_cast<unsigned char>(!null && p.AsBoolean() ? 1 : 0), 0};
    s.Write(b, 2);
  } else if (kind == ovByte) {
    Put<std::uint8_t>(s, !null && p.AsBoolean() ? 1 : 0);
  } else if (IsFloatRow(kind)) {
    // Float text goes through the envelope wire format with no decimal format, prefixed by an
    // int32 length rather than the int64 used for strings.
    const std::string text =
        null ? std::string(kFloatNull)
             : TWireLocale::Instance().Utf8ToAnsi(FloatTextToWire(p.AsString(), jmEnvelope, ""));
    Put<std::int32_t>(s, static_cast<std::int32_t>(text.size()));
    s.Write(text);
  } else if (IsDateRow(kind)) {
    Put<std::int64_t>(s, null ? 0 : DateTimeToWireSeconds(p.AsDateTime()));
  } else if (IsBytesRow(kind)) {
    TMemoryStream bytes;
    if (!null) p.SaveToStream(bytes);
    Put<std::int64_t>(s, bytes.Size());
    s.Write(bytes.Bytes());
  } else if (kind == ovLargeint) {
    Put<std::int64_t>(s, null ? 0 : p.AsLargeInt());
  } else if (kind == ovSingle) {
    Put<float>(s, null ? 0.0f : p.AsSingle());
  }
}

// Accepts 0 to count - 1; for a direction, count 3 lets 0, 1 and 2 through, and 3 throws.
template <typename E>
E Ordinal(std::int32_t value, int count) {
  if (value < 0 || value >= count) throw EReadError(kInvalidStream);
  return static_cast<E>(value);
}

}  // namespace

// The first header is a placeholder, since filtered parameters are not known yet; e.g. three
// parameters with one filtered out and 100 record bytes give end - start = 120, so the header is
// rewritten as count 2, length 100.
void TWsParams::SaveToStream(TMemoryStream& stream, TWsParamExpType output) const {
  const std::int64_t start = stream.Position();
  WriteHeader(stream, Count(), 0);
  std::int32_t written = 0;
  for (const auto& p : items_) {
    if (!Passes(p->ObjectDirection(), output)) continue;
    WriteRecord(stream, *p);
    ++written;
  }
  const std::int64_t end = stream.Position();
  stream.SetPosition(start);
  WriteHeader(stream, written, end - start - 20);
  // Rewinds to position 0, not to start.
  stream.Rewind();
}

void TWsParams::LoadFromStream(TMemoryStream& stream, TWsParamExpType input) {
  stream.Rewind();
  const auto magic = Get<std::int32_t>(stream);
  Get<std::int32_t>(stream);
  const auto count = Get<std::int32_t>(stream);
  const auto length = Get<std::int64_t>(stream);
  // The header must be the stream's first 20 bytes and the records must fill exactly the rest of
  // it.
  if (stream.Size() - stream.Position() != length || count < 0 || magic != 6)
    throw EReadError(kInvalidStream);

  TParamNameIndex index(*this);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string name =
        TWireLocale::Instance().AnsiToUtf8(GetBytes(stream, Get<std::int64_t>(stream)));
    // A record whose name is already in the list refills that parameter instead of adding another.
    TJSONParam* p = index.Find(name);
    if (p == nullptr) {
      Add(std::make_unique<TJSONParam>(Encoding));
      p = GetRec(Count() - 1);
      p->SetParamName(name);
      index.Appended(p);
    } else {
      p->SetParamName(name);
    }
    p->SetObjectDirection(Ordinal<TObjectDirection>(Get<std::int32_t>(stream), 3));
    unsigned char encoded[2];
    stream.ReadBuffer(encoded, 2);
    p->SetEncoded(encoded[0] != 0);
    p->JsonMode = Ordinal<TJsonMode>(Get<std::int32_t>(stream), 3);
    p->TypeObject = Ordinal<TTypeObject>(Get<std::int32_t>(stream), 5);
    const auto kind = Ordinal<TObjectValue>(Get<std::int32_t>(stream), kValueKindCount);
    p->SetObjectValue(kind);

    if (IsStringRow(kind)) {
      // The text is stored with the cipher off, and only afterwards does the parameter get the
      // list's cipher options.
      p->CriptOptions.Use = false;
      const std::string text = GetBytes(stream, Get<std::int64_t>(stream));
      if (!text.empty()) p->SetAsString(TWireLocale::Instance().AnsiToUtf8(text));
      p->CriptOptions = CriptOptions;
    } else if (IsInt32Row(kind)) {
      p->SetAsInteger(Get<std::int32_t>(stream));
    } else if (kind == ovWord) {
      p->SetAsWord(Get<std::uint16_t>(stream));
    } else if (kind == ovBoolean) {
      unsigned char b[2];
      stream.ReadBuffer(b, 2);
      p->SetAsBoolean(b[0] != 0);
    } else if (kind == ovByte) {
      p->SetAsBoolean(Get<std::uint8_t>(stream) != 0);
    } else if (IsFloatRow(kind)) {
      const std::string text = GetBytes(stream, Get<std::int32_t>(stream));
      // "D" is the null marker; older writers sent a lone NUL byte or nothing.
      if (text != kFloatNull && text != std::string_view("\0", 1) && !text.empty())
        p->SetAsCurrency(StrToFloat(WireToFloatText(TWireLocale::Instance().AnsiToUtf8(text))));
    } else if (IsDateRow(kind)) {
      const auto seconds = Get<std::int64_t>(stream);
      if (seconds != 0) p->SetAsDateTime(WireSecondsToDateTime(seconds));
    } else if (IsBytesRow(kind)) {
      // Zero bytes leave the value untouched, and a negative count throws.
      const auto n = Get<std::int64_t>(stream);
      if (n > 0) {
        TMemoryStream bytes(GetBytes(stream, n));
        p->LoadFromStream(&bytes, true);
      } else if (n < 0) {
        throw EReadError("Stream read error");
      }
    } else if (kind == ovLargeint) {
      p->SetAsLargeInt(Get<std::int64_t>(stream));
    } else if (kind == ovSingle) {
      p->SetAsSingle(Get<float>(stream));
    }
    // A record that fails the filter has already been read in full, which keeps the stream
    // aligned; it is dropped from the name index before being deleted, even if it was a parameter
    // that was already in the list.
    if (!Passes(p->ObjectDirection(), input)) {
      index.Removing(p);
      Delete(p);
    }
  }
}

// Writes every parameter whatever its direction, overwriting any existing file.
void TWsParams::SaveToFile(const std::string& file_name) const {
  TMemoryStream stream;
  SaveToStream(stream, twspxt_All);
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(stream.Bytes().data(), static_cast<std::streamsize>(stream.Size()));
  // The stream state is checked once, after the write, so a failure to open the file is reported
  // here as well.
  if (!out) throw Exception("Cannot write file " + file_name);
}

}  // namespace quitandeiro
