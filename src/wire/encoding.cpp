/*
 * Converts between bytes and Base64 or hexadecimal text. Encoding writes each three-byte group as
 * two lookups in a table holding a character pair for every 12-bit value, then pads the last one
 * or two bytes with "=". Decoding converts whole four-character groups directly. At the first
 * group holding padding or a character outside the alphabet, it falls back to a bit accumulator.
 */
#include "wire/encoding.h"

#include <array>
#include <cstring>

#include "wire/text.h"
#include "wire/utf.h"

namespace quitandeiro {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
// Both markers have the top two bits set, which no alphabet value (0 to 63) has, so the fast
// decoding path tests for them with one mask.
constexpr std::uint8_t kPad = 0xFE;

// Two output characters for every 12-bit group.
struct PairTable {
  std::array<char, 2 * 4096> chars{};
  constexpr PairTable() {
    // Entry i holds the characters of its upper and lower six bits.
    for (int i = 0; i < 4096; ++i) {
      chars[2 * i] = kAlphabet[i >> 6];
      chars[2 * i + 1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = kPad;
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string BytesToBase64(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::string out((n + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    // Example: "Man" gives v 0x4D616E; 0x4D6 yields "TW" and 0x16E yields "Fu", so the output is
    // "TWFu".
    std::memcpy(o, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
    o += 4;
  }
  // A lone trailing byte such as "M" encodes to "TQ==".
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = '=';
    o[3] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = '=';
  }
  return out;
}

std::string Base64ToBytes(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Three bytes per full group, plus room for the at most two bytes a trailing partial group
  // yields; trimmed to the bytes written.
  std::string out(n / 4 * 3 + 3, '\0');
  char* o = out.data();
  std::size_t i = 0;
  // Fast path: whole groups of four alphabet characters.
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]],
                        d = kDecode[in[i + 3]];
    if ((a | b | c | d) & 0xC0) break;  // padding, a blank or a stray character
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    o[0] = static_cast<char>(v >> 16);
    o[1] = static_cast<char>(v >> 8);
    o[2] = static_cast<char>(v);
    o += 3;
  }
  // Slow path: skip what is not in the alphabet, stop at padding.
  std::uint32_t acc = 0;
  // The slow path resumes at the start of the group that broke the fast path, and acc keeps the
  // undrained bits. For "TQ==", the values 19 then 16 make 12 bits, which emit one byte 0x4D and
  // leave four zero bits.
  int bits = 0;
  for (; i < n; ++i) {
    const std::uint8_t v = kDecode[in[i]];
    if (v == kPad) break;
    if (v == kInvalid) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<char>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string TextToBase64(std::string_view text) { return BytesToBase64(text); }

std::string Base64ToText(std::string_view text) { return SanitizeUtf8(Base64ToBytes(text)); }

std::string StreamToBase64(TMemoryStream& stream) {
  stream.Rewind();
  return BytesToBase64(stream.Bytes());
}

std::unique_ptr<TMemoryStream> Base64ToStream(std::string_view text) {
  return std::make_unique<TMemoryStream>(Base64ToBytes(text));
}

std::string BytesToHexText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[b >> 4];
    out[2 * i + 1] = kHex[b & 15];
  }
  return out;
}

std::vector<std::uint8_t> HexTextToBytes(std::string_view text) {
  text = TrimText(text);
  // An odd trailing character is ignored: "ABC" gives the single byte 0xAB.
  std::vector<std::uint8_t> out(text.size() / 2, 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigitValue(text[2 * i]);
    const int lo = HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace quitandeiro
