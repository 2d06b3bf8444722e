// One attachment to a database with what lives as long as it does: the status vector, the text
// converter of its character set, the connection's transaction, prepared statements kept for
// reuse, and what it learnt about tables. Used by one thread at a time (the pool hands it out
// to one connection).
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pooler/firebird/fb_api.h"
#include "pooler/firebird/fb_charset.h"
#include "pooler/firebird/fb_connection_settings.h"
#include "pooler/firebird/fb_values.h"
#include "wire/dataset.h"

namespace quitandeiro::fbapi {

// Column facts of a table that the output metadata does not carry.
struct TFbColumnFacts {
  bool computed = false;
  bool identity = false;
  bool in_primary_key = false;
  int precision = 0;
};
using TFbRelationFacts = std::unordered_map<std::string, TFbColumnFacts>;

// What the output of a statement looks like, worked out once per prepared statement.
struct TFbColumn {
  TFbType type;
  unsigned offset = 0;
  unsigned null_offset = 0;
  int chars = 0;  // CHAR(n): n, so multi-byte padding can be cut
};

struct TFbStatement {
  std::string sql;
  TFbRef<Firebird::IStatement> handle;
  unsigned type = 0;  // isc_info_sql_stmt_...
  TFbRef<Firebird::IMessageMetadata> input;
  TFbRef<Firebird::IMessageMetadata> output;
  unsigned input_count = 0;
  unsigned output_count = 0;
  unsigned output_length = 0;
  // A SELECT that turned out to write (a selectable procedure that changes data): it runs in
  // a read-write transaction from then on.
  bool needs_write = false;
  std::uint64_t generation = 0;  // the attachment's schema generation when prepared
  // Output description with field definitions; filled at the first open.
  bool described = false;
  std::vector<TFbColumn> columns;
  std::vector<TFieldDef> fields;
};

enum class TFbTxMode { ReadOnly, ReadWrite };

class TFbAttachment {
 public:
  // Attaches, or creates the database first when `create` is set.
  TFbAttachment(const TFbConnectionSettings& settings, std::size_t statement_cache_size,
                bool create = false);
  ~TFbAttachment();
  TFbAttachment(const TFbAttachment&) = delete;
  TFbAttachment& operator=(const TFbAttachment&) = delete;

  Firebird::IAttachment* Handle() const { return handle_.get(); }
  TFbStatus* Status() { return &status_; }
  TFbCharset& Charset() { return *charset_; }
  std::uint64_t Serial() const { return serial_; }

  // Drops the database; the attachment ends with it.
  void Drop();

  // Turns a Firebird failure into EFirebirdError, remembering when the attachment is lost.
  [[noreturn]] void Raise(const Firebird::FbException& e);
  bool Broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }
  // Asks the database whether the attachment still works; false marks it broken.
  bool Ping();

  // A read-committed transaction; read-only ones cost next to nothing in Firebird.
  TFbRef<Firebird::ITransaction> Start(TFbTxMode mode);
  // The transaction of the connection that holds this attachment (StartTransaction or the
  // implicit one without auto-commit); empty when there is none.
  TFbRef<Firebird::ITransaction>& ConnectionTransaction() { return connection_tx_; }
  // Rolls back what the last holder left open; false when the attachment is unusable.
  bool ResetForReuse();

  // A prepared statement for the text: from the cache, or prepared now within `tx`.
  std::unique_ptr<TFbStatement> Prepare(const std::string& sql, Firebird::ITransaction* tx);
  // Gives a statement back for reuse (DDL and statements older than the last schema change
  // are freed instead).
  void Recycle(std::unique_ptr<TFbStatement> statement);
  // Forgets prepared statements and table facts (after DDL, which they could block or outdate).
  void SchemaChanged();
  std::uint64_t SchemaGeneration() const { return schema_generation_; }

  std::unordered_map<std::string, TFbRelationFacts>& Relations() { return relations_; }

  // Pool bookkeeping.
  std::chrono::steady_clock::time_point idle_since;
  std::uint64_t pool_generation = 0;

 private:
  TFbStatus status_;
  TFbRef<Firebird::IAttachment> handle_;
  std::unique_ptr<TFbCharset> charset_;
  TFbRef<Firebird::ITransaction> connection_tx_;
  bool broken_ = false;
  std::uint64_t serial_;

  std::size_t cache_size_;
  // Most recently used first.
  std::list<std::unique_ptr<TFbStatement>> cache_;
  std::uint64_t schema_generation_ = 0;
  std::unordered_map<std::string, TFbRelationFacts> relations_;
};

}  // namespace quitandeiro::fbapi
