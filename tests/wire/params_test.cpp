/*
 * Covers TJSONParam, one named parameter with a kind, a direction and an encoding flag, and
 * TWsParams, the list that owns such parameters. A parameter is set through typed setters or
 * SetValue and renders as the five-member envelope or as pure JSON. It reads back through typed
 * getters that convert and throw EConvertError on bad text. The list joins its members' JSON,
 * parses it back, looks names up ignoring case, and also reads database parameters and Base64
 * property lists. TStringStreamList is a separate list that owns streams.
 */
#include "wire/params.h"

#include <gtest/gtest.h>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/variant.h"

namespace quitandeiro {
namespace {

// Builds a UTF-8 parameter with the given name; its rendered key comes out uppercased.
std::unique_ptr<TJSONParam> Param(std::string_view name) {
  auto p = std::make_unique<TJSONParam>(esUtf8);
  p->SetParamName(name);
  return p;
}

// Strings are encoded, so abc travels as Base64, while numbers, booleans and dates go bare or as
// text; a parameter never set is an encoded string that renders a JSON null.
TEST(ParamJson, EnvelopeExamples) {
  auto text = Param("Entrada");
  text->SetObjectDirection(odIN);
  text->SetAsString("abc");
  EXPECT_EQ(text->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "ENTRADA":"YWJj"})");

  auto n = Param("n");
  n->SetAsInteger(42);
  EXPECT_EQ(n->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovInteger", "N":42})");

  // By default a float is written as quoted text with D as the decimal point.
  auto x = Param("x");
  x->SetAsFloat(3.5);
  EXPECT_EQ(x->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovFloat", "X":"3D5"})");

  auto b = Param("b");
  b->SetAsBoolean(true);
  EXPECT_EQ(b->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovBoolean", "B":true})");

  // The date is sent as seconds: day 43831 × 86400 = 3786998400.
  auto d = Param("d");
  d->SetAsDateTime(EncodeDateTime(2020, 1, 1));
  EXPECT_EQ(d->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovDateTime", "D":"3786998400"})");

  auto s = Param("s");
  EXPECT_EQ(s->ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"true", "ValueType":"ovString", "S":null})");
}

