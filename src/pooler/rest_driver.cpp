/*
 * Gives the TRestDriver base a body for each driver operation, and every body only throws
 * EAbstractError, so a concrete driver must override each operation its callers reach. The pooler
 * methods call ConnectionSet, then PrepareConnection, before the method's own operation. They read
 * the error flag and message back through the bool and string references that most operations
 * take. Several operations come in pairs, with and without a TWsParams list, and the pooler picks
 * one by whether the request sent Params.
 */
#include "pooler/rest_driver.h"

namespace quitandeiro {

// Queried first by each pooler call; on this base it throws instead of answering.
bool TRestDriver::ConnectionSet() {
  throw EAbstractError();
}
int TRestDriver::GetGenID(TDataSet&, const std::string&) {
  throw EAbstractError();
}
// The parameter list arrives as a pointer, which the pooler passes as null when the request sent
// no Params, unlike the ExecuteCommand overloads, which take a reference.
std::unique_ptr<TJSONValue> TRestDriver::ApplyUpdates(const std::string&, const std::string&,
                                                      TWsParams*, bool&, std::string&, int&) {
  throw EAbstractError();
}
std::unique_ptr<TJSONValue> TRestDriver::ApplyUpdates_MassiveCache(const std::string&, bool&,
                                                                   std::string&) {
  throw EAbstractError();
}
std::unique_ptr<TJSONValue> TRestDriver::ProcessMassiveSQLCache(const std::string&, bool&,
                                                                std::string&) {
  throw EAbstractError();
}
std::unique_ptr<TJSONValue> TRestDriver::ApplyUpdatesTB(const std::string&, TWsParams*, bool&,
                                                        std::string&, int&) {
  throw EAbstractError();
}
std::unique_ptr<TJSONValue> TRestDriver::ApplyUpdates_MassiveCacheTB(const std::string&, bool&,
                                                                     std::string&) {
  throw EAbstractError();
}
// The trailing flags are Binary, Metadata and BinaryCompatible, in the order the pooler passes
// them.
std::string TRestDriver::ExecuteCommandTB(const std::string&, bool&, std::string&,
                                          std::unique_ptr<TMemoryStream>&, int&, bool, bool, bool) {
  throw EAbstractError();
}
std::string TRestDriver::ExecuteCommandTB(const std::string&, TWsParams&, bool&, std::string&,
                                          std::unique_ptr<TMemoryStream>&, int&, bool, bool, bool) {
  throw EAbstractError();
}
// The statement form takes Execute before the same three flags.
std::string TRestDriver::ExecuteCommand(const std::string&, bool&, std::string&,
                                        std::unique_ptr<TMemoryStream>&, int&, bool, bool, bool,
                                        bool) {
  throw EAbstractError();
}
std::string TRestDriver::ExecuteCommand(const std::string&, TWsParams&, bool&, std::string&,
                                        std::unique_ptr<TMemoryStream>&, int&, bool, bool, bool,
                                        bool) {
  throw EAbstractError();
}
int TRestDriver::InsertMySQLReturnID(const std::string&, bool&, std::string&) {
  throw EAbstractError();
}
int TRestDriver::InsertMySQLReturnID(const std::string&, TWsParams&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::ExecuteProcedure(const std::string&, TWsParams&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::ExecuteProcedurePure(const std::string&, bool&, std::string&) {
  throw EAbstractError();
}
// Returns a value and also gets the blob stream by reference.
std::unique_ptr<TJSONValue> TRestDriver::OpenDatasets(const std::string&, bool&, std::string&,
                                                      std::unique_ptr<TMemoryStream>&) {
  throw EAbstractError();
}
void TRestDriver::GetTableNames(TStringList&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::GetFieldNames(const std::string&, TStringList&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::GetKeyFieldNames(const std::string&, TStringList&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::GetProcNames(TStringList&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::GetProcParams(const std::string&, TStringList&, bool&, std::string&) {
  throw EAbstractError();
}
void TRestDriver::CreateConnection(const TConnectionDefs&, std::unique_ptr<TComponent>&) {
  throw EAbstractError();
}
// Gets the request's connection definitions holder by reference, right after ConnectionSet
// succeeds.
void TRestDriver::PrepareConnection(std::shared_ptr<TConnectionDefs>&) {
  throw EAbstractError();
}
void TRestDriver::Close() {
  throw EAbstractError();
}

}  // namespace quitandeiro
