// The dataset role of TJSONValue: the JSON text in which every query answer travels, written
// straight from a forward cursor into one growing text.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wire/dataset.h"
#include "wire/errors.h"
#include "wire/json_value.h"
#include "wire/locale.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 written straight into the output, saving a temporary per value.
void AppendBase64(std::string& out, std::string_view bytes) {
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  out.resize(start + (n + 2) / 3 * 4);
  char* o = out.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | std::uint32_t{in[i + 2]};
    o[0] = kBase64Alphabet[v >> 18];
    o[1] = kBase64Alphabet[(v >> 12) & 63];
    o[2] = kBase64Alphabet[(v >> 6) & 63];
    o[3] = kBase64Alphabet[v & 63];
    o += 4;
  }
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16;
    o[0] = kBase64Alphabet[v >> 18];
    o[1] = kBase64Alphabet[(v >> 12) & 63];
    o[2] = '=';
    o[3] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
    o[0] = kBase64Alphabet[v >> 18];
    o[1] = kBase64Alphabet[(v >> 12) & 63];
    o[2] = kBase64Alphabet[(v >> 6) & 63];
    o[3] = '=';
  }
}

// Characters that EscapeJSONText copies unchanged ("/" aside, which depends on its neighbour).
struct SafeTextTable {
  bool safe[256]{};
  constexpr SafeTextTable() {
    for (char c : std::string_view(" !$'()*-.@_")) safe[static_cast<unsigned char>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) safe[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) safe[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) safe[c] = true;
  }
};
constexpr SafeTextTable kSafeText;

// Characters that EscapeJSONChars rewrites.
constexpr bool NeedsCharEscape(unsigned char c) {
  return c == '\\' || c == '"' || c == '/' || c == '\b' || c == '\t' || c == '\n' || c == '\f' ||
         c == '\r';
}

// Most texts need no escaping at all: those are copied without building an escaped copy.
void AppendEscapedText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (!kSafeText.safe[static_cast<unsigned char>(c)]) {
      out += EscapeJSONText(text);
      return;
    }
  }
  out += text;
}

void AppendEscapedChars(std::string& out, std::string_view text) {
  for (char c : text) {
    if (NeedsCharEscape(static_cast<unsigned char>(c))) {
      out += EscapeJSONChars(text);
      return;
    }
  }
  out += text;
}

// Names go into the text as they are; one holding a quote, a backslash or a control character
// is escaped so that it cannot break the document.
void AppendName(std::string& out, std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '"' || u == '\\' || u < 0x20) {
      out += EscapeJSONChars(name);
      return;
    }
  }
  out += name;
}

