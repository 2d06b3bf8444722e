/*
 * Produces and reads the length-prefixed zlib form. CompressBytes deflates an 8-byte little-endian
 * length followed by the payload into one growing buffer, and the public wrappers feed it stream
 * or text bytes. DecompressStreamToStream inflates the prefix first and checks it against the
 * caller's limit. It then inflates the payload in growing steps. Deflater and Inflater own the
 * zlib state, so it is ended on every exit, including the exceptions raised for zlib failures.
 */
#include "wire/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "wire/errors.h"

namespace quitandeiro {

namespace {

// Prefers the stream's own message, then zlib's text for the return code, then a generic one.
std::string ZlibMessage(const z_stream& zs, int rc) {
  if (zs.msg != nullptr) return zs.msg;
  const char* text = zError(rc);
  return text != nullptr ? text : "zlib error";
}

class Deflater {
 public:
  explicit Deflater(int level) {
    const int rc = deflateInit(&zs_, level);
    if (rc != Z_OK) throw ECompressionError(ZlibMessage(zs_, rc));
  }
  ~Deflater() { deflateEnd(&zs_); }
  // Copying is refused because two copies would end the same zlib state twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream* operator->() { return &zs_; }
  z_stream& get() { return zs_; }

 private:
  z_stream zs_{};
};

class Inflater {
 public:
  Inflater() {
    const int rc = inflateInit(&zs_);
    if (rc != Z_OK) throw ECompressionError(ZlibMessage(zs_, rc));
  }
  ~Inflater() { inflateEnd(&zs_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& get() { return zs_; }

 private:
  z_stream zs_{};
};

void CompressBytes(std::string_view payload, int level, std::string& out) {
  unsigned char prefix[8];
  std::uint64_t len = payload.size();
  // Least significant byte first: a 300-byte payload gives 2C 01 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) prefix[i] = static_cast<unsigned char>(len >> (8 * i));

  Deflater deflater(level);
  z_stream& zs = deflater.get();
  const std::size_t start = out.size();
  // One output buffer sized for the worst case: deflate then never runs out of room.
  const std::size_t bound = deflateBound(&zs, static_cast<uLong>(payload.size() + 8)) + 64;
  out.resize(start + bound);
  zs.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  zs.avail_out = static_cast<uInt>(std::min<std::size_t>(bound, UINT32_MAX));

  zs.next_in = prefix;
  zs.avail_in = 8;
  int rc = deflate(&zs, Z_NO_FLUSH);
  const auto* data = reinterpret_cast<const Bytef*>(payload.data());
  std::size_t left = payload.size();
  while (rc == Z_OK && left > 0) {
    // Chunks of at most 1 GiB keep avail_in within uInt. The pointer and the remaining count
    // advance only by what deflate actually consumed.
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = chunk;
    rc = deflate(&zs, Z_NO_FLUSH);
    data += chunk - zs.avail_in;
    left -= chunk - zs.avail_in;
    if (zs.avail_out == 0) {
      // Only reachable for payloads beyond 4 GiB of output room.
      const std::size_t used = out.size() - start;
      out.resize(out.size() + bound);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + start + used);
      zs.avail_out = static_cast<uInt>(std::min<std::size_t>(bound, UINT32_MAX));
    }
  }
  while (rc == Z_OK) {
    // Z_FINISH returning Z_OK, or Z_BUF_ERROR with no room left, means output is still pending:
    // the buffer grows by 4096 bytes and the loop retries until Z_STREAM_END.
    rc = deflate(&zs, Z_FINISH);
    if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) {
      const std::size_t used = reinterpret_cast<char*>(zs.next_out) - out.data();
      out.resize(out.size() + 4096);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      zs.avail_out = 4096;
      rc = Z_OK;
    }
  }
  if (rc != Z_STREAM_END) throw ECompressionError(ZlibMessage(zs, rc));
  out.resize(reinterpret_cast<char*>(zs.next_out) - out.data());
}

}  // namespace

void CompressStreamToStream(TMemoryStream& source, TCompressionLevel level, TMemoryStream& dest) {
  // The whole buffer is compressed whatever the position; afterwards source is left at its end, as
  // if it had been read through.
  source.Rewind();
  std::string compressed;
  CompressBytes(source.Bytes(), static_cast<int>(level), compressed);
  source.SetPosition(source.Size());
  dest.Write(compressed);
}

void DecompressStreamToStream(TMemoryStream& source, TMemoryStream& dest, std::int64_t max_size) {
  Inflater inflater;
  z_stream& zs = inflater.get();
  // Input starts at source's current position, not at its beginning.
  const std::string_view input = source.Bytes().substr(static_cast<std::size_t>(source.Position()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT32_MAX));

  // Inflates into [buf, buf + room); returns the bytes written. Stops early at the end of the
  // zlib stream or of the input; a damaged stream raises zlib's message.
  bool ended = false;
  const auto inflate_into = [&](unsigned char* buf, std::size_t room) -> std::size_t {
    zs.next_out = buf;
    zs.avail_out = static_cast<uInt>(room);
    // ended is shared across calls, so once the stream has ended or the input is exhausted, every
    // later call writes nothing.
    while (zs.avail_out > 0 && !ended) {
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc == Z_BUF_ERROR) {
        ended = true;  // input exhausted: a short stream yields what is there
      } else if (rc != Z_OK) {
        throw ECompressionError(ZlibMessage(zs, rc));
      }
    }
    return room - zs.avail_out;
  };

  unsigned char prefix[8] = {};
  const std::size_t got = inflate_into(prefix, 8);
  std::int64_t announced = 0;
  // Fewer than eight inflated bytes leave announced at 0, so nothing is appended. A prefix whose
  // top bit is set reads as negative and likewise appends nothing.
  if (got == 8) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | prefix[i];
    announced = static_cast<std::int64_t>(v);
  }
  if (announced > max_size)
    throw ECompressionError("Decompressed data exceeds the limit of " + std::to_string(max_size) +
                            " bytes");

  std::string& out = dest.Buffer();
  const std::size_t start = out.size();
  // Grow as bytes actually arrive, so a false length prefix cannot reserve memory by itself.
  std::size_t want = announced > 0 ? static_cast<std::size_t>(announced) : 0;
  std::size_t have = 0;
  while (have < want && !ended) {
    // Steps double from 64 KiB up to the announced length: for 1,000,000 bytes they are 65536,
    // 65536, 131072, 262144 and 475712.
    const std::size_t step = std::min<std::size_t>(want - have, std::max<std::size_t>(have, 1u << 16));
    out.resize(start + have + step);
    have += inflate_into(reinterpret_cast<unsigned char*>(out.data() + start + have), step);
  }
  // Drops the unfilled tail when the stream ended short; bytes beyond the announced length are
  // never inflated.
  out.resize(start + have);
  dest.Rewind();
}

std::unique_ptr<TMemoryStream> CompressText(std::string_view text) {
  // Empty text yields null rather than a stream holding only the prefix.
  if (text.empty()) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  CompressBytes(text, static_cast<int>(TCompressionLevel::Fastest), stream->Buffer());
  return stream;
}

bool CompressStreamCopy(TMemoryStream& source, std::unique_ptr<TMemoryStream>& dest) {
  // dest is replaced before compressing, so if CompressBytes throws, dest holds a new empty
  // stream.
  dest = std::make_unique<TMemoryStream>();
  CompressBytes(source.Bytes(), static_cast<int>(TCompressionLevel::Fastest), dest->Buffer());
  if (dest->Size() == 0) {
    dest.reset();
    return false;
  }
  return true;
}

}  // namespace quitandeiro