TEST(ParamJson, PureJsonAndQuotes) {
  auto x = Param("x");
  x->JsonMode = jmPureJSON;
  // Pure mode writes only the name and value, taking the decimal point from FloatDecimalFormat.
  x->FloatDecimalFormat = ".";
  x->SetAsFloat(3.5);
  EXPECT_EQ(x->ToJSON(), R"({"X" : "3.5"})");

  auto q = Param("q");
  // Text that is not encoded escapes its quotes inside the JSON, while encoded text is Base64 and
  // still decodes to the original.
  q->SetEncoded(false);
  q->SetAsString("say \"hi\"");
  EXPECT_NE(q->ToJSON().find(R"("Q":"say \"hi\"")"), std::string::npos) << q->ToJSON();
  q->SetEncoded(true);
  q->SetAsString("say \"hi\"");
  EXPECT_NE(q->ToJSON().find("\"Q\":\"" + TextToBase64("say \"hi\"") + "\""), std::string::npos);
  EXPECT_EQ(q->AsString(), "say \"hi\"");
}

TEST(ParamValues, NullAndEmptyTexts) {
  auto p = Param("t");
  p->SetEncoded(false);
  p->SetValue("null", false);
  EXPECT_TRUE(p->IsNull());  // a null one set to "null" stays null
  p->SetValue("abc", false);
  EXPECT_FALSE(p->IsNull());
  p->SetValue("null", false);
  EXPECT_FALSE(p->IsNull());  // a text that was not null holds the empty text
  EXPECT_EQ(p->AsString(), "");
  // Clear, unlike setting null, does return a string parameter to null.
  p->Clear();
  EXPECT_TRUE(p->IsNull());

  auto i = Param("i");
  i->SetAsInteger(7);
  i->SetValue("", false);
  EXPECT_TRUE(i->IsNull());  // integers do not keep an empty text
}

TEST(ParamValues, TypedRoundTrips) {
  auto p = Param("v");
  // 2^53 + 1 cannot be held exactly by a double, so an exact round trip rules out a pass through
  // double.
  p->SetAsLargeInt(9007199254740993LL);
  EXPECT_EQ(p->AsLargeInt(), 9007199254740993LL);
  p->SetAsWord(65535);
  EXPECT_EQ(p->AsWord(), 65535);
  // Currency is rounded to four decimals, 12.34567 to 12.3457, and is stored as a float kind.
  p->SetAsCurrency(12.34567);
  EXPECT_DOUBLE_EQ(p->AsCurrency(), 12.3457);
  EXPECT_EQ(p->ObjectValue(), ovFloat);
  p->SetAsDateTime(0);
  EXPECT_NE(p->ToJSON().find("\"V\":\"0\""), std::string::npos) << p->ToJSON();
  p->SetAsDateTime(EncodeDateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_DOUBLE_EQ(p->AsDateTime(), EncodeDateTime(2021, 3, 4, 5, 6, 7));
  p->SetAsDateTime(-1.25);  // before day 0: negative seconds still read as a date
  EXPECT_DOUBLE_EQ(p->AsDateTime(), -1.25);
  p->SetAsString("Ol\xC3\xA1");
  EXPECT_EQ(p->AsString(), "Ol\xC3\xA1");
  EXPECT_EQ(p->ObjectValue(), ovString);
  p->SetAsBoolean(false);
  EXPECT_FALSE(p->AsBoolean());
  EXPECT_THROW(p->AsInteger(), EConvertError);  // "false" is no integer text
}

TEST(ParamValues, ConversionErrorsAndNullReads) {
  auto p = Param("v");
  p->SetAsString("abc");
  EXPECT_THROW(p->AsInteger(), EConvertError);
  EXPECT_THROW(p->AsFloat(), EConvertError);
  auto n = Param("n");
  // Reading a null parameter under a kind gives that kind's empty value: 0 for integers, the empty
  // text for strings, Null for blobs and Unassigned for objects.
  EXPECT_EQ(n->GetValue(ovInteger), TVariant(std::int32_t{0}));
  EXPECT_EQ(n->GetValue(ovString), TVariant(std::string()));
  EXPECT_TRUE(n->GetValue(ovBlob).IsNull());
  EXPECT_TRUE(n->GetValue(ovObject).IsUnassigned());
  auto d = Param("d");
  d->SetEncoded(false);
  // A date kind given text that is not a number keeps that text as a string.
  d->SetObjectValue(ovDate);
  d->SetValue("2020-01-01", false);
  EXPECT_EQ(d->GetVariantValue(), TVariant(std::string("2020-01-01")));
}

TEST(ParamValues, BinaryValues) {
  auto p = Param("blob");
  TMemoryStream bytes(std::string("AB\0\xFF", 4));
  p->LoadFromStream(&bytes);
  EXPECT_EQ(p->ObjectValue(), ovBlob);
  EXPECT_TRUE(p->Binary());
  // A blob's AsString is the Base64 of its bytes, and SaveToStream writes the raw bytes again.
  EXPECT_EQ(p->AsString(), "QUIA/w==");
  TMemoryStream out;
  p->SaveToStream(out);
  EXPECT_EQ(out.Bytes(), std::string_view("AB\0\xFF", 4));
  EXPECT_NE(p->ToJSON().find("\"BLOB\":\"QUIA/w==\""), std::string::npos) << p->ToJSON();

  auto s = Param("s");
  s->StringToBytes("Ol\xC3\xA1");
  EXPECT_EQ(Base64ToBytes(s->AsString()), "Ol\xE1");  // ANSI bytes
}

TEST(ParamJson, FromJsonOfOneParameter) {
  TJSONParam p;
  p.FromJSON(R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "Entrada":"YWJj"})");
  // The name comes back lowercased from the JSON key, and the Base64 value is decoded.
  EXPECT_EQ(p.ParamName(), "entrada");
  EXPECT_EQ(p.ObjectDirection(), odIN);
  EXPECT_EQ(p.AsString(), "abc");
  // The raw extractor returns the value text with its escapes left in place.
  EXPECT_EQ(ExtractRawParamValue(R"({"ValueType":"ovString", "A":"x\"y"})"), "x\\\"y"
                                                                               "");
  TJSONParam n;
  n.FromJSON(R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", "ValueType":"ovInteger", "N":17})");
  EXPECT_EQ(n.AsInteger(), 17);
  EXPECT_EQ(n.ObjectDirection(), odOUT);
  TJSONParam untouched;
  untouched.FromJSON(" {\"a\":1}");  // leading blank: nothing to read
  EXPECT_TRUE(untouched.IsNull());
}

