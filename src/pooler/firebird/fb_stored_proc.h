// A stored procedure run with EXECUTE PROCEDURE: its parameters come from the database (inputs
// first, then outputs, each in declaration order); inputs are bound like query parameters and
// the output values are the one record of the dataset after ExecProc.
#pragma once

#include <string>

#include "pooler/firebird/fb_dataset.h"
#include "pooler/firebird/fb_param.h"

namespace quitandeiro {

class TFbStoredProc : public TFbDataSet {
 public:
  explicit TFbStoredProc(TFbConnection* connection = nullptr) : TFbDataSet(connection) {}

  // An unquoted name is taken as Firebird does (upper case); "quoted" names are exact.
  const std::string& StoredProcName() const { return name_; }
  void SetStoredProcName(std::string name);

  // Reads the parameter list and prepares the call; an unknown procedure fails with the
  // database's message. Values of input parameters set before are kept.
  void Prepare();
  bool Prepared() const { return TFbDataSet::Prepared() && prepared_; }

  // Inputs (odIN) and outputs (odOUT), each with name, type, size and precision.
  TFbParams& Params() { return params_; }
  int ParamCount() const { return params_.Count(); }
  TFbParam& Param(int index) { return params_[index]; }
  TFbParam* FindParam(std::string_view name) { return params_.Find(name); }
  TFbParam& ParamByName(std::string_view name) { return params_.ByName(name); }

  // Prepares when needed, runs, and positions on the record of output values (Eof() at once
  // for a procedure without outputs).
  void ExecProc();

 private:
  std::string name_;
  std::string sql_;
  bool prepared_ = false;
  TFbParams params_;
};

}  // namespace quitandeiro
