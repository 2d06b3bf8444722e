// Parameters: one named, typed, directed value (TJSONParam), the ordered list a request or an
// answer carries (TWsParams), and the database parameter they convert to and from (TDBParam).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wire/cipher.h"
#include "wire/enums.h"
#include "wire/json_value.h"
#include "wire/stream.h"
#include "wire/variant.h"

namespace quitandeiro {

// Direction of a database parameter.
enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
std::string ParamTypeToText(TParamType type);
TParamType TextToParamType(std::string_view text);  // unknown names give ptUnknown

// A parameter of a database statement, as the database layer binds it.
struct TDBParam {
  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = ptUnknown;
  int Size = 0;
  int Precision = 0;
  int NumericScale = 0;
  TVariant Value;  // unassigned or null: the parameter is null

  bool IsNull() const { return Value.IsEmpty(); }
  void Clear() { Value = TVariant::Null(); }
};

class TJSONParam {
 public:
  explicit TJSONParam(TEncodeSelect encoding = esUtf8);

  // Plain settings.
  TJsonMode JsonMode = jmEnvelope;
  TEncodeSelect Encoding = esUtf8;
  TTypeObject TypeObject = toParam;
  TCriptOptions CriptOptions;
  std::string Alias;
  std::string FloatDecimalFormat;
  std::string ParamFileName;
  std::string ParamContentType;
  TVariant DefaultValue;

  const std::string& ParamName() const { return param_name_; }
  // Stores the name in ASCII upper case and uses it as the cell's tag.
  void SetParamName(std::string_view name);
  // Stores the name exactly as given.
  void SetParamNameRaw(std::string_view name);
  TObjectDirection ObjectDirection() const { return direction_; }
  void SetObjectDirection(TObjectDirection direction);
  TObjectValue ObjectValue() const { return kind_; }
  // Binary := the kind is a blob kind.
  void SetObjectValue(TObjectValue kind);
  bool Encoded() const { return encoded_; }
  void SetEncoded(bool encoded);
  bool Binary() const { return binary_; }
  bool IsNull() const { return null_; }
  bool IsEmpty() const { return null_; }
  const TJSONValue& Cell() const { return cell_; }

  void Clear();
  // Stores a value text: Base64 of its UTF-8 when encode is on (blob kinds excepted).
  void SetValue(std::string_view value, bool encode);
  // Typed store under a value kind; binary values go through LoadFromStream instead.
  void SetDataValue(const TVariant& value, TObjectValue data_type);
  void SetVariantValue(const TVariant& value) { SetDataValue(value, kind_); }
  // Typed read for one value kind.
  TVariant GetValue(TObjectValue kind) const;
  // Typed read for the parameter's own kind.
  TVariant GetVariantValue() const;
  // What a null reads as for a kind: "", 0, null or unassigned.
  static TVariant GetNullValue(TObjectValue kind);

