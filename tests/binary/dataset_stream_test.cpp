/*
 * Checks the binary form that TRestClientSQLBase::SaveToStream writes for a dataset, reading every
 * value back with a separate little-endian Reader rather than the writer's own code. A stream
 * starts with a 20-byte prefix of version, record count, field count and a 64-bit body length. The
 * field definitions follow as length-prefixed text, then each record's fields, each a 32-bit type
 * ordinal followed by a value form that depends on the type. In-memory datasets cover the
 * definitions, the null form of each type, text cutting and code-page conversion, appending after
 * bytes already in a stream from the current record, and a failed read leaving the stream
 * untouched.
 */
#include "binary/dataset_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/mem_dataset.h"
#include "wire/errors.h"

namespace quitandeiro {
namespace {

using testing::TMemDataSet;

constexpr double kNewYear2020 = 43831;  // 2020-01-01 00:00, wire second 3786998400

// Builds a field definition; with only name and type it is a plain data field of size 0 that is
// not required.
TFieldDef Field(std::string name, TFieldType type, int size = 0, bool required = false,
                TFieldKind kind = fkData) {
  TFieldDef f;
  f.Name = std::move(name);
  f.DataType = type;
  f.Size = size;
  f.Required = required;
  f.Kind = kind;
  return f;
}

// Reads the little-endian values of a stream, independently of the writer.
class Reader {
 public:
  // A nonzero pos skips bytes that belong to something else, as when the writer appended to an
  // existing stream.
  explicit Reader(std::string_view bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
  std::int32_t I32() { return static_cast<std::int32_t>(Unsigned(4)); }
  std::int64_t I64() { return static_cast<std::int64_t>(Unsigned(8)); }
  double F64() { return std::bit_cast<double>(Unsigned(8)); }
  std::string Take(std::size_t n) {
    // pos_ never passes the end, so size - pos_ cannot wrap and the check catches any read past
    // the end.
    if (n > bytes_.size() - pos_) throw std::out_of_range("stream ends early");
    std::string out(bytes_.substr(pos_, n));
    pos_ += n;
    return out;
  }
  // A 64-bit count followed by that many bytes.
  std::string Counted() { return Take(static_cast<std::size_t>(I64())); }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  // Assembles n bytes least significant first; each byte goes through unsigned char so values
  // above 127 do not sign-extend.
  std::uint64_t Unsigned(int n) {
    if (static_cast<std::size_t>(n) > bytes_.size() - pos_)
      throw std::out_of_range("stream ends early");
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_++])} << (8 * i);
    return v;
  }

  std::string_view bytes_;
  std::size_t pos_;
};

// version, records, fields and body make up the 20-byte prefix; definitions is the length-prefixed
// text that follows it.
struct Header {
  std::int32_t version, records, fields;
  std::int64_t body;
  std::string definitions;
};

Header ReadHeader(Reader& r) {
  Header h{};
  h.version = r.I32();
  h.records = r.I32();
  h.fields = r.I32();
  h.body = r.I64();
  h.definitions = r.Take(static_cast<std::size_t>(r.I32()));
  return h;
}

// Passes an empty pointer, so SaveToStream has to create the stream itself, and the test fails if
// it does not.
std::unique_ptr<TMemoryStream> Save(TDataSet& ds) {
  std::unique_ptr<TMemoryStream> stream;
  TRestClientSQLBase::SaveToStream(ds, stream);
  EXPECT_NE(stream, nullptr);
  return stream;
}

TEST(CompatibleStream, EmptyDatasetHasHeaderAndDefinitionsOnly) {
  TMemDataSet ds({
      Field("NOME", ftString, 60),
      Field("ID", ftInteger, 0, true),
      Field("CODIGO", ftString, 10, true),
      Field("TOTAL", ftFloat, 0, false, fkCalculated),
      Field("DESCRI\xC3\x87\xC3\x83O", ftString, 30, false, fkLookup),
      Field("G", ftGuid, 38, true),
      Field("OBS", ftWideString, 20),
      Field("C", ftString, 10, true, fkCalculated),
  });
  const auto stream = Save(ds);
  EXPECT_EQ(stream->Position(), 0);
  Reader r(stream->Bytes());
  const Header h = ReadHeader(r);
  EXPECT_EQ(h.version, 6);
  EXPECT_EQ(h.records, 0);
  // Calculated and lookup fields are counted in the header like any other field.
  EXPECT_EQ(h.fields, 8);  // calculated fields count
  // Field names are in the ANSI code page (CP1252 here: Ç = C7, Ã = C3).
  EXPECT_EQ(h.definitions,
            "NOME=ftString,60\r\nID=ftInteger,nn\r\nCODIGO=ftString,10:nn\r\n"
            "TOTAL=ftFloat:calc\r\nDESCRI\xC7\xC3O=ftString:lookup,30\r\nG=ftGuid,nn\r\n"
            "OBS=ftString,20\r\nC=ftString:calc,10:nn\r\n");
  // Each definition reads name=type, then the size when written, nn for required, and :calc or
  // :lookup right after the type; OBS is declared ftWideString yet written as ftString, and the
  // GUID's size is left out.
  EXPECT_TRUE(r.AtEnd());
  // body counts everything after the 20-byte prefix, here the 4-byte length of the definitions
  // plus their text, so it also equals the stream size minus 20.
  EXPECT_EQ(h.body, 4 + static_cast<std::int64_t>(h.definitions.size()));
  EXPECT_EQ(h.body, stream->Size() - 20);
}