template <typename T>
void AppendInteger(std::string& out, T value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// A number text of the dataset ("." as separator) with the separator replaced.
void AppendNumberText(std::string& out, std::string_view text, std::string_view separator) {
  for (char c : text) {
    if (c == '.')
      out += separator;
    else
      out.push_back(c);
  }
}

// --- Date-time formats -------------------------------------------------------------------

struct DateTimeParts {
  std::int64_t year;
  int month, day, hour, minute, second, millisecond;
};

// The calendar of a day count. As with the system's date-times, the integral part is the day
// and the fraction, whatever the sign, is the time of day.
DateTimeParts DecodeDays(double days) {
  double whole = std::trunc(days);
  std::int64_t ms = std::llround(std::fabs(days - whole) * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += 1;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  const std::int64_t z = static_cast<std::int64_t>(whole) - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTimeParts p{};
  p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.year = yoe + era * 400 + (p.month <= 2 ? 1 : 0);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view what) {
  return text.size() - pos >= what.size() && SameTextAscii(text.substr(pos, what.size()), what);
}

// One piece of a date-time format: a specifier run ("yyyy", "hh", "am/pm") or a literal.
struct FormatToken {
  enum Kind : std::uint8_t {
    kLiteral,
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
    kSecond,
    kMilli,
    kAmPm,
    kAP
  } kind;
  std::size_t begin, end;  // in the format text
  std::size_t run;         // letters of the run
  // The text a literal writes, as offsets so that copies of a format stay valid.
  std::size_t literal_begin = 0, literal_size = 0;
};

bool IsDateToken(FormatToken::Kind k) {
  return k == FormatToken::kYear || k == FormatToken::kMonth || k == FormatToken::kDay;
}
bool IsTimeToken(FormatToken::Kind k) {
  return k != FormatToken::kLiteral && !IsDateToken(k);
}

// Splits a format into tokens. Letters of the specifier set are read in runs; "m" after an
// hour is minutes; text in single or double quotes and every other character is literal.
std::vector<FormatToken> TokenizeFormat(std::string_view f) {
  std::vector<FormatToken> tokens;
  bool after_hour = false;
  std::size_t i = 0;
  while (i < f.size()) {
    const std::size_t begin = i;
    const char c = LowerChar(f[i]);
    if (f[i] == '"' || f[i] == '\'') {
      const std::size_t close = f.find(f[i], i + 1);
      const std::size_t end = close == std::string_view::npos ? f.size() : close + 1;
      const std::size_t body_end = close == std::string_view::npos ? f.size() : close;
      tokens.push_back({FormatToken::kLiteral, begin, end, 0, i + 1, body_end - i - 1});
      i = end;
      continue;
    }
    if (c == 'a' && StartsWithNoCase(f, i, "am/pm")) {
      tokens.push_back({FormatToken::kAmPm, begin, i + 5, 5});
      i += 5;
      continue;
    }
    if (c == 'a' && StartsWithNoCase(f, i, "a/p")) {
      tokens.push_back({FormatToken::kAP, begin, i + 3, 3});
      i += 3;
      continue;
    }
    FormatToken::Kind kind;
    switch (c) {
      case 'y':
        kind = FormatToken::kYear;
        break;
      case 'm':
        kind = after_hour ? FormatToken::kMinute : FormatToken::kMonth;
        break;
      case 'd':
        kind = FormatToken::kDay;
        break;
      case 'h':
        kind = FormatToken::kHour;
        break;
      case 'n':
        kind = FormatToken::kMinute;
        break;
      case 's':
        kind = FormatToken::kSecond;
        break;
      case 'z':
        kind = FormatToken::kMilli;
        break;
      default:
        kind = FormatToken::kLiteral;
        break;
    }
    if (kind == FormatToken::kLiteral) {
      tokens.push_back({kind, begin, i + 1, 0, i, 1});
      ++i;
      continue;
    }
    while (i < f.size() && LowerChar(f[i]) == c) ++i;
    after_hour = kind == FormatToken::kHour;
    tokens.push_back({kind, begin, i, i - begin});
  }
  return tokens;
}

void AppendPadded(std::string& out, std::int64_t value, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int pad = width - static_cast<int>(r.ptr - buf); pad > 0; --pad) out.push_back('0');
  out.append(buf, r.ptr);
}

// Formats a date-time. Supported: y/yy (two-digit year), yyy+ (full year), m/mm and d/dd
// (longer runs as two digits: month and weekday names are not written), h/hh, n/nn (or m/mm
// after an hour), s/ss, z/zzz, "am/pm" and "a/p" (12-hour clock, written in the letter case of
// the format), quoted literals. "/" and ":" are written as they are.
class DateTimeFormat {
 public:
  DateTimeFormat() = default;
  explicit DateTimeFormat(std::string_view format)
      : format_(format), tokens_(TokenizeFormat(format_)) {
    for (const auto& t : tokens_)
      if (t.kind == FormatToken::kAmPm || t.kind == FormatToken::kAP) twelve_hour_ = true;
  }

  bool Empty() const { return format_.empty(); }

  void Append(std::string& out, double days) const {
    // Beyond 9999-12-31 (and before year 1) there is no calendar date to write.
    if (!std::isfinite(days) || days >= 2958466.0 || days <= -693594.0)
      throw EConvertError("Invalid date-time value");
    const DateTimeParts p = DecodeDays(days);
    for (const auto& t : tokens_) {
      const auto pad = [&t](int two) { return t.run >= 2 ? two : 1; };
      switch (t.kind) {
        case FormatToken::kLiteral:
          out.append(format_, t.literal_begin, t.literal_size);
          break;
        case FormatToken::kYear:
          if (t.run <= 2)
            AppendPadded(out, p.year % 100, 2);
          else
            AppendPadded(out, p.year, 4);
          break;
        case FormatToken::kMonth:
          AppendPadded(out, p.month, pad(2));
          break;
        case FormatToken::kDay:
          AppendPadded(out, p.day, pad(2));
          break;
        case FormatToken::kHour: {
          int h = p.hour;
          if (twelve_hour_) {
            h %= 12;
            if (h == 0) h = 12;
          }
          AppendPadded(out, h, pad(2));
          break;
        }
        case FormatToken::kMinute:
          AppendPadded(out, p.minute, pad(2));
          break;
        case FormatToken::kSecond:
          AppendPadded(out, p.second, pad(2));
          break;
        case FormatToken::kMilli:
          AppendPadded(out, p.millisecond, pad(3));
          break;
        case FormatToken::kAmPm:
          out += std::string_view(format_).substr(t.begin + (p.hour < 12 ? 0 : 3), 2);
          break;
        case FormatToken::kAP:
          out += std::string_view(format_).substr(t.begin + (p.hour < 12 ? 0 : 2), 1);
          break;
      }
    }
  }

  // The date-only and time-only parts of a combined format: the two are cut at the boundary
  // between the first run of date specifiers and the first run of time specifiers, and the
  // separator between them (blanks, a quoted "T") belongs to neither. A format without time
  // specifiers has no time part and one without date specifiers no date part.
  void Split(DateTimeFormat& date_part, DateTimeFormat& time_part) const {
    std::size_t first_date = tokens_.size(), first_time = tokens_.size();
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (first_date == tokens_.size() && IsDateToken(tokens_[i].kind)) first_date = i;
      if (first_time == tokens_.size() && IsTimeToken(tokens_[i].kind)) first_time = i;
    }
    if (first_time == tokens_.size()) {
      date_part = *this;
      time_part = {};
      return;
    }
    if (first_date == tokens_.size()) {
      date_part = {};
      time_part = *this;
      return;
    }
    const bool date_first = first_date < first_time;
    const std::size_t second = date_first ? first_time : first_date;
    // The first part ends with the last specifier before the second part begins.
    std::size_t last = 0;
    for (std::size_t i = 0; i < second; ++i)
      if (tokens_[i].kind != FormatToken::kLiteral) last = i;
    const std::string_view f = format_;
    const DateTimeFormat first(f.substr(0, tokens_[last].end));
    const DateTimeFormat rest(f.substr(tokens_[second].begin));
    date_part = date_first ? first : rest;
    time_part = date_first ? rest : first;
  }

 private:
  std::string format_;
  std::vector<FormatToken> tokens_;
  bool twelve_hour_ = false;
};

