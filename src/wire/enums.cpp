/*
 * Converts the wire enumerations to and from their prefixed names ("ov", "ft", "od", "to", "jm",
 * "mm", "msql") through one name table per enumeration, matching names regardless of ASCII letter
 * case. Object values and field types share kValueKindNames, whose index is taken as the ordinal
 * of both enumerations. Each direction has its own fallback: an out-of-range value becomes a fixed
 * name, and unknown text becomes a fixed member. Request types map to HTTP method names and route
 * values.
 */
#include "wire/enums.h"

#include <array>

#include "wire/text.h"

namespace quitandeiro {

namespace {

// The index order is the ordinal of both TObjectValue and TFieldType, so the entries must stay in
// step with both enumerations.
constexpr std::array<std::string_view, kValueKindCount> kValueKindNames = {
    "Unknown",     "String",       "Smallint",     "Integer",      "Word",
    "Boolean",     "Float",        "Currency",     "BCD",          "Date",
    "Time",        "DateTime",     "Bytes",        "VarBytes",     "AutoInc",
    "Blob",        "Memo",         "Graphic",      "FmtMemo",      "ParadoxOle",
    "DBaseOle",    "TypedBinary",  "Cursor",       "FixedChar",    "WideString",
    "Largeint",    "ADT",          "Array",        "Reference",    "DataSet",
    "OraBlob",     "OraClob",      "Variant",      "Interface",    "IDispatch",
    "Guid",        "TimeStamp",    "FMTBcd",       "FixedWideChar", "WideMemo",
    "OraTimeStamp", "OraInterval", "LongWord",     "Shortint",     "Byte",
    "Extended",    "Connection",   "Params",       "Stream",       "TimeStampOffset",
    "Object",      "Single"};

// Ordinal of "<prefix><name>" among names, or -1.
template <std::size_t N>
int FindName(std::string_view text, std::string_view prefix,
             const std::array<std::string_view, N>& names) {
  // The text must be longer than the prefix, so a bare "ft" matches nothing; "ftinteger" leaves
  // "integer", which is found at index 3.
  if (text.size() <= prefix.size() || !SameTextAscii(text.substr(0, prefix.size()), prefix))
    return -1;
  const std::string_view rest = text.substr(prefix.size());
  for (std::size_t i = 0; i < N; ++i)
    if (SameTextAscii(rest, names[i])) return static_cast<int>(i);
  return -1;
}

template <std::size_t N>
std::string NameOf(int value, std::string_view prefix,
                   const std::array<std::string_view, N>& names, std::string_view fallback) {
  // Out-of-range values, negative ones included, return the fallback as given, with no prefix
  // added.
  if (value < 0 || value >= static_cast<int>(N)) return std::string(fallback);
  std::string out(prefix);
  out += names[static_cast<std::size_t>(value)];
  return out;
}

constexpr std::array<std::string_view, 3> kDirectionNames = {"IN", "OUT", "INOUT"};
constexpr std::array<std::string_view, 5> kTypeObjectNames = {"Dataset", "Param", "Massive",
                                                              "Variable", "Object"};
constexpr std::array<std::string_view, 3> kJsonModeNames = {"Envelope", "PureJSON",
                                                            "Undefined"};
constexpr std::array<std::string_view, 6> kMassiveModeNames = {"Inactive", "Browse", "Insert",
                                                               "Update",   "Delete", "Exec"};
constexpr std::array<std::string_view, 2> kMassiveSQLModeNames = {"Query", "Execute"};

}  // namespace

std::string ObjectValueToText(int value) {
  return NameOf(value, "ov", kValueKindNames, "ovUnknown");
}

TObjectValue TextToObjectValue(std::string_view text) {
  const int i = FindName(text, "ov", kValueKindNames);
  // Unknown text maps to ovSingle, the table's last entry.
  return i < 0 ? ovSingle : static_cast<TObjectValue>(i);
}

std::string ObjectDirectionToText(int value) {
  return NameOf(value, "od", kDirectionNames, "odINOUT");
}

TObjectDirection TextToObjectDirection(std::string_view text) {
  const int i = FindName(text, "od", kDirectionNames);
  // Unknown text reads as odOUT, while an out-of-range value writes as "odINOUT".
  return i < 0 ? odOUT : static_cast<TObjectDirection>(i);
}

std::string TypeObjectToText(int value) {
  return NameOf(value, "to", kTypeObjectNames, "toObject");
}

TTypeObject TextToTypeObject(std::string_view text) {
  const int i = FindName(text, "to", kTypeObjectNames);
  return i < 0 ? toObject : static_cast<TTypeObject>(i);
}

std::string JsonModeToText(int value) {
  return NameOf(value, "jm", kJsonModeNames, "jmEnvelope");
}

TJsonMode TextToJsonMode(std::string_view text) {
  const int i = FindName(text, "jm", kJsonModeNames);
  return i < 0 ? jmEnvelope : static_cast<TJsonMode>(i);
}

// An out-of-range value gives an empty text, which reads back as mmInactive.
std::string MassiveModeToText(int value) { return NameOf(value, "mm", kMassiveModeNames, ""); }

TMassiveMode TextToMassiveMode(std::string_view text) {
  const int i = FindName(text, "mm", kMassiveModeNames);
  return i < 0 ? mmInactive : static_cast<TMassiveMode>(i);
}

std::string MassiveSQLModeToText(int value) {
  // The fallback "msUnknow" lacks the "msql" prefix, so reading it back gives msqlQuery.
  return NameOf(value, "msql", kMassiveSQLModeNames, "msUnknow");
}

TMassiveSQLMode TextToMassiveSQLMode(std::string_view text) {
  const int i = FindName(text, "msql", kMassiveSQLModeNames);
  return i < 0 ? msqlQuery : static_cast<TMassiveSQLMode>(i);
}

std::string FieldTypeToText(int value) {
  // Four kinds are written under another kind's name, so reading them back yields ftString,
  // ftFloat, ftBlob and ftTimeStamp.
  switch (value) {
    case ftWideString: return "ftString";
    case ftExtended: return "ftFloat";
    case ftStream: return "ftBlob";
    case ftTimeStampOffset: return "ftTimeStamp";
    default: return NameOf(value, "ft", kValueKindNames, "ftUnknown");
  }
}

TFieldType TextToFieldType(std::string_view text) {
  const int i = FindName(text, "ft", kValueKindNames);
  if (i < 0) return ftString;
  // Unknown text gives ftString, and "ftBCD" is read as ftFMTBcd.
  return i == ftBCD ? ftFMTBcd : static_cast<TFieldType>(i);
}

TFieldType ObjectValueToFieldType(int value) {
  // Ordinal 0 (Unknown) and values past the table give ftUnknown; the rest keep their ordinal.
  return value >= 1 && value < kValueKindCount ? static_cast<TFieldType>(value) : ftUnknown;
}

TObjectValue FieldTypeToObjectValue(int value) {
  return value >= 1 && value < kValueKindCount ? static_cast<TObjectValue>(value) : ovUnknown;
}

// Only "TRUE" in any letter case counts; "1" or "yes" give false.
bool TextToEncoded(std::string_view text) { return SameTextAscii(text, "TRUE"); }

std::string RequestTypeToMethodName(TRequestType type) {
  switch (type) {
    case rtGet: return "GET";
    case rtPost: return "POST";
    case rtPut: return "PUT";
    case rtPatch: return "PATCH";
    case rtDelete: return "DELETE";
  }
  // Reached for a value outside the listed request types.
  return "";
}

TWsRoute RequestTypeToRoute(int type) {
  switch (type) {
    case rtGet: return crGet;
    case rtPost: return crPost;
    case rtPut: return crPut;
    case rtPatch: return crPatch;
    case rtDelete: return crDelete;
    // Takes an int, so any value other than the five request types, out-of-range ones included,
    // selects crAll.
    default: return crAll;
  }
}

}  // namespace quitandeiro