// One record across the type forms: most types write a flag byte that is 1 for null and 0 before a
// value, while booleans, dates, blobs, shortint and byte fields and counted texts use the other
// forms traced below.
TEST(CompatibleStream, RecordValuesAndNullFormsByType) {
  TMemDataSet ds({Field("I", ftInteger),
                  Field("SI", ftSmallint),
                  Field("B", ftBoolean),
                  Field("BT", ftBoolean),
                  Field("F", ftFloat),
                  Field("CU", ftCurrency),
                  Field("D", ftDate),
                  Field("DT", ftDateTime),
                  Field("TO", ftTimeStampOffset),
                  Field("BL", ftBlob),
                  Field("BY", ftBytes),
                  Field("L", ftLargeint),
                  Field("LW", ftLongWord),
                  Field("SH", ftShortint),
                  Field("BYT", ftByte),
                  Field("CALC", ftInteger, 0, false, fkCalculated),
                  Field("M", ftMemo, 2),
                  Field("GU", ftGuid, 38),
                  Field("VB", ftVarBytes, 4),
                  Field("GR", ftGraphic),
                  Field("LK", ftString, 10, false, fkLookup)},
                 {{std::nullopt,
                   std::int64_t{-7},
                   std::nullopt,
                   true,
                   1.5,
                   std::nullopt,
                   std::nullopt,
                   kNewYear2020,
                   0.5,
                   std::string("A\0B", 3),
                   std::nullopt,
                   std::int64_t{9000000000},
                   std::nullopt,
                   std::nullopt,
                   std::int64_t{200},
                   std::int64_t{1},
                   std::string("memo text"),
                   std::string("{AB}"),
                   std::string("zz"),
                   std::string("img"),
                   std::string("look")}});
  const auto stream = Save(ds);
  Reader r(stream->Bytes());
  const Header h = ReadHeader(r);
  EXPECT_EQ(h.records, 1);
  EXPECT_EQ(h.fields, 21);

  EXPECT_EQ(r.I32(), ftInteger);
  EXPECT_EQ(r.U8(), 1);  // null: the flag byte alone
  EXPECT_EQ(r.I32(), ftSmallint);
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.I32(), -7);
  EXPECT_EQ(r.I32(), ftBoolean);
  EXPECT_EQ(r.U8(), 0);  // null reads as false
  EXPECT_EQ(r.I32(), ftBoolean);
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.I32(), ftFloat);
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.F64(), 1.5);
  EXPECT_EQ(r.I32(), ftCurrency);
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.I32(), ftDate);
  EXPECT_EQ(r.I64(), 0);  // null date: eight zero bytes
  EXPECT_EQ(r.I32(), ftDateTime);
  // Date-times travel as seconds: 43831 days times 86400 is 3786998400.
  EXPECT_EQ(r.I64(), 3786998400);
  EXPECT_EQ(r.I32(), ftTimeStampOffset);
  // Half a day times 86400 gives 43200.
  EXPECT_EQ(r.I64(), 43200);
  EXPECT_EQ(r.I32(), ftBlob);
  EXPECT_EQ(r.Counted(), std::string("A\0B", 3));
  EXPECT_EQ(r.I32(), ftBytes);
  // A null ftBytes is an empty counted value, a zero count with no bytes after it.
  EXPECT_EQ(r.I64(), 0);
  EXPECT_EQ(r.I32(), ftLargeint);
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.I64(), 9000000000);
  EXPECT_EQ(r.I32(), ftLongWord);
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.I32(), ftShortint);
  EXPECT_EQ(r.I32(), 0);  // no flag byte: null is 0
  EXPECT_EQ(r.I32(), ftByte);
  EXPECT_EQ(r.I32(), 200);
  // The calculated field has no value.
  EXPECT_EQ(r.I32(), ftMemo);
  EXPECT_EQ(r.Counted(), "memo text");  // memos are not cut
  EXPECT_EQ(r.I32(), ftGuid);
  EXPECT_EQ(r.Counted(), "{AB}");
  EXPECT_EQ(r.I32(), ftVarBytes);  // types without a value form: the ordinal alone
  EXPECT_EQ(r.I32(), ftGraphic);
  // The lookup field is written with the ftString ordinal and its counted text.
  EXPECT_EQ(r.I32(), ftString);
  EXPECT_EQ(r.Counted(), "look");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(h.body, stream->Size() - 20);
}