// --- Dataset JSON --------------------------------------------------------------------------

// How one field's values are written, decided once per field.
enum class ValueRule : std::uint8_t {
  kInteger,
  kBoolean,
  kFloat,
  kBinary,
  kText,
  kMemo,
  kDate,
  kTime,
  kDateTime,
  kOther
};

ValueRule RuleOf(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
      return ValueRule::kInteger;
    case ftBoolean:
      return ValueRule::kBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
      return ValueRule::kFloat;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftOraClob:
      return ValueRule::kBinary;
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return ValueRule::kText;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
      return ValueRule::kMemo;
    case ftDate:
      return ValueRule::kDate;
    case ftTime:
      return ValueRule::kTime;
    case ftDateTime:
    case ftTimeStamp:
      return ValueRule::kDateTime;
    default:
      return ValueRule::kOther;
  }
}

bool IsFloatOrBcd(TFieldType type) {
  return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd ||
         type == ftExtended || type == ftSingle;
}

void AppendFieldDefinition(std::string& out, const TFieldDef& f) {
  const bool float_or_bcd = IsFloatOrBcd(f.DataType);
  // Size carries the total digits of BCD types and the display precision of float types;
  // Precision carries their decimals.
  const int size = float_or_bcd ? f.Precision : f.Size;
  const int precision = float_or_bcd ? f.Size : 0;
  const auto flag = [](bool on) { return on ? "S" : "N"; };
  out += "{\"Field\":\"";
  AppendName(out, f.Name);
  out += "\", \"Type\":\"";
  out += FieldTypeToText(f.DataType);
  out += "\", \"Primary\":\"";
  out += flag(f.InPrimaryKey);
  out += "\", \"Required\":\"";
  out += flag(f.Required);
  out += "\", \"Size\":";
  AppendInteger(out, size);
  out += ", \"Precision\":";
  AppendInteger(out, precision);
  out += ", \"ReadOnly\":\"";
  out += flag(f.ReadOnly);
  out += "\", \"Autogeneration\":\"";
  out += flag(f.AutoGenerated);
  out += "\"}";
}

