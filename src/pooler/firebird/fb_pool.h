// The attachment pool. Attaching costs milliseconds; a request's connect borrows an attachment
// and its disconnect gives it back. Attachments are keyed by all connection settings, checked
// before reuse, dropped when broken or idle too long, and capped in number. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pooler/firebird/fb_connection_settings.h"

namespace quitandeiro {

namespace fbapi {
class TFbAttachment;
}

struct TFbPoolOptions {
  // Idle attachments older than this are detached.
  std::chrono::milliseconds IdleTimeout{60000};
  // Idle attachments kept per set of connection settings; more are detached when returned.
  std::size_t MaxIdlePerKey = 16;
  // Attachments in use plus idle ones. At the cap, Acquire first detaches the oldest idle
  // attachment of other settings, then waits up to AcquireTimeout for one to come back.
  std::size_t MaxTotal = 256;
  std::chrono::milliseconds AcquireTimeout{30000};
  // An attachment idle at least this long is pinged before reuse (a round trip over TCP);
  // fresher ones are trusted, and any that failed with a lost-link error is never reused.
  std::chrono::milliseconds PingAfterIdle{5000};
  // Prepared statements kept per attachment.
  std::size_t StatementCacheSize = 32;
  // The clock; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> Clock;
};

class TFbPool;

// An attachment on loan. Moving transfers the loan; the destructor gives the attachment back
// (rolling back a transaction left open).
class TFbLease {
 public:
  TFbLease() = default;
  TFbLease(TFbLease&& other) noexcept;
  TFbLease& operator=(TFbLease&& other) noexcept;
  TFbLease(const TFbLease&) = delete;
  TFbLease& operator=(const TFbLease&) = delete;
  ~TFbLease();

  explicit operator bool() const { return attachment_ != nullptr; }
  fbapi::TFbAttachment& Attachment() const { return *attachment_; }
  // Gives the attachment back now.
  void Reset();

 private:
  friend class TFbPool;
  TFbLease(TFbPool* pool, std::unique_ptr<fbapi::TFbAttachment> attachment, std::string key);

  TFbPool* pool_ = nullptr;
  std::unique_ptr<fbapi::TFbAttachment> attachment_;
  std::string key_;
};

class TFbPool {
 public:
  explicit TFbPool(TFbPoolOptions options = {});
  // Detaches the idle attachments. Every lease must have been given back before.
  ~TFbPool();
  TFbPool(const TFbPool&) = delete;
  TFbPool& operator=(const TFbPool&) = delete;

  // The process-wide pool that connections use unless given another.
  static TFbPool& Instance();

  // An attachment for these settings: an idle one when there is a sound one, else a new one.
  // Throws EFirebirdError when attaching fails, Exception when the cap is reached and nothing
  // comes back in time.
  TFbLease Acquire(const TFbConnectionSettings& settings);

  // Disabled: every Acquire attaches and every return detaches (idle attachments are dropped).
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // Detaches idle attachments past IdleTimeout (Acquire and returns do this too).
  void Sweep();
  // Detaches every idle attachment.
  void Clear();
  // Detaches the idle attachments of these settings and makes leased ones forget their
  // prepared statements when they come back: DDL would otherwise wait for them ("object in
  // use") or describe tables from before.
  void SchemaChanged(const TFbConnectionSettings& settings);

  std::size_t IdleCount() const;
  std::size_t TotalCount() const;  // idle plus on loan
  const TFbPoolOptions& Options() const { return options_; }

 private:
  friend class TFbLease;
  struct TBucket {
    std::vector<std::unique_ptr<fbapi::TFbAttachment>> idle;  // most recently returned last
    std::uint64_t generation = 0;
  };
  using TDoomed = std::vector<std::unique_ptr<fbapi::TFbAttachment>>;

  std::chrono::steady_clock::time_point Now() const;
  void Return(std::unique_ptr<fbapi::TFbAttachment> attachment, const std::string& key);
  void SweepLocked(std::chrono::steady_clock::time_point now, TDoomed& doomed);
  bool EvictOldestLocked(TDoomed& doomed);

  TFbPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::unordered_map<std::string, TBucket> buckets_;
  std::size_t total_ = 0;  // attachments on loan, idle, or being attached
  bool enabled_ = true;
};

}  // namespace quitandeiro