  // Typed properties.
  std::string AsString() const;
  void SetAsString(std::string_view value) { SetDataValue(std::string(value), ovString); }
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(std::string_view value) { SetAsString(value); }
  std::string AsObject() const { return AsString(); }
  void SetAsObject(std::string_view value) { SetDataValue(std::string(value), ovObject); }
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value) { SetDataValue(value, ovInteger); }
  std::int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(std::int32_t value) { SetDataValue(value, ovSmallint); }
  std::int32_t AsShortInt() const { return AsInteger(); }
  void SetAsShortInt(std::int32_t value) { SetDataValue(value, ovShortint); }
  std::uint16_t AsWord() const;
  void SetAsWord(std::uint16_t value) { SetDataValue(std::int32_t{value}, ovWord); }
  std::uint32_t AsLongWord() const;
  void SetAsLongWord(std::uint32_t value) { SetDataValue(std::int64_t{value}, ovLongWord); }
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t value) { SetDataValue(value, ovLargeint); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetDataValue(value, ovBoolean); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetDataValue(value, ovFloat); }
  float AsSingle() const;
  void SetAsSingle(float value) { SetDataValue(static_cast<double>(value), ovSingle); }
  // Currency values keep four decimals.
  double AsCurrency() const;
  void SetAsCurrency(double value);
  double AsExtended() const { return AsCurrency(); }
  void SetAsExtended(double value) { SetAsCurrency(value); }
  double AsBCD() const;
  void SetAsBCD(double value);
  double AsFMTBCD() const;
  void SetAsFMTBCD(double value);
  double AsDate() const { return AsDateTime(); }
  void SetAsDate(double value) { SetDataValue(TDateTime{value}, ovDate); }
  double AsTime() const { return AsDateTime(); }
  void SetAsTime(double value) { SetDataValue(TDateTime{value}, ovTime); }
  double AsDateTime() const;
  void SetAsDateTime(double value) { SetDataValue(TDateTime{value}, ovDateTime); }
  // The text value decoded from Base64.
  std::string AsByteString() const;

  // The parameter's JSON text (envelope templates, or pure JSON).
  std::string ToJSON() const;
  // Reads one parameter's JSON text; members are taken by position.
  void FromJSON(std::string_view json);
  // Copies kind, direction, encoded flag, name and value.
  void CopyFrom(const TJSONParam& source);
  // Copies mode, encoded flag and value; a missing source raises "Invalid WsParam".
  void Assign(const TJSONParam* source);
  void LoadFromParam(const TDBParam& param);
  void SaveFromParam(TDBParam* param) const;
  // Stores the bytes of a stream as a blob value.
  void LoadFromStream(TMemoryStream* stream, bool encode = true);
  // A new stream holding the decoded bytes of the value.
  std::unique_ptr<TMemoryStream> SaveToStream() const;
  // Copies the decoded bytes into stream and rewinds it.
  void SaveToStream(TMemoryStream& stream) const;
  // Stores the ANSI bytes of a text as a blob value.
  void StringToBytes(std::string_view value, bool encode = true);
  void SaveToFile(const std::string& file_name) const;

 private:
  // Copies the parameter's fields into the cell before each write and each JSON output.
  void SyncCell() const;
  void CellReceive(std::optional<std::string_view> value);
  TVariant ParseIntegerText(TObjectValue kind) const;

  mutable TJSONValue cell_;
  std::string param_name_;
  TObjectDirection direction_ = odINOUT;
  TObjectValue kind_ = ovString;
  bool encoded_ = true;
  bool binary_ = false;
  bool null_ = true;
};

class TWsParams {
 public:
  TWsParams() = default;
  TWsParams(const TWsParams&) = delete;
  TWsParams& operator=(const TWsParams&) = delete;

  TJsonMode JsonMode = jmEnvelope;
  TEncodeSelect Encoding = esUtf8;
  TCriptOptions CriptOptions;

  int Count() const { return static_cast<int>(items_.size()); }
  // Appends and hands over the list's encoding, mode and cipher options; returns the position.
  int Add(std::unique_ptr<TJSONParam> item);
  TJSONParam& CreateParam(std::string_view param_name, std::string_view value = {});
  TJSONParam* GetRec(int index) const;
  void PutRec(int index, std::unique_ptr<TJSONParam> item);
  TJSONParam* Items(int index) const { return GetRec(index); }
  // First parameter whose name or alias equals name ignoring ASCII letter case.
  TJSONParam* GetRecName(std::string_view name) const;
  TJSONParam* ItemsString(std::string_view name) const { return GetRecName(name); }
  void PutRecName(std::string_view name, std::unique_ptr<TJSONParam> item);
  void Delete(int index);
  void Delete(const TJSONParam* param);
  void Clear();

  int CountInParams() const;
  int CountOutParams() const;
  bool ParamsReturn() const;
  void SetCriptOptions(bool use, std::string_view key);
  void CopyFrom(const TWsParams& source);
  void LoadFromParams(const std::vector<TDBParam>& params);

  std::string ToJSON() const;
  void FromJSON(std::string_view json, bool binary_request = false);

  // The binary form: a 20-byte header and one record per parameter passing the filter.
  void SaveToStream(TMemoryStream& stream, TWsParamExpType output) const;
  void LoadFromStream(TMemoryStream& stream, TWsParamExpType input);
  void SaveToFile(const std::string& file_name) const;

 private:
  std::vector<std::unique_ptr<TJSONParam>> items_;
};

// An ordered list that owns string streams.
class TStringStreamList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  int Add(std::unique_ptr<TStringStream> stream);
  void Delete(int index);
  void Clear();
  TStringStream* Items(int index) const;
  void SetItems(int index, std::unique_ptr<TStringStream> stream);

 private:
  std::vector<std::unique_ptr<TStringStream>> items_;
};

}  // namespace quitandeiro