struct WriterOptions {
  bool envelope = true;  // jmEnvelope and jmUndefined: lines of bare values
  bool encoded = false;
  bool utf8_special_chars = true;
  bool header_lowercase = false;
  std::string_view number_separator = "D";
  bool quote_numbers = true;
  DateTimeFormat date_time, date_only, time_only;
};

class RecordWriter {
 public:
  RecordWriter(TDataSet& dataset, const WriterOptions& options)
      : dataset_(dataset), options_(options) {
    const auto& fields = dataset.Fields();
    rules_.reserve(fields.size());
    for (const auto& f : fields) rules_.push_back(RuleOf(f.DataType));
    if (!options.envelope) {
      // Keys of pure JSON records, made once: "NAME": with the separator of the field before.
      keys_.reserve(fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string key = i == 0 ? "\"" : ", \"";
        AppendName(key, options.header_lowercase ? LowerAscii(fields[i].Name) : fields[i].Name);
        key += "\": ";
        keys_.push_back(std::move(key));
      }
    }
  }

  // Writes every record from the current one to the end; returns how many.
  std::int64_t WriteAll(std::string& out) {
    std::int64_t line = 0;
    while (!dataset_.Eof()) {
      if (line > 0) out += ", ";
      if (options_.envelope) {
        out += "{\"line";
        AppendInteger(out, line);
        out += "\":[";
        for (int i = 0; i < static_cast<int>(rules_.size()); ++i) {
          if (i > 0) out += ", ";
          WriteValue(out, i);
        }
        out += "]}";
      } else {
        out.push_back('{');
        for (int i = 0; i < static_cast<int>(rules_.size()); ++i) {
          out += keys_[static_cast<std::size_t>(i)];
          WriteValue(out, i);
        }
        out.push_back('}');
      }
      ++line;
      dataset_.Next();
    }
    return line;
  }

 private:
  void WriteQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    out += text;
    out.push_back('"');
  }

  void WriteText(std::string& out, int field, bool always_base64) {
    const std::string text = dataset_.AsString(field);
    out.push_back('"');
    if (options_.envelope && (options_.encoded || always_base64)) {
      AppendBase64(out, text);
    } else if (!options_.envelope && options_.encoded) {
      AppendBase64(out, EscapeJSONChars(text));
    } else if (options_.utf8_special_chars) {
      AppendEscapedText(out, text);
    } else {
      AppendEscapedChars(out, text);
    }
    out.push_back('"');
  }

  void WriteDate(std::string& out, int field, const DateTimeFormat& format) {
    const double value = dataset_.AsDateTime(field);
    out.push_back('"');
    if (format.Empty())
      AppendInteger(out, DateTimeToWireSeconds(value));
    else
      format.Append(out, value);
    out.push_back('"');
  }

  void WriteValue(std::string& out, int field) {
    if (dataset_.IsNull(field)) {
      out += "null";
      return;
    }
    switch (rules_[static_cast<std::size_t>(field)]) {
      case ValueRule::kInteger:
        AppendInteger(out, dataset_.AsLargeInt(field));
        break;
      case ValueRule::kBoolean:
        out += dataset_.AsBoolean(field) ? "true" : "false";
        break;
      case ValueRule::kFloat: {
        const std::string text = dataset_.AsString(field);
        if (options_.quote_numbers) out.push_back('"');
        AppendNumberText(out, text, options_.number_separator);
        if (options_.quote_numbers) out.push_back('"');
        break;
      }
      case ValueRule::kBinary:
        out.push_back('"');
        AppendBase64(out, dataset_.AsBytes(field));
        out.push_back('"');
        break;
      case ValueRule::kText:
        WriteText(out, field, false);
        break;
      case ValueRule::kMemo:
        WriteText(out, field, options_.envelope);
        break;
      case ValueRule::kDate:
        WriteDate(out, field, options_.date_only);
        break;
      case ValueRule::kTime:
        WriteDate(out, field, options_.time_only);
        break;
      case ValueRule::kDateTime:
        WriteDate(out, field, options_.date_time);
        break;
      case ValueRule::kOther:
        WriteQuoted(out, dataset_.AsString(field));
        break;
    }
  }

  TDataSet& dataset_;
  const WriterOptions& options_;
  std::vector<ValueRule> rules_;
  std::vector<std::string> keys_;
};

}  // namespace

