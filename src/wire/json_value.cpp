/*
 * Stores, reads and serializes the value cell of TJSONValue. WriteCell is the single writer of
 * bytes_ and null_, which every reader shares: it encodes text into Encoding bytes and may wrap it
 * in one pair of quotes. ReadText, Value and AsString undo that wrapping, undo Base64 and convert
 * by ObjectValue. SetValue, LoadFromJSON, LoadFromStream and StringToBytes set the cell's kind and
 * flags before they call WriteCell, because ObjectValue, Binary and Encoding decide how the bytes
 * are written. ToJSON reverses the storage and wraps the value in the parameter envelope that
 * LoadFromJSON reads by pair position.
 */
#include "wire/json_value.h"

#include <fstream>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json_access.h"
#include "wire/kinds.h"
#include "wire/locale.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

// Kinds whose empty text is a value of its own rather than null.
bool KeepsEmptyText(int k) {
  // WriteCell uses this: for these kinds an empty or "null" text leaves a non-null cell with no
  // bytes, where other kinds become null.
  return k == ovString || k == ovMemo || k == ovFmtMemo || k == ovGuid || k == ovWideMemo;
}

// Kinds stored inside one pair of double quotes.
bool IsQuotedKind(int k) {
  // An ovObject that is not Encoded is excluded again in WriteCell, because its text is raw JSON
  // and is stored bare.
  return k == ovString || k == ovMemo || k == ovFmtMemo || k == ovDataSet || k == ovGuid ||
         k == ovWideMemo || k == ovObject || IsFloatKind(k) || IsDateKind(k);
}

// Kinds whose empty JSON value stays empty rather than becoming null.
bool JsonKeepsEmpty(int k) {
  // ToJSON uses this: for these kinds an empty non-null text is written as empty, not as null.
  return k == ovString || k == ovBlob || k == ovMemo || k == ovGraphic || k == ovFmtMemo ||
         k == ovFixedChar || k == ovWideString || k == ovOraBlob || k == ovOraClob ||
         k == ovGuid || k == ovFixedWideChar || k == ovWideMemo || k == ovStream;
}

bool Contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

bool HasBraces(std::string_view s) { return Contains(s, '{') && Contains(s, '}'); }
bool HasBrackets(std::string_view s) { return Contains(s, '[') && Contains(s, ']'); }

// Accepts an optional sign followed by 1 to 19 digits: "-3600" passes, while "+" alone and
// "2024-01-01" fail.
bool IsSignedInteger(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The three envelope templates: value in brackets, in double quotes, or bare.
enum class Template { kBrackets, kQuoted, kBare };

// The value is inserted exactly as given, so callers must escape or quote it first. The 96
// reserved bytes cover the fixed keys and punctuation.
std::string Envelope(const TJSONValue& cell, Template form, std::string_view value) {
  std::string out;
  out.reserve(value.size() + cell.Tagname.size() + 96);
  out += "{\"ObjectType\":\"";
  out += TypeObjectToText(cell.TypeObject);
  out += "\", \"Direction\":\"";
  out += ObjectDirectionToText(cell.ObjectDirection);
  out += "\", \"Encoded\":\"";
  out += BooleanToText(cell.Encoded);
  out += "\", \"ValueType\":\"";
  out += ObjectValueToText(cell.ObjectValue);
  out += "\", \"";
  // Names come from clients; escaping keeps a quote in one from breaking the document.
  out += EscapeJSONChars(cell.Tagname);
  switch (form) {
    case Template::kBrackets:
      out += "\":[";
      out += value;
      out += "]}";
      break;
    case Template::kQuoted:
      out += "\":\"";
      out += value;
      out += "\"}";
      break;
    case Template::kBare:
      out += "\":";
      out += value;
      out += "}";
      break;
  }
  return out;
}

}  // namespace

