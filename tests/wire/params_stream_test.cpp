/*
 * Pins down the binary stream form of a TWsParams list: a 20-byte header, then one length-prefixed
 * record per parameter in list order. SaveToStream takes a direction filter and rewinds the
 * stream. LoadFromStream checks the header against the stream, applies its own filter and merges
 * records into parameters already present by name. Malformed streams are expected to raise
 * EReadError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wire/errors.h"
#include "wire/params.h"
#include "wire/variant.h"

namespace quitandeiro {
namespace {

// Reads a T at a byte offset with memcpy, which avoids misaligned access; values come back in host
// byte order.
template <typename T>
T At(const TMemoryStream& s, std::size_t offset) {
  T v{};
  std::memcpy(&v, s.Bytes().data() + offset, sizeof v);
  return v;
}

TEST(ParamStream, EmptyListIsTheHeaderAlone) {
  TWsParams list;
  TMemoryStream s;
  list.SaveToStream(s, twspxt_All);
  // The header is an int32, an int32, the int32 record count and the int64 byte length of what
  // follows: 4 + 4 + 4 + 8 = 20.
  EXPECT_EQ(s.Size(), 20);
  // Saving rewinds the stream so it can be read back at once.
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(At<std::int32_t>(s, 0), 6);
  EXPECT_EQ(At<std::int32_t>(s, 4), 0);
  EXPECT_EQ(At<std::int32_t>(s, 8), 0);
  EXPECT_EQ(At<std::int64_t>(s, 12), 0);
}

TEST(ParamStream, RecordBytesOfAnInteger) {
  TWsParams list;
  list.CreateParam("ab").SetAsInteger(258);
  TMemoryStream s;
  list.SaveToStream(s, twspxt_All);
  // The record length 32 is 10 for the length-prefixed name plus 4 + 2 + 4 + 4 + 4 + 4 for the
  // fixed fields and the value; the name is stored uppercased, and 258 = 0x0102 appears low byte
  // first.
  const std::string expected = std::string("\x06\0\0\0\0\0\0\0\x01\0\0\0", 12) +
                               std::string("\x20\0\0\0\0\0\0\0", 8) +      // 32 bytes follow
                               std::string("\x02\0\0\0\0\0\0\0AB", 10) +   // name
                               std::string("\x02\0\0\0", 4) +              // odINOUT
                               std::string("\0\0", 2) +                    // not encoded
                               std::string("\0\0\0\0", 4) +                // jmEnvelope
                               std::string("\x01\0\0\0", 4) +              // toParam
                               std::string("\x03\0\0\0", 4) +              // ovInteger
                               std::string("\x02\x01\0\0", 4);             // 258
  EXPECT_EQ(s.Bytes(), expected);
}

TEST(ParamStream, OutputFilterCountsWrittenRecords) {
  TWsParams list;
  list.CreateParam("a", "x").SetObjectDirection(odIN);
  list.CreateParam("b", "y").SetObjectDirection(odINOUT);
  list.CreateParam("c", "z").SetObjectDirection(odOUT);
  TMemoryStream s;
  // The OUT filter keeps b and c, the INOUT and OUT records, and reading back with the IN filter
  // keeps only the INOUT record b.
  list.SaveToStream(s, twspxt_OUT);
  EXPECT_EQ(At<std::int32_t>(s, 8), 2);
  TWsParams back;
  back.LoadFromStream(s, twspxt_IN);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetRec(0)->ParamName(), "B");
}

TEST(ParamStream, RoundTripOfEveryRow) {
  TWsParams list;
  // There is one parameter for each stored kind, plus three kinds left null, and each of those
  // three must come back null.
  list.CreateParam("texto", "Ol\xC3\xA1").SetObjectDirection(odIN);
  list.CreateParam("inteiro").SetAsInteger(-7);
  list.CreateParam("palavra").SetAsWord(65535);
  list.CreateParam("logico").SetAsBoolean(true);
  list.CreateParam("real").SetAsFloat(2.5);
  list.CreateParam("data").SetAsDateTime(EncodeDateTime(2020, 1, 1, 12));
  list.CreateParam("grande").SetAsLargeInt(-9000000000LL);
  list.CreateParam("simples").SetAsSingle(1.5f);
  TMemoryStream bytes(std::string("\0\1\2", 3));
  list.CreateParam("blob").LoadFromStream(&bytes);
  list.CreateParam("nulo_data").SetObjectValue(ovDateTime);
  list.CreateParam("nulo_real").SetObjectValue(ovFloat);
  list.CreateParam("nulo_texto");

  TMemoryStream s;
  list.SaveToStream(s, twspxt_All);
  TWsParams back;
  back.LoadFromStream(s, twspxt_All);
  ASSERT_EQ(back.Count(), list.Count());
  EXPECT_EQ(back.GetRecName("texto")->AsString(), "Ol\xC3\xA1");
  EXPECT_EQ(back.GetRecName("texto")->ObjectDirection(), odIN);
  EXPECT_EQ(back.GetRecName("inteiro")->AsInteger(), -7);
  EXPECT_EQ(back.GetRecName("palavra")->AsWord(), 65535);
  EXPECT_TRUE(back.GetRecName("logico")->AsBoolean());
  EXPECT_DOUBLE_EQ(back.GetRecName("real")->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(back.GetRecName("data")->AsDateTime(), EncodeDateTime(2020, 1, 1, 12));
  EXPECT_EQ(back.GetRecName("grande")->AsLargeInt(), -9000000000LL);
  EXPECT_FLOAT_EQ(back.GetRecName("simples")->AsSingle(), 1.5f);
  TMemoryStream blob;
  back.GetRecName("blob")->SaveToStream(blob);
  EXPECT_EQ(blob.Bytes(), std::string_view("\0\1\2", 3));
  EXPECT_TRUE(back.GetRecName("nulo_data")->IsNull());
  EXPECT_TRUE(back.GetRecName("nulo_real")->IsNull());
  EXPECT_TRUE(back.GetRecName("nulo_texto")->IsNull());
}

TEST(ParamStream, LoadUpdatesExistingParametersInPlace) {
  TWsParams source;
  source.CreateParam("a").SetAsInteger(5);
  TMemoryStream s;
  source.SaveToStream(s, twspxt_All);
  TWsParams target;
  target.CreateParam("keep", "k");
  // Matching ignores case, so the loaded a updates this object in place and leaves the unrelated
  // keep alone.
  TJSONParam& a = target.CreateParam("A", "old");
  target.LoadFromStream(s, twspxt_All);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetRec(1), &a);
  EXPECT_EQ(a.AsInteger(), 5);
  EXPECT_EQ(target.GetRec(0)->AsString(), "k");
}

TEST(ParamStream, BadStreams) {
  TWsParams list;
  list.CreateParam("a", "texto");
  TMemoryStream good;
  list.SaveToStream(good, twspxt_All);
  const std::string bytes(good.Bytes());

  const auto load = [](std::string data) {
    TMemoryStream s(std::move(data));
    TWsParams target;
    target.LoadFromStream(s, twspxt_All);
  };
  try {
    // A trailing byte makes the stream length disagree with the header.
    load(bytes + "x");  // length does not match
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Invalid Stream...");
  }
  // Ten bytes are shorter than the header itself.
  EXPECT_THROW(load(bytes.substr(0, 10)), EReadError);
  // A record cut short, with the header's length adjusted so the header check passes.
  std::string cut = bytes.substr(0, bytes.size() - 3);
  // Offset 12 holds the header's int64 record length, rewritten here as the new size minus 20.
  const std::int64_t len = static_cast<std::int64_t>(cut.size()) - 20;
  std::memcpy(cut.data() + 12, &len, 8);
  EXPECT_THROW(load(cut), EReadError);
  // A name length far beyond the stream is a read error, not an allocation.
  std::string huge = bytes;
  const std::int64_t big = std::int64_t{1} << 60;
  // Offset 20 is the first record's int64 name length, just past the header.
  std::memcpy(huge.data() + 20, &big, 8);
  EXPECT_THROW(load(huge), EReadError);
}

}  // namespace
}  // namespace quitandeiro
