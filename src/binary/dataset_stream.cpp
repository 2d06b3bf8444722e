#include "binary/dataset_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wire/enums.h"
#include "wire/errors.h"
#include "wire/locale.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

constexpr std::int32_t kStreamVersion = 6;
constexpr std::int64_t kHeaderSize = 20;

// How one field's value is written after its type ordinal, decided once per field.
enum class ValueRule : std::uint8_t {
  kText,        // 64-bit byte count and the text through the ANSI code page
  kTextCut,     // the same, cut to the field size in the ANSI code page
  kFlagInt32,   // flag byte (1 = null), then a 32-bit integer
  kBoolean,     // one byte
  kFlagDouble,  // flag byte, then an IEEE-754 double
  kDateTime,    // 64-bit wire seconds, 0 for null
  kBytes,       // 64-bit byte count and the bytes
  kFlagInt64,   // flag byte, then a 64-bit integer
  kInt32,       // 32-bit integer, 0 for null
  kNothing,     // the ordinal alone
};

ValueRule RuleOf(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return ValueRule::kTextCut;
    case ftMemo:
    case ftFmtMemo:
    case ftWideString:
    case ftWideMemo:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftGuid:
      return ValueRule::kText;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return ValueRule::kFlagInt32;
    case ftBoolean:
      return ValueRule::kBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
      return ValueRule::kFlagDouble;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
      return ValueRule::kDateTime;
    case ftBytes:
    case ftBlob:
    case ftStream:
      return ValueRule::kBytes;
    case ftLargeint:
    case ftLongWord:
      return ValueRule::kFlagInt64;
    case ftShortint:
    case ftByte:
      return ValueRule::kInt32;
    default:
      return ValueRule::kNothing;
  }
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Little-endian values gathered into a small buffer and written to the stream in one piece.
class Piece {
 public:
  Piece& Int8(std::uint8_t v) {
    buf_[n_++] = static_cast<char>(v);
    return *this;
  }
  Piece& Int32(std::int32_t v) { return Unsigned(static_cast<std::uint32_t>(v), 4); }
  Piece& Int64(std::int64_t v) { return Unsigned(static_cast<std::uint64_t>(v), 8); }
  Piece& Double(double v) { return Unsigned(std::bit_cast<std::uint64_t>(v), 8); }
  void WriteTo(TMemoryStream& stream) const { stream.Write(buf_, n_); }

 private:
  Piece& Unsigned(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) buf_[n_++] = static_cast<char>(v >> (8 * i));
    return *this;
  }

  char buf_[32];
  std::size_t n_ = 0;
};

std::string FieldDefinitionText(const std::vector<TFieldDef>& fields) {
  std::string text;
  for (const auto& f : fields) {
    text += f.Name;
    text += '=';
    text += FieldTypeToText(f.DataType);
    if (f.Kind == fkLookup)
      text += ":lookup";
    else if (f.Kind == fkCalculated)
      text += ":calc";
    const bool has_size = f.Size > 0 && f.DataType != ftGuid;
    if (has_size) {
      text += ',';
      text += std::to_string(f.Size);
      if (f.Required) text += ":nn";
    } else if (f.Required) {
      text += ",nn";
    }
    text += "\r\n";
  }
  return text;
}

void WriteHeader(TMemoryStream& stream, std::int32_t records, std::int32_t fields,
                 std::int64_t body) {
  Piece().Int32(kStreamVersion).Int32(records).Int32(fields).Int64(body).WriteTo(stream);
}