// Only CR immediately followed by LF is dropped: "a\r\nb\rc" gives "ab\rc".
std::string RemoveCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Trace for `..."ValueType":"ovString", "p":"abc"}`: after the mark, the first ':' follows "p".
// That leaves `"abc"}`, then `abc"}`, then `abc"`, then `abc`.
std::string ExtractRawParamValue(std::string_view json) {
  constexpr std::string_view kMark = "\"ValueType\":\"";
  const std::size_t mark = json.find(kMark);
  if (mark == std::string_view::npos) return {};
  std::string_view r = json.substr(mark + kMark.size());
  const std::size_t colon = r.find(':');
  if (colon == std::string_view::npos) return {};
  r = r.substr(colon + 1);
  if (!r.empty() && r.front() == '"') r.remove_prefix(1);
  // A bare empty value such as `"p":}` yields the empty text.
  if (r == "}") return {};
  if (const std::size_t brace = r.rfind('}'); brace != std::string_view::npos) r = r.substr(0, brace);
  if (!r.empty() && r.back() == '"') r.remove_suffix(1);
  return std::string(r);
}

// The old bytes are cleared first, so every path, including null, ends with only the new content.
void TJSONValue::WriteCell(std::optional<std::string_view> value) {
  bytes_.clear();
  if (!value) {
    null_ = true;
    return;
  }
  null_ = false;
  if (value->empty() || *value == "null") {
    if (!KeepsEmptyText(ObjectValue)) null_ = true;
    return;
  }
  // An encoded ovObject holds Base64 text, which is quoted like a string.
  const bool quote = IsQuotedKind(ObjectValue) && !(ObjectValue == ovObject && !Encoded);
  const TByteEncoding encoding = TextEncodingOf(Encoding);
  if (quote) {
    bytes_.reserve(value->size() + 2);
    bytes_.push_back('"');
    bytes_ += TextToEncodedBytes(*value, encoding);
    bytes_.push_back('"');
  } else {
    bytes_ = TextToEncodedBytes(*value, encoding);
  }
}

// A Base64 reading of a binary kind with Binary set stays undecoded here; SaveToStream decodes it
// instead.
std::string TJSONValue::ReadText() const {
  if (null_ || bytes_.empty()) return {};
  const std::string decoded = EncodedBytesToText(bytes_, TextEncodingOf(Encoding));
  std::string_view t = decoded;
  if (!t.empty() && t.front() == '"') t.remove_prefix(1);
  if (!t.empty() && t.back() == '"') t.remove_suffix(1);
  t = TrimText(t);
  std::string text(t);
  if (Encoded) {
    if (!(IsBinaryKind(ObjectValue) && Binary) && !text.empty()) text = Base64ToText(text);
  } else if (text.empty()) {
    text = decoded;
  }
  // A string stored with its own quotes, such as `""abc""`, reads as abc.
  if (ObjectValue == ovString && !text.empty() && text.front() == '"') {
    text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
  }
  return text;
}

// A null cell gives Null, while a non-null cell without bytes (kinds that keep empty text) gives
// the empty string.
TVariant TJSONValue::Value() const {
  if (null_) return TVariant::Null();
  if (bytes_.empty()) return std::string();
  std::string text = ReadText();
  const auto empty_or_null = [&text] { return text.empty() || SameTextAscii(text, "null"); };
  if (IsFloatKind(ObjectValue)) {
    // An empty or null float or date reads as the integer 0, not as a float or a date-time.
    if (empty_or_null()) return std::int32_t{0};
    return StrToFloat(WireToFloatText(text));
  }
  if (IsDateKind(ObjectValue)) {
    if (empty_or_null()) return std::int32_t{0};
    // Formatted dates stay texts; negative second counts are still counts.
    if ((Contains(text, '/') || Contains(text, '-')) && !IsSignedInteger(text)) return text;
    return TDateTime{WireSecondsToDateTime(StrToInt64(text))};
  }
  if (IsIntegerKind(ObjectValue)) {
    // An empty integer reading stays text instead of failing the conversion.
    if (empty_or_null()) return text;
    // Only "1" or "true" in any case is true; "yes" or "2" read as false.
    if (ObjectValue == ovBoolean) return text == "1" || SameTextAscii(text, "true");
    if (ObjectValue == ovLargeint || ObjectValue == ovLongWord) return StrToInt64(text);
    return StrToInt(text);
  }
  return text;
}

std::string TJSONValue::AsString() const {
  std::string text = ReadText();
  if (IsFloatKind(ObjectValue)) {
    if (text.empty() || SameTextAscii(text, "null")) return "0";
    return FloatTextToWire(text, JsonMode, FloatDecimalFormat);
  }
  return text;
}

