// The input message of a statement built from parameter values: each value converted to the
// SQL type of its marker. Texts travel as VARCHAR of their own length (the database then reports
// values too long for the column with its own message), integers that do not fit the declared
// type as BIGINT for the same reason, and blob values are written into new blobs first.
#pragma once

#include <vector>

#include "pooler/firebird/fb_api.h"
#include "pooler/firebird/fb_param.h"

namespace quitandeiro::fbapi {

class TFbAttachment;

class TFbInput {
 public:
  // values[i] (nullptr: null) for input i of `meta`; blobs are created within `tx`.
  void Build(TFbAttachment& attachment, Firebird::ITransaction* tx,
             Firebird::IMessageMetadata* meta, const std::vector<const TFbParam*>& values);

  Firebird::IMessageMetadata* Metadata() const { return meta_; }
  unsigned char* Data() { return buffer_.empty() ? nullptr : buffer_.data(); }

 private:
  TFbRef<Firebird::IMessageMetadata> built_;
  Firebird::IMessageMetadata* meta_ = nullptr;
  std::vector<unsigned char> buffer_;
};

}  // namespace quitandeiro::fbapi
