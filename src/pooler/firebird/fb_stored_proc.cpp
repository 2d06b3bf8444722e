/*
 * Runs a stored procedure through EXECUTE PROCEDURE. Prepare looks up the procedure's parameters
 * in the system tables with a TFbQuery on the same connection. It then builds a call text with one
 * "?" per input, prepares it, and matches the statement's input and output shapes to those rows.
 * ExecProc prepares on demand and binds the odIN parameters in list order.
 */
#include "pooler/firebird/fb_stored_proc.h"

#include "pooler/firebird/fb_query.h"
#include "pooler/firebird/fb_sql.h"
#include "wire/errors.h"

namespace quitandeiro {

void TFbStoredProc::SetStoredProcName(std::string name) {
  if (name == name_) return;
  // A new name drops the preparation and the parameters, since they described another procedure;
  // Prepared() stays false until Prepare runs again.
  TFbDataSet::Unprepare();
  prepared_ = false;
  name_ = std::move(name);
  params_ = TFbParams();
}

void TFbStoredProc::Prepare() {
  if (!Connection()) throw Exception("The dataset has no connection");
  struct TDeclared {
    std::string name;
    bool output;
    int precision;
  };
  std::vector<TDeclared> declared;
  {
    TFbQuery q(Connection());
    // The order puts type 0 rows before type 1 rows (the code treats 1 as output), each in
    // parameter number order; packaged procedures are excluded.
    q.SetSQL(
        "SELECT TRIM(TRAILING FROM p.RDB$PARAMETER_NAME), p.RDB$PARAMETER_TYPE, "
        "COALESCE(f.RDB$FIELD_PRECISION, 0) FROM RDB$PROCEDURE_PARAMETERS p "
        "LEFT JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
        "WHERE p.RDB$PROCEDURE_NAME = :P AND p.RDB$PACKAGE_NAME IS NULL "
        "ORDER BY p.RDB$PARAMETER_TYPE, p.RDB$PARAMETER_NUMBER");
    // The system table holds the stored form, so "Proc" matches Proc and proc matches PROC.
    q.ParamByName("P").SetAsString(StoredIdentifier(name_));
    // The lookup query lives only in this block and is closed before the procedure itself is
    // prepared.
    for (q.Open(); !q.Eof(); q.Next())
      declared.push_back({q.AsString(0), q.AsLargeInt(1) == 1, static_cast<int>(q.AsLargeInt(2))});
  }
  std::size_t inputs = 0;
  while (inputs < declared.size() && !declared[inputs].output) ++inputs;

  sql_ = "EXECUTE PROCEDURE " + QuoteIdentifier(name_);
  // Two inputs give EXECUTE PROCEDURE "NAME"(?, ?); none gives no parentheses.
  for (std::size_t i = 0; i < inputs; ++i) sql_ += i == 0 ? "(?" : ", ?";
  if (inputs > 0) sql_ += ")";
  PrepareSql(sql_);

  const std::vector<TShape> in = InputShapes();
  const std::vector<TShape> out = OutputShapes();
  TFbParams previous = std::move(params_);
  params_ = TFbParams();
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const bool output = declared[i].output;
    // Outputs follow all inputs in declared, so subtracting inputs gives each output's position
    // among the statement's outputs.
    const std::size_t k = output ? i - inputs : i;
    const std::vector<TShape>& shapes = output ? out : in;
    TFbParam param(declared[i].name, output ? odOUT : odIN);
    if (k < shapes.size()) {
      const TShape& s = shapes[k];
      // For scaled numbers the precision declared in RDB$FIELDS replaces the shape's when it is
      // known.
      const bool decimal = s.type == ftFMTBcd && declared[i].precision > 0;
      param.SetShape(s.type, s.size, decimal ? declared[i].precision : s.precision, s.scale);
    }
    // Only inputs keep earlier values; outputs are filled by running the procedure.
    if (!output)
      if (TFbParam* old = previous.Find(declared[i].name); old && !old->Value().IsUnassigned())
        param.SetValue(old->Value());
    params_.Items().push_back(std::move(param));
  }
  prepared_ = true;
}

void TFbStoredProc::ExecProc() {
  if (!Prepared()) Prepare();
  std::vector<const TFbParam*> inputs;
  for (const TFbParam& p : params_.Items())
    if (p.Direction() == odIN) inputs.push_back(&p);
  // Run as a dataset so the output values form its one record.
  Execute(sql_, inputs, true);
}

}  // namespace quitandeiro
