// A connection to a Firebird database as a request uses it: settings, connected state (borrowed
// from the pool), transactions, and the metadata lists. One thread uses a connection at a time;
// datasets attached to it are closed when it disconnects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pooler/firebird/fb_connection_settings.h"
#include "pooler/firebird/fb_error.h"
#include "pooler/firebird/fb_pool.h"

namespace Firebird {
class ITransaction;
}

namespace quitandeiro {

class TFbDataSet;

class TFbConnection {
 public:
  // Borrows attachments from `pool`, or from the process-wide pool when none is given.
  explicit TFbConnection(TFbPool* pool = nullptr);
  ~TFbConnection();
  TFbConnection(const TFbConnection&) = delete;
  TFbConnection& operator=(const TFbConnection&) = delete;

  // Read when connecting; changes apply from the next connect.
  TFbConnectionSettings Settings;
  // Stored for callers that split "schema.table" names; Firebird has no schemas.
  std::string Catalog;
  std::string ProtocolName() const { return "firebird"; }
  TFbPool& Pool() const { return *pool_; }

  bool Connected() const { return static_cast<bool>(lease_); }
  // true borrows an attachment from the pool; false closes the datasets of this connection,
  // rolls back an open transaction and gives the attachment back.
  void SetConnected(bool connected);
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }

  // Auto-commit (the default): every statement runs in a read-committed transaction of its own,
  // committed when it is done; SELECTs in a read-only one. StartTransaction suspends it until
  // Commit or Rollback. Without auto-commit, the first statement starts a transaction that
  // stays open until Commit or Rollback.
  bool AutoCommit() const { return auto_commit_; }
  void SetAutoCommit(bool auto_commit) { auto_commit_ = auto_commit; }
  // Throws Exception when a transaction is already open.
  void StartTransaction();
  // Both close the cursors that read in the transaction first; without a transaction they do
  // nothing.
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // User tables (no views, no system tables), sorted by name.
  std::vector<std::string> GetTableNames();
  // Columns of a table in position order; empty for an unknown table. Names are compared as
  // stored (unquoted names are stored upper-cased).
  std::vector<std::string> GetColumnNames(std::string_view table);
  // Primary-key columns in key order; empty for a table without a primary key.
  std::vector<std::string> GetPrimaryKeyColumns(std::string_view table);
  // Stored procedures outside packages, sorted by name.
  std::vector<std::string> GetProcedureNames();
  // GEN_ID(name, step): advances the sequence (outside any transaction) and returns its value.
  std::int64_t GenId(std::string_view sequence, std::int64_t step = 1);

  // The borrowed attachment; throws Exception "Database connection is not open".
  fbapi::TFbAttachment& Attachment();

 private:
  friend class TFbDataSet;
  void Register(TFbDataSet* dataset);
  void Unregister(TFbDataSet* dataset);
  // Closes the cursors that read in the connection's transaction.
  void CloseTransactionCursors();
  // The transaction statements share: the open one, or a new one without auto-commit;
  // nullptr when each statement runs in its own.
  Firebird::ITransaction* SharedTransaction();
  std::vector<std::string> NameList(const std::string& sql, std::string_view arg);

  TFbPool* pool_;
  TFbLease lease_;
  bool auto_commit_ = true;
  std::vector<TFbDataSet*> datasets_;
};

// Creates a database (embedded, or through the server when Host is set) with UTF8 as its
// default character set.
void FbCreateDatabase(const TFbConnectionSettings& settings);
// Drops a database. The pool's idle attachments to it are detached first; no other attachment
// may be open.
void FbDropDatabase(const TFbConnectionSettings& settings, TFbPool* pool = nullptr);

}  // namespace quitandeiro
