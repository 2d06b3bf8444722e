// Reading of multipart bodies, part by part. The reader only cuts the body into parts and
// classifies them; what a part means for the request is decided in request_decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "wire/errors.h"

namespace quitandeiro {

// A multipart body beyond the configured limits.
class EMultipartError : public Exception {
 public:
  using Exception::Exception;
};

struct TMultipartLimits {
  // Parts read from one body; one more raises EMultipartError.
  std::size_t MaxParts = 1000;
  // Bytes of one part's header block; more raises EMultipartError.
  std::size_t MaxPartHeaderBytes = 16 * 1024;
};

// RFC 2046 caps a boundary at 70 characters; a longer one is not taken as a boundary.
inline constexpr std::size_t kMaxBoundaryLength = 70;

// The "boundary" item of a content type, quotes removed; empty when there is none or it is too
// long to be one.
std::string MultipartBoundary(std::string_view content_type);

// Position just past the first line (LF or CR LF ended) that equals "--" + boundary, or nullopt
// when no line does.
std::optional<std::size_t> FindFirstSeparator(std::string_view body, std::string_view boundary);

enum class TMultipartPartKind {
  Text,    // a form field
  File,    // a part with a file name, or with a content type that is not text
  Ignore,  // a part without Content-Disposition or with a header line that is not one
  End,     // nothing more to read
};

struct TMultipartPart {
  TMultipartPartKind Kind = TMultipartPartKind::End;
  // The header lines, each followed by CR LF, as received.
  std::string Headers;
  // The part's bytes, up to the line break before the next separator (or the end of the body
  // when the closing separator is missing). Points into the body.
  std::string_view Content;
  // The Content-Disposition file name without its path; empty without one.
  std::string FileName;
};

class TMultipartReader {
 public:
  // Reads body from start (just past the first separator line).
  TMultipartReader(std::string_view body, std::size_t start, std::string_view boundary,
                   const TMultipartLimits& limits = {});

  // The next part; End once the closing separator or the end of the body is reached, and for
  // every call after that.
  TMultipartPart Next();

 private:
  std::string_view body_;
  std::size_t pos_;
  std::string delimiter_;  // "--" + boundary
  TMultipartLimits limits_;
  std::size_t parts_ = 0;
  bool done_ = false;
};

}  // namespace quitandeiro