TEST(ParamList, ToJsonAndLookup) {
  TWsParams list;
  EXPECT_EQ(list.ToJSON(), "null");
  auto unknown = Param("u");
  // A parameter of unknown kind is left out of ToJSON, which joins the others with a comma and a
  // space.
  unknown->SetObjectValue(ovUnknown);
  list.Add(std::move(unknown));
  list.CreateParam("Entrada", "abc").SetObjectDirection(odIN);
  auto n = Param("n");
  n->SetAsInteger(1);
  n->Alias = "Numero";
  list.Add(std::move(n));
  EXPECT_EQ(list.ToJSON(),
            R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "ENTRADA":"YWJj"}, )"
            R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovInteger", "N":1})");
  EXPECT_EQ(list.GetRecName("entrada"), list.GetRec(1));
  // Lookup ignores case and also matches the Alias, and the empty name finds nothing.
  EXPECT_EQ(list.GetRecName("NUMERO"), list.GetRec(2));
  EXPECT_EQ(list.GetRecName(""), nullptr);
  // All three parameters count as input, being odIN or odINOUT, and the two odINOUT ones also
  // count as output.
  EXPECT_EQ(list.CountInParams(), 3);
  EXPECT_EQ(list.CountOutParams(), 2);
  EXPECT_TRUE(list.ParamsReturn());
  // An index out of range is ignored, while deleting by pointer removes that parameter.
  list.Delete(99);
  list.Delete(list.GetRec(0));
  EXPECT_EQ(list.Count(), 2);
}

TEST(ParamList, FromJsonRoundTrip) {
  TWsParams list;
  list.CreateParam("Entrada", "Ol\xC3\xA1 \"mundo\"").SetObjectDirection(odIN);
  list.CreateParam("n").SetAsInteger(-5);
  list.CreateParam("x").SetAsFloat(2.25);
  list.CreateParam("empty");
  TWsParams back;
  // Parsing the list's own JSON must rebuild names, directions, kinds and null, and render
  // identical text.
  back.FromJSON(list.ToJSON());
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back.GetRecName("ENTRADA")->AsString(), "Ol\xC3\xA1 \"mundo\"");
  EXPECT_EQ(back.GetRecName("ENTRADA")->ObjectDirection(), odIN);
  EXPECT_EQ(back.GetRecName("n")->AsInteger(), -5);
  EXPECT_DOUBLE_EQ(back.GetRecName("x")->AsFloat(), 2.25);
  EXPECT_TRUE(back.GetRecName("empty")->IsNull());
  EXPECT_EQ(back.ToJSON(), list.ToJSON());

  // Empty text and null in either case each give an empty list.
  for (const char* none : {"", "null", "NULL"}) {
    back.FromJSON(none);
    EXPECT_EQ(back.Count(), 0) << none;
  }
  EXPECT_THROW(back.FromJSON(R"({"a":1, "b":2})"), Exception);   // fewer than five members
  EXPECT_THROW(back.FromJSON(R"({"a":)"), EJSONParseError);
}

TEST(ParamList, FromJsonDuplicateNames) {
  TWsParams list;
  list.FromJSON(
      R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"false", "ValueType":"ovInteger", "A":1}, )"
      R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"false", "ValueType":"ovInteger", "a":2})");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetRec(0)->AsInteger(), 2);
  EXPECT_TRUE(list.GetRec(1)->IsNull());
}

// A property list of one database parameter, with each string type.
std::string PropertyList() {
  // The list opens with 0x01; each property is a name as a short ANSI string followed by a typed
  // value, and a zero byte ends the list.
  std::string b = "\x01";
  const auto short_ansi = [&b](std::string_view s) {
    b += '\x06';
    b += static_cast<char>(s.size());
    b += s;
  };
  // Appends n as four bytes, lowest first.
  const auto u32 = [&b](std::uint32_t n) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(n >> (8 * i));
  };
  short_ansi("Name");
  b += '\x12';  // UTF-16LE
  u32(3);
  b += std::string("C\0o\0d\0", 6);
  short_ansi("DataType");
  b += '\x14';  // UTF-8
  u32(9);
  b += "ftInteger";
  b += '\x0C';  // long ANSI
  u32(5);
  b += "Value";
  short_ansi("42");
  b += '\x00';
  return b;
}

