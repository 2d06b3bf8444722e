/*
 * Lends out Firebird attachments and takes them back, grouped into buckets by the settings'
 * PoolKey(). Acquire first takes the most recently returned idle attachment of its bucket. Failing
 * that it reserves a slot in total_ and attaches outside the lock. At MaxTotal it first evicts the
 * oldest idle attachment of any bucket, then waits on returned_. A TFbLease hands its attachment
 * back through Return, which keeps it idle or detaches it. Every removal is gathered in a TDoomed
 * vector that is destroyed only after mutex_ is released. Each bucket's generation, raised by
 * SchemaChanged, is compared on reuse so stale prepared statements get dropped.
 */
#include "pooler/firebird/fb_pool.h"

#include "pooler/firebird/fb_attachment.h"
#include "wire/errors.h"

namespace quitandeiro {

using fbapi::TFbAttachment;

TFbLease::TFbLease(TFbPool* pool, std::unique_ptr<TFbAttachment> attachment, std::string key)
    : pool_(pool), attachment_(std::move(attachment)), key_(std::move(key)) {}

// The source's attachment_ ends up null, so its destructor gives nothing back and only this lease
// returns the attachment.
TFbLease::TFbLease(TFbLease&& other) noexcept
    : pool_(other.pool_), attachment_(std::move(other.attachment_)), key_(std::move(other.key_)) {}

TFbLease& TFbLease::operator=(TFbLease&& other) noexcept {
  if (this != &other) {
    // The attachment this lease already holds goes back to its own pool before the other lease's
    // pool and attachment are taken over.
    Reset();
    pool_ = other.pool_;
    attachment_ = std::move(other.attachment_);
    key_ = std::move(other.key_);
  }
  return *this;
}

TFbLease::~TFbLease() {
  Reset();
}

void TFbLease::Reset() {
  // The by-value parameter is move-constructed from attachment_, leaving it null, so a second
  // Reset or the destructor after Reset does nothing; default and moved-from leases hold none.
  if (attachment_) pool_->Return(std::move(attachment_), key_);
}

TFbPool::TFbPool(TFbPoolOptions options) : options_(std::move(options)) {
  // The client outlives every pool, the process-wide one included.
  fbapi::TFbClient::Instance();
}

TFbPool::~TFbPool() {
  // Only idle attachments are detached here; total_ still counts any lease not yet returned, and
  // such a lease keeps a pointer to this pool.
  Clear();
}

TFbPool& TFbPool::Instance() {
  static TFbPool pool;
  return pool;
}

std::chrono::steady_clock::time_point TFbPool::Now() const {
  // Idle ages and sweeps follow this clock, but the Acquire wait deadline reads steady_clock
  // directly because condition_variable::wait_until waits on that clock.
  return options_.Clock ? options_.Clock() : std::chrono::steady_clock::now();
}

TFbLease TFbPool::Acquire(const TFbConnectionSettings& settings) {
  const std::string key = settings.PoolKey();
  // Repeats only when a reused attachment turns out unsound; that attempt's slot is freed and the
  // search starts over.
  for (;;) {
    TDoomed doomed;  // detached after the lock is released
    std::unique_ptr<TFbAttachment> found;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      // Sweeping first keeps expired attachments from being handed out and frees their slots
      // before the cap is checked.
      SweepLocked(Now(), doomed);
      // operator[] creates an empty bucket, generation 0, the first time a key is seen.
      TBucket& bucket = buckets_[key];
      // Takes from the back, the freshest one, which is the least likely to need a ping; a
      // disabled pool never reuses.
      const auto take_idle = [&] {
        if (!enabled_ || bucket.idle.empty()) return false;
        found = std::move(bucket.idle.back());
        bucket.idle.pop_back();
        return true;
      };
      if (!take_idle()) {
        const auto deadline = std::chrono::steady_clock::now() + options_.AcquireTimeout;
        while (!found && total_ >= options_.MaxTotal) {
          // An eviction frees a slot at once; continue re-tests the cap without waiting.
          if (EvictOldestLocked(doomed)) continue;
          // Throws only if, after the deadline, the cap is still reached and this key still has
          // nothing idle; a wake before the deadline just loops.
          if (returned_.wait_until(lock, deadline) == std::cv_status::timeout &&
              total_ >= options_.MaxTotal && !take_idle())
            throw Exception("No database attachment became free within " +
                            std::to_string(options_.AcquireTimeout.count()) + " ms (" +
                            std::to_string(options_.MaxTotal) + " in use)");
          take_idle();
        }
        // The slot is reserved under the lock before attaching, so concurrent Acquires see it
        // counted and cannot overshoot MaxTotal.
        if (!found) ++total_;
      }
      generation = bucket.generation;
    }
    // Destroying the doomed attachments detaches them, which talks to the server, so it happens
    // with the mutex released.
    doomed.clear();

    if (found) {
      // With PingAfterIdle at 5000 ms, an attachment idle 3 s is taken as is and one idle 7 s must
      // answer a ping; a broken one is never used.
      const bool sound =
          !found->Broken() && (Now() - found->idle_since < options_.PingAfterIdle || found->Ping());
      if (!sound) {
        // The unsound attachment is dropped, its slot freed and waiters woken before retrying.
        found.reset();
        {
          std::lock_guard lock(mutex_);
          --total_;
        }
        returned_.notify_all();
        continue;
      }
      // The bucket's generation moved on while this attachment sat idle or on loan, so its cached
      // statements may describe an old schema.
      if (found->pool_generation != generation) {
        found->SchemaChanged();
        found->pool_generation = generation;
      }
      return TFbLease(this, std::move(found), key);
    }

    try {
      // Attaching runs outside the lock under the slot reserved above.
      auto attachment = std::make_unique<TFbAttachment>(settings, options_.StatementCacheSize);
      attachment->pool_generation = generation;
      return TFbLease(this, std::move(attachment), key);
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        --total_;
      }
      returned_.notify_all();
      throw;
    }
  }
}

