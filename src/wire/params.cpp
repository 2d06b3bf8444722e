/*
 * Implements parameters that each hold one value in a wire cell, the list that owns them, and a
 * list of string streams. A TJSONParam keeps its own kind, direction, encoded flag and name and
 * copies them into the cell before it writes or serializes it. Setters funnel through SetValue,
 * which chooses a null, raw or Base64 store, and getters through GetValue and GetVariantValue,
 * which turn the cell's content into the requested kind. Binary values are held as Base64 text and
 * moved in and out through memory streams. TWsParams pushes its encoding, JSON mode and crypt
 * options onto each parameter it adds and finds names ignoring ASCII case.
 */
#include "wire/params.h"

#include <array>
#include <cmath>
#include <fstream>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json_access.h"
#include "wire/kinds.h"
#include "wire/locale.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

// The position of each name is the TParamType value it stands for, in both directions of
// conversion.
constexpr std::array<std::string_view, 5> kParamTypeNames = {"ptUnknown", "ptInput", "ptOutput",
                                                             "ptInputOutput", "ptResult"};

// Rounds to four decimal places with the current rounding mode; 1.23456 gives 1.2346.
double RoundCurrency(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

// Blank text and "null" in any letter case both count as no value.
bool EmptyOrNull(std::string_view text) {
  const std::string_view t = TrimText(text);
  return t.empty() || SameTextAscii(t, "null");
}

}  // namespace

std::string ParamTypeToText(TParamType type) {
  // Values past the table fall back to "ptUnknown", as unknown names do in TextToParamType.
  return type < kParamTypeNames.size() ? std::string(kParamTypeNames[type]) : "ptUnknown";
}

TParamType TextToParamType(std::string_view text) {
  for (std::size_t i = 0; i < kParamTypeNames.size(); ++i)
    if (SameTextAscii(text, kParamTypeNames[i])) return static_cast<TParamType>(i);
  return ptUnknown;
}

// ---------------------------------------------------------------------------------------------
// TJSONParam

TJSONParam::TJSONParam(TEncodeSelect encoding) : Encoding(encoding) {
  cell_.Binary = false;
  cell_.Encoding = encoding;
}

void TJSONParam::SetParamName(std::string_view name) {
  // Names set here are upper-cased, while SetParamNameRaw keeps them as given; both mirror the
  // name into the cell tag.
  param_name_ = UpperAscii(name);
  cell_.Tagname = param_name_;
}

void TJSONParam::SetParamNameRaw(std::string_view name) {
  param_name_ = std::string(name);
  cell_.Tagname = param_name_;
}

void TJSONParam::SetObjectDirection(TObjectDirection direction) {
  direction_ = direction;
  cell_.ObjectDirection = direction;
}

void TJSONParam::SetObjectValue(TObjectValue kind) {
  kind_ = kind;
  // binary_ follows IsBlobKind, so ovBytes and ovVarBytes are not flagged binary here.
  binary_ = IsBlobKind(kind);
}

void TJSONParam::SetEncoded(bool encoded) {
  encoded_ = encoded;
  cell_.Encoded = encoded;
}

// Public fields such as Encoding, TypeObject and JsonMode can change directly, so they are copied
// into the cell before every write and serialization.
void TJSONParam::SyncCell() const {
  cell_.Encoding = Encoding;
  cell_.Tagname = param_name_;
  cell_.TypeObject = TypeObject;
  cell_.ObjectDirection = direction_;
  cell_.ObjectValue = kind_;
  cell_.Encoded = encoded_;
  cell_.JsonMode = JsonMode;
  cell_.FloatDecimalFormat = FloatDecimalFormat;
}

void TJSONParam::CellReceive(std::optional<std::string_view> value) {
  SyncCell();
  cell_.WriteCell(value);
  // null_ is taken from the cell after the write, so it reflects what the cell actually stored.
  null_ = cell_.IsNull();
}