void TJSONValue::LoadFromDataset(std::string_view table_name, TDataSet& dataset, bool encoded_value,
                                 TJsonMode json_mode, std::string_view date_time_format,
                                 std::string_view delimiter_format, bool data_type,
                                 bool header_lowercase) {
  WriterOptions options;
  options.envelope = json_mode != jmPureJSON;
  options.encoded = encoded_value;
  options.utf8_special_chars = Utf8SpecialChars;
  options.header_lowercase = header_lowercase;
  if (!options.envelope) {
    options.number_separator = delimiter_format.empty() ? "." : delimiter_format;
    // A separator other than "." would make a bare number invalid JSON.
    options.quote_numbers = !data_type && !delimiter_format.empty() && delimiter_format != ".";
  }
  if (!date_time_format.empty()) {
    options.date_time = DateTimeFormat(date_time_format);
    options.date_time.Split(options.date_only, options.time_only);
  }

  std::string tag(table_name);
  if (json_mode == jmEnvelope && TrimText(tag).empty()) tag = "rsttable";
  tag = LowerAscii(tag);

  // The text is built inside the pair of quotes the cell keeps around a dataset, so that it
  // becomes the stored bytes without another copy.
  const auto& fields = dataset.Fields();
  std::string text;
  text.reserve(4096 + fields.size() * 160);
  text.push_back('"');
  std::size_t records_begin;
  if (options.envelope) {
    text += "{\"fields\":[";
    const std::size_t defs_begin = text.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ", ";
      AppendFieldDefinition(text, fields[i]);
    }
    if (header_lowercase) {
      for (std::size_t i = defs_begin; i < text.size(); ++i) text[i] = LowerChar(text[i]);
    }
    text += "], \"buildside\":\"D\"}, {\"lines\":[";
    records_begin = text.size();
  } else if (!tag.empty()) {
    text += "{\"";
    AppendName(text, tag);
    text += "\": [";
    records_begin = text.size();
  } else {
    text.push_back('[');
    records_begin = text.size();
  }

  RecordWriter(dataset, options).WriteAll(text);

  if (options.envelope && Encoding != esUtf8) {
    // Records pass through the ANSI code page first: what it cannot hold is lost there.
    const TWireLocale& locale = TWireLocale::Instance();
    const std::string records =
        locale.AnsiToUtf8(locale.Utf8ToAnsi(std::string_view(text).substr(records_begin)));
    text.resize(records_begin);
    text += records;
  }
  if (options.envelope)
    text += "]}";
  else if (!tag.empty())
    text += "]}";
  else
    text.push_back(']');
  text.push_back('"');

  TypeObject = toDataset;
  ObjectDirection = odINOUT;
  ObjectValue = ovDataSet;
  Encoded = encoded_value;
  data_type_ = data_type;
  Tagname = std::move(tag);
  JsonMode = json_mode;
  bytes_ =
      Encoding == esUtf8 ? std::move(text) : TextToEncodedBytes(text, TextEncodingOf(Encoding));
  null_ = bytes_.empty();
}

}  // namespace quitandeiro