void TFbPool::Return(std::unique_ptr<TFbAttachment> attachment, const std::string& key) {
  // The reset runs before locking since it may talk to the server; a failed reset means the
  // attachment is detached.
  const bool reusable = attachment->ResetForReuse();
  TDoomed doomed;
  {
    std::lock_guard lock(mutex_);
    const auto now = Now();
    TBucket& bucket = buckets_[key];
    // It is detached when the pool is disabled, the reset failed, or the bucket already holds
    // MaxIdlePerKey.
    if (!enabled_ || !reusable || bucket.idle.size() >= options_.MaxIdlePerKey) {
      doomed.push_back(std::move(attachment));
      --total_;
    } else {
      attachment->idle_since = now;
      bucket.idle.push_back(std::move(attachment));
    }
    SweepLocked(now, doomed);
  }
  // Waiters are woken after the lock is released, whether a slot or an idle attachment became
  // free.
  returned_.notify_all();
}

// The caller holds mutex_; erasing in place keeps each bucket ordered with the most recently
// returned last.
void TFbPool::SweepLocked(std::chrono::steady_clock::time_point now, TDoomed& doomed) {
  for (auto& [key, bucket] : buckets_) {
    auto& idle = bucket.idle;
    for (std::size_t i = 0; i < idle.size();) {
      if (now - idle[i]->idle_since >= options_.IdleTimeout) {
        doomed.push_back(std::move(idle[i]));
        idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
        --total_;
      } else {
        ++i;
      }
    }
  }
}

// Scans every bucket for the smallest idle_since; false means nothing is idle anywhere and the
// caller has to wait.
bool TFbPool::EvictOldestLocked(TDoomed& doomed) {
  std::vector<std::unique_ptr<TFbAttachment>>* from = nullptr;
  std::size_t index = 0;
  for (auto& [key, bucket] : buckets_) {
    for (std::size_t i = 0; i < bucket.idle.size(); ++i) {
      // The strict comparison keeps the first one found when two are equally old.
      if (!from || bucket.idle[i]->idle_since < (*from)[index]->idle_since) {
        from = &bucket.idle;
        index = i;
      }
    }
  }
  if (!from) return false;
  doomed.push_back(std::move((*from)[index]));
  from->erase(from->begin() + static_cast<std::ptrdiff_t>(index));
  --total_;
  return true;
}

void TFbPool::Sweep() {
  TDoomed doomed;
  {
    std::lock_guard lock(mutex_);
    SweepLocked(Now(), doomed);
  }
  returned_.notify_all();
}

// Neither enabled_ nor any generation changes, so later returns can still fill the buckets.
void TFbPool::Clear() {
  TDoomed doomed;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, bucket] : buckets_) {
      for (auto& a : bucket.idle) doomed.push_back(std::move(a));
      // The count is taken before clear() empties the vector.
      total_ -= bucket.idle.size();
      bucket.idle.clear();
    }
  }
  returned_.notify_all();
}

void TFbPool::SchemaChanged(const TFbConnectionSettings& settings) {
  TDoomed doomed;
  {
    std::lock_guard lock(mutex_);
    TBucket& bucket = buckets_[settings.PoolKey()];
    // Leased attachments still carry the old generation, so the next Acquire that reuses them
    // calls their SchemaChanged.
    ++bucket.generation;
    for (auto& a : bucket.idle) doomed.push_back(std::move(a));
    total_ -= bucket.idle.size();
    bucket.idle.clear();
  }
  returned_.notify_all();
}

bool TFbPool::Enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void TFbPool::SetEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
  }
  // Clear takes mutex_ itself, so it runs after this lock is released; the mutex is not recursive.
  if (!enabled) Clear();
}

std::size_t TFbPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [key, bucket] : buckets_) n += bucket.idle.size();
  return n;
}

std::size_t TFbPool::TotalCount() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace quitandeiro