TEST(ParamList, BinaryRequestPropertyLists) {
  TWsParams list;
  const std::string element = "{\"a\":\"" + BytesToBase64(PropertyList()) +
                              R"(", "b":"", "c":"", "d":"", "cod":""})";
  // With the binary flag, each array element's first member is Base64 of a property list, and the
  // name, type and value come from its properties, not from the member keys.
  list.FromJSON("[" + element + "]", true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetRec(0)->ParamName(), "Cod");
  EXPECT_EQ(list.GetRec(0)->ObjectValue(), ovInteger);
  EXPECT_EQ(list.GetRec(0)->AsInteger(), 42);

  std::string bad = PropertyList();
  // Index 1 is the type byte of the first property name.
  bad[1] = '\x07';  // unknown string type
  EXPECT_THROW(list.FromJSON("[{\"a\":\"" + BytesToBase64(bad) + R"(", "b":"", "c":"", "d":"", "e":""}])", true),
               EReadError);
  // Twenty bytes end partway through the second property name.
  const std::string truncated = PropertyList().substr(0, 20);
  EXPECT_THROW(list.FromJSON("[{\"a\":\"" + BytesToBase64(truncated) + R"(", "b":"", "c":"", "d":"", "e":""}])", true),
               EReadError);
}

TEST(ParamCopy, CopyFromAndAssign) {
  TWsParams source;
  source.CreateParam("a", "texto").SetObjectDirection(odOUT);
  source.CreateParam("d").SetAsDateTime(EncodeDateTime(2020, 1, 1));
  TMemoryStream bytes(std::string("\x01\x02", 2));
  source.CreateParam("b").LoadFromStream(&bytes);
  TWsParams copy;
  // The copy must render the same JSON, including the date and blob values.
  copy.CopyFrom(source);
  EXPECT_EQ(copy.ToJSON(), source.ToJSON());

  TJSONParam target;
  // Assigning from null throws instead of clearing.
  EXPECT_THROW(target.Assign(nullptr), Exception);
  target.Assign(source.GetRec(0));
  EXPECT_EQ(target.AsString(), "texto");
}

TEST(DatabaseParams, LoadAndSave) {
  const struct {
    TFieldType type;
    TVariant value;
    TObjectValue kind;
    bool encoded;
    const char* json_value;
  } cases[] = {
      {ftString, TVariant("abc"), ovString, true, "\"YWJj\""},
      {ftMemo, TVariant("abc"), ovMemo, false, "\"abc\""},
      {ftInteger, TVariant(std::int32_t{7}), ovInteger, false, "7"},
      {ftFloat, TVariant(1.5), ovFloat, false, "\"1D5\""},
      {ftBoolean, TVariant(true), ovBoolean, false, "true"},
      {ftDateTime, TVariant(TDateTime{43831}), ovDateTime, false, "\"3786998400\""},
      {ftBlob, TVariant("AB"), ovBlob, true, "\"QUI=\""},
      {ftInteger, TVariant::Null(), ovInteger, false, "null"},
  };
  for (const auto& c : cases) {
    // Each database field type maps to a kind and an encoding: strings and blobs go as Base64,
    // memos stay plain text, and a Null value renders as JSON null. The key keeps the name's case.
    TDBParam db{"Campo", c.type, ptInput, 0, 0, 0, c.value};
    TJSONParam p;
    p.LoadFromParam(db);
    EXPECT_EQ(p.ParamName(), "Campo");
    EXPECT_EQ(p.ObjectValue(), c.kind) << FieldTypeToText(c.type);
    EXPECT_EQ(p.Encoded(), c.encoded) << FieldTypeToText(c.type);
    const std::string json = p.ToJSON();
    EXPECT_NE(json.find(std::string("\"Campo\":") + c.json_value), std::string::npos) << json;
  }
  TJSONParam p;
  p.SetAsInteger(9);
  TDBParam db;
  p.SaveFromParam(&db);
  EXPECT_EQ(db.Value, TVariant(std::int32_t{9}));
  p.SaveFromParam(nullptr);
}

TEST(StringStreamList, OwnsAndIgnoresBadIndexes) {
  TStringStreamList list;
  list.Add(std::make_unique<TStringStream>("a"));
  list.Add(std::make_unique<TStringStream>("b"));
  // Reads out of range return null, and writes and deletes out of range are ignored.
  EXPECT_EQ(list.Items(5), nullptr);
  list.SetItems(7, std::make_unique<TStringStream>("x"));
  list.Delete(-1);
  list.Delete(0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Bytes(), "b");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quitandeiro
