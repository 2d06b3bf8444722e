// Query and table datasets on a Firebird connection.
#pragma once

#include <string>

#include "pooler/firebird/fb_dataset.h"
#include "pooler/firebird/fb_param.h"
#include "pooler/firebird/fb_sql.h"

namespace quitandeiro {

// An SQL statement with named parameters (":NAME"). Parameters exist as soon as the text is set
// (ftUnknown); Prepare gives them the type, size, precision and scale the statement declares.
// Open and ExecSQL prepare when needed; prepared statements are reused through the attachment's
// cache, so preparing the same text again costs nothing.
class TFbQuery : public TFbDataSet {
 public:
  explicit TFbQuery(TFbConnection* connection = nullptr) : TFbDataSet(connection) {}

  const std::string& SQL() const { return sql_; }
  // Closes and unprepares; values of parameters whose names remain are kept.
  void SetSQL(std::string sql);

  TFbParams& Params() { return params_; }
  int ParamCount() const { return params_.Count(); }
  TFbParam& Param(int index) { return params_[index]; }
  TFbParam* FindParam(std::string_view name) { return params_.Find(name); }
  // Throws Exception "Parameter '%s' not found".
  TFbParam& ParamByName(std::string_view name) { return params_.ByName(name); }

  // Needs a connected connection.
  void Prepare();
  bool Prepared() const { return TFbDataSet::Prepared(); }
  void Unprepare() { TFbDataSet::Unprepare(); }

  // Runs the statement and positions on the first record (Eof() at once for no rows).
  void Open();
  // Runs the statement as a command; RowsAffected() tells what it changed.
  void ExecSQL();

 private:
  std::vector<const TFbParam*> Inputs() const;
  void ApplyShapes();

  std::string sql_;
  TFbSqlParams parsed_;
  bool shaped_ = false;  // parameters carry the prepared statement's shapes
  TFbParams params_;
};

// All columns of one table, optionally filtered by a WHERE condition that server code sets
// (never client text).
class TFbTable : public TFbDataSet {
 public:
  explicit TFbTable(TFbConnection* connection = nullptr) : TFbDataSet(connection) {}

  // An unquoted name is taken as Firebird does (upper case); "quoted" names are exact.
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string name);
  // Empty: every row.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter);

  // A table that does not exist fails with the database's message.
  void Open();

 private:
  std::string table_name_;
  std::string filter_;
};

}  // namespace quitandeiro
