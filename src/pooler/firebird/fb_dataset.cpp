/*
 * Runs one SQL statement at a time on a connection's attachment and exposes its current record.
 * Execute prepares through the attachment's statement cache and picks a transaction: the
 * connection's shared one, or under auto-commit a short one of its own. It binds the inputs, then
 * either opens a cursor for SELECTs or executes and keeps the single output row. TState holds the
 * attachment, statement, transactions, cursor and the raw row buffer. The field readers decode
 * that buffer at the offsets Describe worked out, caching blob contents and converted texts per
 * record. Close, Unprepare and ReleaseAttachment undo this in order: cursor, own transaction, then
 * the statement back to the cache.
 */
#include "pooler/firebird/fb_dataset.h"

#include <ibase.h>

#include <cmath>
#include <cstring>

#include "pooler/firebird/fb_attachment.h"
#include "pooler/firebird/fb_connection.h"
#include "pooler/firebird/fb_input.h"
#include "pooler/firebird/fb_query.h"
#include "pooler/firebird/fb_values.h"
#include "wire/text.h"
#include "wire/variant.h"

namespace quitandeiro {

using fbapi::TFbAttachment;
using fbapi::TFbColumn;
using fbapi::TFbRef;
using fbapi::TFbStatement;
using fbapi::TFbTxMode;

// A statement may only be recycled into the attachment that prepared it, so att and stmt change
// together; any change of attachment releases first.
struct TFbDataSet::TState {
  TFbAttachment* att = nullptr;  // the attachment the statement belongs to
  std::unique_ptr<TFbStatement> stmt;
  TFbRef<Firebird::ITransaction> own_tx;  // auto-commit: the statement's own transaction
  Firebird::ITransaction* tx = nullptr;   // the transaction in use (own or the connection's)
  TFbRef<Firebird::IResultSet> cursor;
  fbapi::TFbInput input;
  // The raw output message; each TFbColumn offset and null_offset indexes into it.
  std::vector<unsigned char> row;
  bool active = false;
  bool has_row = false;
  std::int64_t rows_affected = 0;
  // Per field of the current record: blob contents and converted texts handed out as views.
  std::vector<std::string> cache;
  // A nonzero entry means cache holds that field for the current record. ResetRecord clears these
  // flags on every fetch, so views from AsBytes last only until the next record.
  std::vector<char> cached;
};

namespace {

const std::vector<TFieldDef> kNoFields;

bool IsSelect(unsigned type) {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// Only a plain SELECT with no blob inputs that has never been seen to write gets a read-only
// transaction. SELECT FOR UPDATE and every other kind get read-write. The mask & ~1u drops the
// nullable bit from the SQL type.
TFbTxMode ModeFor(const TFbStatement& stmt, TFbAttachment& att) {
  if (stmt.type != isc_info_sql_stmt_select || stmt.needs_write) return TFbTxMode::ReadWrite;
  // Blob parameters are written before the statement runs.
  for (unsigned i = 0; i < stmt.input_count; ++i)
    if ((stmt.input->getType(att.Status(), i) & ~1u) == SQL_BLOB) return TFbTxMode::ReadWrite;
  return TFbTxMode::ReadOnly;
}

// Columns of these relations skip the table-facts query in Describe.
bool IsSystemRelation(std::string_view name) {
  return name.rfind("RDB$", 0) == 0 || name.rfind("MON$", 0) == 0 || name.rfind("SEC$", 0) == 0;
}

// memcpy reads values at any offset in the row buffer without an alignment requirement.
template <class T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Keeps the first `chars` characters of a UTF-8 text: CHAR(n) in a multi-byte character set
// arrives padded to n times the widest character.
void CutToChars(std::string& text, int chars) {
  // Counts one character per lead byte and skips continuation bytes (10xxxxxx). Example: CHAR(2)
  // in UTF8 arrives as "ab" plus six spaces (8 bytes); with chars 2 it is cut to "ab".
  std::size_t pos = 0;
  for (int n = 0; n < chars && pos < text.size(); ++n) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  if (pos < text.size()) text.resize(pos);
}

// Each round reserves a chunk of 65535 bytes, lets getSegment fill part of it, then shrinks the
// string to what arrived. Any result other than RESULT_NO_DATA, including a partial segment, reads
// on.
std::string ReadBlob(TFbAttachment& att, Firebird::ITransaction* tx, ISC_QUAD id) {
  fbapi::TFbStatus* st = att.Status();
  TFbRef<Firebird::IBlob> blob(att.Handle()->openBlob(st, tx, &id, 0, nullptr));
  std::string out;
  constexpr unsigned kChunk = 65535;
  for (;;) {
    const std::size_t used = out.size();
    out.resize(used + kChunk);
    unsigned got = 0;
    const int r = blob->getSegment(st, kChunk, out.data() + used, &got);
    out.resize(used + got);
    if (r == Firebird::IStatus::RESULT_NO_DATA) break;
  }
  blob->close(st);
  blob.Forget();
  return out;
}

// Rows inserted, updated and deleted by the last run. The client's own count also adds the rows
// a RETURNING clause selected.
std::int64_t ChangedRows(Firebird::IStatement* stmt, fbapi::TFbStatus* st) {
  // The reply is the item byte, a 2-byte little-endian total length, then sub-items of item byte,
  // 2-byte length and value. A reply that does not start with the asked item counts as 0 rows.
  const unsigned char items[] = {isc_info_sql_records, isc_info_end};
  unsigned char info[64] = {};
  stmt->getInfo(st, sizeof items, items, sizeof info, info);
  if (info[0] != isc_info_sql_records) return 0;
  const auto le = [&](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= static_cast<std::uint64_t>(info[at + k]) << (8 * k);
    return v;
  };
  // end is clamped to the 64-byte buffer, so a length claiming more cannot lead reads past it.
  const std::size_t end = std::min<std::size_t>(3 + le(1, 2), sizeof info);
  std::int64_t rows = 0;
  for (std::size_t at = 3; at + 3 <= end && info[at] != isc_info_end;) {
    const unsigned char item = info[at];
    const std::size_t length = le(at + 1, 2);
    if (at + 3 + length > end) break;
    if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
        item == isc_info_req_delete_count)
      rows += static_cast<std::int64_t>(le(at + 3, length));
    at += 3 + length;
  }
  return rows;
}

// The bounds are ±2^63; the negated test also rejects NaN. llround rounds halves away from zero,
// so 2.5 gives 3 and -2.5 gives -3.
std::int64_t DoubleToInt64(double d) {
  if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
    throw EConvertError(fbapi::DoubleText(d) + " is not a valid integer value");
  return std::llround(d);
}

// The facts the output metadata lacks, for every column of a table; read once per attachment.
const fbapi::TFbRelationFacts& RelationFacts(TFbConnection& connection, TFbAttachment& att,
                                             const std::string& relation) {
  // Facts are cached on the attachment per relation name; a later call for the same relation runs
  // no query.
  auto& known = att.Relations();
  if (auto it = known.find(relation); it != known.end()) return it->second;
  TFbQuery q(&connection);
  q.SetSQL(
      "SELECT TRIM(TRAILING FROM rf.RDB$FIELD_NAME), f.RDB$COMPUTED_BLR IS NOT NULL, "
      "rf.RDB$IDENTITY_TYPE IS NOT NULL, COALESCE(f.RDB$FIELD_PRECISION, 0), "
      "EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$INDEX_SEGMENTS s "
      "ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME WHERE c.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
      "AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME) "
      "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
      "WHERE rf.RDB$RELATION_NAME = :R");
  q.Params().ByName("R").SetAsString(relation);
  q.Open();
  fbapi::TFbRelationFacts facts;
  for (; !q.Eof(); q.Next()) {
    // Keys are the trimmed column names, the form Describe looks up with getField.
    fbapi::TFbColumnFacts& c = facts[q.AsString(0)];
    c.computed = q.AsBoolean(1);
    c.identity = q.AsBoolean(2);
    c.precision = static_cast<int>(q.AsLargeInt(3));
    c.in_primary_key = q.AsBoolean(4);
  }
  // References into an unordered_map stay valid across later insertions, so the caller may keep
  // the returned one while other relations are added.
  return known.emplace(relation, std::move(facts)).first->second;
}

}  // namespace

TFbDataSet::TFbDataSet(TFbConnection* connection) : s_(std::make_unique<TState>()) {
  SetConnection(connection);
}

TFbDataSet::~TFbDataSet() {
  SetConnection(nullptr);
}

// The statement and cursor belong to the old connection's attachment, so they are released before
// the registration moves.
void TFbDataSet::SetConnection(TFbConnection* connection) {
  if (connection == connection_) return;
  ReleaseAttachment();
  if (connection_) connection_->Unregister(this);
  connection_ = connection;
  if (connection_) connection_->Register(this);
}

bool TFbDataSet::Active() const {
  return s_->active;
}

std::int64_t TFbDataSet::RowsAffected() const {
  return s_->rows_affected;
}

const std::vector<TFieldDef>& TFbDataSet::Fields() const {
  return s_->stmt && s_->stmt->described ? s_->stmt->fields : kNoFields;
}

bool TFbDataSet::Eof() const {
  return !s_->has_row;
}

bool TFbDataSet::Prepared() const {
  return s_->stmt != nullptr;
}

// A cursor with no transaction of its own reads in the connection's transaction, which Commit and
// Rollback must close first.
bool TFbDataSet::ReadsInConnectionTransaction() const {
  return s_->cursor && !s_->own_tx;
}

// Committing the own transaction is what ends an auto-commit SELECT that was not read to its end.
// On failure, both references are reset before raising, so a second Close returns early.
void TFbDataSet::Close() {
  TState& s = *s_;
  s.active = false;
  s.has_row = false;
  if (!s.cursor && !s.own_tx) return;
  try {
    if (s.cursor) {
      s.cursor->close(s.att->Status());
      s.cursor.Forget();
    }
    if (s.own_tx) {
      s.own_tx->commit(s.att->Status());
      s.own_tx.Forget();
    }
    s.tx = nullptr;
  } catch (const Firebird::FbException& e) {
    s.cursor.Reset();
    s.own_tx.Reset();
    s.tx = nullptr;
    s.att->Raise(e);
  }
}

void TFbDataSet::Unprepare() {
  Close();
  if (s_->stmt) s_->att->Recycle(std::move(s_->stmt));
  s_->stmt.reset();
}

// Recycling needs the owning attachment; a statement without one is simply freed.
void TFbDataSet::ReleaseAttachment() noexcept {
  TState& s = *s_;
  try {
    Close();
  } catch (...) {
    // The attachment goes back anyway; the pool rolls back and checks it.
  }
  if (s.stmt && s.att) s.att->Recycle(std::move(s.stmt));
  s.stmt.reset();
  s.att = nullptr;
}

// The same text keeps its prepared statement. Without a shared transaction, preparing borrows a
// read-only transaction that is committed right after, because preparing needs one.
void TFbDataSet::PrepareSql(const std::string& sql) {
  if (!connection_) throw Exception("The dataset has no connection");
  TFbAttachment& att = connection_->Attachment();
  TState& s = *s_;
  if (s.att != &att) ReleaseAttachment();
  if (s.stmt && s.stmt->sql == sql) return;
  Unprepare();
  s.att = &att;
  try {
    if (Firebird::ITransaction* shared = connection_->SharedTransaction()) {
      s.stmt = att.Prepare(sql, shared);
    } else {
      TFbRef<Firebird::ITransaction> tx = att.Start(TFbTxMode::ReadOnly);
      s.stmt = att.Prepare(sql, tx.get());
      tx->commit(att.Status());
      tx.Forget();
    }
  } catch (const Firebird::FbException& e) {
    att.Raise(e);
  }
}

// Input shapes carry no names, and MapType gets precision 0 because no table facts are read here.
std::vector<TFbDataSet::TShape> TFbDataSet::InputShapes() const {
  std::vector<TShape> out;
  if (!s_->stmt) return out;
  TFbStatement& stmt = *s_->stmt;
  try {
    for (unsigned i = 0; i < stmt.input_count; ++i) {
      const fbapi::TFbType t = fbapi::DescribeType(s_->att->Status(), stmt.input.get(), i);
      const fbapi::TFbShape shape = fbapi::MapType(t, 0);
      out.push_back({"", shape.type, shape.size, shape.precision, t.scale});
    }
  } catch (const Firebird::FbException& e) {
    s_->att->Raise(e);
  }
  return out;
}

std::vector<TFbDataSet::TShape> TFbDataSet::OutputShapes() const {
  std::vector<TShape> out;
  if (!s_->stmt) return out;
  TFbStatement& stmt = *s_->stmt;
  try {
    for (unsigned i = 0; i < stmt.output_count; ++i) {
      const fbapi::TFbType t = fbapi::DescribeType(s_->att->Status(), stmt.output.get(), i);
      const fbapi::TFbShape shape = fbapi::MapType(t, 0);
      out.push_back({stmt.output->getAlias(s_->att->Status(), i), shape.type, shape.size,
                     shape.precision, t.scale});
    }
  } catch (const Firebird::FbException& e) {
    s_->att->Raise(e);
  }
  return out;
}

namespace {

// The cursor closes before its transaction ends. With commit false, the own transaction is Reset
// instead of committed.
void EndRun(TFbDataSet::TState& s, bool commit) {
  if (s.cursor) {
    s.cursor->close(s.att->Status());
    s.cursor.Forget();
  }
  if (s.own_tx) {
    if (commit) {
      s.own_tx->commit(s.att->Status());
      s.own_tx.Forget();
    } else {
      s.own_tx.Reset();
    }
  }
}

// Reallocates only when the column count changed; otherwise it just clears the flags.
void ResetRecord(TFbDataSet::TState& s) {
  const std::size_t n = s.stmt->columns.size();
  if (s.cache.size() != n) {
    s.cache.assign(n, std::string());
    s.cached.assign(n, 0);
  } else {
    std::fill(s.cached.begin(), s.cached.end(), 0);
  }
}

// fetchNext writes straight into row. At the end, EndRun commits the own transaction, so an
// auto-commit SELECT read to its end needs no Close.
void FetchNext(TFbDataSet::TState& s) {
  const int r = s.cursor->fetchNext(s.att->Status(), s.row.data());
  if (r == Firebird::IStatus::RESULT_OK) {
    s.has_row = true;
    ResetRecord(s);
    return;
  }
  // Past the last record: the cursor and a read-only transaction have nothing left to do.
  s.has_row = false;
  EndRun(s, true);
  s.tx = nullptr;
}

// The result is stored on TFbStatement and comes back with it from the statement cache, so this
// work is done once per prepared statement.
void Describe(TFbConnection& connection, TFbDataSet::TState& s) {
  TFbStatement& stmt = *s.stmt;
  if (stmt.described) return;
  TFbAttachment& att = *s.att;
  fbapi::TFbStatus* st = att.Status();
  Firebird::IMessageMetadata* out = stmt.output.get();
  stmt.columns.assign(stmt.output_count, TFbColumn{});
  stmt.fields.assign(stmt.output_count, TFieldDef{});
  for (unsigned i = 0; i < stmt.output_count; ++i) {
    TFbColumn& col = stmt.columns[i];
    col.type = fbapi::DescribeType(st, out, i);
    col.offset = out->getOffset(st, i);
    col.null_offset = out->getNullOffset(st, i);
    if (col.type.sql_type == SQL_TEXT && col.type.charset != fbapi::kCharsetOctets)
      col.chars = static_cast<int>(col.type.length) / fbapi::BytesPerChar(col.type.charset);

    const std::string alias = out->getAlias(st, i);
    const std::string origin = out->getField(st, i);
    const std::string relation = out->getRelation(st, i);
    const fbapi::TFbColumnFacts* facts = nullptr;
    // Facts are looked up only for columns taken directly from a user table; expressions have an
    // empty relation or field.
    if (!relation.empty() && !origin.empty() && !IsSystemRelation(relation)) {
      const fbapi::TFbRelationFacts& table = RelationFacts(connection, att, relation);
      if (auto it = table.find(origin); it != table.end()) facts = &it->second;
    }
    const fbapi::TFbShape shape = fbapi::MapType(col.type, facts ? facts->precision : 0);
    TFieldDef& def = stmt.fields[i];
    def.Name = alias.empty() ? origin : alias;
    def.DataType = shape.type;
    def.Size = shape.size;
    def.Precision = shape.precision;
    // Expressions and computed columns are read-only. Required is set only for writable
    // non-nullable columns, so a computed NOT NULL column is never required.
    def.ReadOnly = relation.empty() || origin.empty() || (facts && facts->computed);
    def.Required = !out->isNullable(st, i) && !def.ReadOnly;
    def.InPrimaryKey = facts && facts->in_primary_key;
    def.AutoGenerated = facts && facts->identity;
  }
  // Names repeated by a join get a suffix, so every field can be found by its name.
  for (std::size_t i = 0; i < stmt.fields.size(); ++i) {
    // A later duplicate gets the lowest _n suffix that is free among all fields, later ones
    // included, compared without ASCII case: ID, ID, ID becomes ID, ID_1, ID_2.
    const auto taken = [&](const std::string& name, std::size_t upto) {
      for (std::size_t k = 0; k < upto; ++k)
        if (SameTextAscii(stmt.fields[k].Name, name)) return true;
      return false;
    };
    if (!taken(stmt.fields[i].Name, i)) continue;
    for (int n = 1;; ++n) {
      const std::string candidate = stmt.fields[i].Name + "_" + std::to_string(n);
      if (!taken(candidate, stmt.fields.size())) {
        stmt.fields[i].Name = candidate;
        break;
      }
    }
  }
  stmt.described = true;
}

}  // namespace

// Without keep_rows the statement runs and its output is dropped, leaving only RowsAffected. With
// it, the first record is fetched or the output row is kept.
void TFbDataSet::Execute(const std::string& sql, const std::vector<const TFbParam*>& inputs,
                         bool keep_rows) {
  if (!connection_) throw Exception("The dataset has no connection");
  Close();
  TFbAttachment& att = connection_->Attachment();
  TState& s = *s_;
  if (s.att != &att) ReleaseAttachment();
  // A statement prepared before a schema change may describe tables as they were.
  if (s.stmt && (s.stmt->sql != sql || s.stmt->generation != att.SchemaGeneration())) Unprepare();
  s.att = &att;
  s.rows_affected = 0;
  fbapi::TFbStatus* st = att.Status();
  try {
    // The statement runs in the shared transaction, and nothing here commits it.
    if (Firebird::ITransaction* shared = connection_->SharedTransaction()) {
      s.tx = shared;
      if (!s.stmt) s.stmt = att.Prepare(sql, s.tx);
    } else if (s.stmt) {
      s.own_tx = att.Start(ModeFor(*s.stmt, att));
      s.tx = s.own_tx.get();
    } else {
      // The statement's kind is known only once it is prepared, which needs a transaction.
      s.own_tx = att.Start(TFbTxMode::ReadOnly);
      s.tx = s.own_tx.get();
      s.stmt = att.Prepare(sql, s.tx);
      // The prepared statement turned out to need writing, so the read-only transaction is
      // committed and a read-write one replaces it. The first run of an INSERT thus starts two
      // transactions; later runs by the same dataset start one.
      if (ModeFor(*s.stmt, att) == TFbTxMode::ReadWrite) {
        s.own_tx->commit(st);
        s.own_tx.Forget();
        s.own_tx = att.Start(TFbTxMode::ReadWrite);
        s.tx = s.own_tx.get();
      }
    }
    TFbStatement& stmt = *s.stmt;
    switch (stmt.type) {
      case isc_info_sql_stmt_start_trans:
      case isc_info_sql_stmt_commit:
      case isc_info_sql_stmt_rollback:
        throw Exception(
            "Transaction statements cannot run as SQL text; use the connection's "
            "StartTransaction, Commit and Rollback");
      case isc_info_sql_stmt_ddl:
        // Other attachments that used the objects would make the change wait ("object in
        // use"), and every attachment's cached statements and table facts are now outdated.
        connection_->Pool().SchemaChanged(connection_->Settings);
        // The attachment's caches are cleared again after the DDL runs, so nothing cached while it
        // ran outlives it.
        att.SchemaChanged();
        break;
      default:
        break;
    }
    // Inputs are built within the chosen transaction, which is where blob parameters get written.
    s.input.Build(att, s.tx, stmt.input.get(), inputs);

    if (IsSelect(stmt.type)) {
      // There are at most two attempts. A retry happens only once, for an own transaction, with
      // the statement not yet marked as writing and an isc_read_only_trans error. needs_write
      // stays on the statement, so later runs go read-write through ModeFor.
      for (int attempt = 0;; ++attempt) {
        try {
          s.cursor = TFbRef<Firebird::IResultSet>(stmt.handle->openCursor(
              st, s.tx, s.input.Metadata(), s.input.Data(), stmt.output.get(), 0));
          // The cursor is opened and closed at once, so a selectable procedure still runs its
          // body.
          if (!keep_rows) {
            s.cursor->close(st);
            s.cursor.Forget();
            break;
          }
          Describe(*connection_, s);
          // Sized before FetchNext writes the first record into it.
          s.row.assign(stmt.output_length, 0);
          s.active = true;
          FetchNext(s);
          break;
        } catch (const Firebird::FbException& e) {
          // A SELECT of a procedure that writes: run it again in a read-write transaction.
          const EFirebirdError error = fbapi::ToError(e.getStatus());
          if (attempt > 0 || !s.own_tx || stmt.needs_write || !error.HasCode(isc_read_only_trans))
            throw;
          s.active = false;
          s.cursor.Reset();
          s.own_tx.Reset();
          stmt.needs_write = true;
          s.own_tx = att.Start(TFbTxMode::ReadWrite);
          s.tx = s.own_tx.get();
        }
      }
      if (!keep_rows) {
        // Counts are read after the cursor opened but before EndRun commits the own transaction.
        s.rows_affected = ChangedRows(stmt.handle.get(), st);
        EndRun(s, true);
        s.tx = nullptr;
      }
      return;
    }

    // Output values (EXECUTE PROCEDURE, RETURNING) need a buffer even when nobody reads them.
    const bool row = stmt.output_count > 0;
    if (row) s.row.assign(stmt.output_length, 0);
    stmt.handle->execute(st, s.tx, s.input.Metadata(), s.input.Data(),
                         row ? stmt.output.get() : nullptr, row ? s.row.data() : nullptr);
    s.rows_affected = ChangedRows(stmt.handle.get(), st);
    if (keep_rows) {
      Describe(*connection_, s);
      s.active = true;
      s.has_row = row;
      if (row) {
        // Blobs are read now: the transaction ends before the caller reads the record.
        ResetRecord(s);
        for (std::size_t i = 0; i < stmt.columns.size(); ++i)
          if (stmt.columns[i].type.sql_type == SQL_BLOB && !IsNull(static_cast<int>(i)))
            AsBytes(static_cast<int>(i));
      }
    }
    // Only an own transaction is committed here; a shared one stays open for Commit or Rollback.
    if (s.own_tx) {
      s.own_tx->commit(st);
      s.own_tx.Forget();
      s.tx = nullptr;
    }
    if (stmt.type == isc_info_sql_stmt_ddl) att.SchemaChanged();
  } catch (const Firebird::FbException& e) {
    // On any failure the record and cursor are dropped and the own transaction is Reset, not
    // committed. Firebird errors are then converted by Raise, and other exceptions pass on
    // unchanged.
    s.active = false;
    s.has_row = false;
    s.cursor.Reset();
    s.own_tx.Reset();
    s.tx = nullptr;
    att.Raise(e);
  } catch (...) {
    s.active = false;
    s.has_row = false;
    s.cursor.Reset();
    s.own_tx.Reset();
    s.tx = nullptr;
    throw;
  }
}

void TFbDataSet::Next() {
  TState& s = *s_;
  if (!s.has_row) return;
  // With no cursor there was at most one row, kept from execute.
  if (!s.cursor) {
    s.has_row = false;  // the one row of an EXECUTE PROCEDURE or RETURNING
    return;
  }
  try {
    FetchNext(s);
  } catch (const Firebird::FbException& e) {
    s.has_row = false;
    s.cursor.Reset();
    s.own_tx.Reset();
    s.tx = nullptr;
    s.att->Raise(e);
  }
}

// Reading the current record ---------------------------------------------------------------

namespace {

struct TCell {
  const TFbColumn& col;
  const unsigned char* data;
  bool null;
};

TCell CellOf(const TFbDataSet::TState& s, int field) {
  if (!s.has_row) throw Exception("The dataset has no current record");
  if (field < 0 || static_cast<std::size_t>(field) >= s.stmt->columns.size())
    throw Exception("Field index " + std::to_string(field) + " out of range");
  const TFbColumn& col = s.stmt->columns[static_cast<std::size_t>(field)];
  // The null flag is the short at null_offset in the row buffer; any nonzero value means NULL.
  return {col, s.row.data() + col.offset, Load<short>(s.row.data() + col.null_offset) != 0};
}

}  // namespace

bool TFbDataSet::IsNull(int field) const {
  return CellOf(*s_, field).null;
}

std::string_view TFbDataSet::AsBytes(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return {};
  TState& s = *s_;
  const std::size_t f = static_cast<std::size_t>(field);
  const fbapi::TFbType& t = col.type;
  // OCTETS text is returned straight from the row buffer without copying. A VARYING value begins
  // with its 2-byte length.
  if (t.charset == fbapi::kCharsetOctets && (t.sql_type == SQL_VARYING || t.sql_type == SQL_TEXT)) {
    if (t.sql_type == SQL_TEXT) return {reinterpret_cast<const char*>(data), t.length};
    return {reinterpret_cast<const char*>(data) + 2, Load<ISC_USHORT>(data)};
  }
  // Everything else is converted once per record into cache; the view stays valid until the next
  // fetch or Execute.
  if (!s.cached[f]) {
    if (t.sql_type == SQL_BLOB) {
      std::string content;
      try {
        content = ReadBlob(*s.att, s.tx, Load<ISC_QUAD>(data));
      } catch (const Firebird::FbException& e) {
        s.att->Raise(e);
      }
      // Text blobs are converted when the attachment's set needs iconv or the column's set is
      // NONE. Binary and OCTETS blobs stay raw.
      const bool text = t.sub_type == isc_blob_text && t.charset != fbapi::kCharsetOctets;
      if (text && (!s.att->Charset().Passthrough() || t.charset == fbapi::kCharsetNone))
        content = s.att->Charset().ToUtf8(content);
      s.cache[f] = std::move(content);
    } else {
      s.cache[f] = AsString(field);
    }
    s.cached[f] = 1;
  }
  return s.cache[f];
}

std::string TFbDataSet::AsString(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return {};
  const fbapi::TFbType& t = col.type;
  switch (t.sql_type) {
    case SQL_TEXT:
    case SQL_VARYING: {
      const std::string_view raw =
          t.sql_type == SQL_TEXT
              ? std::string_view(reinterpret_cast<const char*>(data), t.length)
              : std::string_view(reinterpret_cast<const char*>(data) + 2, Load<ISC_USHORT>(data));
      if (t.charset == fbapi::kCharsetOctets) return std::string(raw);
      fbapi::TFbCharset& charset = s_->att->Charset();
      // Bytes are copied as they are only when the attachment passes UTF-8 through and the column
      // is not NONE; NONE bytes are checked and sanitized by ToUtf8. CutToChars runs after
      // conversion, so it counts UTF-8 characters.
      std::string text = charset.Passthrough() && t.charset != fbapi::kCharsetNone
                             ? std::string(raw)
                             : charset.ToUtf8(raw);
      if (col.chars > 0) CutToChars(text, col.chars);
      return text;
    }
    case SQL_SHORT:
      // The scale places the decimal point: 12345 with scale -2 gives text for 123.45.
      return fbapi::ScaledText(Load<ISC_SHORT>(data), t.scale);
    case SQL_LONG:
      return fbapi::ScaledText(Load<ISC_LONG>(data), t.scale);
    case SQL_INT64:
      return fbapi::ScaledText(Load<ISC_INT64>(data), t.scale);
    case SQL_FLOAT:
      return fbapi::DoubleText(fbapi::SingleToDouble(Load<float>(data)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return fbapi::DoubleText(Load<double>(data));
    case SQL_TYPE_DATE:
      return fbapi::DateText(Load<ISC_DATE>(data));
    case SQL_TYPE_TIME:
      return fbapi::TimeText(Load<ISC_TIME>(data));
    case SQL_TIMESTAMP:
      return fbapi::TimestampText(Load<ISC_DATE>(data), Load<ISC_TIME>(data + sizeof(ISC_DATE)));
    case SQL_BOOLEAN:
      return BooleanToText(Load<FB_BOOLEAN>(data) != FB_FALSE);
    case SQL_BLOB:
      return std::string(AsBytes(field));
    default:
      return {};
  }
}

// Scaled integers are rounded by DescaleRounded, floats must fit in int64, and dates give whole
// days. Any other type is parsed from its trimmed text.
std::int64_t TFbDataSet::AsLargeInt(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return 0;
  const fbapi::TFbType& t = col.type;
  switch (t.sql_type) {
    case SQL_SHORT:
      return fbapi::DescaleRounded(Load<ISC_SHORT>(data), t.scale);
    case SQL_LONG:
      return fbapi::DescaleRounded(Load<ISC_LONG>(data), t.scale);
    case SQL_INT64:
      return fbapi::DescaleRounded(Load<ISC_INT64>(data), t.scale);
    case SQL_FLOAT:
      return DoubleToInt64(fbapi::SingleToDouble(Load<float>(data)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return DoubleToInt64(Load<double>(data));
    case SQL_BOOLEAN:
      return Load<FB_BOOLEAN>(data) != FB_FALSE ? 1 : 0;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
      // trunc drops the time of day toward zero, so a timestamp gives its day number.
      return static_cast<std::int64_t>(std::trunc(AsDateTime(field)));
    default:
      return StrToInt64(TrimText(AsString(field)));
  }
}

double TFbDataSet::AsFloat(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return 0;
  const fbapi::TFbType& t = col.type;
  // A negative scale divides by ten to its magnitude: 12345 with scale -2 gives 12345 / 100 =
  // 123.45.
  const auto scaled = [&](std::int64_t v) {
    return t.scale < 0 ? static_cast<double>(v) / static_cast<double>(fbapi::PowerOfTen(-t.scale))
                       : static_cast<double>(v);
  };
  switch (t.sql_type) {
    case SQL_SHORT:
      return scaled(Load<ISC_SHORT>(data));
    case SQL_LONG:
      return scaled(Load<ISC_LONG>(data));
    case SQL_INT64:
      return scaled(Load<ISC_INT64>(data));
    case SQL_FLOAT:
      return fbapi::SingleToDouble(Load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Load<double>(data);
    case SQL_BOOLEAN:
      return Load<FB_BOOLEAN>(data) != FB_FALSE ? 1 : 0;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
      return AsDateTime(field);
    default: {
      const std::string text = AsString(field);
      double value;
      if (!fbapi::ParseDouble(text, value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
      return value;
    }
  }
}

bool TFbDataSet::AsBoolean(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return false;
  switch (col.type.sql_type) {
    case SQL_BOOLEAN:
      return Load<FB_BOOLEAN>(data) != FB_FALSE;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
      const std::string text = AsString(field);
      // Text is true when TextIsTrue accepts it, or when it trims to "1".
      return TextIsTrue(text) || TrimText(text) == "1";
    }
    default:
      return AsFloat(field) != 0;
  }
}

// Dates and times come back as days in a double. Text is parsed with StrToDateTime, and numbers go
// through AsFloat unchanged.
double TFbDataSet::AsDateTime(int field) const {
  const auto [col, data, null] = CellOf(*s_, field);
  if (null) return 0;
  switch (col.type.sql_type) {
    case SQL_TYPE_DATE:
      return fbapi::DateToDays(Load<ISC_DATE>(data));
    case SQL_TYPE_TIME:
      return fbapi::TimeToDays(Load<ISC_TIME>(data));
    case SQL_TIMESTAMP:
      return fbapi::TimestampToDays(Load<ISC_DATE>(data), Load<ISC_TIME>(data + sizeof(ISC_DATE)));
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
      return StrToDateTime(AsString(field));
    default:
      return AsFloat(field);
  }
}

}  // namespace quitandeiro
