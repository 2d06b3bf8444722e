/*
 * Opens or creates one database attachment and serves the transactions and prepared statements it
 * needs. Prepare hands out a statement taken from the attachment's cache or freshly prepared, and
 * Recycle takes it back after use, so a cached statement has a single user at a time.
 * SchemaChanged raises a generation counter, and Recycle then turns away statements prepared
 * before it. Every failure passes through Raise, which marks the attachment broken on fatal codes,
 * and a broken attachment refuses reuse and caching.
 */
#include "pooler/firebird/fb_attachment.h"

#include <ibase.h>

#include <atomic>

namespace quitandeiro::fbapi {

namespace {

// fetch_add is atomic, so attachments built on different threads still get distinct serials,
// starting at 1.
std::atomic<std::uint64_t> next_serial{1};

}  // namespace

TFbAttachment::TFbAttachment(const TFbConnectionSettings& settings,
                             std::size_t statement_cache_size, bool create)
    : serial_(next_serial.fetch_add(1)), cache_size_(statement_cache_size) {
  TFbClient& client = TFbClient::Instance();
  // status_ throws on any failed call, and Raise rethrows it as EFirebirdError, so the constructor
  // fails and charset_ is never built.
  try {
    TFbRef<Firebird::IXpbBuilder> dpb(
        client.Util()->getXpbBuilder(&status_, Firebird::IXpbBuilder::DPB, nullptr, 0));
    // Empty host: only the embedded engine; a host: only the network, never a local fallback.
    dpb->insertString(&status_, isc_dpb_config,
                      settings.Host.empty() ? "Providers=Engine12" : "Providers=Remote");
    if (!settings.User.empty())
      dpb->insertString(&status_, isc_dpb_user_name, settings.User.c_str());
    if (!settings.Password.empty())
      dpb->insertString(&status_, isc_dpb_password, settings.Password.c_str());
    if (!settings.Role.empty())
      dpb->insertString(&status_, isc_dpb_sql_role_name, settings.Role.c_str());
    if (!settings.CharacterSet.empty())
      dpb->insertString(&status_, isc_dpb_lc_ctype, settings.CharacterSet.c_str());
    dpb->insertInt(&status_, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    if (create) dpb->insertString(&status_, isc_dpb_set_db_charset, "UTF8");
    const std::string target = settings.ConnectionString();
    const unsigned length = dpb->getBufferLength(&status_);
    const unsigned char* buffer = dpb->getBuffer(&status_);
    // The buffer belongs to dpb, which lives until the end of the try block, so it stays valid
    // during the attach or create call.
    handle_ = TFbRef<Firebird::IAttachment>(
        create ? client.Provider()->createDatabase(&status_, target.c_str(), length, buffer)
               : client.Provider()->attachDatabase(&status_, target.c_str(), length, buffer));
  } catch (const Firebird::FbException& e) {
    Raise(e);
  }
  charset_ = std::make_unique<TFbCharset>(settings.CharacterSet);
}

TFbAttachment::~TFbAttachment() {
  // Statements and the transaction end before the attachment does.
  cache_.clear();
  connection_tx_.Reset();
  handle_.Reset();
}

// The statements and the transaction are ended before the drop. Only a successful drop lets the
// handle be forgotten; on failure the handle is still owned and is disposed later.
void TFbAttachment::Drop() {
  cache_.clear();
  connection_tx_.Reset();
  try {
    handle_->dropDatabase(&status_);
    handle_.Forget();
  } catch (const Firebird::FbException& e) {
    Raise(e);
  }
}

// Setting broken_ here is what makes ResetForReuse and Recycle refuse this attachment afterwards.
void TFbAttachment::Raise(const Firebird::FbException& e) {
  EFirebirdError error = ToError(e.getStatus());
  if (IsFatal(error)) broken_ = true;
  throw error;
}

// Unlike Raise, any ping failure marks the attachment broken, not only a fatal code.
bool TFbAttachment::Ping() {
  try {
    handle_->ping(&status_);
    return true;
  } catch (const Firebird::FbException&) {
    broken_ = true;
    return false;
  }
}

TFbRef<Firebird::ITransaction> TFbAttachment::Start(TFbTxMode mode) {
  // Read committed with record versions: a statement sees what was committed when it started
  // and readers never wait for writers. Writers wait for conflicting writers.
  static const unsigned char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version};
  static const unsigned char kReadWrite[] = {
      isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
  try {
    if (mode == TFbTxMode::ReadOnly)
      return TFbRef<Firebird::ITransaction>(
          handle_->startTransaction(&status_, sizeof kReadOnly, kReadOnly));
    return TFbRef<Firebird::ITransaction>(
        handle_->startTransaction(&status_, sizeof kReadWrite, kReadWrite));
  } catch (const Firebird::FbException& e) {
    // Raise always throws, so no path leaves the function without a value.
    Raise(e);
  }
}

// The leftover transaction is rolled back so the next user starts clean. If that rollback fails
// the attachment counts as broken. With no open transaction it returns true.
bool TFbAttachment::ResetForReuse() {
  if (broken_) return false;
  if (connection_tx_) {
    try {
      connection_tx_->rollback(&status_);
      connection_tx_.Forget();
    } catch (const Firebird::FbException&) {
      broken_ = true;
      return false;
    }
  }
  return true;
}

// The cache is looked up by exact SQL text; tx is used only when a new statement has to be
// prepared.
std::unique_ptr<TFbStatement> TFbAttachment::Prepare(const std::string& sql,
                                                     Firebird::ITransaction* tx) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if ((*it)->sql == sql) {
      std::unique_ptr<TFbStatement> found = std::move(*it);
      cache_.erase(it);
      return found;
    }
  }
  auto st = std::make_unique<TFbStatement>();
  st->sql = sql;
  st->generation = schema_generation_;
  try {
    st->handle = TFbRef<Firebird::IStatement>(
        handle_->prepare(&status_, tx, static_cast<unsigned>(sql.size()), sql.c_str(),
                         SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    st->type = st->handle->getType(&status_);
    st->input = TFbRef<Firebird::IMessageMetadata>(st->handle->getInputMetadata(&status_));
    st->output = TFbRef<Firebird::IMessageMetadata>(st->handle->getOutputMetadata(&status_));
    st->input_count = st->input->getCount(&status_);
    st->output_count = st->output->getCount(&status_);
    st->output_length = st->output->getMessageLength(&status_);
  } catch (const Firebird::FbException& e) {
    Raise(e);
  }
  return st;
}

void TFbAttachment::Recycle(std::unique_ptr<TFbStatement> statement) {
  if (!statement || broken_ || cache_size_ == 0) return;
  // Statements prepared before the last SchemaChanged carry an older generation and are destroyed
  // here rather than cached.
  if (statement->type == isc_info_sql_stmt_ddl || statement->generation != schema_generation_)
    return;
  // When the same text is already cached, the incoming statement is dropped, since Prepare only
  // ever finds the first match.
  for (const auto& cached : cache_)
    if (cached->sql == statement->sql) return;
  // The newest statement goes to the front and the oldest is dropped from the back. For example,
  // with a size of 2 and the cache holding B, A, recycling C gives C, B, and A is freed.
  cache_.push_front(std::move(statement));
  if (cache_.size() > cache_size_) cache_.pop_back();
}

// Statements still held by callers keep the old generation, so Recycle discards them when they
// come back.
void TFbAttachment::SchemaChanged() {
  ++schema_generation_;
  cache_.clear();
  relations_.clear();
}

}  // namespace quitandeiro::fbapi
