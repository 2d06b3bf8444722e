// The Firebird access layer on the embedded engine: streaming a large result through the
// TDataSet readers, attaching versus borrowing from the pool, and a primary-key lookup with and
// without the per-attachment statement cache.
#include <benchmark/benchmark.h>

#include "pooler/firebird/fb_connection.h"
#include "pooler/firebird/fb_query.h"
#include "support/firebird_fixture.h"

namespace quitandeiro {
namespace {

// The lookups below wrap their keys into 1..kRows, so this count must equal the number of rows the
// setup inserts.
constexpr int kRows = 100000;

// One database with a 10-column table of kRows rows, made on first use.
const TFbConnectionSettings& BenchDatabase() {
  // The immediately invoked lambda inside a static creates, fills and attaches the database once
  // per process, and every later call returns the same settings.
  static const TFbConnectionSettings settings = [] {
    TFbConnectionSettings s;
    s.Database = test::FbTestFolder() + "/bench.fdb";
    FbCreateDatabase(s);
    // This pool and connection serve only the setup and are destroyed when the lambda returns.
    TFbPool pool;
    TFbConnection c(&pool);
    c.Settings = s;
    c.Connect();
    TFbQuery q(&c);
    // The readers in BM_FetchRowsThroughReaders use column indexes 0 to 9 in exactly this order.
    q.SetSQL(
        "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, BIG BIGINT, "
        "RATE DOUBLE PRECISION, PRICE NUMERIC(15, 2), NAME VARCHAR(40), CITY VARCHAR(30), "
        "BORN DATE, SEEN TIMESTAMP, CODE CHAR(8))");
    q.ExecSQL();
    // All rows are inserted in one statement on the server side. For I = 7 it gives QTY 7, BIG
    // 7000021, RATE 1.0, PRICE 8.75, NAME 'Customer number 7', CITY 'City 7' and CODE 'C7'.
    q.SetSQL(
        "EXECUTE BLOCK (N INTEGER = :N) AS DECLARE I INTEGER = 1; BEGIN "
        "WHILE (I <= N) DO BEGIN "
        "INSERT INTO BENCH VALUES (:I, MOD(:I, 1000), :I * 1000003, :I / 7.0, :I * 1.25, "
        "'Customer number ' || :I, 'City ' || MOD(:I, 97), DATE '2000-01-01' + MOD(:I, 9000), "
        "TIMESTAMP '2020-01-01 00:00:00' + :I / 86400.0, 'C' || MOD(:I, 100000)); "
        "I = I + 1; END END");
    q.ParamByName("N").SetAsInteger(kRows);
    q.ExecSQL();
    return s;
  }();
  return settings;
}

void BM_FetchRowsThroughReaders(benchmark::State& state) {
  TFbPool pool;
  TFbConnection c(&pool);
  c.Settings = BenchDatabase();
  c.Connect();
  TFbQuery q(&c);
  q.SetSQL("SELECT * FROM BENCH");
  // rows grows over every iteration, so items per second counts all fetched rows, and the rows
  // counter divides them back to rows per pass.
  std::int64_t rows = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    // Each iteration reopens the same query object and reads the whole table until Eof.
    for (q.Open(); !q.Eof(); q.Next()) {
      // Columns 0 to 2 are read as large integers, 3 as a float, 4 (the NUMERIC), 5, 6 and 9 as
      // text, and 7 and 8 as date-times.
      benchmark::DoNotOptimize(q.AsLargeInt(0) + q.AsLargeInt(1) + q.AsLargeInt(2));
      benchmark::DoNotOptimize(q.AsFloat(3));
      bytes +=
          q.AsString(4).size() + q.AsString(5).size() + q.AsString(6).size() + q.AsString(9).size();
      benchmark::DoNotOptimize(q.AsDateTime(7) + q.AsDateTime(8));
      ++rows;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(rows);
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FetchRowsThroughReaders)->Unit(benchmark::kMillisecond);

// pooled sets the pool's enabled flag, and it is the only difference between the two registered
// benchmarks.
void Connects(benchmark::State& state, bool pooled) {
  TFbPool pool;
  pool.SetEnabled(pooled);
  TFbConnection c(&pool);
  c.Settings = BenchDatabase();
  // A second attachment keeps the database open, as the service's other requests would.
  TFbPool keeper;
  // The keeper attachment has a pool of its own, apart from the pool of c.
  TFbConnection open(&keeper);
  open.Settings = BenchDatabase();
  open.Connect();
  // Each iteration is one Connect and one Disconnect on the same object, so c ends disconnected.
  for (auto _ : state) {
    c.Connect();
    c.Disconnect();
  }
}
void BM_AttachDetach(benchmark::State& state) {
  Connects(state, false);
}
void BM_PoolAcquireRelease(benchmark::State& state) {
  Connects(state, true);
}
BENCHMARK(BM_AttachDetach)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolAcquireRelease)->Unit(benchmark::kMicrosecond);

// A request's lookup: a fresh query object, one row, auto-commit.
void Lookups(benchmark::State& state, std::size_t cache, bool transaction) {
  // cache 0 is the prepared-each-time case; with transaction set, one transaction stays open
  // across all iterations.
  TFbPoolOptions options;
  options.StatementCacheSize = cache;
  TFbPool pool(options);
  TFbConnection c(&pool);
  c.Settings = BenchDatabase();
  c.Connect();
  if (transaction) c.StartTransaction();
  std::int32_t id = 0;
  for (auto _ : state) {
    // A new query object each iteration means any reuse of a prepared statement has to come from
    // the connection side, not from the query.
    TFbQuery q(&c);
    q.SetSQL("SELECT * FROM BENCH WHERE ID = :ID");
    // id % kRows + 1 cycles through the keys 1..kRows; id 100000 wraps back to key 1.
    q.ParamByName("ID").SetAsInteger(id % kRows + 1);
    q.Open();
    benchmark::DoNotOptimize(q.AsString(5));
    ++id;
  }
}
void BM_PkLookupCachedStatement(benchmark::State& state) {
  Lookups(state, 32, false);
}
void BM_PkLookupPreparedEachTime(benchmark::State& state) {
  Lookups(state, 0, false);
}
void BM_PkLookupCachedInOpenTransaction(benchmark::State& state) {
  Lookups(state, 32, true);
}
BENCHMARK(BM_PkLookupCachedStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PkLookupPreparedEachTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PkLookupCachedInOpenTransaction)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quitandeiro
