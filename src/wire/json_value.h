// TJSONValue: the value cell inside every parameter, and the container in which values and
// dataset texts travel. A cell stores its value as text bytes in its Encoding; texts of some
// kinds are kept inside one pair of double quotes that reading and JSON output strip again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wire/enums.h"
#include "wire/stream.h"
#include "wire/variant.h"

namespace quitandeiro {

class TDataSet;

class TJSONValue {
 public:
  TJSONValue() = default;

  TTypeObject TypeObject = toObject;
  TObjectDirection ObjectDirection = odINOUT;
  TObjectValue ObjectValue = ovString;
  bool Binary = true;
  bool Utf8SpecialChars = true;
  TEncodeSelect Encoding = esUtf8;
  std::string Tagname = "TAGJSON";
  bool Encoded = false;
  TJsonMode JsonMode = jmEnvelope;
  std::string FloatDecimalFormat;
  bool Inactive = false;

  bool IsNull() const { return null_; }
  // The stored bytes, exactly as held.
  const std::string& Bytes() const { return bytes_; }

  // Writes a value text into the cell (nullopt is null) under the storage rules: "null" and
  // the empty text store nothing, and leave the cell null unless the kind keeps empty texts;
  // texts of quoted kinds are wrapped in double quotes.
  void WriteCell(std::optional<std::string_view> value);

  // The reading: quotes stripped, Base64 undone when Encoded, converted by ObjectValue.
  TVariant Value() const;
  // The reading before conversion; empty for null.
  std::string ReadText() const;
  // The reading as text without conversion; float kinds give their wire text, "0" for none.
  std::string AsString() const;

  // The container's own typed store: dates become wire seconds, Encode stores Base64.
  void SetValue(const TVariant& value, bool encode);
  // Null flag on, then SetValue of the empty text.
  void Clear();

  // Reads a one-value JSON text in the parameter form.
  void LoadFromJSON(std::string_view json);
  // Stores a pure JSON text as a text value tagged "jsonpure".
  void LoadFromJSON(std::string_view json, TJsonMode json_mode);
  // Stores the bytes of stream as a Base64 blob value (nothing more when stream is null).
  void LoadFromStream(TMemoryStream* stream, bool encode);
  // With binary: appends the decoded bytes of a non-null value; without: the stored bytes.
  // The stream is rewound.
  void SaveToStream(TMemoryStream& stream, bool binary) const;
  // Stores the ANSI bytes of value as a Base64 blob value; nothing for an empty value.
  void StringToBytes(std::string_view value, bool encode);
  // A new stream holding the stored bytes, or none when there are none.
  std::unique_ptr<TMemoryStream> ToStream() const;
  // Writes ToJSON into a file; throws Exception when it cannot be written.
  void SaveToFile(const std::string& file_name) const;

  // Stores the dataset JSON text of the records of dataset, read forward from its current
  // record to its end: field definitions and one line per record in jmEnvelope and
  // jmUndefined, an array of records keyed by field name in jmPureJSON. A blank table name
  // reads "rsttable" in jmEnvelope; Tagname is the table name in lower case. A non-empty
  // date_time_format writes date-times formatted instead of as wire seconds;
  // delimiter_format and data_type shape the numbers of jmPureJSON. Errors of the dataset
  // propagate and leave the container as it was.
  void LoadFromDataset(std::string_view table_name, TDataSet& dataset, bool encoded_value,
                       TJsonMode json_mode = jmEnvelope, std::string_view date_time_format = {},
                       std::string_view delimiter_format = {}, bool data_type = false,
                       bool header_lowercase = false);
  // The DataType flag of the last dataset load.
  bool DataType() const { return data_type_; }

  // The JSON text of the value in the cell's JsonMode.
  std::string ToJSON() const;

  // Replaces the stored bytes with Base64 of the given bytes, keeping the kind (binary kinds).
  void StoreBinary(std::string_view bytes);

 private:
  std::string bytes_;
  bool null_ = true;
  bool data_type_ = false;
};

// Cuts the raw value out of a parameter's JSON text, as written: the text after
// "\"ValueType\":\"", from its first ":", without the leading ":" and one quote, and without
// the closing "}" and one trailing quote. Escapes are not resolved.
std::string ExtractRawParamValue(std::string_view json);

// Removes every CR LF pair.
std::string RemoveCrLf(std::string_view text);

}  // namespace quitandeiro
