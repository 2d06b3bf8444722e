// The error the Firebird access layer raises for a failure the database reports. Its message is
// the database's own text (the formatted status vector), which reaches clients unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wire/errors.h"

namespace quitandeiro {

class EFirebirdError : public Exception {
 public:
  EFirebirdError(const std::string& message, std::vector<std::intptr_t> codes)
      : Exception(message), codes_(std::move(codes)) {}

  // The error codes of the status vector (isc_... values), outermost first.
  const std::vector<std::intptr_t>& Codes() const { return codes_; }
  bool HasCode(std::intptr_t code) const {
    for (std::intptr_t c : codes_)
      if (c == code) return true;
    return false;
  }

 private:
  std::vector<std::intptr_t> codes_;
};

}  // namespace quitandeiro