class RecordWriter {
 public:
  RecordWriter(TDataSet& dataset, TMemoryStream& stream) : dataset_(dataset), stream_(stream) {
    const auto& fields = dataset.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].Kind == fkCalculated) continue;  // listed, but never carries a value
      columns_.push_back({static_cast<int>(i), static_cast<std::int32_t>(fields[i].DataType),
                          fields[i].Size, RuleOf(fields[i].DataType)});
    }
  }

  void WriteRecord() {
    for (const auto& c : columns_) WriteValue(c);
  }

 private:
  struct Column {
    int field;
    std::int32_t ordinal;
    int size;
    ValueRule rule;
  };

  void WriteCounted(Piece& piece, std::string_view bytes) {
    piece.Int64(static_cast<std::int64_t>(bytes.size())).WriteTo(stream_);
    stream_.Write(bytes);
  }

  // Texts travel through the ANSI code page: what it cannot hold is lost, and ftString and
  // ftFixedChar are cut to their size in characters of that code page.
  void WriteText(Piece& piece, const Column& c) {
    std::string text = dataset_.AsString(c.field);
    const std::size_t limit = c.size > 0 ? static_cast<std::size_t>(c.size) : 0;
    const bool cut = c.rule == ValueRule::kTextCut;
    if (IsAscii(text)) {
      if (cut && text.size() > limit) text.resize(limit);
    } else {
      const TWireLocale& locale = TWireLocale::Instance();
      std::string ansi = locale.Utf8ToAnsi(text);
      if (cut && ansi.size() > limit) ansi.resize(limit);
      text = locale.AnsiToUtf8(ansi);
    }
    WriteCounted(piece, text);
  }

  void WriteValue(const Column& c) {
    Piece piece;
    piece.Int32(c.ordinal);
    const bool null = dataset_.IsNull(c.field);
    switch (c.rule) {
      case ValueRule::kText:
      case ValueRule::kTextCut:
        if (null)
          piece.Int64(0).WriteTo(stream_);
        else
          WriteText(piece, c);
        return;
      case ValueRule::kFlagInt32:
        if (null)
          piece.Int8(1);
        else
          piece.Int8(0).Int32(static_cast<std::int32_t>(dataset_.AsLargeInt(c.field)));
        break;
      case ValueRule::kBoolean:
        piece.Int8(!null && dataset_.AsBoolean(c.field) ? 1 : 0);
        break;
      case ValueRule::kFlagDouble:
        if (null)
          piece.Int8(1);
        else
          piece.Int8(0).Double(dataset_.AsFloat(c.field));
        break;
      case ValueRule::kDateTime:
        piece.Int64(null ? 0 : DateTimeToWireSeconds(dataset_.AsDateTime(c.field)));
        break;
      case ValueRule::kBytes:
        if (null)
          piece.Int64(0).WriteTo(stream_);
        else
          WriteCounted(piece, dataset_.AsBytes(c.field));
        return;
      case ValueRule::kFlagInt64:
        if (null)
          piece.Int8(1);
        else
          piece.Int8(0).Int64(dataset_.AsLargeInt(c.field));
        break;
      case ValueRule::kInt32:
        piece.Int32(null ? 0 : static_cast<std::int32_t>(dataset_.AsLargeInt(c.field)));
        break;
      case ValueRule::kNothing:
        break;
    }
    piece.WriteTo(stream_);
  }

  TDataSet& dataset_;
  TMemoryStream& stream_;
  std::vector<Column> columns_;
};

}  // namespace

void TRestClientSQLBase::SaveToStream(TDataSet& dataset, std::unique_ptr<TMemoryStream>& stream) {
  if (!stream) stream = std::make_unique<TMemoryStream>();
  TMemoryStream& s = *stream;
  const std::int64_t start = s.Position();
  const std::int64_t former_size = s.Size();
  try {
    // The record count is known only once the cursor is through: it is patched in with the
    // body size at the end.
    WriteHeader(s, 0, dataset.FieldCount(), 0);
    const std::string definitions =
        TWireLocale::Instance().Utf8ToAnsi(FieldDefinitionText(dataset.Fields()));
    Piece().Int32(static_cast<std::int32_t>(definitions.size())).WriteTo(s);
    s.Write(definitions);

    RecordWriter writer(dataset, s);
    std::int32_t records = 0;
    while (!dataset.Eof()) {
      writer.WriteRecord();
      ++records;
      dataset.Next();
    }

    const std::int64_t body = s.Position() - start - kHeaderSize;
    s.SetPosition(start);
    WriteHeader(s, records, dataset.FieldCount(), body);
    s.Rewind();
  } catch (...) {
    // Nothing half-written stays behind a stream that was appended to.
    if (start == former_size) s.Buffer().resize(static_cast<std::size_t>(former_size));
    s.SetPosition(start);
    throw;
  }
}

}  // namespace quitandeiro