void TJSONParam::Clear() {
  null_ = true;
  // The cell is emptied, then SetValue with null_ set writes null again, which also resets the
  // encoded and binary flags.
  cell_.WriteCell(std::nullopt);
  SetValue({}, true);
}

void TJSONParam::SetValue(std::string_view value, bool encode) {
  encoded_ = encode;
  binary_ = IsBlobKind(kind_);
  // Empty or "null" text stores null only when the parameter is already null; on a non-null
  // parameter SetValue("") stores an empty text.
  if (null_ && (value.empty() || value == "null")) {
    CellReceive(std::nullopt);
  } else if (!encode || binary_) {
    CellReceive(value);
  } else {
    CellReceive(TextToBase64(value));
  }
  cell_.Binary = binary_;
}

void TJSONParam::SetDataValue(const TVariant& value, TObjectValue data_type) {
  // Empty variants and byte-like kinds are ignored and leave the current value in place.
  if (value.IsEmpty() || IsBinaryKind(data_type) || data_type == ovParadoxOle ||
      data_type == ovDBaseOle || data_type == ovTypedBinary || data_type == ovByte)
    return;
  SetObjectValue(data_type);
  // Untyped values are stored as encoded strings.
  if (data_type == ovUnknown || data_type == ovVariant) {
    encoded_ = true;
    SetObjectValue(ovString);
    SetValue(value.ToText(), true);
  } else if (IsTextKind(data_type)) {
    SetObjectValue(ovString);
    // Every text kind is stored as ovString and keeps the current encoded flag.
    SetValue(value.ToText(), encoded_);
  } else if (data_type == ovObject) {
    SetValue(value.ToText(), encoded_);
  } else if (IsIntegerKind(data_type)) {
    encoded_ = false;
    // Booleans go through BooleanToText; other integers are written as 64-bit decimals.
    const std::string text = data_type == ovBoolean ? BooleanToText(value.ToBoolean())
                                                    : std::to_string(value.ToInt64());
    SetValue(text, false);
  } else if (IsFloatKind(data_type)) {
    encoded_ = false;
    SetObjectValue(ovFloat);
    // Floats are stored under ovFloat in the wire form FloatTextToWire gives for the current
    // JsonMode and FloatDecimalFormat.
    SetValue(FloatTextToWire(FloatToText(value.ToDouble()), JsonMode, FloatDecimalFormat), false);
  } else if (IsDateKind(data_type)) {
    encoded_ = false;
    SetObjectValue(ovDateTime);
    // Dates are stored as wire seconds under ovDateTime.
    SetValue(std::to_string(DateTimeToWireSeconds(value.ToDateTime())), false);
  }
}

TVariant TJSONParam::GetNullValue(TObjectValue kind) {
  if (IsTextKind(kind)) return std::string();
  // The numeric and date kinds in these ranges and in this list read as integer 0 when they hold
  // no value.
  if ((kind >= ovSmallint && kind <= ovDateTime) || kind == ovAutoInc || kind == ovLargeint ||
      kind == ovTimeStamp || kind == ovFMTBcd || (kind >= ovOraTimeStamp && kind <= ovShortint) ||
      kind == ovExtended || kind == ovTimeStampOffset || kind == ovSingle)
    return std::int32_t{0};
  if (IsUnsupportedKind(kind) || kind == ovObject) return TVariant();
  // Any other kind, such as a binary one, reads as Null.
  return TVariant::Null();
}

TVariant TJSONParam::ParseIntegerText(TObjectValue kind) const {
  const std::string text = cell_.ReadText();
  // True only for "1" or "true" in any letter case; blank text gives false rather than a null.
  if (kind == ovBoolean) return text == "1" || SameTextAscii(text, "true");
  const std::string_view trimmed = TrimText(text);
  if (EmptyOrNull(trimmed)) return GetNullValue(kind);
  // ovLargeint and ovLongWord are parsed as 64-bit values, since their values can exceed 32 bits.
  if (kind == ovLargeint || kind == ovLongWord) return StrToInt64(trimmed);
  return StrToInt(trimmed);
}

