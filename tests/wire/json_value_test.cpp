/*
 * Checks the per-kind rules of TJSONValue, a single cell holding a kind, an encoding flag and
 * stored bytes. Writes through WriteCell or SetValue decide quoting, null and Base64. Reads
 * through Value, AsString, ReadText, Bytes and the stream methods undo those rules, and
 * LoadFromJSON reverses ToJSON.
 */
#include "wire/json_value.h"

#include <gtest/gtest.h>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/variant.h"

namespace quitandeiro {
namespace {

TEST(ValueCell, WriteRulesByKind) {
  TJSONValue cell;
  // String kinds store quoted text, while integer kinds and object kinds that are not encoded
  // store it bare.
  cell.ObjectValue = ovString;
  cell.WriteCell("abc");
  EXPECT_EQ(cell.Bytes(), "\"abc\"");  // quoted kind
  cell.WriteCell("null");
  EXPECT_FALSE(cell.IsNull());         // strings keep the empty text
  EXPECT_EQ(cell.Bytes(), "");
  cell.ObjectValue = ovInteger;
  cell.WriteCell("42");
  EXPECT_EQ(cell.Bytes(), "42");       // bare kind
  cell.WriteCell("");
  EXPECT_TRUE(cell.IsNull());
  cell.ObjectValue = ovObject;
  cell.Encoded = false;
  cell.WriteCell("{\"a\":1}");
  EXPECT_EQ(cell.Bytes(), "{\"a\":1}");  // an object that is not encoded stays bare
  // A two-byte UTF-8 character collapses to a single question mark, not one per byte.
  cell.Encoding = esASCII;
  cell.ObjectValue = ovString;
  cell.WriteCell("Ol\xC3\xA1");
  EXPECT_EQ(cell.Bytes(), "\"Ol?\"");   // 7-bit ASCII keeps nothing else
}

TEST(ValueCell, ReadingStripsQuotesAndConverts) {
  TJSONValue cell;
  cell.Encoded = false;
  // Value converts by kind: D stands for the decimal point, booleans accept 1, TRUE and no, and
  // DateTime seconds become days, so 86400 gives 1 and -43200 gives -0.5.
  const struct {
    TObjectValue kind;
    const char* stored;
    TVariant value;
  } cases[] = {
      {ovString, "  padded  ", TVariant("padded")},
      {ovFloat, "3D5", TVariant(3.5)},
      {ovFloat, "null", TVariant::Null()},
      {ovInteger, "-12", TVariant(std::int32_t{-12})},
      {ovLargeint, "9000000000", TVariant(std::int64_t{9000000000})},
      {ovBoolean, "1", TVariant(true)},
      {ovBoolean, "TRUE", TVariant(true)},
      {ovBoolean, "no", TVariant(false)},
      {ovDateTime, "86400", TVariant(TDateTime{1})},
      {ovDateTime, "2020-01-01", TVariant("2020-01-01")},
      {ovDateTime, "-43200", TVariant(TDateTime{-0.5})},
  };
  for (const auto& c : cases) {
    cell.ObjectValue = c.kind;
    cell.WriteCell(c.stored);
    EXPECT_EQ(cell.Value(), c.value) << c.stored;
  }
  // WriteCell accepts the bad integer text, and only Value throws.
  cell.ObjectValue = ovInteger;
  cell.WriteCell("x1");
  EXPECT_THROW(cell.Value(), EConvertError);
}

TEST(ValueContainer, TypedStoreAndAsString) {
  TJSONValue v;
  v.ObjectValue = ovString;
  // With true, the text is Base64-encoded before it is stored, and AsString decodes it back.
  v.SetValue(std::string("Ol\xC3\xA1"), true);
  EXPECT_EQ(v.Bytes(), "\"T2zDoQ==\"");
  EXPECT_EQ(v.AsString(), "Ol\xC3\xA1");
  v.ObjectValue = ovDateTime;
  // Date text is stored as seconds: 2020-01-01 is day 43831, and 43831 × 86400 = 3786998400.
  v.SetValue(std::string("2020-01-01"), false);
  EXPECT_EQ(v.ReadText(), "3786998400");
  v.SetValue(std::string("0.5"), false);  // a day count
  EXPECT_EQ(v.ReadText(), "43200");
  v.SetValue(std::string(), false);
  EXPECT_TRUE(v.IsNull());
  EXPECT_THROW(v.SetValue(std::string("31/02/2020"), false), EConvertError);
  v.ObjectValue = ovFloat;
  v.SetValue(std::string("2D5"), false);
  EXPECT_EQ(v.AsString(), "2D5");
  // Clear leaves a float at 0 but leaves a string at the empty text.
  v.Clear();
  EXPECT_EQ(v.AsString(), "0");
  v.ObjectValue = ovString;
  v.Clear();
  EXPECT_FALSE(v.IsNull());  // a text kind ends holding the empty text
}

TEST(ValueContainer, LoadFromJsonOfOneValue) {
  TJSONValue v;
  v.Encoded = true;
  // The fifth member's key becomes the lowercased Tagname, and because Encoded is true its Base64
  // value is decoded.
  v.LoadFromJSON(
      "{\"ObjectType\":\"toParam\", \"Direction\":\"odIN\", \"Encoded\":\"true\",\r\n"
      " \"ValueType\":\"ovString\", \"Nome\":\"YWJj\"}");
  EXPECT_EQ(v.Tagname, "nome");
  EXPECT_EQ(v.ObjectDirection, odIN);
  EXPECT_EQ(v.TypeObject, toParam);
  EXPECT_EQ(v.Value(), TVariant("abc"));

  TJSONValue blob;
  blob.Encoded = true;
  blob.LoadFromJSON(R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovBlob", "B":"QUI="})");
  TMemoryStream bytes;
  blob.SaveToStream(bytes, true);
  EXPECT_EQ(bytes.Bytes(), "AB");

  TJSONValue pure;
  // Pure mode stores the whole text verbatim, line break included, under the fixed tag jsonpure.
  pure.LoadFromJSON("{\"a\":\r\n1}", jmPureJSON);
  EXPECT_EQ(pure.Tagname, "jsonpure");
  EXPECT_EQ(pure.ReadText(), "{\"a\":\r\n1}");
  TJSONValue untouched;
  untouched.LoadFromJSON("{}", jmPureJSON);
  EXPECT_TRUE(untouched.IsNull());
  EXPECT_THROW(untouched.LoadFromJSON("{\"a\":", jmPureJSON), EJSONParseError);
}

TEST(ValueContainer, StreamsAndBytes) {
  TJSONValue v;
  EXPECT_EQ(v.ToStream(), nullptr);
  // The UTF-8 text becomes single-byte ANSI, so the two-byte character becomes one byte, and the
  // kind becomes blob.
  v.StringToBytes("Ol\xC3\xA1", true);
  EXPECT_EQ(v.ObjectValue, ovBlob);
  TMemoryStream raw;
  v.SaveToStream(raw, true);
  EXPECT_EQ(raw.Bytes(), "Ol\xE1");
  TMemoryStream stored;
  // Without the raw flag the stored bytes are written unchanged.
  v.SaveToStream(stored, false);
  EXPECT_EQ(stored.Bytes(), v.Bytes());
  ASSERT_NE(v.ToStream(), nullptr);
  EXPECT_EQ(v.ToStream()->Bytes(), v.Bytes());
  TMemoryStream in(std::string("\x01\x02", 2));
  TJSONValue b;
  b.LoadFromStream(&in, true);
  EXPECT_EQ(b.ReadText(), "AQI=");
}

TEST(ValueContainer, JsonOfOddValues) {
  TJSONValue v;
  v.Tagname = "TAGJSON";
  // Fields left untouched render as toObject, odINOUT and Encoded false, and nullopt gives a JSON
  // null.
  v.ObjectValue = ovInteger;
  v.WriteCell(std::nullopt);
  EXPECT_EQ(v.ToJSON(), R"({"ObjectType":"toObject", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovInteger", "TAGJSON":null})");
  v.Tagname = "a\"b";
  v.WriteCell("1");
  EXPECT_NE(v.ToJSON().find(R"("a\"b":1)"), std::string::npos) << v.ToJSON();
  v.JsonMode = jmPureJSON;
  EXPECT_EQ(v.ToJSON(), "1");
}

}  // namespace
}  // namespace quitandeiro
