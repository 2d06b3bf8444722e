/*
 * Implements a connection that borrows an attachment lease from a pool when it connects. On
 * disconnect, every registered dataset releases its hold on the attachment before the lease is
 * reset. Transactions are stored on the attachment, so StartTransaction, Commit, Rollback and
 * SharedTransaction all reach it through Attachment(), which throws while disconnected. Datasets
 * register themselves so that the connection can close the cursors reading in its transaction
 * before that transaction ends, and can clear their back-pointers when it is destroyed. The
 * metadata lists run catalogue queries through TFbQuery on this same connection.
 */
#include "pooler/firebird/fb_connection.h"

#include <algorithm>

#include "pooler/firebird/fb_attachment.h"
#include "pooler/firebird/fb_dataset.h"
#include "pooler/firebird/fb_query.h"
#include "pooler/firebird/fb_sql.h"

namespace quitandeiro {

using fbapi::TFbAttachment;

// Each part is written as length, colon and text, so moving characters between parts always
// changes the key. Database "ab" with Host "" gives "2:ab0:…", while Database "a" with Host "b"
// gives "1:a1:b…". Port comes last and needs no length.
std::string TFbConnectionSettings::PoolKey() const {
  std::string key;
  for (const std::string* part : {&Database, &Host, &User, &Password, &Role, &CharacterSet}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  key += std::to_string(Port);
  return key;
}

// A negative port leaves out "/port" and lets the client use its default. Example: Host "srv",
// Port 3051, Database "emp.fdb" gives "srv/3051:emp.fdb".
std::string TFbConnectionSettings::ConnectionString() const {
  if (Host.empty()) return Database;
  std::string target = Host;
  if (Port >= 0) {
    target += '/';
    target += std::to_string(Port);
  }
  target += ':';
  target += Database;
  return target;
}

// A null argument falls back to the process-wide instance, so pool_ is never null.
TFbConnection::TFbConnection(TFbPool* pool) : pool_(pool ? pool : &TFbPool::Instance()) {}

// Disconnect runs while the datasets still point here, so each one can release its statement.
// Clearing their back-pointers afterwards keeps a dataset that outlives the connection from
// calling into it.
TFbConnection::~TFbConnection() {
  Disconnect();
  for (TFbDataSet* dataset : datasets_) dataset->connection_ = nullptr;
}

// Asking for the state already held does nothing.
void TFbConnection::SetConnected(bool connected) {
  if (connected == Connected()) return;
  if (connected) {
    lease_ = pool_->Acquire(Settings);
    return;
  }
  // Statements and cursors belong to the attachment that is about to go back to the pool, so the
  // datasets let go of them before the lease is reset.
  for (TFbDataSet* dataset : datasets_) dataset->ReleaseAttachment();
  lease_.Reset();
}

TFbAttachment& TFbConnection::Attachment() {
  if (!lease_) throw Exception("Database connection is not open");
  return lease_.Attachment();
}

void TFbConnection::Register(TFbDataSet* dataset) {
  datasets_.push_back(dataset);
}

void TFbConnection::Unregister(TFbDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

// Only datasets holding a cursor without a transaction of their own are closed. A close that fails
// is ignored, because the commit or rollback that follows ends the transaction anyway.
void TFbConnection::CloseTransactionCursors() {
  for (TFbDataSet* dataset : datasets_) {
    if (!dataset->ReadsInConnectionTransaction()) continue;
    try {
      dataset->Close();
    } catch (const Exception&) {
      // The transaction ends next; a cursor that does not close cleanly goes with it.
    }
  }
}

// When auto-commit is off and no transaction is open, a read-write one is started and kept on the
// attachment. With auto-commit on and none open, nullptr tells the caller to start its own.
Firebird::ITransaction* TFbConnection::SharedTransaction() {
  TFbAttachment& att = Attachment();
  auto& tx = att.ConnectionTransaction();
  if (!tx && !auto_commit_) tx = att.Start(fbapi::TFbTxMode::ReadWrite);
  return tx.get();
}

void TFbConnection::StartTransaction() {
  TFbAttachment& att = Attachment();
  if (att.ConnectionTransaction()) throw Exception("A transaction is already active");
  att.ConnectionTransaction() = att.Start(fbapi::TFbTxMode::ReadWrite);
}

bool TFbConnection::InTransaction() const {
  return lease_ && static_cast<bool>(lease_.Attachment().ConnectionTransaction());
}

// The reference is dropped with Forget only after the commit succeeds; a failed commit leaves it
// in place when the error is raised.
void TFbConnection::Commit() {
  if (!InTransaction()) return;
  CloseTransactionCursors();
  TFbAttachment& att = Attachment();
  try {
    att.ConnectionTransaction()->commit(att.Status());
    att.ConnectionTransaction().Forget();
  } catch (const Firebird::FbException& e) {
    att.Raise(e);
  }
}

void TFbConnection::Rollback() {
  if (!InTransaction()) return;
  CloseTransactionCursors();
  TFbAttachment& att = Attachment();
  try {
    att.ConnectionTransaction()->rollback(att.Status());
    att.ConnectionTransaction().Forget();
  } catch (const Firebird::FbException& e) {
    // Reset empties the slot before raising, so a failed rollback leaves the connection with no
    // transaction.
    att.ConnectionTransaction().Reset();
    att.Raise(e);
  }
}

// The argument is bound only when the SQL has a parameter, and StoredIdentifier turns it into the
// form the catalogue stores.
std::vector<std::string> TFbConnection::NameList(const std::string& sql, std::string_view arg) {
  TFbQuery q(this);
  q.SetSQL(sql);
  if (q.ParamCount() > 0) q.Param(0).SetAsString(StoredIdentifier(arg));
  std::vector<std::string> names;
  for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.AsString(0));
  return names;
}

// TRIM removes the blank padding of the CHAR name column. RDB$VIEW_BLR IS NULL leaves out views,
// and the system-flag test leaves out system tables.
std::vector<std::string> TFbConnection::GetTableNames() {
  return NameList(
      "SELECT TRIM(TRAILING FROM RDB$RELATION_NAME) FROM RDB$RELATIONS "
      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1",
      {});
}

std::vector<std::string> TFbConnection::GetColumnNames(std::string_view table) {
  return NameList(
      "SELECT TRIM(TRAILING FROM RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
      "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION",
      table);
}

// Joins the PRIMARY KEY constraint to the segments of its index, whose positions give the key
// order.
std::vector<std::string> TFbConnection::GetPrimaryKeyColumns(std::string_view table) {
  return NameList(
      "SELECT TRIM(TRAILING FROM s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
      "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
      "WHERE c.RDB$RELATION_NAME = :T AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
      "ORDER BY s.RDB$FIELD_POSITION",
      table);
}

std::vector<std::string> TFbConnection::GetProcedureNames() {
  return NameList(
      "SELECT TRIM(TRAILING FROM RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL ORDER BY 1",
      {});
}

// An identifier cannot be a parameter, so the quoted sequence name and the integer step are
// written into the SQL text.
std::int64_t TFbConnection::GenId(std::string_view sequence, std::int64_t step) {
  TFbQuery q(this);
  q.SetSQL("SELECT GEN_ID(" + QuoteIdentifier(sequence) + ", " + std::to_string(step) +
           ") FROM RDB$DATABASE");
  q.Open();
  return q.AsLargeInt(0);
}

// Constructing with create set makes the database; the object then goes out of scope and detaches.
void FbCreateDatabase(const TFbConnectionSettings& settings) {
  TFbAttachment attachment(settings, 0, true);
}

// The pool's idle attachments to this database are dropped first, since the drop needs no other
// attachment open.
void FbDropDatabase(const TFbConnectionSettings& settings, TFbPool* pool) {
  if (pool) pool->SchemaChanged(settings);
  TFbAttachment attachment(settings, 0);
  attachment.Drop();
}

}  // namespace quitandeiro
