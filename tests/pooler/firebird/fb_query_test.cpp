/*
 * Checks TFbQuery on the FbTest schema. One row holding every column type goes through typed
 * parameter setters and comes back through the readers, and the tests then cover NULL reads, field
 * definitions and their flags, parameter shapes after Prepare, value conversion with its error
 * messages, database errors, RETURNING, EXECUTE BLOCK and the statement cache. Each test builds
 * its queries on the fixture's connection_ and checks results through the Exec and Scalar helpers,
 * some on a second attachment. Open reads a result and ExecSQL runs a command, and the tests rely
 * on the difference for statements with output values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pooler/firebird/fb_test_base.h"
#include "wire/variant.h"

namespace quitandeiro::test {
namespace {

class FbQueryTest : public FbTest {
 protected:
  // Field index by name, failing the test when the field is missing.
  static int F(const TFbQuery& q, const char* name) {
    // When the field is missing the test is marked failed, but the negative index is still
    // returned, so the caller goes on.
    const int i = q.FieldIndex(name);
    EXPECT_GE(i, 0) << name;
    return i;
  }
};

TEST_F(FbQueryTest, EveryTypeRoundTripsThroughParametersAndReaders) {
  std::string memo;
  // 8000 lines mixing accented and multi-byte characters, so the memo is long and non-ASCII.
  for (int i = 0; i < 8000; ++i) memo += "Olá, mundo ✓ " + std::to_string(i) + "\n";
  std::string blob;
  // Because 7 and 256 share no factor, i * 7 % 256 goes through all 256 byte values, including
  // zero, in each run of 256.
  for (int i = 0; i < 100000; ++i) blob.push_back(static_cast<char>(i * 7 % 256));
  // A date far in the past, a time of day alone, and a leap-day timestamp with milliseconds.
  const double date = EncodeDateTime(1800, 1, 1);
  const double time = EncodeDateTime(1899, 12, 30, 23, 59, 59, 999);
  const double stamp = EncodeDateTime(2024, 2, 29, 13, 45, 30, 250);

  TFbQuery q(&connection_);
  q.SetSQL(
      "INSERT INTO ALL_TYPES (ID, C_SMALLINT, C_INTEGER, C_BIGINT, C_FLOAT, C_DOUBLE, C_NUMERIC, "
      "C_DECIMAL, C_DATE, C_TIME, C_TIMESTAMP, C_CHAR, C_VARCHAR, C_NONE, C_WIN1252, C_OCTETS, "
      "C_VAROCTETS, C_MEMO, C_BLOB, C_BOOLEAN) VALUES (:ID, :C_SMALLINT, :C_INTEGER, :C_BIGINT, "
      ":C_FLOAT, :C_DOUBLE, :C_NUMERIC, :C_DECIMAL, :C_DATE, :C_TIME, :C_TIMESTAMP, :C_CHAR, "
      ":C_VARCHAR, :C_NONE, :C_WIN1252, :C_OCTETS, :C_VAROCTETS, :C_MEMO, :C_BLOB, :C_BOOLEAN)");
  q.ParamByName("ID").SetAsInteger(1);
  // Limits of each integer type: smallint minimum, int32 maximum, int64 minimum.
  q.ParamByName("C_SMALLINT").SetAsInteger(-32768);
  q.ParamByName("C_INTEGER").SetAsInteger(std::numeric_limits<std::int32_t>::max());
  q.ParamByName("C_BIGINT").SetAsLargeInt(std::numeric_limits<std::int64_t>::min());
  q.ParamByName("C_FLOAT").SetAsFloat(1.1);
  q.ParamByName("C_DOUBLE").SetAsFloat(-1.0 / 3.0);
  // Given as text, all 15 digits of the NUMERIC reach the column.
  q.ParamByName("C_NUMERIC").SetAsString("-1234567890123.45");
  q.ParamByName("C_DECIMAL").SetAsFloat(12.3456);
  q.ParamByName("C_DATE").SetAsDate(date);
  q.ParamByName("C_TIME").SetAsTime(time);
  q.ParamByName("C_TIMESTAMP").SetAsDateTime(stamp);
  q.ParamByName("C_CHAR").SetAsString("ção");
  q.ParamByName("C_VARCHAR").SetAsString("ação ✓ 😀");
  q.ParamByName("C_NONE").SetAsString("plain text");
  q.ParamByName("C_WIN1252").SetAsString("café €");
  // The length is passed explicitly so the embedded zero bytes are kept.
  q.ParamByName("C_OCTETS").LoadBlob(std::string("\x00\xff\x10\x80", 4));
  q.ParamByName("C_VAROCTETS").LoadBlob(std::string("\x01\x00\x02", 3));
  q.ParamByName("C_MEMO").SetAsString(memo);
  q.ParamByName("C_BLOB").LoadBlob(blob);
  q.ParamByName("C_BOOLEAN").SetAsBoolean(true);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);

  q.SetSQL("SELECT * FROM ALL_TYPES");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(F(q, "C_SMALLINT")), -32768);
  EXPECT_EQ(q.AsLargeInt(F(q, "C_INTEGER")), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(q.AsString(F(q, "C_BIGINT")), "-9223372036854775808");
  // Although the column is single precision, both the text and the double read back equal to 1.1.
  EXPECT_EQ(q.AsString(F(q, "C_FLOAT")), "1.1");
  EXPECT_EQ(q.AsFloat(F(q, "C_FLOAT")), 1.1);
  EXPECT_EQ(q.AsFloat(F(q, "C_DOUBLE")), -1.0 / 3.0);
  EXPECT_EQ(q.AsString(F(q, "C_NUMERIC")), "-1234567890123.45");
  EXPECT_EQ(q.AsFloat(F(q, "C_NUMERIC")), -1234567890123.45);
  EXPECT_EQ(q.AsString(F(q, "C_DECIMAL")), "12.3456");
  EXPECT_EQ(q.AsDateTime(F(q, "C_DATE")), date);
  EXPECT_EQ(q.AsString(F(q, "C_DATE")), "1800-01-01");
  // The time and timestamp carry milliseconds, so they are compared as doubles within a tolerance.
  EXPECT_NEAR(q.AsDateTime(F(q, "C_TIME")), time, 1e-9);
  EXPECT_EQ(q.AsString(F(q, "C_TIME")), "23:59:59.999");
  EXPECT_NEAR(q.AsDateTime(F(q, "C_TIMESTAMP")), stamp, 1e-9);
  EXPECT_EQ(q.AsString(F(q, "C_TIMESTAMP")), "2024-02-29 13:45:30.250");
  EXPECT_EQ(q.AsString(F(q, "C_CHAR")), "ção  ");  // CHAR(5): five characters, padded
  EXPECT_EQ(q.AsString(F(q, "C_VARCHAR")), "ação ✓ 😀");
  EXPECT_EQ(q.AsString(F(q, "C_NONE")), "plain text");
  EXPECT_EQ(q.AsString(F(q, "C_WIN1252")), "café €");
  EXPECT_EQ(q.AsBytes(F(q, "C_OCTETS")), std::string("\x00\xff\x10\x80", 4));
  EXPECT_EQ(q.AsBytes(F(q, "C_VAROCTETS")), std::string("\x01\x00\x02", 3));
  EXPECT_EQ(q.AsString(F(q, "C_MEMO")), memo);
  EXPECT_EQ(q.AsBytes(F(q, "C_BLOB")), blob);
  EXPECT_TRUE(q.AsBoolean(F(q, "C_BOOLEAN")));
  EXPECT_EQ(q.AsString(F(q, "C_BOOLEAN")), "true");
  // 2 × 2147483647 = 4294967294 does not fit int32, and the computed column reads it whole as a
  // 64-bit value.
  EXPECT_EQ(q.AsLargeInt(F(q, "C_COMPUTED")), 2LL * std::numeric_limits<std::int32_t>::max());
  q.Next();
  EXPECT_TRUE(q.Eof());
  // Past the last row, every reader throws.
  EXPECT_THROW(q.AsString(0), Exception);
}

TEST_F(FbQueryTest, NullsReadAsNullZeroFalseOrEmpty) {
  TFbQuery q(&connection_);
  q.SetSQL(
      "INSERT INTO ALL_TYPES (ID, C_INTEGER, C_VARCHAR, C_MEMO, C_BLOB, C_DATE) "
      "VALUES (1, :I, :V, :M, :B, :D)");
  // Four ways to reach NULL: cleared after a value, an explicit Null, an empty TVariant after a
  // blob, and never set.
  q.ParamByName("I").SetAsInteger(5);
  q.ParamByName("I").Clear();  // cleared after a value
  q.ParamByName("V").SetValue(TVariant::Null());
  q.ParamByName("B").LoadBlob("x");
  q.ParamByName("B").SetValue(TVariant());
  // M and D are never set.
  q.ExecSQL();

  q.SetSQL("SELECT * FROM ALL_TYPES");
  q.Open();
  ASSERT_FALSE(q.Eof());
  for (int i = 0; i < q.FieldCount(); ++i) {
    const std::string& name = q.Fields()[static_cast<std::size_t>(i)].Name;
    // ID holds 1, and C_REQUIRED, left out of the insert, still reads "x", so both are skipped.
    if (name == "ID" || name == "C_REQUIRED") continue;
    SCOPED_TRACE(name);
    // Each reader gives its empty or zero value for NULL rather than throwing.
    EXPECT_TRUE(q.IsNull(i));
    EXPECT_EQ(q.AsString(i), "");
    EXPECT_EQ(q.AsLargeInt(i), 0);
    EXPECT_EQ(q.AsFloat(i), 0);
    EXPECT_EQ(q.AsDateTime(i), 0);
    EXPECT_FALSE(q.AsBoolean(i));
    EXPECT_TRUE(q.AsBytes(i).empty());
  }
  EXPECT_EQ(q.AsString(F(q, "C_REQUIRED")), "x");
}

struct TFieldExpectation {
  const char* name;
  TFieldType type;
  int size;
  int precision;
  bool required;
  bool read_only;
  bool key;
  bool generated;
};

// Types are compared as text so a failure prints type names instead of numbers.
void ExpectFields(const TFbQuery& q, const std::vector<TFieldExpectation>& expected) {
  ASSERT_EQ(q.Fields().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TFieldDef& f = q.Fields()[i];
    const TFieldExpectation& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(f.Name, e.name);
    EXPECT_EQ(FieldTypeToText(f.DataType), FieldTypeToText(e.type));
    EXPECT_EQ(f.Size, e.size);
    EXPECT_EQ(f.Precision, e.precision);
    EXPECT_EQ(f.Required, e.required);
    EXPECT_EQ(f.ReadOnly, e.read_only);
    EXPECT_EQ(f.InPrimaryKey, e.key);
    EXPECT_EQ(f.AutoGenerated, e.generated);
  }
}

TEST_F(FbQueryTest, FieldDefinitionsCarryTypesSizesAndFlags) {
  TFbQuery q(&connection_);
  q.SetSQL("SELECT * FROM ALL_TYPES");
  q.Open();
  EXPECT_TRUE(q.Eof());  // definitions come with an empty result too
  // Decimal columns carry their scale in Size and their digits in Precision; the computed column
  // is read-only.
  ExpectFields(q, {
                      {"ID", ftInteger, 0, 0, true, false, true, false},
                      {"C_SMALLINT", ftSmallint, 0, 0, false, false, false, false},
                      {"C_INTEGER", ftInteger, 0, 0, false, false, false, false},
                      {"C_BIGINT", ftLargeint, 0, 0, false, false, false, false},
                      {"C_FLOAT", ftSingle, 0, 7, false, false, false, false},
                      {"C_DOUBLE", ftFloat, 0, 15, false, false, false, false},
                      {"C_NUMERIC", ftFMTBcd, 2, 15, false, false, false, false},
                      {"C_DECIMAL", ftFMTBcd, 4, 9, false, false, false, false},
                      {"C_DATE", ftDate, 0, 0, false, false, false, false},
                      {"C_TIME", ftTime, 0, 0, false, false, false, false},
                      {"C_TIMESTAMP", ftDateTime, 0, 0, false, false, false, false},
                      {"C_CHAR", ftFixedChar, 5, 0, false, false, false, false},
                      {"C_VARCHAR", ftString, 20, 0, false, false, false, false},
                      {"C_NONE", ftString, 20, 0, false, false, false, false},
                      {"C_WIN1252", ftString, 20, 0, false, false, false, false},
                      {"C_OCTETS", ftBytes, 4, 0, false, false, false, false},
                      {"C_VAROCTETS", ftBytes, 8, 0, false, false, false, false},
                      {"C_MEMO", ftMemo, 0, 0, false, false, false, false},
                      {"C_BLOB", ftBlob, 0, 0, false, false, false, false},
                      {"C_BOOLEAN", ftBoolean, 0, 0, false, false, false, false},
                      {"C_REQUIRED", ftString, 10, 0, true, false, false, false},
                      {"C_COMPUTED", ftLargeint, 0, 0, false, true, false, false},
                  });

  q.SetSQL(
      "SELECT c.ID, c.NAME, c.ID + 1 AS NEXT_ID, o.ORDER_ID AS ID, o.LINE_NO "
      "FROM CUSTOMERS c LEFT JOIN ORDER_LINES o ON o.ORDER_ID = c.ID");
  q.Open();
  ExpectFields(q, {
                      {"ID", ftInteger, 0, 0, true, false, true, true},
                      {"NAME", ftString, 60, 0, true, false, false, false},
                      {"NEXT_ID", ftLargeint, 0, 0, false, true, false, false},
                      // The outer side of a join may be null, so nothing there is required.
                      {"ID_1", ftInteger, 0, 0, false, false, true, false},
                      {"LINE_NO", ftSmallint, 0, 0, false, false, true, false},
                  });
}

TEST_F(FbQueryTest, PreparedParametersTakeTheStatementsShapesAndRepeatedNamesBindEverywhere) {
  Exec("INSERT INTO ALL_TYPES (ID, C_INTEGER) VALUES (7, 1)");
  Exec("INSERT INTO ALL_TYPES (ID, C_INTEGER) VALUES (8, 7)");
  Exec("INSERT INTO ALL_TYPES (ID, C_INTEGER) VALUES (9, 9)");
  TFbQuery q(&connection_);
  q.SetSQL(
      "UPDATE ALL_TYPES SET C_VARCHAR = :V, C_NUMERIC = :N, C_CHAR = :C, C_DATE = :D "
      "WHERE ID = :ID OR C_INTEGER = :id");
  // :ID and :id are one parameter, so six placeholders give five; until Prepare their types are
  // unknown.
  ASSERT_EQ(q.ParamCount(), 5);
  EXPECT_EQ(q.ParamByName("v").DataType(), ftUnknown);
  // Prepare takes each parameter's type, size and scale from its column; NUMERIC(…, 2) gives scale
  // -2.
  q.Prepare();
  const struct {
    const char* name;
    TFieldType type;
    int size;
    int scale;
  } shapes[] = {{"V", ftString, 20, 0},
                {"N", ftFMTBcd, 2, -2},
                {"C", ftFixedChar, 5, 0},
                {"D", ftDate, 0, 0},
                {"ID", ftInteger, 0, 0}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(q.ParamByName(s.name).DataType(), s.type);
    EXPECT_EQ(q.ParamByName(s.name).Size(), s.size);
    EXPECT_EQ(q.ParamByName(s.name).Scale(), s.scale);
  }
  q.ParamByName("V").SetAsString("set");
  // ID 7 matches row 7 by ID and row 8 by C_INTEGER, so two rows change and row 9 does not.
  q.ParamByName("ID").SetAsInteger(7);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 2);
  EXPECT_EQ(Scalar("SELECT LIST(ID, ',') FROM (SELECT ID FROM ALL_TYPES WHERE C_VARCHAR = 'set' "
                   "ORDER BY ID)"),
            "7,8");
  try {
    // An unknown name throws instead of creating a parameter.
    q.ParamByName("NOPE");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Parameter 'NOPE' not found");
  }
}

TEST_F(FbQueryTest, ValuesAreConvertedToTheParameterTypeOrFailClearly) {
  // Each case inserts one value into one column and either reads back the stored text or expects
  // part of an error message: " 4.5 " becomes 5, true becomes 1, 1.005 rounds to 1.01, a comma
  // decimal is refused, and a date with a time keeps only the date.
  const struct {
    const char* column;
    TVariant value;
    const char* read_back;  // nullptr: the insert fails
    const char* error;      // part of the failure's message
  } cases[] = {
      {"C_INTEGER", TVariant("42"), "42", nullptr},
      {"C_INTEGER", TVariant(" 4.5 "), "5", nullptr},
      {"C_INTEGER", TVariant(true), "1", nullptr},
      {"C_INTEGER", TVariant("abc"), nullptr, "'abc' is not a valid integer value"},
      {"C_INTEGER", TVariant(""), nullptr, "'' is not a valid integer value"},
      {"C_SMALLINT", TVariant(std::int64_t{70000}), nullptr, "numeric value is out of range"},
      {"C_BIGINT", TVariant("99999999999999999999"), nullptr,
       "'99999999999999999999' is out of range for parameter V"},
      {"C_NUMERIC", TVariant(1.005), "1.01", nullptr},
      {"C_NUMERIC", TVariant("12,5"), nullptr, "'12,5' is not a valid floating point value"},
      {"C_DOUBLE", TVariant("2.5e3"), "2500", nullptr},
      {"C_DOUBLE", TVariant("x"), nullptr, "'x' is not a valid floating point value"},
      {"C_DATE", TVariant("2024-02-29"), "2024-02-29", nullptr},
      {"C_DATE", TVariant("29/02/2024 10:00"), "2024-02-29", nullptr},
      {"C_DATE", TVariant("nope"), nullptr, "'nope' is not a valid date and time"},
      {"C_TIMESTAMP", TVariant(TDateTime{EncodeDateTime(2024, 1, 2, 3, 4, 5)}),
       "2024-01-02 03:04:05", nullptr},
      {"C_VARCHAR", TVariant(std::int32_t{12}), "12", nullptr},
      {"C_VARCHAR", TVariant(2.5), "2.5", nullptr},
      {"C_VARCHAR", TVariant(TDateTime{EncodeDateTime(2024, 1, 2)}), "2024-01-02", nullptr},
      {"C_VARCHAR", TVariant("123456789012345678901"), nullptr, "string right truncation"},
      {"C_BOOLEAN", TVariant("Yes"), "true", nullptr},
      {"C_BOOLEAN", TVariant(std::int32_t{0}), "false", nullptr},
      {"C_BOOLEAN", TVariant("maybe"), nullptr, "'maybe' is not a valid boolean value"},
      {"C_MEMO", TVariant(std::int32_t{5}), "5", nullptr},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <- '" + c.value.ToText() + "'");
    // Each case uses its own ID and its own query, so the inserts never collide.
    ++id;
    TFbQuery q(&connection_);
    q.SetSQL(std::string("INSERT INTO ALL_TYPES (ID, ") + c.column + ") VALUES (:ID, :V)");
    q.ParamByName("ID").SetAsInteger(id);
    q.ParamByName("V").SetValue(c.value);
    if (c.read_back) {
      EXPECT_NO_THROW(q.ExecSQL());
      EXPECT_EQ(Scalar(std::string("SELECT ") + c.column +
                       " FROM ALL_TYPES WHERE ID = " + std::to_string(id)),
                c.read_back);
    } else {
      // For failing cases it is enough that the message contains the expected part.
      try {
        q.ExecSQL();
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(FbQueryTest, DatabaseErrorsCarryTheDatabaseTextAndLeaveTheConnectionUsable) {
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELEC 1 FROM RDB$DATABASE",
       "Dynamic SQL Error\n-SQL error code = -104\n-Token unknown - line 1, column 1\n-SELEC"},
      {"SELECT * FROM NO_SUCH",
       "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NO_SUCH\n-At line 1, column "
       "15"},
      {"INSERT INTO CUSTOMERS (ID) VALUES (1)",
       "validation error for column \"CUSTOMERS\".\"NAME\", value \"*** null ***\""},
  };
  // Open is used even for the INSERT; the error is an EFirebirdError with the database's lines
  // joined by "\n-" and at least one code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TFbQuery q(&connection_);
    q.SetSQL(c.sql);
    try {
      q.Open();
      ADD_FAILURE() << "no error";
    } catch (const EFirebirdError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_FALSE(e.Codes().empty());
    }
  }
  // After the errors above, the same connection still runs statements; the duplicate key fails,
  // and only the first row remains.
  Exec("INSERT INTO CUSTOMERS (ID, NAME) VALUES (1, 'a')");
  try {
    Exec("INSERT INTO CUSTOMERS (ID, NAME) VALUES (1, 'b')");
    ADD_FAILURE() << "no error";
  } catch (const EFirebirdError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("violation of PRIMARY or UNIQUE KEY constraint", 0), 0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("Problematic key value is (\"ID\" = 1)"),
              std::string::npos);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CUSTOMERS"), "1");
}

TEST_F(FbQueryTest, StatementsWithOutputValuesGiveOneRowAndCommit) {
  TFbQuery q(&connection_);
  q.SetSQL("INSERT INTO CUSTOMERS (NAME, CITY) VALUES (:N, 'Rio') RETURNING ID, NAME");
  q.ParamByName("N").SetAsString("Ana");
  // Opened, the RETURNING statement gives one row, and its insert is committed.
  q.Open();
  ASSERT_FALSE(q.Eof());
  ASSERT_EQ(q.FieldCount(), 2);
  const std::int64_t id = q.AsLargeInt(0);
  EXPECT_GT(id, 0);
  EXPECT_EQ(q.AsString(1), "Ana");
  q.Next();
  EXPECT_TRUE(q.Eof());

  // Committed: another attachment sees the row.
  TFbConnection other(&pool_);
  other.Settings = settings_;
  other.Connect();
  EXPECT_EQ(Scalar(other, "SELECT NAME FROM CUSTOMERS WHERE ID = " + std::to_string(id)), "Ana");

  // Run as a command, the output values are dropped.
  q.SetSQL("INSERT INTO CUSTOMERS (NAME) VALUES ('Bia') RETURNING ID");
  // Run with ExecSQL, the returned values are dropped and the query stays at Eof, but the row is
  // still inserted.
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(Scalar(other, "SELECT COUNT(*) FROM CUSTOMERS"), "2");

  // A command without a result opens empty.
  q.SetSQL("UPDATE CUSTOMERS SET CITY = 'SP'");
  // UPDATE through Open gives no fields, and RowsAffected counts both customers.
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_EQ(q.RowsAffected(), 2);
}

TEST_F(FbQueryTest, ExecuteBlockTakesHeaderParametersAndKeepsItsVariables) {
  TFbQuery q(&connection_);
  q.SetSQL(
      "EXECUTE BLOCK (X INTEGER = :X) RETURNS (Y INTEGER) AS DECLARE Z INTEGER; "
      "BEGIN Z = :X * 2; Y = :Z + 1; SUSPEND; END");
  // Only :X in the header is a parameter; :X and :Z in the body are the block's variables. With X
  // = 20, Z = 40 and Y = 41.
  ASSERT_EQ(q.ParamCount(), 1);
  q.ParamByName("x").SetAsInteger(20);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(0), 41);
}

TEST_F(FbQueryTest, PreparedStatementsAreReusedAndSchemaChangesRefreshThem) {
  // The text the cache is expected to hold is the statement with :ID turned into ?.
  const std::string lookup = "SELECT NAME FROM CUSTOMERS WHERE ID = ?";
  const std::string count_prepared =
      "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION "
      "AND CAST(MON$SQL_TEXT AS VARCHAR(8000)) = '" +
      lookup + "'";
  // Three queries, each destroyed in turn, leave a single prepared statement on the attachment.
  for (int i = 0; i < 3; ++i) {
    TFbQuery q(&connection_);
    q.SetSQL("SELECT NAME FROM CUSTOMERS WHERE ID = :ID");
    q.ParamByName("ID").SetAsInteger(i);
    q.Open();
  }
  // One statement, prepared once and kept by the attachment after each query ended.
  EXPECT_EQ(Scalar(count_prepared), "1");

  // SELECT * prepared before a column is added must not answer with the old columns.
  TFbQuery q(&connection_);
  q.SetSQL("SELECT * FROM NOTES");
  q.Open();
  EXPECT_EQ(q.FieldCount(), 1);
  q.Close();
  // After a column is added, reopening SELECT * gives two fields; the column is dropped again so
  // the table keeps its shape for later tests.
  Exec("ALTER TABLE NOTES ADD EXTRA INTEGER");
  q.Open();
  EXPECT_EQ(q.FieldCount(), 2);
  q.Close();
  Exec("ALTER TABLE NOTES DROP EXTRA");

  // Without a cache nothing stays prepared.
  TFbPoolOptions options;
  // With StatementCacheSize 0, no statement stays after q2 ends; the count runs on c itself, since
  // it filters on CURRENT_CONNECTION.
  options.StatementCacheSize = 0;
  TFbPool uncached(options);
  TFbConnection c(&uncached);
  c.Settings = settings_;
  c.Connect();
  {
    TFbQuery q2(&c);
    q2.SetSQL("SELECT NAME FROM CUSTOMERS WHERE ID = :ID");
    q2.Open();
  }
  EXPECT_EQ(Scalar(c, count_prepared), "0");
}

}  // namespace
}  // namespace quitandeiro::test
