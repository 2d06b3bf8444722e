// An in-memory byte stream with a position, the stream type of every request and answer body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quitandeiro {

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Position() const { return static_cast<std::int64_t>(pos_); }
  // Positions outside the stream are clamped to its ends.
  void SetPosition(std::int64_t position);
  void Rewind() { pos_ = 0; }

  // Reads up to count bytes from the position; returns how many were read.
  std::size_t Read(void* dest, std::size_t count);
  // Reads exactly count bytes or throws EReadError "Stream read error" (reading nothing).
  void ReadBuffer(void* dest, std::size_t count);
  std::size_t Remaining() const { return data_.size() - pos_; }
  // Writes at the position, overwriting and then extending the stream.
  void Write(const void* src, std::size_t count);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Every byte of the stream, whatever the position.
  std::string_view Bytes() const { return data_; }
  std::string& Buffer() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// Streams that hold text are memory streams too.
using TStringStream = TMemoryStream;

}  // namespace quitandeiro
