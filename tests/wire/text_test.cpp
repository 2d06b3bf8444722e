/*
 * Unit tests for the wire text helpers: float formatting and parsing, decimal-separator swapping
 * on the wire, date-to-seconds rounding, JSON escaping and unescaping, boolean and ASCII case
 * handling, byte encodings, UTF-8 checks and the ANSI code page. Some helpers read the separator
 * and code page from the shared TWireLocale singleton. SeparatorScope changes that singleton's
 * separator for one block and puts it back afterwards, so later tests see the value they started
 * with.
 */
#include "wire/text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wire/errors.h"
#include "wire/locale.h"
#include "wire/numbers.h"
#include "wire/utf.h"

namespace quitandeiro {
namespace {

// Sets the process-wide decimal separator for one test and restores it afterwards.
class SeparatorScope {
 public:
  // The old separator is read in the initializer, before the body overwrites it, so the destructor
  // can restore it.
  explicit SeparatorScope(char sep) : saved_(TWireLocale::Instance().DecimalSeparator()) {
    TWireLocale::Instance().SetDecimalSeparator(sep);
  }
  ~SeparatorScope() { TWireLocale::Instance().SetDecimalSeparator(saved_); }

 private:
  char saved_;
};

// Formatting keeps at most 15 significant digits. For example, 1234567890123456 rounds to
// 1.23456789012346E15, and 999999999999999.9 rounds up to 1E15. Plain notation covers exponents
// from -5 to 14, so 0.00001 stays plain while 0.000001 becomes 1E-6.
TEST(GeneralFloatText, FifteenDigitsPlainOrScientific) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {3.5, "3.5"},
      {-0.25, "-0.25"},
      {1e20, "1E20"},
      {-1e20, "-1E20"},
      {1.5e-7, "1.5E-7"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {100, "100"},
      {2.5e-5, "0.000025"},
      {999999999999999.9, "1E15"},
  };
  // The value is streamed on failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(FloatToGeneralText(c.value, '.'), c.text) << c.value;
  EXPECT_EQ(FloatToGeneralText(3.5, ','), "3,5");
  EXPECT_EQ(FloatToGeneralText(NAN, '.'), "NAN");
  EXPECT_EQ(FloatToGeneralText(-INFINITY, '.'), "-INF");
}

TEST(GeneralFloatText, ReadsBackWhatItWrites) {
  for (double v : {3.5, -0.25, 1e20, 1.5e-7, 123456.789, -98765.4321e-12}) {
    double back = 0;
    // Text written with ',' is parsed back with ','. It is then compared with std::stod of the '.'
    // form, which checks the round trip without using the locale.
    ASSERT_TRUE(TryTextToFloat(FloatToGeneralText(v, ','), ',', back)) << v;
    EXPECT_DOUBLE_EQ(back, std::stod(FloatToGeneralText(v, '.'))) << v;
  }
  double v = 0;
  // The rejected inputs include an empty string, two separators, a dangling exponent, trailing
  // junk, the wrong separator for '.', and an exponent that overflows a double.
  for (const char* bad : {"", "abc", "1.2.3", "1e", "--1", "1,5", "1e5x", "1e999"})
    EXPECT_FALSE(TryTextToFloat(bad, '.', v)) << bad;
  // Surrounding spaces are accepted.
  ASSERT_TRUE(TryTextToFloat(" -1.5E3 ", '.', v));
  EXPECT_EQ(v, -1500);
}

TEST(WireNumbers, DecimalSeparatorBecomesD) {
  {
    // In envelope and undefined modes, the locale separator becomes 'D' on the wire. In pure JSON
    // mode, an empty third argument keeps the text as it is, and a non-empty one replaces the
    // separator.
    SeparatorScope comma(',');
    EXPECT_EQ(FloatTextToWire("3,5", jmEnvelope, ""), "3D5");
    EXPECT_EQ(FloatTextToWire("-0,25", jmUndefined, ""), "-0D25");
    EXPECT_EQ(FloatTextToWire("1E20", jmEnvelope, ""), "1E20");
    EXPECT_EQ(FloatTextToWire("3,5", jmPureJSON, ""), "3,5");
    EXPECT_EQ(FloatTextToWire("3,5", jmPureJSON, ","), "3,5");
    EXPECT_EQ(FloatTextToWire("3,5", jmPureJSON, "."), "3.5");
    EXPECT_EQ(WireToFloatText("3D5"), "3,5");
    EXPECT_EQ(FloatToText(2.75), "2,75");
  }
  // This scope opens only after the comma scope has closed, so the comma scope restores its saved
  // value first.
  SeparatorScope dot('.');
  EXPECT_EQ(WireToFloatText("3D5"), "3.5");
  EXPECT_EQ(FloatTextToWire("3.5", jmEnvelope, ""), "3D5");
}

// Days are multiplied by 86400. For example, 43831 days gives 3786998400 seconds and -1.25 days
// gives -108000. Half-second ties round to even: 2.5 goes to 2, 3.5 to 4, and -2.5 to -2.
TEST(WireDates, WholeSecondsTiesToEven) {
  EXPECT_EQ(DateTimeToWireSeconds(0), 0);
  EXPECT_EQ(DateTimeToWireSeconds(0.5), 43200);
  EXPECT_EQ(DateTimeToWireSeconds(43831), 3786998400);
  EXPECT_EQ(DateTimeToWireSeconds(-1.25), -108000);
  EXPECT_EQ(DateTimeToWireSeconds(2.5 / 86400), 2);   // tie goes to the even second
  EXPECT_EQ(DateTimeToWireSeconds(3.5 / 86400), 4);
  EXPECT_EQ(DateTimeToWireSeconds(-2.5 / 86400), -2);
  EXPECT_DOUBLE_EQ(WireSecondsToDateTime(3786998400), 43831);
  EXPECT_DOUBLE_EQ(WireSecondsToDateTime(-43200), -0.5);
  // NaN throws EConvertError, and so does a result too large for the seconds type.
  EXPECT_THROW(DateTimeToWireSeconds(NAN), EConvertError);
  EXPECT_THROW(DateTimeToWireSeconds(1e300), EConvertError);
}

TEST(JsonEscapes, EscapeJSONChars) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a/b", "a\\/b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\\\"", "\\\\\\\""},
      {"ol\xC3\xA1", "ol\xC3\xA1"},
  };
  // Only the short escapes are applied here. Bytes above 0x7F pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(EscapeJSONChars(c.in), c.out) << c.in;
}