TVariant TJSONParam::GetValue(TObjectValue kind) const {
  cell_.TypeObject = TypeObject;
  if (kind == ovUnknown || kind == ovVariant) return cell_.Value();
  if (IsTextKind(kind)) {
    const TVariant v = cell_.Value();
    if (v.IsNull()) return GetNullValue(kind);
    std::string text = v.ToText();
    const TObjectValue cell_kind = cell_.ObjectValue;
    // Decryption depends on the kind the cell stores, not the kind requested, and applies only to
    // these three string kinds.
    if (CriptOptions.Use &&
        (cell_kind == ovString || cell_kind == ovFixedChar || cell_kind == ovWideString))
      text = CriptOptions.Decrypt(text);
    return text;
  }
  if (IsIntegerKind(kind) || IsFloatKind(kind) || IsDateKind(kind)) {
    // When the requested kind is the stored kind, the cell's own typed value is returned;
    // otherwise the cell text is parsed.
    if (kind == cell_.ObjectValue) {
      const TVariant v = cell_.Value();
      return v.IsNull() ? GetNullValue(kind) : v;
    }
    if (cell_.IsNull()) return GetNullValue(kind);
    if (IsIntegerKind(kind)) return ParseIntegerText(kind);
    const std::string text = cell_.ReadText();
    if (EmptyOrNull(text)) return GetNullValue(kind);
    // Float text is turned from its wire form back to local text before StrToFloat reads it.
    if (IsFloatKind(kind)) return StrToFloat(WireToFloatText(TrimText(text)));
    return cell_.Value();
  }
  if (IsUnsupportedKind(kind) || kind == ovObject) return TVariant();
  if (cell_.Bytes().empty()) return GetNullValue(kind);
  // A binary cell holds Base64 text, which is decoded; otherwise the cell's bytes are used as they
  // are.
  std::string bytes = cell_.Binary ? Base64ToBytes(cell_.ReadText()) : cell_.Bytes();
  return TBytes(bytes.begin(), bytes.end());
}

TVariant TJSONParam::GetVariantValue() const {
  const TObjectValue kind = kind_;
  if (kind == ovUnknown || kind == ovVariant || kind == ovObject) return cell_.Value();
  // GUIDs read as text; unlike GetValue, decryption here does not depend on the stored kind.
  if (IsTextKind(kind) || kind == ovGuid) {
    if (null_) return std::string();
    std::string text = cell_.Value().ToText();
    if (CriptOptions.Use) text = CriptOptions.Decrypt(text);
    return text;
  }
  if (IsIntegerKind(kind) || IsFloatKind(kind)) {
    if (null_) return std::int32_t{0};
    if (cell_.ObjectValue == kind) {
      TVariant v = cell_.Value();
      if (v.IsText()) return TVariant::Null();  // an empty or "null" text
      return v;
    }
    return GetValue(kind);
  }
  if (IsDateKind(kind)) {
    if (null_) return TVariant::Null();
    return cell_.Value();
  }
  switch (kind) {
    case ovCursor: case ovADT: case ovArray: case ovReference: case ovDataSet:
    case ovInterface: case ovIDispatch: case ovConnection: case ovParams:
      return TVariant();
    default:
      break;
  }
  TVariant v = GetValue(kind);
  // A value that is not bytes, or empty bytes, reads as Null.
  if (!v.IsBytes() || v.If<TBytes>()->empty()) return TVariant::Null();
  return v;
}

std::string TJSONParam::AsString() const { return GetValue(ovString).ToText(); }

std::int32_t TJSONParam::AsInteger() const {
  const TVariant v = GetValue(ovInteger);
  // Unsupported kinds give an empty variant, read here as 0; the cast keeps the low 32 bits of the
  // 64-bit value.
  return v.IsEmpty() ? 0 : static_cast<std::int32_t>(v.ToInt64());
}

