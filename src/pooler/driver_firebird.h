// The Firebird driver: runs the pooler methods' commands, queries, table reads and metadata
// questions on a database connection component of the data module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pooler/firebird/fb_connection.h"
#include "pooler/rest_driver.h"

namespace quitandeiro {

// A database connection placed on a data module (for example "Zeos_FB_VC"): its settings and,
// while connected, an attachment borrowed from the process-wide pool.
class TFirebirdConnection : public TComponent {
 public:
  // The access protocol's name; metadata questions upper-case table names for "firebird" ones.
  std::string Protocol = "firebird-3.0";

  TFbConnection& Connection() { return connection_; }
  const TFbConnection& Connection() const { return connection_; }

 private:
  TFbConnection connection_;
};

class TRestDriverFirebird : public TRestDriver {
 public:
  TFirebirdConnection* Connection() const { return connection_; }
  // Follows the connection's lifetime: when it is destroyed, the driver is left without one.
  void SetConnection(TFirebirdConnection* connection);

  // Databases that client connection definitions may name, as Firebird connection strings
  // ("database", "host:database" or "host/port:database"). Empty: definitions that change the
  // database are refused.
  std::vector<std::string> AllowedDatabases;

  bool ConnectionSet() override;
  std::string ExecuteCommandTB(const std::string& Tablename, bool& Error, std::string& MessageError,
                               std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                               bool BinaryEvent, bool MetaData, bool BinaryCompatibleMode) override;
  std::string ExecuteCommandTB(const std::string& Tablename, TWsParams& Params, bool& Error,
                               std::string& MessageError,
                               std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                               bool BinaryEvent, bool MetaData, bool BinaryCompatibleMode) override;
  std::string ExecuteCommand(const std::string& SQL, bool& Error, std::string& MessageError,
                             std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                             bool Execute, bool BinaryEvent, bool MetaData,
                             bool BinaryCompatibleMode) override;
  std::string ExecuteCommand(const std::string& SQL, TWsParams& Params, bool& Error,
                             std::string& MessageError, std::unique_ptr<TMemoryStream>& BinaryBlob,
                             int& RowsAffected, bool Execute, bool BinaryEvent, bool MetaData,
                             bool BinaryCompatibleMode) override;
  int InsertMySQLReturnID(const std::string& SQL, bool& Error, std::string& MessageError) override;
  int InsertMySQLReturnID(const std::string& SQL, TWsParams& Params, bool& Error,
                          std::string& MessageError) override;
  void ExecuteProcedure(const std::string& ProcName, TWsParams& Params, bool& Error,
                        std::string& MessageError) override;
  void ExecuteProcedurePure(const std::string& ProcName, bool& Error,
                            std::string& MessageError) override;
  std::unique_ptr<TJSONValue> OpenDatasets(const std::string& DatasetsLine, bool& Error,
                                           std::string& MessageError,
                                           std::unique_ptr<TMemoryStream>& BinaryBlob) override;
  void GetTableNames(TStringList& TableNames, bool& Error, std::string& MessageError) override;
  void GetFieldNames(const std::string& TableName, TStringList& FieldNames, bool& Error,
                     std::string& MessageError) override;
  void GetKeyFieldNames(const std::string& TableName, TStringList& FieldNames, bool& Error,
                        std::string& MessageError) override;
  void GetProcNames(TStringList& ProcNames, bool& Error, std::string& MessageError) override;
  void GetProcParams(const std::string& ProcName, TStringList& ParamNames, bool& Error,
                     std::string& MessageError) override;
  void CreateConnection(const TConnectionDefs& ConnectionDefs,
                        std::unique_ptr<TComponent>& Connection) override;
  void PrepareConnection(std::shared_ptr<TConnectionDefs>& ConnectionDefs) override;
  void Close() override;

 protected:
  void Notification(TComponent& component) override;

 private:
  TFbConnection& Db();
  std::string Command(const std::string& SQL, TWsParams* Params, bool& Error,
                      std::string& MessageError, std::unique_ptr<TMemoryStream>& BinaryBlob,
                      bool Execute, bool BinaryEvent, bool BinaryCompatibleMode);
  std::string Table(const std::string& Tablename, TWsParams* Params, bool& Error,
                    std::string& MessageError, std::unique_ptr<TMemoryStream>& BinaryBlob,
                    bool BinaryEvent, bool BinaryCompatibleMode);
  int InsertReturnID(const std::string& SQL, TWsParams* Params, bool& Error,
                     std::string& MessageError);
  void Procedure(const std::string& ProcName, TWsParams* Params, bool& Error,
                 std::string& MessageError);
  // The answer of an open dataset in the form the two flags choose.
  std::string Answer(TDataSet& dataset, bool BinaryEvent, bool BinaryCompatibleMode,
                     std::unique_ptr<TMemoryStream>& BinaryBlob);
  std::string ErrorAnswer(const std::string& message) const;
  // Reports a failure: rolls back when asked, sets the error and its text, and disconnects.
  void Fail(const std::exception& failure, bool rollback, bool& Error,
            std::string& MessageError) noexcept;
  // Drops the attachment after a failure, whatever state it had.
  void Disconnect() noexcept;

  TFirebirdConnection* connection_ = nullptr;
};

}  // namespace quitandeiro
