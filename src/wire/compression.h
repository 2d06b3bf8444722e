// The compressed form of answers and request payloads: a zlib stream (RFC 1950) whose inflated
// content is the payload length as a signed 64-bit little-endian integer, then the payload.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "wire/stream.h"

namespace quitandeiro {

enum class TCompressionLevel : std::int8_t { None = 0, Fastest = 1, Default = -1, Maximum = 9 };

// Inflated payloads beyond this many bytes are refused unless a caller passes another limit.
inline constexpr std::int64_t kDefaultDecompressLimit = std::int64_t{256} << 20;

// Writes the compressed form of every byte of source into dest (appending).
void CompressStreamToStream(TMemoryStream& source, TCompressionLevel level, TMemoryStream& dest);

// Inflates source and appends the payload to dest, then rewinds dest. A stream shorter than its
// length prefix yields the bytes that are there; bytes past the announced length are ignored.
// Throws ECompressionError with zlib's message for data that is not a zlib stream, and when
// the announced or the actual payload exceeds max_size (a decompression bomb).
void DecompressStreamToStream(TMemoryStream& source, TMemoryStream& dest,
                              std::int64_t max_size = kDefaultDecompressLimit);

// The UTF-8 bytes of text compressed at the fastest level into a new rewound stream; none for
// an empty text.
std::unique_ptr<TMemoryStream> CompressText(std::string_view text);

// dest := a new rewound stream with the compressed form of source; true when dest holds bytes,
// otherwise dest is released.
bool CompressStreamCopy(TMemoryStream& source, std::unique_ptr<TMemoryStream>& dest);

}  // namespace quitandeiro
