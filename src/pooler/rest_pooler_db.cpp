/*
 * Forwards the pooler's direct operations to its driver. Each one first runs PrepareDriver: with
 * no driver attached it sets Error and kNoDriver and the operation returns an empty or -1 result.
 * Otherwise PrepareDriver copies the pooler's string, compression, encoding and parameter settings
 * onto the driver, and then the driver's operation of the same name is called. The driver is not
 * owned: SetRESTDriver registers for free notification, so Notification clears the pointer when
 * the driver is destroyed.
 */
#include "pooler/rest_pooler_db.h"

namespace quitandeiro {

namespace {
constexpr const char* kNoDriver = "Selected Pooler Does Not Have a Driver Set";
}

TRestPoolerDB::TRestPoolerDB() {
  lock_.acquire();
}

TRestPoolerDB::~TRestPoolerDB() {
  lock_.release();
}

void TRestPoolerDB::SetRESTDriver(TRestDriver* driver) {
  // Returning early for the same driver keeps its free-notification registration from being
  // removed and added again.
  if (driver_ == driver) return;
  // Unregistering from the old driver first means its later destruction no longer clears the new
  // pointer.
  if (driver_ != nullptr) RemoveFreeNotification(*driver_);
  driver_ = driver;
  if (driver_ != nullptr) FreeNotification(*driver_);
}

void TRestPoolerDB::Notification(TComponent& component) {
  // Only the destruction of the current driver clears it; other components' notifications leave it
  // untouched.
  if (&component == driver_) driver_ = nullptr;
}

bool TRestPoolerDB::PrepareDriver(bool& Error, std::string& MessageError) {
  if (driver_ == nullptr) {
    Error = true;
    MessageError = kNoDriver;
    return false;
  }
  // Copied on every call, so the driver uses this pooler's current values even when they were
  // changed after SetRESTDriver; EncodeStringsJSON and CommitRecords are not copied and keep the
  // driver's own values.
  driver_->StrsTrim = StrsTrim;
  driver_->StrsEmpty2Null = StrsEmpty2Null;
  driver_->StrsTrim2Len = StrsTrim2Len;
  driver_->Compression = Compression;
  driver_->Encoding = Encoding;
  driver_->ParamCreate = ParamCreate;
  return true;
}

std::string TRestPoolerDB::ExecuteCommand(const std::string& SQL, bool& Error,
                                          std::string& MessageError,
                                          std::unique_ptr<TMemoryStream>& BinaryBlob,
                                          int& RowsAffected, bool Execute) {
  if (!PrepareDriver(Error, MessageError)) return {};
  // The direct path always passes false for BinaryEvent, MetaData and BinaryCompatibleMode.
  return driver_->ExecuteCommand(SQL, Error, MessageError, BinaryBlob, RowsAffected, Execute, false,
                                 false, false);
}

std::string TRestPoolerDB::ExecuteCommand(const std::string& SQL, TWsParams& Params, bool& Error,
                                          std::string& MessageError,
                                          std::unique_ptr<TMemoryStream>& BinaryBlob,
                                          int& RowsAffected, bool Execute) {
  if (!PrepareDriver(Error, MessageError)) return {};
  return driver_->ExecuteCommand(SQL, Params, Error, MessageError, BinaryBlob, RowsAffected,
                                 Execute, false, false, false);
}

int TRestPoolerDB::InsertMySQLReturnID(const std::string& SQL, bool& Error,
                                       std::string& MessageError) {
  // -1 is the no-driver result; Error, not the value, tells it apart from a returned id.
  if (!PrepareDriver(Error, MessageError)) return -1;
  return driver_->InsertMySQLReturnID(SQL, Error, MessageError);
}

int TRestPoolerDB::InsertMySQLReturnID(const std::string& SQL, TWsParams& Params, bool& Error,
                                       std::string& MessageError) {
  if (!PrepareDriver(Error, MessageError)) return -1;
  return driver_->InsertMySQLReturnID(SQL, Params, Error, MessageError);
}

void TRestPoolerDB::ExecuteProcedure(const std::string& ProcName, TWsParams& Params, bool& Error,
                                     std::string& MessageError) {
  if (!PrepareDriver(Error, MessageError)) return;
  driver_->ExecuteProcedure(ProcName, Params, Error, MessageError);
}

void TRestPoolerDB::ExecuteProcedurePure(const std::string& ProcName, bool& Error,
                                         std::string& MessageError) {
  if (!PrepareDriver(Error, MessageError)) return;
  driver_->ExecuteProcedurePure(ProcName, Error, MessageError);
}

}  // namespace quitandeiro
