#include "wire/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "wire/errors.h"

namespace quitandeiro {
namespace {

// zlib's own one-shot inflate, as an independent reader of what we write.
std::string Uncompress(std::string_view compressed, std::size_t expected) {
  std::string out(expected, '\0');
  uLongf len = static_cast<uLongf>(expected);
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                            reinterpret_cast<const Bytef*>(compressed.data()),
                            static_cast<uLong>(compressed.size()));
  EXPECT_EQ(rc, Z_OK);
  out.resize(len);
  return out;
}

// Compressed form of a raw inflated content, written with zlib directly.
std::string Compress(std::string_view inflated) {
  uLongf len = compressBound(static_cast<uLong>(inflated.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len,
            reinterpret_cast<const Bytef*>(inflated.data()), static_cast<uLong>(inflated.size()), 1);
  out.resize(len);
  return out;
}

std::string Decompress(std::string compressed, std::int64_t limit = kDefaultDecompressLimit) {
  TMemoryStream source(std::move(compressed));
  TMemoryStream dest;
  DecompressStreamToStream(source, dest, limit);
  EXPECT_EQ(dest.Position(), 0);
  return std::string(dest.Bytes());
}

TEST(Compression, TextOfOneCharacter) {
  EXPECT_EQ(CompressText(""), nullptr);
  const auto stream = CompressText("x");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Position(), 0);
  const std::string_view bytes = stream->Bytes();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);  // zlib header, 32 KiB window
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]) , 0x01); // fastest level
  EXPECT_EQ(Uncompress(bytes, 9), std::string("\x01\0\0\0\0\0\0\0x", 9));
}

TEST(Compression, RoundTripsAtEveryLevel) {
  std::mt19937 rng(3);
  std::string payload;
  for (int i = 0; i < 100000; ++i) payload.push_back(static_cast<char>('a' + rng() % 6));
  for (auto level : {TCompressionLevel::None, TCompressionLevel::Fastest,
                     TCompressionLevel::Default, TCompressionLevel::Maximum}) {
    TMemoryStream source(payload);
    source.SetPosition(500);  // compression always starts from the beginning
    TMemoryStream compressed;
    CompressStreamToStream(source, level, compressed);
    EXPECT_EQ(Decompress(std::string(compressed.Bytes())), payload);
  }
  std::unique_ptr<TMemoryStream> copy;
  TMemoryStream source(payload);
  ASSERT_TRUE(CompressStreamCopy(source, copy));
  EXPECT_EQ(copy->Position(), 0);
  EXPECT_EQ(Decompress(std::string(copy->Bytes())), payload);
}

TEST(Compression, DecompressEdgeCases) {
  // Chunk boundaries around 2048 bytes.
  for (std::size_t len : {0u, 1u, 2047u, 2048u, 2049u, 4096u, 10000u}) {
    const std::string payload(len, 'q');
    auto stream = CompressText(payload);
    EXPECT_EQ(Decompress(stream ? std::string(stream->Bytes()) : Compress(std::string(8, '\0'))),
              payload)
        << len;
  }
  // A length prefix larger than the data yields the bytes that are there.
  EXPECT_EQ(Decompress(Compress(std::string("\x10\0\0\0\0\0\0\0abc", 11))), "abc");
  // Bytes past the announced length are ignored; a negative length gives nothing.
  EXPECT_EQ(Decompress(Compress(std::string("\x02\0\0\0\0\0\0\0abc", 11))), "ab");
  EXPECT_EQ(Decompress(Compress(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "abc", 11))), "");
  // A truncated zlib stream yields what inflates.
  const std::string full = Compress(std::string("\x05\0\0\0\0\0\0\0hello", 13));
  EXPECT_NO_THROW(Decompress(full.substr(0, full.size() - 4)));
}

TEST(Compression, RejectsGarbageAndBombs) {
  try {
    Decompress("this is not zlib");
    ADD_FAILURE() << "garbage inflated";
  } catch (const ECompressionError& e) {
    EXPECT_STREQ(e.what(), "incorrect header check");
  }
  // The announced size is checked before anything is allocated.
  EXPECT_THROW(Decompress(Compress(std::string("\0\0\0\0\0\0\0\x40", 8))), ECompressionError);
  // A real bomb: 64 MiB of zeros in a few kilobytes, against a 1 MiB limit.
  const auto bomb = CompressText(std::string(64 << 20, '\0'));
  EXPECT_LT(bomb->Size(), 1 << 20);
  EXPECT_THROW(Decompress(std::string(bomb->Bytes()), 1 << 20), ECompressionError);
}

}  // namespace
}  // namespace quitandeiro
