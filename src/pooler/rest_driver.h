// The driver contract: every pooler method reaches a database through these operations. The
// base provides none of them; one that a driver does not override fails with "Abstract Error".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/component.h"
#include "pooler/connection_defs.h"
#include "wire/dataset.h"
#include "wire/enums.h"
#include "wire/errors.h"
#include "wire/json_value.h"
#include "wire/params.h"
#include "wire/stream.h"

namespace quitandeiro {

class TMassiveDatasetBuffer;

// Carries only the fixed message, so callers tell an operation a driver did not override by this
// type or that text.
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception("Abstract Error") {}
};

using TOnPrepareConnection = std::function<void(std::shared_ptr<TConnectionDefs>& ConnectionDefs)>;
using TOnTableBeforeOpen =
    std::function<void(TDataSet& Dataset, TWsParams* Params, const std::string& Tablename)>;
using TOnQueryBeforeOpen = std::function<void(TDataSet& Dataset, TWsParams& Params)>;
using TOnQueryException =
    std::function<void(TDataSet& Dataset, TWsParams& Params, const std::string& Error)>;

using TStringList = std::vector<std::string>;

// Every operation reports failure through the Error and MessageError out-parameters, next to its
// return value. The pooler fills the settings below before each direct call, so a driver reads
// them inside its operations rather than at construction.
class TRestDriver : public TComponent {
 public:
  // Set by the pooler before each use; not stored with the component.
  bool StrsTrim = false;
  bool StrsEmpty2Null = false;
  bool StrsTrim2Len = false;
  bool EncodeStringsJSON = false;
  bool Compression = false;
  // Defaults to esASCII, but the pooler's PrepareDriver overwrites it with its own Encoding
  // (esUtf8 by default) before each direct operation.
  TEncodeSelect Encoding = esASCII;
  bool ParamCreate = false;
  // The batch size when applying updates.
  int CommitRecords = 100;
  // Receives the definitions by shared_ptr reference, so a handler may replace the definitions
  // object itself, not only change its fields.
  TOnPrepareConnection OnPrepareConnection;
  // Takes Params by pointer where the query events take a reference.
  TOnTableBeforeOpen OnTableBeforeOpen;
  TOnQueryBeforeOpen OnQueryBeforeOpen;  // declared for handlers; not raised
  TOnQueryException OnQueryException;    // declared for handlers; not raised

  // The operations, in their fixed order. Results that are objects become the caller's.
  virtual bool ConnectionSet();
  // Runs on the caller's Query dataset and returns the generator's value as an int.
  virtual int GetGenID(TDataSet& Query, const std::string& GenName);
  // RowsAffected and the two error out-parameters are written by the driver; the returned JSON
  // value is owned by the caller.
  virtual std::unique_ptr<TJSONValue> ApplyUpdates(const std::string& Massive,
                                                   const std::string& SQL, TWsParams* Params,
                                                   bool& Error, std::string& MessageError,
                                                   int& RowsAffected);
  virtual std::unique_ptr<TJSONValue> ApplyUpdates_MassiveCache(const std::string& MassiveCache,
                                                                bool& Error,
                                                                std::string& MessageError);
  virtual std::unique_ptr<TJSONValue> ProcessMassiveSQLCache(const std::string& MassiveSQLCache,
                                                             bool& Error,
                                                             std::string& MessageError);
  virtual std::unique_ptr<TJSONValue> ApplyUpdatesTB(const std::string& Massive, TWsParams* Params,
                                                     bool& Error, std::string& MessageError,
                                                     int& RowsAffected);
  virtual std::unique_ptr<TJSONValue> ApplyUpdates_MassiveCacheTB(const std::string& MassiveCache,
                                                                  bool& Error,
                                                                  std::string& MessageError);
  // The table-name form of ExecuteCommand: it has no Execute flag. The driver may fill BinaryBlob
  // with a new stream through the unique_ptr reference.
  virtual std::string ExecuteCommandTB(const std::string& Tablename, bool& Error,
                                       std::string& MessageError,
                                       std::unique_ptr<TMemoryStream>& BinaryBlob,
                                       int& RowsAffected, bool BinaryEvent, bool MetaData,
                                       bool BinaryCompatibleMode);
  // Same as the overload above, with parameter values for the table command.
  virtual std::string ExecuteCommandTB(const std::string& Tablename, TWsParams& Params, bool& Error,
                                       std::string& MessageError,
                                       std::unique_ptr<TMemoryStream>& BinaryBlob,
                                       int& RowsAffected, bool BinaryEvent, bool MetaData,
                                       bool BinaryCompatibleMode);
  // The pooler's direct ExecuteCommand reaches this with BinaryEvent, MetaData and
  // BinaryCompatibleMode all false.
  virtual std::string ExecuteCommand(const std::string& SQL, bool& Error, std::string& MessageError,
                                     std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                                     bool Execute, bool BinaryEvent, bool MetaData,
                                     bool BinaryCompatibleMode);
  virtual std::string ExecuteCommand(const std::string& SQL, TWsParams& Params, bool& Error,
                                     std::string& MessageError,
                                     std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                                     bool Execute, bool BinaryEvent, bool MetaData,
                                     bool BinaryCompatibleMode);
  // The pooler returns -1 itself, without calling this, when it has no driver.
  virtual int InsertMySQLReturnID(const std::string& SQL, bool& Error, std::string& MessageError);
  virtual int InsertMySQLReturnID(const std::string& SQL, TWsParams& Params, bool& Error,
                                  std::string& MessageError);
  virtual void ExecuteProcedure(const std::string& ProcName, TWsParams& Params, bool& Error,
                                std::string& MessageError);
  virtual void ExecuteProcedurePure(const std::string& ProcName, bool& Error,
                                    std::string& MessageError);
  virtual std::unique_ptr<TJSONValue> OpenDatasets(const std::string& DatasetsLine, bool& Error,
                                                   std::string& MessageError,
                                                   std::unique_ptr<TMemoryStream>& BinaryBlob);
  // The metadata operations below fill the caller's string vector and report failure through Error
  // and MessageError.
  virtual void GetTableNames(TStringList& TableNames, bool& Error, std::string& MessageError);
  virtual void GetFieldNames(const std::string& TableName, TStringList& FieldNames, bool& Error,
                             std::string& MessageError);
  virtual void GetKeyFieldNames(const std::string& TableName, TStringList& FieldNames, bool& Error,
                                std::string& MessageError);
  virtual void GetProcNames(TStringList& ProcNames, bool& Error, std::string& MessageError);
  virtual void GetProcParams(const std::string& ProcName, TStringList& ParamNames, bool& Error,
                             std::string& MessageError);
  // Makes a connection object for the definitions.
  virtual void CreateConnection(const TConnectionDefs& ConnectionDefs,
                                std::unique_ptr<TComponent>& Connection);
  // Same shared_ptr-by-reference contract as OnPrepareConnection, so an override may swap the
  // definitions object.
  virtual void PrepareConnection(std::shared_ptr<TConnectionDefs>& ConnectionDefs);
  virtual void Close();
};

}  // namespace quitandeiro