std::uint16_t TJSONParam::AsWord() const {
  const TVariant v = GetValue(ovWord);
  return v.IsEmpty() ? 0 : static_cast<std::uint16_t>(v.ToInt64());
}

std::uint32_t TJSONParam::AsLongWord() const {
  const TVariant v = GetValue(ovLongWord);
  return v.IsEmpty() ? 0 : static_cast<std::uint32_t>(v.ToInt64());
}

std::int64_t TJSONParam::AsLargeInt() const {
  const TVariant v = GetValue(ovLargeint);
  return v.IsEmpty() ? 0 : v.ToInt64();
}

bool TJSONParam::AsBoolean() const {
  const TVariant v = GetValue(ovBoolean);
  return !v.IsEmpty() && v.ToBoolean();
}

double TJSONParam::AsFloat() const {
  const TVariant v = GetValue(ovFloat);
  return v.IsEmpty() ? 0 : v.ToDouble();
}

float TJSONParam::AsSingle() const {
  const TVariant v = GetValue(ovSingle);
  return v.IsEmpty() ? 0.0f : static_cast<float>(v.ToDouble());
}

double TJSONParam::AsCurrency() const {
  const TVariant v = GetValue(ovCurrency);
  // Currency, BCD and FMTBCD values are rounded to four places both when read and when set;
  // 2.71828 becomes 2.7183.
  return v.IsEmpty() ? 0 : RoundCurrency(v.ToDouble());
}

void TJSONParam::SetAsCurrency(double value) { SetDataValue(RoundCurrency(value), ovCurrency); }

double TJSONParam::AsBCD() const {
  const TVariant v = GetValue(ovBCD);
  return v.IsEmpty() ? 0 : RoundCurrency(v.ToDouble());
}

void TJSONParam::SetAsBCD(double value) { SetDataValue(RoundCurrency(value), ovBCD); }

double TJSONParam::AsFMTBCD() const {
  const TVariant v = GetValue(ovFMTBcd);
  return v.IsEmpty() ? 0 : RoundCurrency(v.ToDouble());
}

void TJSONParam::SetAsFMTBCD(double value) { SetDataValue(RoundCurrency(value), ovFMTBcd); }

double TJSONParam::AsDateTime() const {
  const TVariant v = GetValue(ovDateTime);
  return v.IsEmpty() ? 0 : v.ToDateTime();
}

// The string value is decoded as Base64 into raw bytes.
std::string TJSONParam::AsByteString() const { return Base64ToBytes(AsString()); }

std::string TJSONParam::ToJSON() const {
  SyncCell();
  std::string t = cell_.ToJSON();
  if (JsonMode != jmPureJSON) return t;
  const std::string_view v = t;
  // Cell text containing a matched brace or bracket pair is taken as JSON already; anything else
  // is wrapped, so 42 for parameter P gives {"P" : "42"}.
  if ((v.find('{') != v.npos && v.find('}') != v.npos) ||
      (v.find('[') != v.npos && v.find(']') != v.npos))
    return t;
  std::string out;
  out.reserve(t.size() + param_name_.size() + 12);
  out += "{\"";
  out += EscapeJSONChars(param_name_);
  out += "\" : \"";
  out += t;
  out += "\"}";
  return out;
}

void TJSONParam::FromJSON(std::string_view json) {
  const std::string text = RemoveCrLf(json);
  const TWsJSONObject object(text);
  // Text with no pairs leaves the parameter unchanged.
  if (object.PairCount() == 0) return;
  std::string raw = ExtractRawParamValue(text);
  // The pairs are read by position: type object, direction, encoded flag, kind, then the fifth
  // pair's name, lower-cased, as the parameter name.
  TypeObject = TextToTypeObject(object.GetPair(0).Value);
  SetObjectDirection(TextToObjectDirection(object.GetPair(1).Value));
  SetEncoded(TextToEncoded(object.GetPair(2).Value));
  SetObjectValue(TextToObjectValue(object.GetPair(3).Value));
  SetParamNameRaw(LowerAscii(object.GetPair(4).Name));
  // GUID values come Base64-encoded and are decoded before they are stored.
  if (kind_ == ovGuid) raw = Base64ToText(raw);
  // Here binary_ follows IsBinaryKind, which also covers ovBytes and ovVarBytes, unlike
  // SetObjectValue.
  binary_ = IsBinaryKind(kind_);
  CellReceive(raw);
  cell_.Binary = binary_;
}

