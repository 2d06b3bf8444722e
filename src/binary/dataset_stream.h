// The compatible binary dataset stream: the compact form in which a query's rows are answered
// to clients that ask for binary, compatible results.
#pragma once

#include <memory>

#include "wire/dataset.h"
#include "wire/stream.h"

namespace quitandeiro {

class TRestClientSQLBase {
 public:
  // Writes the records of dataset, from its current record to its end, into stream at its
  // position: a 20-byte header (6, record count, field count, byte count of what follows),
  // the field definitions as ANSI text, and one record per row. A null stream is replaced by
  // a new one. The stream is left at position 0. When reading the dataset fails, the error
  // propagates and a stream that was appended to is cut back to its former length.
  static void SaveToStream(TDataSet& dataset, std::unique_ptr<TMemoryStream>& stream);
};

}  // namespace quitandeiro
