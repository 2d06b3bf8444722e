// The error hierarchy of the service. Every error carries the exact message text that callers
// turn into answers.
#pragma once

#include <stdexcept>
#include <string>

namespace quitandeiro {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that does not convert to the number, date or character it should stand for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A JSON text the reader cannot read; the message carries the position suffix.
class EJSONParseError : public Exception {
 public:
  using Exception::Exception;
};

// A lookup in a parsed JSON value that finds nothing or the wrong kind of value.
class EJSONError : public Exception {
 public:
  using Exception::Exception;
};

// Compressed data that does not inflate, or inflates beyond its limit.
class ECompressionError : public Exception {
 public:
  using Exception::Exception;
};

// A stream that ends before the bytes a reader needs.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace quitandeiro