void TJSONParam::CopyFrom(const TJSONParam& source) {
  TypeObject = source.TypeObject;
  SetObjectDirection(source.direction_);
  SetEncoded(source.encoded_);
  SetObjectValue(source.kind_);
  SetParamNameRaw(source.param_name_);
  // Binary values are copied through a byte stream, which leaves the copy with kind ovBlob because
  // LoadFromStream sets it.
  if (IsBinaryKind(source.kind_)) {
    TMemoryStream bytes;
    source.SaveToStream(bytes);
    LoadFromStream(&bytes, true);
  } else if (IsDateKind(source.kind_) && !source.null_) {
    // Dates travel as wire seconds; a formatted text would not read back as a date.
    const TVariant v = source.GetVariantValue();
    if (const auto* d = v.If<TDateTime>())
      SetValue(std::to_string(DateTimeToWireSeconds(d->days)), encoded_);
    else
      SetValue(v.ToText(), encoded_);
  } else {
    SetValue(source.GetVariantValue().ToText(), encoded_);
  }
}

void TJSONParam::Assign(const TJSONParam* source) {
  // A null source throws instead of being ignored.
  if (source == nullptr) throw Exception("Invalid WsParam");
  JsonMode = source->JsonMode;
  cell_.JsonMode = source->JsonMode;
  SetEncoded(source->encoded_);
  binary_ = IsBlobKind(source->kind_);
  cell_.ObjectValue = source->kind_;
  // Only these three kinds are copied as bytes; other binary kinds go through SetVariantValue.
  if (source->kind_ == ovBytes || source->kind_ == ovBlob || source->kind_ == ovStream) {
    TMemoryStream bytes;
    source->SaveToStream(bytes);
    LoadFromStream(&bytes, true);
  } else {
    SetVariantValue(source->GetVariantValue());
  }
}

void TJSONParam::LoadFromParam(const TDBParam& param) {
  const TFieldType type = param.DataType;
  // null_ is set before SetValue, so the empty text is stored as null.
  if (param.IsNull()) {
    null_ = true;
    SetValue({}, true);
  } else if (type == ftString || type == ftMemo || type == ftFmtMemo || type == ftFixedChar ||
             type == ftWideString || type == ftGuid || type == ftWideMemo) {
    // Memo kinds are stored as plain text and other text kinds Base64-encoded; the final encoded
    // flag is set below from the kind.
    encoded_ = !(type == ftMemo || type == ftFmtMemo || type == ftWideMemo);
    SetValue(param.Value.ToText(), encoded_);
    encoded_ = true;
  } else if (type == ftSmallint || type == ftInteger || type == ftFloat || type == ftCurrency ||
             type == ftBCD || type == ftAutoInc || type == ftLargeint || type == ftFMTBcd ||
             type == ftLongWord || type == ftShortint || type == ftExtended || type == ftSingle) {
    // Integer types also go through FloatTextToWire along with floats.
    SetValue(FloatTextToWire(param.Value.ToText(), JsonMode, FloatDecimalFormat), false);
  } else if (type == ftBytes || type == ftVarBytes || type == ftBlob || type == ftGraphic ||
             type == ftOraBlob || type == ftOraClob) {
    TMemoryStream bytes(param.Value.ToText());
    LoadFromStream(&bytes, true);
    encoded_ = false;
  } else if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp) {
    SetValue(std::to_string(DateTimeToWireSeconds(param.Value.ToDateTime())), false);
  } else if (type == ftBoolean) {
    SetValue(BooleanToText(param.Value.ToBoolean()), false);
  }
  // Kind, name and encoded flag are set after the value; encoded ends true only for string, GUID,
  // wide string and blob-like kinds.
  SetObjectValue(FieldTypeToObjectValue(type));
  SetParamNameRaw(param.Name);
  SetEncoded(kind_ == ovString || kind_ == ovBlob || kind_ == ovGraphic ||
             kind_ == ovWideString || kind_ == ovOraBlob || kind_ == ovOraClob ||
             kind_ == ovGuid || kind_ == ovStream);
  cell_.ObjectValue = kind_;
}

