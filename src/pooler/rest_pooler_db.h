// A database pooler: the component on a data module that clients name ("TMD.Pooler") to reach
// one database through its driver.
#pragma once

#include <memory>
#include <semaphore>
#include <string>

#include "module/component.h"
#include "pooler/rest_driver.h"

namespace quitandeiro {

class TRestPoolerDB : public TComponent {
 public:
  TRestPoolerDB();
  ~TRestPoolerDB() override;

  TRestDriver* RESTDriver() const { return driver_; }
  // Follows the driver's lifetime: when it is destroyed, the pooler is left without one.
  void SetRESTDriver(TRestDriver* driver);

  bool Compression = true;
  TEncodeSelect Encoding = esUtf8;
  bool StrsTrim = false;
  bool StrsEmpty2Null = false;
  bool StrsTrim2Len = true;
  bool Active = true;                                       // stored only
  std::string PoolerOffMessage = "RESTPooler not active.";  // stored only
  // When not blank, a request must carry exactly this access tag.
  std::string AccessTag;
  bool ParamCreate = true;

  // Direct operations: copy the pooler's settings into the driver and call it.
  std::string ExecuteCommand(const std::string& SQL, bool& Error, std::string& MessageError,
                             std::unique_ptr<TMemoryStream>& BinaryBlob, int& RowsAffected,
                             bool Execute = false);
  std::string ExecuteCommand(const std::string& SQL, TWsParams& Params, bool& Error,
                             std::string& MessageError, std::unique_ptr<TMemoryStream>& BinaryBlob,
                             int& RowsAffected, bool Execute = false);
  int InsertMySQLReturnID(const std::string& SQL, bool& Error, std::string& MessageError);
  int InsertMySQLReturnID(const std::string& SQL, TWsParams& Params, bool& Error,
                          std::string& MessageError);
  void ExecuteProcedure(const std::string& ProcName, TWsParams& Params, bool& Error,
                        std::string& MessageError);
  void ExecuteProcedurePure(const std::string& ProcName, bool& Error, std::string& MessageError);

 protected:
  void Notification(TComponent& component) override;

 private:
  // False, with the error set, when there is no driver.
  bool PrepareDriver(bool& Error, std::string& MessageError);

  TRestDriver* driver_ = nullptr;
  // Held from construction to destruction; guards nothing. A semaphore, so that whichever
  // thread ends the data module may release it.
  std::binary_semaphore lock_{1};
};

}  // namespace quitandeiro
