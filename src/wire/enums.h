// Enumerations whose names travel as text in JSON and whose ordinals travel in binary streams,
// with their name conversions. Every conversion from text ignores ASCII letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quitandeiro {

// Value kind of a parameter; mirrors TFieldType ordinal for ordinal.
enum TObjectValue : std::uint8_t {
  ovUnknown, ovString, ovSmallint, ovInteger, ovWord, ovBoolean, ovFloat, ovCurrency, ovBCD,
  ovDate, ovTime, ovDateTime, ovBytes, ovVarBytes, ovAutoInc, ovBlob, ovMemo, ovGraphic,
  ovFmtMemo, ovParadoxOle, ovDBaseOle, ovTypedBinary, ovCursor, ovFixedChar, ovWideString,
  ovLargeint, ovADT, ovArray, ovReference, ovDataSet, ovOraBlob, ovOraClob, ovVariant,
  ovInterface, ovIDispatch, ovGuid, ovTimeStamp, ovFMTBcd, ovFixedWideChar, ovWideMemo,
  ovOraTimeStamp, ovOraInterval, ovLongWord, ovShortint, ovByte, ovExtended, ovConnection,
  ovParams, ovStream, ovTimeStampOffset, ovObject, ovSingle
};

// Field type of the database access layer.
enum TFieldType : std::uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
  ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
  ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
  ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

inline constexpr int kValueKindCount = 52;

enum TObjectDirection : std::uint8_t { odIN, odOUT, odINOUT };
enum TTypeObject : std::uint8_t { toDataset, toParam, toMassive, toVariable, toObject };
enum TJsonMode : std::uint8_t { jmEnvelope, jmPureJSON, jmUndefined };
enum TEncodeSelect : std::uint8_t { esASCII, esUtf8, esANSI };
enum TWsParamExpType : std::uint8_t { twspxt_All, twspxt_IN, twspxt_OUT, twspxt_INOUT };

enum TWsRoute : std::uint8_t { crAll, crGet, crPost, crPut, crPatch, crDelete };
enum TRequestType : std::uint8_t { rtGet, rtPost, rtPut, rtPatch, rtDelete };
enum TResquestMode : std::uint8_t { rtOnlyFields, rtOnlyData, rtJSONAll };
enum TMassiveMode : std::uint8_t { mmInactive, mmBrowse, mmInsert, mmUpdate, mmDelete, mmExec };
enum TMassiveSQLMode : std::uint8_t { msqlQuery, msqlExecute };
enum TDatasetType : std::uint8_t { dtReflection, dtFull, dtDiff };
enum TSendEvent : std::uint8_t { seGET, sePOST, sePUT, seDELETE, sePatch };
enum TTypeRequest : std::uint8_t { trHttp, trHttps };

// Name conversions. "To text" of a value outside the enumeration and "from text" of an unknown
// name give the fallbacks fixed for each enumeration.
std::string ObjectValueToText(int value);                // fallback "ovUnknown"
TObjectValue TextToObjectValue(std::string_view text);   // fallback ovSingle
std::string ObjectDirectionToText(int value);            // fallback "odINOUT"
TObjectDirection TextToObjectDirection(std::string_view text);  // fallback odOUT
std::string TypeObjectToText(int value);                 // fallback "toObject"
TTypeObject TextToTypeObject(std::string_view text);     // fallback toObject
std::string JsonModeToText(int value);                   // fallback "jmEnvelope"
TJsonMode TextToJsonMode(std::string_view text);         // fallback jmEnvelope
std::string MassiveModeToText(int value);                // fallback empty
TMassiveMode TextToMassiveMode(std::string_view text);   // fallback mmInactive
std::string MassiveSQLModeToText(int value);             // fallback "msUnknow"
TMassiveSQLMode TextToMassiveSQLMode(std::string_view text);  // fallback msqlQuery

// Field types are written under their own names except four, which are written as the type
// that older readers know: ftWideString "ftString", ftExtended "ftFloat", ftStream "ftBlob",
// ftTimeStampOffset "ftTimeStamp". "ftBCD" reads as ftFMTBcd.
std::string FieldTypeToText(int value);                  // fallback "ftUnknown"
TFieldType TextToFieldType(std::string_view text);       // fallback ftString

// Value kinds and field types convert ordinal for ordinal; anything outside 1..51 becomes 0.
TFieldType ObjectValueToFieldType(int value);
TObjectValue FieldTypeToObjectValue(int value);

// Encoded flags read from text: true only for "TRUE" in any letter case.
bool TextToEncoded(std::string_view text);

// The request-type conversions.
std::string RequestTypeToMethodName(TRequestType type);
TWsRoute RequestTypeToRoute(int type);

}  // namespace quitandeiro
