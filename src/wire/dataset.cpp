/*
 * Finds a field's index by a linear scan, matching names regardless of ASCII letter case; -1 when
 * none matches.
 */
#include "wire/dataset.h"

#include "wire/text.h"

namespace quitandeiro {

int TDataSet::FieldIndex(std::string_view name) const {
  const auto& fields = Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameTextAscii(fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace quitandeiro
