/*
 * Tests transaction handling on the FbTest database. connection_ writes, and other_, a second
 * connection from the same pool, counts NOTES rows to show what has been committed. The cases
 * cover auto-commit, explicit StartTransaction/Commit/Rollback, and the implicit transaction
 * opened when auto-commit is off. They also cover rollback on Disconnect, which cursors Commit
 * closes, selectable procedures that write, and refusal of transaction statements in SQL text.
 */
#include <gtest/gtest.h>

#include "pooler/firebird/fb_test_base.h"

namespace quitandeiro::test {
namespace {

// A second connection sees only what the first one committed.
class FbTransactionTest : public FbTest {
 protected:
  // The base SetUp runs first, so the tables are emptied and connection_ is open before other_
  // connects with the same settings.
  void SetUp() override {
    FbTest::SetUp();
    other_.Settings = settings_;
    other_.Connect();
  }
  // Counting through other_ shows only committed rows; the count comes back as text from Scalar.
  std::string Seen() { return Scalar(other_, "SELECT COUNT(*) FROM NOTES"); }
  void Insert() { Exec("INSERT INTO NOTES (BODY) VALUES ('n')"); }

  // pool_ lives in the base class, so it already exists when other_ is built from it.
  TFbConnection other_{&pool_};
};

TEST_F(FbTransactionTest, AutoCommitCommitsEveryStatement) {
  EXPECT_TRUE(connection_.AutoCommit());
  Insert();
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Seen(), "1");
}

TEST_F(FbTransactionTest, ExplicitTransactionsCommitOrRollBack) {
  connection_.StartTransaction();
  EXPECT_TRUE(connection_.InTransaction());
  // A second StartTransaction while one is open throws instead of nesting.
  EXPECT_THROW(connection_.StartTransaction(), Exception);
  Insert();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM NOTES"), "1");  // its own work is visible inside
  EXPECT_EQ(Seen(), "0");
  connection_.Rollback();
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Seen(), "0");

  connection_.StartTransaction();
  Insert();
  connection_.Commit();
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Seen(), "1");
  // After Commit the connection is back in auto-commit, so this insert is visible to other_ at
  // once.
  Insert();  // back to auto-commit
  EXPECT_EQ(Seen(), "2");
}

// With auto-commit off, each statement joins one implicit transaction. That transaction stays open
// until Commit or Rollback, which ends it, so the next statement opens a new one.
TEST_F(FbTransactionTest, WithoutAutoCommitTheFirstStatementOpensATransaction) {
  connection_.SetAutoCommit(false);
  EXPECT_FALSE(connection_.InTransaction());
  Insert();
  Insert();
  EXPECT_TRUE(connection_.InTransaction());
  EXPECT_EQ(Seen(), "0");
  connection_.Commit();
  EXPECT_EQ(Seen(), "2");
  Insert();
  connection_.Rollback();
  EXPECT_EQ(Seen(), "2");
  connection_.Commit();  // nothing open: nothing happens
}

TEST_F(FbTransactionTest, DisconnectRollsBackWhatWasLeftOpen) {
  connection_.StartTransaction();
  Insert();
  connection_.Disconnect();
  EXPECT_EQ(Seen(), "0");
  connection_.Connect();  // the same attachment, clean
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM NOTES"), "0");
}

// Commit ends only cursors of the explicit transaction: inside turns inactive and reports Eof.
// outside was opened under auto-commit in a transaction of its own, so it can still fetch both
// rows.
TEST_F(FbTransactionTest, CommitClosesCursorsOfTheTransactionOnly) {
  Exec("INSERT INTO NOTES (BODY) VALUES ('a')");
  Exec("INSERT INTO NOTES (BODY) VALUES ('b')");
  TFbQuery outside(&connection_);
  outside.SetSQL("SELECT BODY FROM NOTES ORDER BY BODY");
  outside.Open();  // auto-commit: a transaction of its own

  connection_.StartTransaction();
  TFbQuery inside(&connection_);
  inside.SetSQL("SELECT BODY FROM NOTES ORDER BY BODY");
  inside.Open();
  ASSERT_FALSE(inside.Eof());
  connection_.Commit();
  EXPECT_FALSE(inside.Active());
  EXPECT_TRUE(inside.Eof());

  ASSERT_TRUE(outside.Active());
  EXPECT_EQ(outside.AsString(0), "a");
  outside.Next();
  EXPECT_EQ(outside.AsString(0), "b");
  outside.Next();
  EXPECT_TRUE(outside.Eof());
}

TEST_F(FbTransactionTest, SelectingFromAProcedureThatWritesWorksAndCommits) {
  // SELECTs run read-only; a selectable procedure that writes is run again read-write.
  TFbQuery q(&connection_);
  q.SetSQL("SELECT N FROM TOUCH_NOTES");
  // Each round sees the procedure's row and one more committed NOTES row (1, then 2). So each Open
  // commits the procedure's write exactly once, even when the statement is run again read-write.
  for (int i = 1; i <= 2; ++i) {
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsLargeInt(0), 1);
    q.Close();
    EXPECT_EQ(Seen(), std::to_string(i));
  }
}

TEST_F(FbTransactionTest, TransactionStatementsInSqlTextAreRefused) {
  connection_.StartTransaction();
  Insert();
  // Each transaction statement given as SQL text throws and leaves the open transaction as it was,
  // so the earlier insert still commits through Commit.
  for (const char* sql : {"COMMIT", "ROLLBACK", "SET TRANSACTION"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(Exec(sql), Exception);
  }
  EXPECT_TRUE(connection_.InTransaction());
  connection_.Commit();
  EXPECT_EQ(Seen(), "1");
}

}  // namespace
}  // namespace quitandeiro::test
