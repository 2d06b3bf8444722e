// Reading a parameter list from its JSON text, and from the binary-request form whose elements
// carry database parameters as Base64 property lists.
#include <cstring>

#include "wire/encoding.h"
#include "wire/errors.h"
#include "wire/json_access.h"
#include "wire/locale.h"
#include "wire/param_index.h"
#include "wire/params.h"
#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

std::uint32_t ReadU32(TMemoryStream& s) {
  unsigned char b[4];
  s.ReadBuffer(b, 4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

std::string ReadBytes(TMemoryStream& s, std::size_t n) {
  if (n > s.Remaining()) throw EReadError("Stream read error");
  std::string out(n, '\0');
  s.ReadBuffer(out.data(), n);
  return out;
}

// One string of a property list: a type byte and its data, returned as UTF-8.
std::string ReadPropertyString(TMemoryStream& s) {
  unsigned char type = 0;
  s.ReadBuffer(&type, 1);
  switch (type) {
    case 6: {
      unsigned char len = 0;
      s.ReadBuffer(&len, 1);
      return TWireLocale::Instance().AnsiToUtf8(ReadBytes(s, len));
    }
    case 12:
      return TWireLocale::Instance().AnsiToUtf8(ReadBytes(s, ReadU32(s)));
    case 18: {
      const std::uint32_t units = ReadU32(s);
      if (units > s.Remaining() / 2) throw EReadError("Stream read error");
      const std::string raw = ReadBytes(s, std::size_t{units} * 2);
      std::string out;
      out.reserve(units);
      {
        Utf16Joiner joiner(out);
        for (std::size_t i = 0; i < raw.size(); i += 2)
          joiner.Unit(static_cast<std::uint16_t>(static_cast<unsigned char>(raw[i]) |
                                                 static_cast<unsigned char>(raw[i + 1]) << 8));
      }
      return out;
    }
    case 20:
      return SanitizeUtf8(ReadBytes(s, ReadU32(s)));
    default:
      throw EReadError("Invalid property value type " + std::to_string(type));
  }
}

// Applies one property list to the database parameter that serves every element in turn.
void ApplyPropertyList(std::string_view bytes, TDBParam& param) {
  TMemoryStream s{std::string(bytes)};
  unsigned char marker = 0;
  s.ReadBuffer(&marker, 1);
  if (marker != 1) throw EReadError("Invalid property list");
  while (true) {
    if (s.Remaining() == 0) throw EReadError("Stream read error");
    if (s.Bytes()[static_cast<std::size_t>(s.Position())] == 0) break;
    const std::string name = ReadPropertyString(s);
    const std::string value = ReadPropertyString(s);
    if (SameTextAscii(name, "Name")) {
      param.Name = value;
    } else if (SameTextAscii(name, "DataType")) {
      param.DataType = TextToFieldType(value);
    } else if (SameTextAscii(name, "ParamType")) {
      param.ParamType = TextToParamType(value);
    } else if (SameTextAscii(name, "Precision")) {
      param.Precision = StrToInt(value);
    } else if (SameTextAscii(name, "NumericScale")) {
      param.NumericScale = StrToInt(value);
    } else if (SameTextAscii(name, "Size")) {
      param.Size = StrToInt(value);
    } else if (SameTextAscii(name, "Value")) {
      param.Value = value;
    }
    // Other published properties of the database layer carry nothing the service uses.
  }
}

}  // namespace

void TWsParams::FromJSON(std::string_view json, bool binary_request) {
  Clear();
  if (json.empty() || SameTextAscii(json, "null")) return;

  // The parameter an element names: a new one is appended, and the first of that name filled.
  TParamNameIndex index(*this);
  const auto target = [this, &index](const std::string& name) -> TJSONParam& {
    index.Appended(&CreateParam(name));
    TJSONParam* param = index.Find(name);
    if (param == nullptr) throw Exception("Invalid WsParam");
    return *param;
  };

  if (!binary_request) {
    std::string text;
    text.reserve(json.size() + 12);
    text += "{\"PARAMS\":[";
    text += json;
    text += "]}";
    const TWsJSONArray elements = TWsJSONObject(text).OpenArray("PARAMS");
    for (int i = 0; i < elements.ElementCount(); ++i) {
      const TWsJSONObject element = elements.GetObject(i);
      if (element.PairCount() < 5) throw Exception("Invalid WsParam");
      const TWsJSONPair member = element.GetPair(4);
      const std::string name = LowerAscii(member.Name);
      TJSONParam& param = target(name);
      param.SetParamName(name);
      param.SetObjectDirection(TextToObjectDirection(element.GetPair(1).Value));
      param.SetObjectValue(TextToObjectValue(element.GetPair(3).Value));
      param.SetEncoded(TextToEncoded(element.GetPair(2).Value));
      const TObjectValue kind = param.ObjectValue();
      if ((kind == ovString || kind == ovWideString || kind == ovGuid) && param.Encoded())
        param.SetValue(Base64ToText(member.Value), true);
      else
        param.SetValue(member.Value, param.Encoded());
    }
    return;
  }

  const TWsJSONArray elements{TWsJSONObject(json)};
  TDBParam db;  // one database parameter serves every element, so omitted properties carry over
  for (int i = 0; i < elements.ElementCount(); ++i) {
    const TWsJSONObject element = elements.GetObject(i);
    if (element.PairCount() < 5) throw Exception("Invalid WsParam");
    const std::string name = LowerAscii(element.GetPair(4).Name);
    ApplyPropertyList(Base64ToBytes(element.GetPair(0).Value), db);
    TJSONParam& param = target(name);
    // The element created a parameter that the name already had: keep the list's one.
    if (TJSONParam* last = GetRec(Count() - 1); last != &param) {
      index.Removing(last);
      Delete(last);
    }
    param.SetParamName(db.Name);
    param.SetObjectValue(FieldTypeToObjectValue(db.DataType));
    param.LoadFromParam(db);
  }
}

}  // namespace quitandeiro
