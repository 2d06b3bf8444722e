/*
 * Runs SQL text and single tables as datasets. SetSQL parses the text once into "?"-marked SQL and
 * a parameter list, carrying values across by name. Prepare, Open and ExecSQL all pass the
 * rewritten text to the base dataset. They then copy the prepared input shapes onto the parameters
 * a single time. TFbTable builds its SELECT from a quoted table name and an optional filter.
 */
#include "pooler/firebird/fb_query.h"

namespace quitandeiro {

void TFbQuery::SetSQL(std::string sql) {
  // The same text keeps the preparation and every parameter as is.
  if (sql == sql_) return;
  Unprepare();
  sql_ = std::move(sql);
  parsed_ = ParseSqlParams(sql_);
  shaped_ = false;
  TFbParams previous = std::move(params_);
  params_ = TFbParams();
  for (const std::string& name : parsed_.Names) {
    // Unnamed "?" parameters have empty names and never inherit a value.
    TFbParam* old = name.empty() ? nullptr : previous.Find(name);
    TFbParam param(name);
    if (old && !old->Value().IsUnassigned()) param.SetValue(old->Value());
    params_.Items().push_back(std::move(param));
  }
}

std::vector<const TFbParam*> TFbQuery::Inputs() const {
  std::vector<const TFbParam*> inputs;
  inputs.reserve(parsed_.Markers.size());
  // Markers list one entry per "?", so a name used twice is passed twice, both times pointing at
  // the same parameter.
  for (int index : parsed_.Markers) inputs.push_back(&params_[index]);
  return inputs;
}

void TFbQuery::ApplyShapes() {
  // Only SetSQL clears shaped_, so the shapes are copied once after a preparation exists, not on
  // every run.
  if (shaped_ || !TFbDataSet::Prepared()) return;
  shaped_ = true;
  const std::vector<TShape> shapes = InputShapes();
  // A name used at several places takes the shape of its first place.
  std::vector<bool> done(params_.Items().size(), false);
  // Stops at the shorter list if the statement reports fewer inputs than markers.
  for (std::size_t i = 0; i < shapes.size() && i < parsed_.Markers.size(); ++i) {
    const auto index = static_cast<std::size_t>(parsed_.Markers[i]);
    if (done[index]) continue;
    done[index] = true;
    params_.Items()[index].SetShape(shapes[i].type, shapes[i].size, shapes[i].precision,
                                    shapes[i].scale);
  }
}

void TFbQuery::Prepare() {
  PrepareSql(parsed_.Sql);
  ApplyShapes();
}

void TFbQuery::Open() {
  Execute(parsed_.Sql, Inputs(), true);
  ApplyShapes();
}

void TFbQuery::ExecSQL() {
  Execute(parsed_.Sql, Inputs(), false);
  ApplyShapes();
}

void TFbTable::SetTableName(std::string name) {
  if (name == table_name_) return;
  Unprepare();
  table_name_ = std::move(name);
}

void TFbTable::SetFilter(std::string filter) {
  if (filter == filter_) return;
  Unprepare();
  filter_ = std::move(filter);
}

void TFbTable::Open() {
  // The filter is appended verbatim after the quoted table name; an empty one selects every row.
  std::string sql = "SELECT * FROM " + QuoteIdentifier(table_name_);
  if (!filter_.empty()) sql += " WHERE " + filter_;
  Execute(sql, {}, true);
}

}  // namespace quitandeiro
