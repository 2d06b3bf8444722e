// A result set held in memory, for tests and benchmarks of the answer writers. Cells are
// optional values (nullopt is null); the readers convert the way the database layer does.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wire/dataset.h"
#include "wire/errors.h"
#include "wire/numbers.h"

namespace quitandeiro::testing {

// Integers, booleans, floats (also date-times in days) and texts (also bytes).
using TMemValue = std::variant<std::int64_t, bool, double, std::string>;
using TMemRow = std::vector<std::optional<TMemValue>>;

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(std::vector<TFieldDef> fields, std::vector<TMemRow> rows = {})
      : fields_(std::move(fields)), rows_(std::move(rows)) {}

  // Reading the given record fails like a database error would.
  void FailAtRecord(std::size_t record) { fail_at_ = record; }
  // Back on the first record, so that one dataset serves many runs of a benchmark.
  void First() { record_ = 0; }
  std::size_t RecordsVisited() const { return record_; }

  const std::vector<TFieldDef>& Fields() const override { return fields_; }
  bool Eof() const override { return record_ >= rows_.size(); }
  void Next() override { ++record_; }

  bool IsNull(int field) const override { return !Cell(field).has_value(); }
  std::int64_t AsLargeInt(int field) const override {
    const auto& c = Cell(field);
    if (!c) return 0;
    if (const auto* i = std::get_if<std::int64_t>(&*c)) return *i;
    if (const auto* b = std::get_if<bool>(&*c)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&*c)) return std::llround(*d);
    return std::stoll(std::get<std::string>(*c));
  }
  bool AsBoolean(int field) const override { return AsLargeInt(field) != 0; }
  double AsFloat(int field) const override {
    const auto& c = Cell(field);
    if (!c) return 0;
    if (const auto* d = std::get_if<double>(&*c)) return *d;
    if (const auto* s = std::get_if<std::string>(&*c)) return std::stod(*s);
    return static_cast<double>(AsLargeInt(field));
  }
  double AsDateTime(int field) const override { return AsFloat(field); }
  std::string AsString(int field) const override {
    const auto& c = Cell(field);
    if (!c) return {};
    if (const auto* s = std::get_if<std::string>(&*c)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&*c)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&*c)) return *b ? "True" : "False";
    return FloatToGeneralText(std::get<double>(*c), '.');
  }
  std::string_view AsBytes(int field) const override {
    const auto& c = Cell(field);
    if (!c) return {};
    return std::get<std::string>(*c);
  }

 private:
  const std::optional<TMemValue>& Cell(int field) const {
    if (fail_at_ && *fail_at_ == record_) throw Exception("field read failed");
    return rows_.at(record_).at(static_cast<std::size_t>(field));
  }

  std::vector<TFieldDef> fields_;
  std::vector<TMemRow> rows_;
  std::size_t record_ = 0;
  std::optional<std::size_t> fail_at_;
};

}  // namespace quitandeiro::testing