TEST(JsonEscapes, EscapeJSONText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a:b", "a\\u003Ab"},
      // "<" is outside the safe set; the "/" after it still gets its short escape.
      {"</x>", "\\u003C\\/x\\u003E"},
      {"a/b", "a\\u002Fb"},
      {"/", "\\u002F"},
      {"\xC3\xA9", "\\u00E9"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
      {"Az09 !$'()*-.@_", "Az09 !$'()*-.@_"},
      {"#%&+,;=?[]^`{|}~", "\\u0023\\u0025\\u0026\\u002B\\u002C\\u003B\\u003D\\u003F\\u005B"
                           "\\u005D\\u005E\\u0060\\u007B\\u007C\\u007D\\u007E"},
      {"\"\\\b\t\n\f\r", "\\\"\\\\\\b\\t\\n\\f\\r"},
      {"\x01\x7F", "\\u0001\\u007F"},
      {"\xFF", "\\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeJSONText(c.in), c.out) << c.in;
}

TEST(JsonEscapes, UnescapeReversesBothEscapes) {
  for (const char* text : {"a:b </x> \"q\" back\\slash \xC3\xA9 \xF0\x9F\x98\x80 \t\r\n/",
                           "", "\\", "\x01\x02"}) {
    // Both escaping styles must unescape back to the original text, including an empty string and
    // a single backslash.
    EXPECT_EQ(UnescapeJSONText(EscapeJSONText(text)), text);
    EXPECT_EQ(UnescapeJSONText(EscapeJSONChars(text)), text);
  }
  // An unknown escape keeps the character after the backslash.
  EXPECT_EQ(UnescapeJSONText("\\u00e9\\x\\'"), "\xC3\xA9x'");
  EXPECT_EQ(UnescapeJSONText("\\uD83D\\uDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(UnescapeJSONText("\\uD83Dx"), "\xEF\xBF\xBDx");  // lone surrogate
  // A backslash at the very end is kept as it is.
  EXPECT_EQ(UnescapeJSONText("end\\"), "end\\");
}

TEST(JsonEscapes, BadUnicodeEscapeNamesTheDigits) {
  const struct {
    const char* in;
    const char* message;
  } cases[] = {
      {"\\uZZZZ", "Invalid unicode \\uZZZZ"},
      {"x\\u12", "Invalid unicode \\u12"},
      {"\\u12G4tail", "Invalid unicode \\u12G4"},
  };
  for (const auto& c : cases) {
    try {
      UnescapeJSONText(c.in);
      ADD_FAILURE() << "no error for " << c.in;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(WireText, BooleansAndCase) {
  EXPECT_EQ(BooleanToText(true), "true");
  EXPECT_EQ(BooleanToText(false), "false");
  // Matching trims whitespace and ignores case, but the word must be exactly "true".
  for (const char* t : {"true", " TRUE ", "True\t"}) EXPECT_TRUE(TextIsTrue(t)) << t;
  for (const char* t : {"", "1", "yes", "truee", "t rue"}) EXPECT_FALSE(TextIsTrue(t)) << t;
  // Only ASCII letters change case. Multi-byte characters are left unchanged.
  EXPECT_EQ(LowerAscii("ÁbC"), "Ábc");
  EXPECT_TRUE(SameTextAscii("ListaEntrega", "LISTAENTREGA"));
  EXPECT_FALSE(SameTextAscii("abc", "abd"));
}

TEST(WireText, ByteEncodings) {
  EXPECT_EQ(TextEncodingOf(esUtf8), TByteEncoding::Utf8);
  EXPECT_EQ(TextEncodingOf(esASCII), TByteEncoding::Ascii);
  EXPECT_EQ(TextEncodingOf(esANSI), TByteEncoding::Ascii);
  // In the ASCII encoding, each non-ASCII character becomes a single '?', whatever its UTF-8
  // length.
  EXPECT_EQ(TextToEncodedBytes("Ol\xC3\xA1!", TByteEncoding::Ascii), "Ol?!");
  EXPECT_EQ(TextToEncodedBytes("Ol\xC3\xA1", TByteEncoding::Utf8), "Ol\xC3\xA1");
  EXPECT_EQ(EncodedBytesToText("a\xE9", TByteEncoding::Ascii), "a?");
  EXPECT_EQ(EncodedBytesToText("a\xE9", TByteEncoding::Utf8), "a\xEF\xBF\xBD");
}

TEST(WireText, Utf8Decoding) {
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  // Each byte of the incomplete sequence becomes its own replacement character.
  EXPECT_EQ(SanitizeUtf8("a\xE2\x82" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

TEST(WireLocale, AnsiCodePageRoundTrip) {
  auto& locale = TWireLocale::Instance();
  EXPECT_EQ(locale.AnsiCodePage(), "CP1252");
  EXPECT_EQ(locale.Utf8ToAnsi("Ol\xC3\xA1 \xE2\x82\xAC"), "Ol\xE1 \x80");
  EXPECT_EQ(locale.AnsiToUtf8("Ol\xE1 \x80"), "Ol\xC3\xA1 \xE2\x82\xAC");
  // A character that the code page cannot map becomes '?', and so does a malformed byte.
  EXPECT_EQ(locale.Utf8ToAnsi("\xE4\xB8\xAD!"), "?!");        // not in the code page
  EXPECT_EQ(locale.Utf8ToAnsi("a\xFF" "b"), "a?b");            // malformed input
  EXPECT_EQ(locale.AnsiToUtf8("\x81"), "\xEF\xBF\xBD");      // undefined in CP1252
  // A failed switch throws and keeps the previous code page.
  EXPECT_THROW(locale.SetAnsiCodePage("NO-SUCH-PAGE"), EConvertError);
  EXPECT_EQ(locale.AnsiCodePage(), "CP1252");
}

}  // namespace
}  // namespace quitandeiro
