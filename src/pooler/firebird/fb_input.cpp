/*
 * Converts each parameter value to the SQL type the prepared statement reports for its marker and
 * lays the results out in one input message buffer. Build first encodes every input into a
 * TEncoded record through the conversion helpers here. It flags the message as retyped when a text
 * targets a CHAR marker or outgrows its VARCHAR, or when an integer does not fit its declared
 * width. If any input was retyped, metadata derived from the statement's metadata replaces meta_.
 * The buffer is then sized and filled from whichever metadata is in force. Blob values are written
 * as new blobs in tx during encoding, before the message buffer exists.
 */
#include "pooler/firebird/fb_input.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "pooler/firebird/fb_attachment.h"
#include "pooler/firebird/fb_values.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro::fbapi {

namespace {

// One input as it goes into the message.
struct TEncoded {
  // Starts true, so an input with no value or a null value leaves the loop with only type, scale
  // and length copied from the statement.
  bool null = true;
  unsigned type = 0;  // the message type; differs from the statement's when retyped
  int scale = 0;
  unsigned length = 0;
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  ISC_DATE date = 0;
  ISC_TIME time = 0;
  ISC_QUAD blob{};
  std::string bytes;
};

// Names an input for error messages: the parameter's own name, otherwise its 1-based position, so
// an unnamed input 0 reads "#1".
std::string Describe(const TFbParam* p, unsigned index) {
  if (p && !p->Name().empty()) return p->Name();
  std::string name = "#";
  name += std::to_string(index + 1);
  return name;
}

// True when the day count has a fractional part: 45000.0 gives false, 45000.5 gives true, so
// ValueText writes a date alone for whole days.
bool HasTime(double days) {
  return std::fabs(days - std::trunc(days)) > 0;
}

// The text form of a value; UTF-8 except for bytes, which stay as they are.
std::string ValueText(const TVariant& v) {
  if (const auto* s = v.If<std::string>()) return *s;
  if (const auto* d = v.If<double>()) return DoubleText(*d);
  if (const auto* b = v.If<bool>()) return BooleanToText(*b);
  if (const auto* t = v.If<TDateTime>()) {
    ISC_DATE date;
    ISC_TIME time;
    DaysToTimestamp(t->days, date, time);
    return HasTime(t->days) ? TimestampText(date, time) : DateText(date);
  }
  if (const auto* bytes = v.If<TBytes>()) return std::string(bytes->begin(), bytes->end());
  return v.ToText();
}

// Gives the value as an integer multiplied by PowerOfTen(-scale), the form scaled integer markers
// take. Integer inputs are multiplied with an overflow check; doubles, date-times and texts go
// through their text form and ParseScaled.
std::int64_t ToScaled(const TVariant& v, int scale, const std::string& name) {
  // A 32-bit integer is widened and handled by the 64-bit branch.
  if (const auto* i = v.If<std::int32_t>())
    return ToScaled(TVariant(std::int64_t{*i}), scale, name);
  if (const auto* i = v.If<std::int64_t>()) {
    std::int64_t out;
    if (__builtin_mul_overflow(*i, PowerOfTen(-scale), &out))
      throw EConvertError("Value " + std::to_string(*i) + " is out of range for parameter " + name);
    return out;
  }
  // A boolean scales 1 or 0.
  if (const auto* b = v.If<bool>()) return (*b ? 1 : 0) * PowerOfTen(-scale);
  std::string text;
  if (const auto* d = v.If<double>()) {
    // Through the 15-digit text, so 1.005 at two decimals is 1.01 as written, not 1.00.
    if (!std::isfinite(*d))
      throw EConvertError("Value " + DoubleText(*d) + " is out of range for parameter " + name);
    text = DoubleText(*d);
  } else if (const auto* t = v.If<TDateTime>()) {
    // A date-time is scaled as its plain day count.
    text = DoubleText(t->days);
  } else {
    text = ValueText(v);
  }
  std::int64_t out;
  // When ParseScaled fails, text that still reads as a double is reported as out of range;
  // otherwise it is an invalid integer for scale 0 and an invalid floating point value for scaled
  // markers.
  if (ParseScaled(text, scale, out)) return out;
  double probe;
  if (ParseDouble(text, probe))
    throw EConvertError("'" + text + "' is out of range for parameter " + name);
  if (scale == 0) throw EConvertError("'" + text + "' is not a valid integer value");
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

// Numeric kinds convert directly and a date-time gives its day count; anything else is parsed from
// its text form and fails with a conversion error.
double ToDouble(const TVariant& v) {
  if (const auto* d = v.If<double>()) return *d;
  if (const auto* i = v.If<std::int32_t>()) return *i;
  if (const auto* i = v.If<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* b = v.If<bool>()) return *b ? 1 : 0;
  if (const auto* t = v.If<TDateTime>()) return t->days;
  const std::string text = ValueText(v);
  double out;
  if (!ParseDouble(text, out))
    throw EConvertError("'" + text + "' is not a valid floating point value");
  return out;
}

double ToDays(const TVariant& v) {
  if (const auto* t = v.If<TDateTime>()) return t->days;
  // Texts and bytes are parsed as date-time strings; other kinds are taken as a day count.
  if (v.IsText() || v.IsBytes()) return StrToDateTime(ValueText(v));
  return ToDouble(v);
}

bool ToBoolean(const TVariant& v) {
  if (const auto* b = v.If<bool>()) return *b;
  if (v.IsText() || v.IsBytes()) {
    // Words are matched after trimming and lowering ASCII, so " Yes " is true; non-text kinds are
    // true when nonzero, so 0.0 is false and 2 is true.
    const std::string t = LowerAscii(TrimText(ValueText(v)));
    if (t == "true" || t == "1" || t == "t" || t == "y" || t == "yes") return true;
    if (t == "false" || t == "0" || t == "f" || t == "n" || t == "no") return false;
    throw EConvertError("'" + ValueText(v) + "' is not a valid boolean value");
  }
  return ToDouble(v) != 0;
}

// Creates a blob in tx and writes it in 32768-byte segments: 70000 bytes go as 32768, 32768 and
// 4464. Empty content writes no segment. The returned id is what the message carries.
ISC_QUAD WriteBlob(TFbAttachment& att, Firebird::ITransaction* tx, std::string_view bytes) {
  ISC_QUAD id{};
  TFbRef<Firebird::IBlob> blob(att.Handle()->createBlob(att.Status(), tx, &id, 0, nullptr));
  constexpr std::size_t kSegment = 32768;
  for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
    const std::size_t n = std::min(kSegment, bytes.size() - at);
    blob->putSegment(att.Status(), static_cast<unsigned>(n), bytes.data() + at);
  }
  blob->close(att.Status());
  blob.Forget();
  return id;
}

template <class T>
void Put(unsigned char* at, T value) {
  // memcpy, so the write does not depend on the alignment of the message offset.
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

void TFbInput::Build(TFbAttachment& att, Firebird::ITransaction* tx,
                     Firebird::IMessageMetadata* meta, const std::vector<const TFbParam*>& values) {
  TFbStatus* st = att.Status();
  // Each call drops metadata built by a previous call and starts again from the given meta.
  built_.Reset();
  meta_ = meta;
  const unsigned count = meta->getCount(st);
  std::vector<TEncoded> enc(count);
  bool retyped = false;

  for (unsigned i = 0; i < count; ++i) {
    // Missing trailing values count as null; values beyond the marker count are ignored.
    const TFbParam* p = i < values.size() ? values[i] : nullptr;
    const TFbType t = DescribeType(st, meta, i);
    TEncoded& e = enc[i];
    e.type = t.sql_type;
    e.scale = t.scale;
    e.length = t.length;
    if (!p || p->IsNull()) continue;
    const TVariant& v = p->Value();
    e.null = false;
    switch (t.sql_type) {
      case SQL_TEXT:
      case SQL_VARYING: {
        std::string text = ValueText(v);
        // Bytes stay unconverted when the marker's charset is OCTETS or the value is bytes;
        // otherwise the UTF-8 text is converted to the attachment's charset.
        const bool raw = t.charset == kCharsetOctets || v.IsBytes();
        e.bytes = raw ? std::move(text) : att.Charset().FromUtf8(text);
        // Every CHAR input, and any text longer than the declared length, goes as VARCHAR of its
        // own byte length, at least 1. Example: "abcdef" for a 4-byte VARCHAR becomes VARCHAR of
        // length 6, and the database reports the truncation itself.
        if (t.sql_type == SQL_TEXT || e.bytes.size() > t.length) {
          e.type = SQL_VARYING;
          e.length = std::max<unsigned>(1, static_cast<unsigned>(e.bytes.size()));
          retyped = true;
        }
        break;
      }
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64: {
        e.integer = ToScaled(v, t.scale, Describe(p, i));
        // BIGINT always fits; INTEGER and SMALLINT check their ranges. Example: 40000 for a
        // SMALLINT is sent as an 8-byte BIGINT with the same scale.
        const bool fits =
            t.sql_type == SQL_INT64 ||
            (t.sql_type == SQL_LONG && e.integer >= std::numeric_limits<std::int32_t>::min() &&
             e.integer <= std::numeric_limits<std::int32_t>::max()) ||
            (t.sql_type == SQL_SHORT && e.integer >= std::numeric_limits<std::int16_t>::min() &&
             e.integer <= std::numeric_limits<std::int16_t>::max());
        if (!fits) {
          e.type = SQL_INT64;
          e.length = sizeof(ISC_INT64);
          retyped = true;
        }
        break;
      }
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        e.real = ToDouble(v);
        break;
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME:
      case SQL_TIMESTAMP: {
        double days = ToDays(v);
        // A TIME marker keeps only the fraction of the day count, so 45000.75 becomes 0.75.
        if (t.sql_type == SQL_TYPE_TIME) days = std::fabs(days - std::trunc(days));
        DaysToTimestamp(days, e.date, e.time);
        break;
      }
      case SQL_BOOLEAN:
        e.boolean = ToBoolean(v);
        break;
      case SQL_BLOB: {
        std::string content = ValueText(v);
        // Only text blobs get charset conversion, and not when the value is bytes or the charset
        // is OCTETS.
        if (t.sub_type == isc_blob_text && !v.IsBytes() && t.charset != kCharsetOctets)
          content = att.Charset().FromUtf8(content);
        e.blob = WriteBlob(att, tx, content);
        break;
      }
      case SQL_NULL:
        // Only the null flag matters ("? IS NULL").
        break;
      default:
        throw Exception("Parameter " + Describe(p, i) + " has a type that cannot be set");
    }
  }

  // The builder starts from the statement's metadata and only inputs whose type or length changed
  // are rewritten, scale included.
  if (retyped) {
    TFbRef<Firebird::IMetadataBuilder> builder(meta->getBuilder(st));
    for (unsigned i = 0; i < count; ++i) {
      const TFbType t = DescribeType(st, meta, i);
      if (enc[i].type == t.sql_type && enc[i].length == t.length) continue;
      builder->setType(st, i, enc[i].type);
      builder->setLength(st, i, enc[i].length);
      builder->setScale(st, i, enc[i].scale);
    }
    // built_ owns the derived metadata, keeping meta_ valid while this object lives.
    built_ = TFbRef<Firebird::IMessageMetadata>(builder->getMetadata(st));
    meta_ = built_.get();
  }

  // Zero-filled, so null inputs and unused bytes hold zeros.
  buffer_.assign(meta_->getMessageLength(st), 0);
  for (unsigned i = 0; i < count; ++i) {
    const TEncoded& e = enc[i];
    unsigned char* at = buffer_.data() + meta_->getOffset(st, i);
    // Every input gets its null indicator: -1 for null, 0 otherwise.
    Put<short>(buffer_.data() + meta_->getNullOffset(st, i), e.null ? -1 : 0);
    if (e.null) continue;
    switch (e.type) {
      case SQL_VARYING:
        // VARCHAR layout: a 2-byte length followed by the bytes.
        Put<ISC_USHORT>(at, static_cast<ISC_USHORT>(e.bytes.size()));
        std::memcpy(at + sizeof(ISC_USHORT), e.bytes.data(), e.bytes.size());
        break;
      case SQL_TEXT:
        std::memcpy(at, e.bytes.data(), e.bytes.size());
        break;
      case SQL_SHORT:
        Put<ISC_SHORT>(at, static_cast<ISC_SHORT>(e.integer));
        break;
      case SQL_LONG:
        Put<ISC_LONG>(at, static_cast<ISC_LONG>(e.integer));
        break;
      case SQL_INT64:
        Put<ISC_INT64>(at, e.integer);
        break;
      case SQL_FLOAT:
        // The double is narrowed to float for a FLOAT marker.
        Put<float>(at, static_cast<float>(e.real));
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        Put<double>(at, e.real);
        break;
      case SQL_TYPE_DATE:
        Put<ISC_DATE>(at, e.date);
        break;
      case SQL_TYPE_TIME:
        Put<ISC_TIME>(at, e.time);
        break;
      case SQL_TIMESTAMP:
        // A timestamp is the date followed directly by the time.
        Put<ISC_DATE>(at, e.date);
        Put<ISC_TIME>(at + sizeof(ISC_DATE), e.time);
        break;
      case SQL_BOOLEAN:
        Put<FB_BOOLEAN>(at, e.boolean ? FB_TRUE : FB_FALSE);
        break;
      case SQL_BLOB:
        Put<ISC_QUAD>(at, e.blob);
        break;
      // SQL_NULL inputs carry only their null flag.
      default:
        break;
    }
  }
}

}  // namespace quitandeiro::fbapi
