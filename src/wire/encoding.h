// Base64 of UTF-8 texts and of raw bytes, and hexadecimal byte texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wire/stream.h"

namespace quitandeiro {

// Standard alphabet with "=" padding, never any line breaks.
std::string BytesToBase64(std::string_view bytes);
// Decoding skips every character outside the alphabet (line breaks, blanks) and stops at the
// first "="; a final lone character, which carries fewer than eight bits, is dropped.
std::string Base64ToBytes(std::string_view text);

// Base64 of the UTF-8 bytes of a text.
std::string TextToBase64(std::string_view text);
// Decoded bytes read as UTF-8; malformed sequences become U+FFFD.
std::string Base64ToText(std::string_view text);
// Base64 of every byte of the stream; the stream is left at position 0.
std::string StreamToBase64(TMemoryStream& stream);
// A new stream at position 0 holding the decoded bytes.
std::unique_ptr<TMemoryStream> Base64ToStream(std::string_view text);

// Two upper-case hex digits per byte.
std::string BytesToHexText(std::string_view bytes);
// Sized to half the trimmed text's length; conversion stops at the first pair that is not hex,
// leaving the remaining bytes 0.
std::vector<std::uint8_t> HexTextToBytes(std::string_view text);

}  // namespace quitandeiro
