/*
 * Checks the wire encoding helpers against fixed examples and random data: Base64 for bytes, text
 * and streams, including how leniently malformed input is read, hex text in both directions, and
 * the read, write and position rules of TMemoryStream.
 */
#include "wire/encoding.h"

#include <gtest/gtest.h>

#include <random>

namespace quitandeiro {
namespace {

TEST(Base64, EncodesByteGroups) {
  const struct {
    std::string_view bytes;
    const char* text;
  } cases[] = {
      {"", ""},         {"a", "YQ=="},        {"ab", "YWI="},
      {"abc", "YWJj"},  {"abcd", "YWJjZA=="}, {std::string_view("\0\xFF\xFE", 3), "AP/+"},
  };
  // Each case is checked both ways; "a" is one byte, 8 bits, so it needs two 6-bit characters (12
  // bits, 4 of them zero fill) and two pad characters to complete a group of four.
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToBase64(c.bytes), c.text);
    EXPECT_EQ(Base64ToBytes(c.text), c.bytes);
  }
  EXPECT_EQ(TextToBase64("Ol\xC3\xA1"), "T2zDoQ==");
  EXPECT_EQ(Base64ToText("T2zDoQ=="), "Ol\xC3\xA1");
}

TEST(Base64, RoundTripsEveryLength) {
  std::mt19937 rng(7);
  // Lengths 0 to 199 cover every remainder of the length modulo 3, so each padding form is decoded
  // many times, and the encoder must never insert line breaks.
  for (std::size_t len = 0; len < 200; ++len) {
    std::string bytes(len, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string text = BytesToBase64(bytes);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64ToBytes(text), bytes) << len;
  }
}

TEST(Base64, MalformedInputDecodesLeniently) {
  EXPECT_EQ(Base64ToBytes("YW\r\nJj"), "abc");       // line breaks skipped
  EXPECT_EQ(Base64ToBytes(" Y W J j "), "abc");      // blanks skipped
  EXPECT_EQ(Base64ToBytes("YWJj*!"), "abc");         // stray characters skipped
  EXPECT_EQ(Base64ToBytes("YWI"), "ab");             // missing padding
  EXPECT_EQ(Base64ToBytes("YQ==YWJj"), "a");         // stops at padding
  EXPECT_EQ(Base64ToBytes("Y"), "");                 // a lone character carries no byte
  EXPECT_EQ(Base64ToText("/w=="), "\xEF\xBF\xBD");   // not UTF-8: replacement character
}

TEST(Base64, Streams) {
  // The position is set to 2 to show that encoding starts from the first byte anyway and leaves
  // the position at 0.
  TMemoryStream stream(std::string("\x01\x02\x03", 3));
  stream.SetPosition(2);
  EXPECT_EQ(StreamToBase64(stream), "AQID");
  EXPECT_EQ(stream.Position(), 0);
  TMemoryStream empty;
  EXPECT_EQ(StreamToBase64(empty), "");
  const auto decoded = Base64ToStream("AQID");
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Position(), 0);
  EXPECT_EQ(decoded->Bytes(), std::string_view("\x01\x02\x03", 3));
}

TEST(Hex, BytesAndText) {
  EXPECT_EQ(BytesToHexText(""), "");
  EXPECT_EQ(BytesToHexText(std::string_view("\x00\x1F\xAB\xFF", 4)), "001FABFF");
  const struct {
    const char* text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"", {}},
      {"001fAbFF", {0x00, 0x1F, 0xAB, 0xFF}},
      {"  0A0B  ", {0x0A, 0x0B}},
      {"ABC", {0xAB}},                   // odd length rounds down
      {"01ZZ02", {0x01, 0x00, 0x00}},    // stops at the first pair that is not hex
      {"G1", {0x00}},
  };
  // Blanks around the text are trimmed, and the result size follows the trimmed text rather than
  // the valid pairs: "01ZZ02" has three pairs, so it yields three bytes, the two after the bad
  // pair left at zero.
  for (const auto& c : cases) EXPECT_EQ(HexTextToBytes(c.text), c.bytes) << c.text;
}

TEST(MemoryStream, ReadWriteAndPosition) {
  TMemoryStream s;
  s.Write("hello");
  EXPECT_EQ(s.Position(), 5);
  s.SetPosition(1);
  s.Write("EL");
  EXPECT_EQ(s.Bytes(), "hELlo");
  s.SetPosition(4);
  s.Write("O world");
  EXPECT_EQ(s.Bytes(), "hELlO world");
  // Positions are clamped to the range 0..Size, and a read returns only what remains: from 9 of 11
  // bytes, 2.
  s.SetPosition(-5);
  EXPECT_EQ(s.Position(), 0);
  s.SetPosition(1000);
  EXPECT_EQ(s.Position(), s.Size());
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 0u);
  s.SetPosition(9);
  EXPECT_EQ(s.Read(buf, 4), 2u);
  EXPECT_EQ(std::string_view(buf, 2), "ld");
}

}  // namespace
}  // namespace quitandeiro
