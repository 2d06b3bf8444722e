/*
 * Byte stream over a std::string with a cursor: reads copy out from the cursor and stop at the
 * end, writes overwrite and then grow, and each call advances the cursor by the bytes moved.
 */
#include "wire/stream.h"

#include <algorithm>
#include <cstring>

#include "wire/errors.h"

namespace quitandeiro {

void TMemoryStream::SetPosition(std::int64_t position) {
  pos_ = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, Size()));
}

std::size_t TMemoryStream::Read(void* dest, std::size_t count) {
  const std::size_t n = std::min(count, data_.size() - pos_);
  if (n > 0) std::memcpy(dest, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::ReadBuffer(void* dest, std::size_t count) {
  if (count > Remaining()) throw EReadError("Stream read error");
  Read(dest, count);
}

void TMemoryStream::Write(const void* src, std::size_t count) {
  if (count == 0) return;
  // At the end the bytes are appended; otherwise the string is first grown to pos_ + count and
  // then overwritten.
  if (pos_ == data_.size()) {
    data_.append(static_cast<const char*>(src), count);
  } else {
    const std::size_t end = pos_ + count;
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + pos_, src, count);
  }
  pos_ += count;
}

}  // namespace quitandeiro
