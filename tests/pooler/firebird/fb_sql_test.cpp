/*
 * Checks the Firebird SQL text helpers against tables of cases. ParseSqlParams turns named
 * :parameters into ? markers and leaves literals, comments, quoted identifiers and procedure
 * bodies alone. QuoteIdentifier and StoredIdentifier give the quoted and stored forms of a name.
 * fbapi::ParseScaled and ScaledText convert between decimal text and a 64-bit integer scaled by a
 * power of ten. Each row runs under SCOPED_TRACE so that a failure names its input.
 */
#include "pooler/firebird/fb_sql.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "pooler/firebird/fb_values.h"

namespace quitandeiro {
namespace {

// One rewrite case: the input SQL, the text expected after rewriting, the distinct parameter
// names, and one entry per ? in the output giving the index into names that it binds to.
struct TRewriteCase {
  const char* sql;
  const char* expected;
  std::vector<std::string> names;
  std::vector<int> markers;
};

// Names match without regard to case and keep their first spelling: :Id and :ID share index 0.
// Each ? already in the text gets its own empty name. a::b and :1 stay as written.
TEST(FbSqlParams, RewritesNamedParametersOutsideLiteralsCommentsAndPsql) {
  // The q'{...}' and Q'(...)' rows are Firebird's alternative string quoting, whose inner quote
  // does not end the literal. In EXECUTE BLOCK only the header's :X becomes ?, while :X and :Z in
  // the body stay. A CREATE OR ALTER PROCEDURE text is not rewritten at all. An unterminated
  // string stops all rewriting, but an open comment still lets the :A before it be replaced.
  const TRewriteCase cases[] = {
      {"SELECT * FROM T WHERE A = :A AND B = :b_2$",
       "SELECT * FROM T WHERE A = ? AND B = ?",
       {"A", "b_2$"},
       {0, 1}},
      {"WHERE A = :Id OR B = :ID OR C = :x",
       "WHERE A = ? OR B = ? OR C = ?",
       {"Id", "x"},
       {0, 0, 1}},
      {"SELECT ':X', 'it''s :Y' FROM T WHERE Z = :Z",
       "SELECT ':X', 'it''s :Y' FROM T WHERE Z = ?",
       {"Z"},
       {0}},
      {"SELECT q'{it's :X}', Q'(:Y)' FROM T WHERE Z = :Z",
       "SELECT q'{it's :X}', Q'(:Y)' FROM T WHERE Z = ?",
       {"Z"},
       {0}},
      {"-- :A\nSELECT /* :B */ :C FROM T", "-- :A\nSELECT /* :B */ ? FROM T", {"C"}, {0}},
      {"SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE X = :X",
       "SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE X = ?",
       {"X"},
       {0}},
      {"SELECT a::b, :P, :1 FROM T", "SELECT a::b, ?, :1 FROM T", {"P"}, {0}},
      {"WHERE A = ? AND B = :B AND C = ?",
       "WHERE A = ? AND B = ? AND C = ?",
       {"", "B", ""},
       {0, 1, 2}},
      {"EXECUTE BLOCK (X INTEGER = :X) RETURNS (Y INTEGER) AS DECLARE Z INTEGER; "
       "BEGIN Z = :X; Y = :Z; SUSPEND; END",
       "EXECUTE BLOCK (X INTEGER = ?) RETURNS (Y INTEGER) AS DECLARE Z INTEGER; "
       "BEGIN Z = :X; Y = :Z; SUSPEND; END",
       {"X"},
       {0}},
      {"/* c */ create or alter procedure P (A INT) RETURNS (B INT) AS "
       "BEGIN SELECT 1 FROM RDB$DATABASE INTO :B; END",
       "/* c */ create or alter procedure P (A INT) RETURNS (B INT) AS "
       "BEGIN SELECT 1 FROM RDB$DATABASE INTO :B; END",
       {},
       {}},
      {"SELECT 'unterminated :X", "SELECT 'unterminated :X", {}, {}},
      {"SELECT :A FROM T /* open :B", "SELECT ? FROM T /* open :B", {"A"}, {0}},
  };
  for (const TRewriteCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const TFbSqlParams parsed = ParseSqlParams(c.sql);
    EXPECT_EQ(parsed.Sql, c.expected);
    EXPECT_EQ(parsed.Names, c.names);
    EXPECT_EQ(parsed.Markers, c.markers);
  }
}

// Bare names are uppercased and quoted: customers → "CUSTOMERS". A name already in double quotes
// keeps its case. A name with a space or a lone quote is quoted as written, with the quote
// doubled. StoredIdentifier gives the unquoted text the name is kept under, for example "with
// ""quote""" → with "quote".
TEST(FbSqlParams, QuotesIdentifiersAsFirebirdStoresThem) {
  const struct {
    const char* name;
    const char* quoted;
    const char* stored;
  } cases[] = {
      {"customers", "\"CUSTOMERS\"", "CUSTOMERS"},
      {"Order_Lines$2", "\"ORDER_LINES$2\"", "ORDER_LINES$2"},
      {"\"MixedCase\"", "\"MixedCase\"", "MixedCase"},
      {"\"with \"\"quote\"\"\"", "\"with \"\"quote\"\"\"", "with \"quote\""},
      {"two words", "\"two words\"", "two words"},
      {"a\"b", "\"a\"\"b\"", "a\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteIdentifier(c.name), c.quoted);
    EXPECT_EQ(StoredIdentifier(c.name), c.stored);
  }
}

// ParseScaled stores text ÷ 10^scale, rounded half away from zero. At scale -2, "123.45" gives
// 12345, "1.005" gives 101 and "-1.005" gives -101. Exponents are applied first: "25e-1" at scale
// -1 gives 25. Surrounding spaces and a leading + are accepted. Results past int64, such as
// "92233720368547758.08" at -2, are rejected, and so are empty text, stray letters, a second point
// and a bare sign.
TEST(FbDecimalText, ParsesAndWritesScaledIntegersExactly) {
  const struct {
    const char* text;
    int scale;
    bool ok;
    std::int64_t value;
  } parse[] = {
      {"123.45", -2, true, 12345},
      {"1.005", -2, true, 101},
      {"-1.005", -2, true, -101},
      {"12", -2, true, 1200},
      {" +0.0049 ", -2, true, 0},
      {".5", 0, true, 1},
      {"1.5E3", 0, true, 1500},
      {"25e-1", -1, true, 25},
      {"9223372036854775807", 0, true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", 0, true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", 0, false, 0},
      {"92233720368547758.08", -2, false, 0},
      {"", 0, false, 0},
      {"12a", 0, false, 0},
      {"1.2.3", -2, false, 0},
      {"-", 0, false, 0},
  };
  for (const auto& c : parse) {
    SCOPED_TRACE(c.text);
    std::int64_t value = 0;
    EXPECT_EQ(fbapi::ParseScaled(c.text, c.scale, value), c.ok);
    // The value is compared only for rows that parse, since a failed parse has no expected value
    // here.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }

  // ScaledText drops trailing fractional zeros and the point: 100 at -2 gives "1", 120 gives
  // "1.2". It keeps the leading zero of a small negative, so -5 gives "-0.05". The int64 minimum,
  // whose magnitude has no positive int64, still comes out whole.
  const struct {
    std::int64_t value;
    int scale;
    const char* text;
  } write[] = {
      {12345, -2, "123.45"},
      {-5, -2, "-0.05"},
      {100, -2, "1"},
      {120, -2, "1.2"},
      {0, -4, "0"},
      {-7, 0, "-7"},
      {std::numeric_limits<std::int64_t>::min(), -4, "-922337203685477.5808"},
  };
  for (const auto& c : write) EXPECT_EQ(fbapi::ScaledText(c.value, c.scale), c.text);
}

}  // namespace
}  // namespace quitandeiro