// Date strings containing ',' or '.' are taken as day counts, others are parsed as date text; both
// are stored as wire seconds. An empty date string makes the cell null.
void TJSONValue::SetValue(const TVariant& value, bool encode) {
  Encoded = encode;
  bool is_null = value.IsEmpty();
  std::string text;
  if (!is_null) {
    if (IsDateKind(ObjectValue)) {
      double days = 0;
      if (const auto* s = value.If<std::string>()) {
        if (s->empty()) {
          is_null = true;
        } else if (Contains(*s, ',') || Contains(*s, '.')) {
          days = StrToFloat(*s);
        } else {
          days = StrToDateTime(*s);
        }
      } else {
        days = value.ToDateTime();
      }
      if (!is_null) text = std::to_string(DateTimeToWireSeconds(days));
    } else {
      text = value.ToText();
    }
  }
  // Binary is set from the kind before writing: binary kinds already hold Base64 text and are not
  // encoded again.
  Binary = IsBinaryKind(ObjectValue);
  if (is_null) {
    WriteCell(std::nullopt);
  } else if (encode && !Binary) {
    WriteCell(TextToBase64(text));
  } else {
    WriteCell(text);
  }
}

// This sets Encoded to true as a side effect, through SetValue.
void TJSONValue::Clear() {
  null_ = true;
  SetValue(std::string(), true);
}

void TJSONValue::StoreBinary(std::string_view bytes) {
  Binary = true;
  WriteCell(BytesToBase64(bytes));
}

// Pairs are read by position: 0 type, 1 direction, 3 value kind, 4 the tagged value. Pair 2 is
// skipped, so the current Encoded decides whether the raw text is Base64 decoded, and SetValue
// then encodes it again. A text with no pairs changes nothing.
void TJSONValue::LoadFromJSON(std::string_view json) {
  const std::string text = RemoveCrLf(json);
  const TWsJSONObject object(text);
  if (object.PairCount() == 0) return;
  null_ = false;
  std::string raw = ExtractRawParamValue(text);
  TypeObject = TextToTypeObject(object.GetPair(0).Value);
  ObjectDirection = TextToObjectDirection(object.GetPair(1).Value);
  ObjectValue = TextToObjectValue(object.GetPair(3).Value);
  Tagname = LowerAscii(object.GetPair(4).Name);
  if (TypeObject == toDataset) {
    // A dataset value arrives inside the envelope's brackets, and these are removed before
    // storing.
    if (!raw.empty() && raw.front() == '[') raw.erase(0, 1);
    if (!raw.empty() && raw.back() == ']') raw.pop_back();
  }
  if (IsBinaryKind(ObjectValue)) {
    StoreBinary(Base64ToBytes(raw));
    return;
  }
  if (Encoded) raw = Base64ToText(raw);
  SetValue(raw, Encoded);
}

void TJSONValue::LoadFromJSON(std::string_view json, TJsonMode json_mode) {
  // The object is parsed only to check that it has pairs; the whole original text, CR LF included,
  // is what gets stored.
  const TWsJSONObject object(RemoveCrLf(json));
  if (object.PairCount() == 0) return;
  TypeObject = toObject;
  ObjectDirection = odINOUT;
  ObjectValue = ovString;
  Tagname = "jsonpure";
  JsonMode = json_mode;
  null_ = json.empty() || json == "null";
  SetValue(std::string(json), Encoded);
}

void TJSONValue::LoadFromStream(TMemoryStream* stream, bool encode) {
  // The kind changes to blob even when stream is null.
  ObjectValue = ovBlob;
  Binary = true;
  if (stream != nullptr) SetValue(StreamToBase64(*stream), encode);
}

void TJSONValue::SaveToStream(TMemoryStream& stream, bool binary) const {
  if (binary) {
    if (!null_) {
      // Binary output is appended at the end of the stream, while plain output is written at the
      // current position.
      stream.SetPosition(stream.Size());
      stream.Write(Base64ToBytes(ReadText()));
    }
  } else {
    stream.Write(bytes_);
  }
  stream.Rewind();
}

void TJSONValue::StringToBytes(std::string_view value, bool encode) {
  if (value.empty()) return;
  ObjectValue = ovBlob;
  Binary = true;
  Encoded = encode;
  // The text is converted from UTF-8 to the ANSI code page before Base64, so characters that page
  // cannot hold are lost.
  SetValue(BytesToBase64(TWireLocale::Instance().Utf8ToAnsi(value)), encode);
}