void TJSONParam::SaveFromParam(TDBParam* param) const {
  if (param == nullptr) return;
  // A null parameter clears the target first; the target's value is still assigned below.
  if (null_) param->Clear();
  if (kind_ == ovBytes || kind_ == ovBlob || kind_ == ovStream) {
    TMemoryStream bytes;
    SaveToStream(bytes);
    // These three kinds always reach the database parameter as ftBlob bytes.
    param->DataType = ftBlob;
    const std::string_view b = bytes.Bytes();
    param->Value = TBytes(b.begin(), b.end());
  } else {
    param->Value = GetVariantValue();
  }
}

void TJSONParam::LoadFromStream(TMemoryStream* stream, bool /*encode*/) {
  // Any stream load makes the parameter an encoded ovBlob holding Base64; a null stream stores an
  // empty value, which stays null if the parameter already was.
  SetObjectValue(ovBlob);
  encoded_ = true;
  binary_ = true;
  SetValue(stream != nullptr ? StreamToBase64(*stream) : std::string(), true);
  cell_.Binary = true;
}

std::unique_ptr<TMemoryStream> TJSONParam::SaveToStream() const {
  return Base64ToStream(AsString());
}

void TJSONParam::SaveToStream(TMemoryStream& stream) const {
  stream.Write(Base64ToBytes(AsString()));
  // Rewinds so the caller reads the bytes from the start.
  stream.Rewind();
}

void TJSONParam::StringToBytes(std::string_view value, bool encode) {
  SetObjectValue(ovBlob);
  binary_ = true;
  // The text is converted to code-page bytes before Base64, so characters the code page lacks
  // become "?".
  SetValue(BytesToBase64(TWireLocale::Instance().Utf8ToAnsi(value)), encode);
  cell_.Binary = true;
  cell_.Encoded = encoded_;
}

void TJSONParam::SaveToFile(const std::string& file_name) const {
  // A file that cannot be opened leaves the stream failed, so the check after the write also
  // reports it.
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  const std::string json = ToJSON();
  out.write(json.data(), static_cast<std::streamsize>(json.size()));
  if (!out) throw Exception("Cannot write file " + file_name);
}

// ---------------------------------------------------------------------------------------------
// TWsParams

int TWsParams::Add(std::unique_ptr<TJSONParam> item) {
  if (!item) throw Exception("Invalid WsParam");
  // The list's encoding, JSON mode and crypt options overwrite the item's own, so they are
  // effectively list-wide.
  item->Encoding = Encoding;
  item->JsonMode = JsonMode;
  item->CriptOptions = CriptOptions;
  items_.push_back(std::move(item));
  return Count() - 1;
}

TJSONParam& TWsParams::CreateParam(std::string_view param_name, std::string_view value) {
  auto param = std::make_unique<TJSONParam>(Encoding);
  param->SetParamName(param_name);
  // An empty value leaves the new parameter without a value.
  if (!value.empty()) param->SetAsString(value);
  TJSONParam& ref = *param;
  Add(std::move(param));
  return ref;
}

