/*
 * Checks the metadata side of the Firebird layer against the FbTest schema. TFbTable opens a whole
 * table by name, with an optional filter. TFbConnection lists tables, columns, primary keys and
 * procedures, and a connection that was never connected throws. TFbStoredProc describes its inputs
 * and outputs at Prepare and can run again with new values without being prepared again. GenId
 * advances a sequence by a step. Each TFbTable or TFbStoredProc is built on the fixture's
 * connection_, and failures surface as EFirebirdError carrying the database's own text.
 */
#include <gtest/gtest.h>

#include "pooler/firebird/fb_stored_proc.h"
#include "pooler/firebird/fb_test_base.h"

namespace quitandeiro::test {
namespace {

using Names = std::vector<std::string>;

class FbMetadataTest : public FbTest {};

TEST_F(FbMetadataTest, TableModeReadsEveryColumnWithAnOptionalFilter) {
  // Three lines of order 10 with QTY 1.5, 2.5 and 3.5, so the filter below keeps exactly one.
  for (int id = 1; id <= 3; ++id)
    Exec("INSERT INTO ORDER_LINES (ORDER_ID, LINE_NO, QTY) VALUES (10, " + std::to_string(id) +
         ", " + std::to_string(id) + ".5)");
  TFbTable t(&connection_);
  t.SetTableName("order_lines");  // unquoted: Firebird's upper case
  t.Open();
  EXPECT_TRUE(t.Active());
  ASSERT_EQ(t.FieldCount(), 3);
  EXPECT_EQ(t.Fields()[2].Name, "QTY");
  // LINE_NO is part of the table's primary key, and the field definition shows it.
  EXPECT_TRUE(t.Fields()[1].InPrimaryKey);
  int rows = 0;
  for (; !t.Eof(); t.Next()) ++rows;
  EXPECT_EQ(rows, 3);
  // Reaching Eof does not close the table.
  EXPECT_TRUE(t.Active());

  t.SetFilter("LINE_NO >= 2 AND QTY < 3");
  EXPECT_FALSE(t.Active());
  t.Open();
  ASSERT_FALSE(t.Eof());
  // FieldIndex finds QTY from the lower-case name.
  EXPECT_EQ(t.AsString(t.FieldIndex("qty")), "2.5");
  t.Next();
  EXPECT_TRUE(t.Eof());
  t.Close();
  EXPECT_FALSE(t.Active());

  TFbTable missing(&connection_);
  missing.SetTableName("NO_SUCH");
  try {
    // The database's full message, including the position of the table name, reaches the caller,
    // and the table stays inactive.
    missing.Open();
    FAIL() << "no error";
  } catch (const EFirebirdError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NO_SUCH\n"
              "-At line 1, column 15");
  }
  EXPECT_FALSE(missing.Active());
}

TEST_F(FbMetadataTest, ListsTablesColumnsKeysAndProcedures) {
  EXPECT_EQ(connection_.GetTableNames(), (Names{"ALL_TYPES", "CUSTOMERS", "NOTES", "ORDER_LINES"}));
  EXPECT_EQ(connection_.GetColumnNames("ORDER_LINES"), (Names{"ORDER_ID", "LINE_NO", "QTY"}));
  EXPECT_EQ(connection_.GetColumnNames("customers"), (Names{"ID", "NAME", "CITY"}));
  // An unknown table gives an empty list rather than an error.
  EXPECT_EQ(connection_.GetColumnNames("NO_SUCH"), Names{});
  // Key order, not column order.
  EXPECT_EQ(connection_.GetPrimaryKeyColumns("ORDER_LINES"), (Names{"LINE_NO", "ORDER_ID"}));
  EXPECT_EQ(connection_.GetPrimaryKeyColumns("CUSTOMERS"), Names{"ID"});
  EXPECT_EQ(connection_.GetPrimaryKeyColumns("NOTES"), Names{});
  EXPECT_EQ(connection_.GetProcedureNames(), (Names{"ADD_NUMBERS", "TOUCH_NOTES"}));
  EXPECT_EQ(connection_.ProtocolName(), "firebird");

  // Never connected, so GetTableNames throws a plain Exception instead of asking the database.
  TFbConnection closed(&pool_);
  try {
    closed.GetTableNames();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Database connection is not open");
  }
}

TEST_F(FbMetadataTest, StoredProceduresDescribeTheirParametersAndRun) {
  TFbStoredProc p(&connection_);
  // A lower-case name still finds ADD_NUMBERS; Prepare reads the five parameters, inputs first and
  // then outputs, with each BCD's scale given as Size.
  p.SetStoredProcName("add_numbers");
  p.Prepare();
  const struct {
    const char* name;
    TObjectDirection direction;
    TFieldType type;
    int size;
    int precision;
  } expected[] = {
      {"A", odIN, ftInteger, 0, 0},
      {"B", odIN, ftFMTBcd, 2, 9},
      {"LABEL", odIN, ftString, 20, 0},
      {"TOTAL", odOUT, ftFMTBcd, 2, 18},
      {"DESCRIPTION", odOUT, ftString, 40, 0},
  };
  ASSERT_EQ(p.ParamCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(p.Param(i).Name(), e.name);
    EXPECT_EQ(p.Param(i).Direction(), e.direction);
    EXPECT_EQ(p.Param(i).DataType(), e.type);
    EXPECT_EQ(p.Param(i).Size(), e.size);
    EXPECT_EQ(p.Param(i).Precision(), e.precision);
  }

  p.ParamByName("A").SetAsInteger(2);
  p.ParamByName("B").SetAsString("1.5");
  p.ParamByName("LABEL").SetAsString("sum");
  p.ExecProc();
  ASSERT_FALSE(p.Eof());
  // 2 + 1.5 gives TOTAL 3.5; DESCRIPTION formats the sum with two decimals.
  EXPECT_EQ(p.AsString(p.FieldIndex("TOTAL")), "3.5");
  EXPECT_EQ(p.AsString(p.FieldIndex("DESCRIPTION")), "sum=3.50");
  p.ParamByName("A").SetAsInteger(10);
  p.ExecProc();  // prepared once, run again
  // Only A changed: 10 + 1.5 = 11.5.
  EXPECT_EQ(p.AsString(p.FieldIndex("TOTAL")), "11.5");

  TFbStoredProc missing(&connection_);
  missing.SetStoredProcName("NO_SUCH_PROC");
  try {
    // ExecProc is called without Prepare, and the unknown name is reported at run time.
    missing.ExecProc();
    FAIL() << "no error";
  } catch (const EFirebirdError& e) {
    EXPECT_NE(std::string(e.what()).find("Procedure unknown\n-NO_SUCH_PROC"), std::string::npos)
        << e.what();
  }
}

TEST_F(FbMetadataTest, GenIdAdvancesTheSequence) {
  // GenId returns the value after the step: the default step adds 1, a step of 10 adds 10, a step
  // of 0 reads the current value without moving it, and the name is matched without regard to
  // case.
  const std::int64_t first = connection_.GenId("ORDER_SEQ");
  EXPECT_EQ(connection_.GenId("order_seq"), first + 1);
  EXPECT_EQ(connection_.GenId("ORDER_SEQ", 10), first + 11);
  EXPECT_EQ(connection_.GenId("ORDER_SEQ", 0), first + 11);
  EXPECT_THROW(connection_.GenId("NO_SUCH_SEQ"), EFirebirdError);
}

}  // namespace
}  // namespace quitandeiro::test
