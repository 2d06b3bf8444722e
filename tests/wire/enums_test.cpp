/*
 * Checks the text names of the wire enumerations in both directions: every ordinal survives a
 * round trip, lookups ignore letter case, unknown texts and out-of-range ordinals fall back to a
 * fixed member per enumeration, and the field type names, the value kind to field type mirror, the
 * encoded flag and the request type mapping keep their own exceptions.
 */
#include "wire/enums.h"

#include <gtest/gtest.h>

namespace quitandeiro {
namespace {

TEST(EnumNames, RoundTripEveryMember) {
  // Each loop runs from 0 up to the last named member, so it relies on the members being numbered
  // without gaps from 0.
  for (int i = 0; i < kValueKindCount; ++i)
    EXPECT_EQ(TextToObjectValue(ObjectValueToText(i)), i) << i;
  for (int i = 0; i <= odINOUT; ++i) EXPECT_EQ(TextToObjectDirection(ObjectDirectionToText(i)), i);
  for (int i = 0; i <= toObject; ++i) EXPECT_EQ(TextToTypeObject(TypeObjectToText(i)), i);
  for (int i = 0; i <= jmUndefined; ++i) EXPECT_EQ(TextToJsonMode(JsonModeToText(i)), i);
  for (int i = 0; i <= mmExec; ++i) EXPECT_EQ(TextToMassiveMode(MassiveModeToText(i)), i);
  for (int i = 0; i <= msqlExecute; ++i)
    EXPECT_EQ(TextToMassiveSQLMode(MassiveSQLModeToText(i)), i);
}

TEST(EnumNames, TextsAndLetterCase) {
  EXPECT_EQ(ObjectValueToText(ovString), "ovString");
  EXPECT_EQ(ObjectValueToText(ovTimeStampOffset), "ovTimeStampOffset");
  EXPECT_EQ(ObjectValueToText(ovSingle), "ovSingle");
  EXPECT_EQ(ObjectDirectionToText(odIN), "odIN");
  EXPECT_EQ(TypeObjectToText(toParam), "toParam");
  EXPECT_EQ(JsonModeToText(jmPureJSON), "jmPureJSON");
  EXPECT_EQ(MassiveModeToText(mmUpdate), "mmUpdate");
  EXPECT_EQ(MassiveSQLModeToText(msqlExecute), "msqlExecute");
  EXPECT_EQ(TextToObjectValue("OVINTEGER"), ovInteger);
  EXPECT_EQ(TextToObjectDirection("odinout"), odINOUT);
  EXPECT_EQ(TextToJsonMode("JMPUREJSON"), jmPureJSON);
}

// Each enumeration has its own fallback: unknown text reads as ovSingle, odOUT, toObject,
// jmEnvelope, mmInactive or msqlQuery, and the ordinals used here write as ovUnknown, odINOUT,
// toObject, jmEnvelope, an empty text or msUnknow.
TEST(EnumNames, Fallbacks) {
  EXPECT_EQ(ObjectValueToText(52), "ovUnknown");
  EXPECT_EQ(ObjectValueToText(-1), "ovUnknown");
  EXPECT_EQ(TextToObjectValue("nonsense"), ovSingle);
  EXPECT_EQ(TextToObjectValue("ov"), ovSingle);
  EXPECT_EQ(ObjectDirectionToText(3), "odINOUT");
  EXPECT_EQ(TextToObjectDirection(""), odOUT);
  EXPECT_EQ(TypeObjectToText(9), "toObject");
  EXPECT_EQ(TextToTypeObject("toNothing"), toObject);
  EXPECT_EQ(JsonModeToText(7), "jmEnvelope");
  EXPECT_EQ(TextToJsonMode("x"), jmEnvelope);
  EXPECT_EQ(MassiveModeToText(6), "");
  EXPECT_EQ(TextToMassiveMode("mmNothing"), mmInactive);
  EXPECT_EQ(MassiveSQLModeToText(2), "msUnknow");
  EXPECT_EQ(TextToMassiveSQLMode("?"), msqlQuery);
}

// Some types share a written name, so they do not round trip: ftWideString writes as ftString, and
// the text ftBCD reads back as ftFMTBcd rather than ftBCD. Any unknown text, even a valid name
// from another enumeration such as ovInteger, reads as ftString.
TEST(FieldTypeNames, ExceptionsAndFallbacks) {
  const struct {
    TFieldType type;
    const char* text;
  } written[] = {
      {ftString, "ftString"},       {ftWideString, "ftString"},   {ftExtended, "ftFloat"},
      {ftStream, "ftBlob"},         {ftTimeStampOffset, "ftTimeStamp"}, {ftFMTBcd, "ftFMTBcd"},
      {ftBCD, "ftBCD"},             {ftLargeint, "ftLargeint"},   {ftSingle, "ftSingle"},
  };
  for (const auto& c : written) EXPECT_EQ(FieldTypeToText(c.type), c.text);
  EXPECT_EQ(FieldTypeToText(99), "ftUnknown");
  EXPECT_EQ(TextToFieldType("ftBCD"), ftFMTBcd);
  EXPECT_EQ(TextToFieldType("FTWIDESTRING"), ftWideString);
  EXPECT_EQ(TextToFieldType("ftTimeStampOffset"), ftTimeStampOffset);
  EXPECT_EQ(TextToFieldType("ftNothing"), ftString);
  EXPECT_EQ(TextToFieldType("ovInteger"), ftString);
}

TEST(FieldTypeNames, OrdinalMirror) {
  // The mirror goes by ordinal; 0, 52 and -3 all map to the unknown member of the other
  // enumeration.
  EXPECT_EQ(ObjectValueToFieldType(ovInteger), ftInteger);
  EXPECT_EQ(ObjectValueToFieldType(ovSingle), ftSingle);
  EXPECT_EQ(ObjectValueToFieldType(0), ftUnknown);
  EXPECT_EQ(ObjectValueToFieldType(52), ftUnknown);
  EXPECT_EQ(FieldTypeToObjectValue(ftBlob), ovBlob);
  EXPECT_EQ(FieldTypeToObjectValue(-3), ovUnknown);
}

TEST(EnumNames, EncodedFlagAndRequestTypes) {
  // Only the exact text true, in any letter case, counts; a surrounding blank or the digit 1 gives
  // false.
  EXPECT_TRUE(TextToEncoded("TRUE"));
  EXPECT_TRUE(TextToEncoded("true"));
  EXPECT_FALSE(TextToEncoded(" true"));
  EXPECT_FALSE(TextToEncoded("1"));
  const struct {
    TRequestType type;
    const char* method;
    TWsRoute route;
  } cases[] = {{rtGet, "GET", crGet},       {rtPost, "POST", crPost},
               {rtPut, "PUT", crPut},       {rtPatch, "PATCH", crPatch},
               {rtDelete, "DELETE", crDelete}};
  for (const auto& c : cases) {
    EXPECT_EQ(RequestTypeToMethodName(c.type), c.method);
    EXPECT_EQ(RequestTypeToRoute(c.type), c.route);
  }
  // Ordinal 17 maps to the catch-all route crAll.
  EXPECT_EQ(RequestTypeToRoute(17), crAll);
}

}  // namespace
}  // namespace quitandeiro