std::unique_ptr<TMemoryStream> TJSONValue::ToStream() const {
  if (bytes_.empty()) return nullptr;
  return std::make_unique<TMemoryStream>(bytes_);
}

void TJSONValue::SaveToFile(const std::string& file_name) const {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  const std::string json = ToJSON();
  out.write(json.data(), static_cast<std::streamsize>(json.size()));
  // The check runs after the write, so a file that could not be opened also throws.
  if (!out) throw Exception("Cannot write file " + file_name);
}

std::string TJSONValue::ToJSON() const {
  // This branch applies only to a non-null UTF-8 dataset whose bytes are valid UTF-8 and look like
  // JSON; anything else takes the general path below.
  if (TypeObject == toDataset && !null_ && Encoding == esUtf8 && IsValidUtf8(bytes_)) {
    // A dataset text can be large and its braces keep it from being escaped: it only loses
    // the cell's quotes and is copied once, straight from the stored bytes.
    std::string_view text = bytes_;
    if (HasBraces(text) || HasBrackets(text)) {
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
      if (JsonMode != jmEnvelope) return std::string(text);
      return Envelope(*this, Template::kBrackets, text);
    }
  }
  std::string v = null_ ? std::string() : EncodedBytesToText(bytes_, TextEncodingOf(Encoding));
  if (v.empty() && (null_ || !JsonKeepsEmpty(ObjectValue))) v = "null";
  // s keeps the text before its quotes are stripped, so that a stored `"null"` can still be
  // recognized at the end.
  const std::string s = v;
  const std::string_view s_trimmed = TrimText(s);
  if (!TrimText(v).empty() && v.size() >= 2 && v.front() == '"' && v.back() == '"')
    v = v.substr(1, v.size() - 2);
  // No escaping for Base64 text, text that looks like JSON, or blob kinds.
  if (!Encoded && !TrimText(v).empty() && !HasBraces(v) && !HasBrackets(v) &&
      !IsBlobKind(ObjectValue))
    v = EscapeJSONChars(v);
  const bool date_kind = ObjectValue == ovDate || ObjectValue == ovTime ||
                         ObjectValue == ovDateTime || ObjectValue == ovTimeStamp;
  if (null_) {
    v = "null";
  } else if (date_kind && (TrimText(v).empty() || s_trimmed == "\"null\"")) {
    v = "\"\"";
  }
  // Outside jmEnvelope the bare value is the whole result.
  if (JsonMode != jmEnvelope) return v;

  std::string t;
  if (TypeObject == toDataset) {
    t = Envelope(*this, Template::kBrackets, v);
  } else if (ObjectValue == ovObject) {
    // An encoded object is Base64 text, so it is quoted; an unencoded one is raw JSON and is
    // inserted bare.
    t = Envelope(*this, Encoded ? Template::kQuoted : Template::kBare, v);
  } else if (null_) {
    t = Envelope(*this, Template::kBare, "null");
  } else if (date_kind || ObjectValue == ovString || ObjectValue == ovMemo ||
             ObjectValue == ovFmtMemo || ObjectValue == ovFixedChar ||
             ObjectValue == ovWideString || ObjectValue == ovGuid || ObjectValue == ovWideMemo) {
    t = Envelope(*this, Template::kQuoted, v);
  } else if (ObjectValue == ovFloat || ObjectValue == ovCurrency || ObjectValue == ovBCD ||
             ObjectValue == ovFMTBcd || ObjectValue == ovExtended) {
    t = Envelope(*this, Template::kQuoted, FloatTextToWire(v, JsonMode, FloatDecimalFormat));
  } else {
    if (IsBlobKind(ObjectValue)) {
      if (v.empty()) {
        v = "\"\"";
      } else if (v != "\"\"" && !(v.size() >= 2 && v.front() == '"' && v.back() == '"') &&
                 (Encoded || !Contains(v, '"'))) {
        v = "\"" + v + "\"";
      }
    }
    // A cell whose stored text was the quoted `"null"` is written with its quotes, not as the null
    // literal.
    t = Envelope(*this, Template::kBare, s_trimmed == "\"null\"" ? std::string(s_trimmed) : v);
  }
  // An untagged cell whose bare value came out empty yields no text at all, instead of the object
  // `{..."TAGJSON":}`.
  if (t.find("\"TAGJSON\":}") != std::string::npos) return {};
  return t;
}

}  // namespace quitandeiro