TJSONParam* TWsParams::GetRec(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TWsParams::PutRec(int index, std::unique_ptr<TJSONParam> item) {
  // Out-of-range indexes and null items are ignored; the replaced parameter is destroyed.
  if (index < 0 || index >= Count() || !item) return;
  items_[static_cast<std::size_t>(index)] = std::move(item);
}

TJSONParam* TWsParams::GetRecName(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& p : items_)
    if (SameTextAscii(p->ParamName(), name) || SameTextAscii(p->Alias, name)) return p.get();
  return nullptr;
}

void TWsParams::PutRecName(std::string_view name, std::unique_ptr<TJSONParam> item) {
  if (!name.empty()) {
    for (auto& p : items_) {
      if (SameTextAscii(p->ParamName(), name) || SameTextAscii(p->Alias, name)) {
        // A match with a null item keeps the existing parameter.
        if (item) p = std::move(item);
        return;
      }
    }
  }
  // With no match, or an empty name, a new empty parameter is appended and item is discarded.
  auto param = std::make_unique<TJSONParam>(Encoding);
  param->SetParamName(name);
  Add(std::move(param));
}

void TWsParams::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TWsParams::Delete(const TJSONParam* param) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == param) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void TWsParams::Clear() {
  while (!items_.empty()) items_.pop_back();
}

int TWsParams::CountInParams() const {
  int n = 0;
  for (const auto& p : items_)
    if (p->ObjectDirection() == odIN || p->ObjectDirection() == odINOUT) ++n;
  return n;
}

int TWsParams::CountOutParams() const {
  int n = 0;
  for (const auto& p : items_)
    if (p->ObjectDirection() == odOUT || p->ObjectDirection() == odINOUT) ++n;
  return n;
}

bool TWsParams::ParamsReturn() const { return CountOutParams() > 0; }

// Only current parameters change; the list's own options are not updated, so a later Add applies
// the list's options.
void TWsParams::SetCriptOptions(bool use, std::string_view key) {
  for (auto& p : items_) {
    p->CriptOptions.Use = use;
    p->CriptOptions.Key = std::string(key);
  }
}

void TWsParams::CopyFrom(const TWsParams& source) {
  if (&source == this) return;
  Clear();
  for (const auto& p : source.items_) {
    // The copy starts with the source's encoding, but Add then replaces it with this list's.
    auto copy = std::make_unique<TJSONParam>(source.Encoding);
    copy->CopyFrom(*p);
    Add(std::move(copy));
  }
}

void TWsParams::LoadFromParams(const std::vector<TDBParam>& params) {
  Clear();
  for (const TDBParam& db : params) {
    auto param = std::make_unique<TJSONParam>(Encoding);
    param->LoadFromParam(db);
    Add(std::move(param));
  }
}

std::string TWsParams::ToJSON() const {
  std::string out;
  bool first = true;
  for (const auto& p : items_) {
    // Parameters of unknown kind are left out; the list's JsonMode is pushed onto each one before
    // it is serialized.
    if (p->ObjectValue() == ovUnknown) continue;
    p->JsonMode = JsonMode;
    if (!first) out += ", ";
    out += p->ToJSON();
    first = false;
  }
  // A list with nothing written serializes as "null".
  return first ? std::string("null") : out;
}

// ---------------------------------------------------------------------------------------------
// TStringStreamList

int TStringStreamList::Add(std::unique_ptr<TStringStream> stream) {
  items_.push_back(std::move(stream));
  return Count() - 1;
}

void TStringStreamList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TStringStreamList::Clear() {
  while (!items_.empty()) items_.pop_back();
}

TStringStream* TStringStreamList::Items(int index) const {
  // Out-of-range indexes give nullptr rather than throwing.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TStringStreamList::SetItems(int index, std::unique_ptr<TStringStream> stream) {
  // Out-of-range indexes are ignored; a null stream may be stored.
  if (index < 0 || index >= Count()) return;
  items_[static_cast<std::size_t>(index)] = std::move(stream);
}

}  // namespace quitandeiro
