/*
 * Checks TFbPool. Disconnect gives an attachment back, and Connect takes it again only when the
 * settings, including the character set, are the same. Broken attachments are dropped, idle ones
 * are pinged before reuse, expire after IdleTimeout and are capped per key, and MaxTotal makes a
 * Connect evict an idle attachment of other settings, wait up to AcquireTimeout, or fail. Each
 * test builds its own pool, except the last, which uses the fixture's pool_. CURRENT_CONNECTION
 * tells attachments apart: the same id means the same attachment came back. The base connection_
 * acts as the administrator whose statements end other attachments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "pooler/firebird/fb_test_base.h"

namespace quitandeiro::test {
namespace {

using namespace std::chrono_literals;

// Pools of the tests' own on the suite's database; connection_ of the base serves as the
// administrator that ends other attachments.
class FbPoolTest : public FbTest {
 protected:
  static std::string Id(TFbConnection& c) {
    // The server's number for the attachment that c holds at that moment.
    return Scalar(c, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
  }
  // Ends an attachment from outside, as a server shutdown or an administrator would.
  void Kill(const std::string& id) {
    // Runs through the base connection, which is outside the pool under test, and ends the target
    // attachment on the server.
    Exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + id);
  }
  // The charset is part of the settings the pool matches on, so a different one never shares idle
  // attachments with UTF8 ones.
  std::unique_ptr<TFbConnection> Open(TFbPool& pool, const char* charset = "UTF8") {
    auto c = std::make_unique<TFbConnection>(&pool);
    c->Settings = settings_;
    c->Settings.CharacterSet = charset;
    c->Connect();
    return c;
  }
};

TEST_F(FbPoolTest, ReturnedAttachmentsAreReusedPerSettings) {
  TFbPool pool;
  auto a = Open(pool);
  const std::string first = Id(*a);
  // Disconnect puts the attachment in the pool as idle, and the next Connect takes the same one
  // back.
  a->Disconnect();
  EXPECT_FALSE(a->Connected());
  EXPECT_EQ(pool.IdleCount(), 1u);
  a->Connect();
  EXPECT_EQ(Id(*a), first);
  EXPECT_EQ(pool.IdleCount(), 0u);

  // b gets a second attachment because a holds the only one.
  auto b = Open(pool);  // a holds the first one
  EXPECT_NE(Id(*b), first);
  EXPECT_EQ(pool.TotalCount(), 2u);
  // Both go back as idle UTF8 attachments; the WIN1252 request cannot use them, so a third one is
  // opened.
  b.reset();
  a.reset();
  auto other = Open(pool, "WIN1252");  // idle ones are UTF8: not shared
  const std::string other_id = Id(*other);
  EXPECT_NE(other_id, first);
  EXPECT_EQ(pool.TotalCount(), 3u);
}

TEST_F(FbPoolTest, BrokenAttachmentsAreDropped) {
  TFbPoolOptions options;
  // With a one-hour ping interval nothing is checked on reuse, so the kill only shows on the next
  // statement.
  options.PingAfterIdle = 1h;
  TFbPool pool(options);
  auto a = Open(pool);
  const std::string first = Id(*a);
  Kill(first);
  try {
    Id(*a);
    FAIL() << "no error";
  } catch (const EFirebirdError& e) {
    EXPECT_NE(std::string(e.what()).find("connection shutdown"), std::string::npos) << e.what();
  }
  // Giving back a broken attachment drops it instead of keeping it idle, so the count falls to 0
  // and Connect opens a new one.
  a->Disconnect();
  EXPECT_EQ(pool.TotalCount(), 0u);
  a->Connect();
  EXPECT_NE(Id(*a), first);
}

TEST_F(FbPoolTest, IdleAttachmentsArePingedBeforeReuse) {
  TFbPoolOptions options;
  // A zero interval pings every idle attachment before handing it out; the dead one is replaced,
  // and the total of 1 shows it was not kept.
  options.PingAfterIdle = 0ms;
  TFbPool pool(options);
  auto a = Open(pool);
  const std::string first = Id(*a);
  a->Disconnect();
  Kill(first);
  a->Connect();  // the dead one is noticed and replaced, no error reaches the caller
  EXPECT_NE(Id(*a), first);
  EXPECT_EQ(pool.TotalCount(), 1u);
}

TEST_F(FbPoolTest, IdleAttachmentsExpireAndIdleOnesAreCapped) {
  // A shared fake clock lets the test move time forward without waiting.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  TFbPoolOptions options;
  options.IdleTimeout = 60s;
  options.MaxIdlePerKey = 2;
  options.Clock = [now] { return *now; };
  TFbPool pool(options);
  auto a = Open(pool);
  const std::string first = Id(*a);
  a->Disconnect();
  *now += 59s;
  a->Connect();
  EXPECT_EQ(Id(*a), first);
  a->Disconnect();
  *now += 61s;
  pool.Sweep();
  EXPECT_EQ(pool.IdleCount(), 0u);
  EXPECT_EQ(pool.TotalCount(), 0u);
  a->Connect();
  EXPECT_NE(Id(*a), first);

  // Three attachments are out at once; when all three are given back, MaxIdlePerKey 2 keeps two
  // idle and closes the third.
  auto b = Open(pool);
  auto c = Open(pool);
  a.reset();
  b.reset();
  c.reset();
  EXPECT_EQ(pool.IdleCount(), 2u);
  EXPECT_EQ(pool.TotalCount(), 2u);
}

TEST_F(FbPoolTest, DisabledPoolAttachesForEveryConnect) {
  TFbPool pool;
  // A disabled pool keeps nothing, so each Connect opens a new attachment.
  pool.SetEnabled(false);
  EXPECT_FALSE(pool.Enabled());
  auto a = Open(pool);
  const std::string first = Id(*a);
  a->Disconnect();
  EXPECT_EQ(pool.TotalCount(), 0u);
  a->Connect();
  EXPECT_NE(Id(*a), first);
}

TEST_F(FbPoolTest, TheCapMakesConnectsEvictWaitOrFail) {
  TFbPoolOptions options;
  // With one attachment allowed and a holds it, b waits 100 ms and fails with a message naming the
  // wait and the number in use.
  options.MaxTotal = 1;
  options.AcquireTimeout = 100ms;
  TFbPool pool(options);
  auto a = Open(pool);
  auto b = std::make_unique<TFbConnection>(&pool);
  b->Settings = settings_;
  try {
    b->Connect();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No database attachment became free within 100 ms (1 in use)");
  }

  // An idle attachment of other settings makes room.
  a->Disconnect();
  auto w = Open(pool, "WIN1252");
  EXPECT_EQ(pool.TotalCount(), 1u);
  EXPECT_EQ(pool.IdleCount(), 0u);

  // A connect waits for one to come back.
  TFbPoolOptions patient = options;
  // A second pool with a 10 s wait: the giver thread gives holder back after 50 ms, and c's Open
  // blocks until then and receives it.
  patient.AcquireTimeout = 10s;
  TFbPool waiting(patient);
  auto holder = Open(waiting);
  std::thread giver([&] {
    std::this_thread::sleep_for(50ms);
    holder->Disconnect();
  });
  auto c = Open(waiting);
  giver.join();
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(waiting.TotalCount(), 1u);
}

TEST_F(FbPoolTest, ConcurrentRequestsShareACappedPool) {
  TFbPoolOptions options;
  options.MaxTotal = 3;
  TFbPool pool(options);
  std::mutex m;
  std::set<std::string> ids;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // 8 threads make 25 connects each against a cap of 3 and expect no failures; ids can never hold
  // more than three distinct attachments.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        try {
          TFbConnection c(&pool);
          c.Settings = settings_;
          c.Connect();
          // Every third iteration leaves a transaction open with an insert; the NOTES count of 0
          // at the end shows the pool rolled each one back.
          if (i % 3 == 0) {
            c.StartTransaction();
            Exec(c, "INSERT INTO NOTES (BODY) VALUES ('" + std::to_string(t) + "')");
            // Left open: giving the attachment back rolls it back.
          }
          const std::string id = Id(c);
          std::lock_guard lock(m);
          ids.insert(id);
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(ids.size(), 3u);
  EXPECT_LE(pool.TotalCount(), 3u);
  // After all threads end, every attachment is back and idle.
  EXPECT_EQ(pool.IdleCount(), pool.TotalCount());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM NOTES"), "0");
}

TEST_F(FbPoolTest, SchemaChangesDoNotWaitForIdleAttachmentsThatUsedTheTable) {
  Exec("CREATE TABLE SCRATCH (X INTEGER)");
  // Uses the fixture's pool_, so the idle attachment sits in the same pool the test inspects
  // afterwards.
  auto user = std::make_unique<TFbConnection>(&pool_);
  user->Settings = settings_;
  user->Connect();
  Exec(*user, "INSERT INTO SCRATCH (X) VALUES (1)");
  EXPECT_EQ(Scalar(*user, "SELECT X FROM SCRATCH"), "1");
  user->Disconnect();  // idle in the pool, its statements cached
  ASSERT_EQ(pool_.IdleCount(), 1u);

  // Left waiting, the DROP would never end; give up on the whole program instead of hanging.
  auto drop = std::async(std::launch::async, [&] { Exec("DROP TABLE SCRATCH"); });
  // A future from std::async blocks in its destructor until the task ends, so a hung DROP would
  // hang the test run; _Exit ends the program at once instead.
  if (drop.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "DROP TABLE waits for the idle attachment";
    std::_Exit(1);
  }
  drop.get();
  // The idle attachment that had used SCRATCH is gone from pool_ once the DROP has finished.
  EXPECT_EQ(pool_.IdleCount(), 0u);
  EXPECT_EQ(connection_.GetColumnNames("SCRATCH"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quitandeiro::test