// Pins the exact 27 bytes of the last record: 4 + 1 for the null integer, 4 + 8 zero bytes for the
// null date, and 4 + 1 for each boolean, where null and false give the same 0 byte.
TEST(CompatibleStream, ExactBytesOfNullFields) {
  TMemDataSet ds(
      {Field("I", ftInteger), Field("D", ftDate), Field("B", ftBoolean), Field("B2", ftBoolean)},
      {{std::nullopt, std::nullopt, std::nullopt, false}});
  const auto stream = Save(ds);
  const std::string_view bytes = stream->Bytes();
  const std::string records(bytes.substr(bytes.size() - 5 - 12 - 5 - 5));
  EXPECT_EQ(records, std::string("\x03\0\0\0\x01"
                                 "\x09\0\0\0\0\0\0\0\0\0\0\0"
                                 "\x05\0\0\0\0"
                                 "\x05\0\0\0\0",
                                 27));
}

// ftString and ftFixedChar are cut to their size in code-page characters while ftWideString and
// memos are not; size 0 gives empty text, a character with no code-page form becomes ?, and a null
// cell is an empty counted text.
TEST(CompatibleStream, TextsPassTheAnsiCodePageAndStringsAreCut) {
  const struct {
    TFieldType type;
    int size;
    std::optional<std::string> text;
    const char* expected;
  } cases[] = {
      {ftString, 5, "abcdefg", "abcde"},
      {ftFixedChar, 5, "abcdefg", "abcde"},
      {ftWideString, 5, "abcdefg", "abcdefg"},
      {ftString, 0, "abc", ""},
      // Cut in characters of the code page, written back as UTF-8.
      {ftString, 3, "Ol\xC3\xA1 mundo", "Ol\xC3\xA1"},
      {ftString, 10,
       "a\xE4\xB8\xAD"
       "b",
       "a?b"},
      {ftMemo, 1,
       "a\xE4\xB8\xAD"
       "b",
       "a?b"},
      {ftString, 10, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::optional<testing::TMemValue> cell;
    // cell stays empty in the null case, giving a row whose only value is null.
    if (c.text) cell = *c.text;
    TMemDataSet ds({Field("T", c.type, c.size)}, {{cell}});
    const auto stream = Save(ds);
    Reader r(stream->Bytes());
    ReadHeader(r);
    EXPECT_EQ(r.I32(), c.type);
    EXPECT_EQ(r.Counted(), c.expected) << FieldTypeToText(c.type) << " " << c.size;
    EXPECT_TRUE(r.AtEnd());
  }
}

// After Next the cursor stands on the second record, so only records 2 and 3 are written, after
// the three bytes already in the stream.
TEST(CompatibleStream, AppendsAtThePositionFromTheCurrentRecord) {
  TMemDataSet ds({Field("N", ftInteger)},
                 {{std::int64_t{1}}, {std::int64_t{2}}, {std::int64_t{3}}});
  ds.Next();  // a forward cursor is written from where it stands
  auto stream = std::make_unique<TMemoryStream>(std::string("XYZ"));
  stream->SetPosition(3);
  TMemoryStream* const given = stream.get();
  TRestClientSQLBase::SaveToStream(ds, stream);
  // The given stream object is kept, not replaced, and its position ends at 0 even though writing
  // began at 3.
  EXPECT_EQ(stream.get(), given);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->Bytes().substr(0, 3), "XYZ");
  Reader r(stream->Bytes(), 3);
  const Header h = ReadHeader(r);
  EXPECT_EQ(h.records, 2);
  // body leaves out both the 3 earlier bytes and the 20-byte prefix.
  EXPECT_EQ(h.body, stream->Size() - 3 - 20);
  for (std::int32_t n : {2, 3}) {
    EXPECT_EQ(r.I32(), ftInteger);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.I32(), n);
  }
  EXPECT_TRUE(r.AtEnd());
}

// With FailAtRecord(1) the save throws Exception, and the appended stream must still hold only XYZ
// at position 3, with nothing from the failed write left behind.
TEST(CompatibleStream, FailedReadLeavesAnAppendedStreamAsItWas) {
  TMemDataSet ds({Field("N", ftInteger)}, {{std::int64_t{1}}, {std::int64_t{2}}});
  ds.FailAtRecord(1);
  auto stream = std::make_unique<TMemoryStream>(std::string("XYZ"));
  stream->SetPosition(3);
  EXPECT_THROW(TRestClientSQLBase::SaveToStream(ds, stream), Exception);
  EXPECT_EQ(stream->Bytes(), "XYZ");
  EXPECT_EQ(stream->Position(), 3);
}

}  // namespace
}  // namespace quitandeiro
