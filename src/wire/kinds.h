// Groups of value kinds that the value rules refer to.
#pragma once

#include "wire/enums.h"

namespace quitandeiro {

// All of these are handled as text by the value readers, and SetDataValue stores each of them as
// ovString.
constexpr bool IsTextKind(int k) {
  return k == ovString || k == ovMemo || k == ovFmtMemo || k == ovFixedChar ||
         k == ovWideString || k == ovFixedWideChar || k == ovWideMemo;
}

// ovBoolean and ovOraInterval count as integers here, so the value readers send them down the
// integer path, where ovBoolean is read as "1" or "true".
constexpr bool IsIntegerKind(int k) {
  return k == ovSmallint || k == ovInteger || k == ovWord || k == ovBoolean || k == ovAutoInc ||
         k == ovLargeint || k == ovOraInterval || k == ovLongWord || k == ovShortint;
}

constexpr bool IsFloatKind(int k) {
  return k == ovFloat || k == ovCurrency || k == ovBCD || k == ovFMTBcd || k == ovExtended ||
         k == ovSingle;
}

constexpr bool IsDateKind(int k) {
  return k == ovDate || k == ovTime || k == ovDateTime || k == ovTimeStamp ||
         k == ovOraTimeStamp || k == ovTimeStampOffset;
}

// The blob kinds of IsBlobKind plus ovBytes and ovVarBytes.
constexpr bool IsBinaryKind(int k) {
  return k == ovBytes || k == ovVarBytes || k == ovBlob || k == ovGraphic || k == ovOraBlob ||
         k == ovOraClob || k == ovStream;
}

// Kinds with no value on the wire; GetValue and GetVariantValue give an empty variant for them.
constexpr bool IsUnsupportedKind(int k) {
  return k == ovCursor || k == ovADT || k == ovArray || k == ovReference || k == ovDataSet ||
         k == ovInterface || k == ovIDispatch || k == ovGuid || k == ovConnection ||
         k == ovParams;
}

// The kinds whose values are carried as Base64 bytes in a value cell.
constexpr bool IsBlobKind(int k) {
  return k == ovBlob || k == ovGraphic || k == ovOraBlob || k == ovOraClob || k == ovStream;
}

}  // namespace quitandeiro
