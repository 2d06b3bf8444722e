/*
 * Checks character-set conversion by opening a WIN1252 attachment, win_, next to the base
 * fixture's connection_. It writes and reads text columns declared in several sets, including
 * NONE, and sends a text WIN1252 cannot hold. Both attachments come from pool_ and use settings_,
 * differing only in CharacterSet, so each test compares the same rows seen through two sets.
 */
#include <gtest/gtest.h>

#include "pooler/firebird/fb_test_base.h"

namespace quitandeiro::test {
namespace {

class FbCharsetTest : public FbTest {
 protected:
  // The base SetUp runs first so that settings_ is filled before it is copied; only the character
  // set is changed.
  void SetUp() override {
    FbTest::SetUp();
    win_.Settings = settings_;
    win_.Settings.CharacterSet = "WIN1252";
    win_.Connect();
  }
  // Built from the base pool_, so the fixture's pool serves this attachment too.
  TFbConnection win_{&pool_};
};

TEST_F(FbCharsetTest, Win1252ConnectionConvertsTextsToAndFromUtf8) {
  const std::string text = "café € ñ";
  TFbQuery w(&win_);
  w.SetSQL(
      "INSERT INTO ALL_TYPES (ID, C_WIN1252, C_VARCHAR, C_NONE, C_MEMO, C_CHAR) "
      "VALUES (1, :T, :T, :T, :T, :C)");
  w.Prepare();
  // The declared size is 20 for every :T placeholder, counted in characters, although the columns
  // behind them use different sets.
  EXPECT_EQ(w.ParamByName("T").Size(), 20);  // characters, whatever the column's set
  w.ParamByName("T").SetAsString(text);
  w.ParamByName("C").SetAsString("ñ");
  w.ExecSQL();

  w.SetSQL("SELECT C_WIN1252, C_VARCHAR, C_NONE, C_MEMO, C_CHAR FROM ALL_TYPES");
  w.Open();
  ASSERT_FALSE(w.Eof());
  // Through the WIN1252 attachment the first four columns give back the exact text; CHAR(5) pads
  // the single ñ with four spaces.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.AsString(i), text) << w.Fields()[i].Name;
  EXPECT_EQ(w.AsString(4), "ñ    ");
  EXPECT_EQ(w.Fields()[1].Size, 20);
  EXPECT_EQ(w.Fields()[4].Size, 5);

  // The UTF8 connection reads the same texts from typed columns; the NONE column holds the
  // WIN1252 bytes, which are not UTF-8.
  TFbQuery u(&connection_);
  u.SetSQL("SELECT C_WIN1252, C_VARCHAR, C_NONE, C_MEMO FROM ALL_TYPES");
  u.Open();
  ASSERT_FALSE(u.Eof());
  EXPECT_EQ(u.AsString(0), text);
  EXPECT_EQ(u.AsString(1), text);
  // The NONE column keeps the WIN1252 bytes as they are; read as UTF-8, each of é, € and ñ turns
  // into U+FFFD.
  EXPECT_EQ(u.AsString(2), "caf\uFFFD \uFFFD \uFFFD");
  EXPECT_EQ(u.AsString(3), text);
}

TEST_F(FbCharsetTest, NoneColumnsAreReadInTheConnectionsCharacterSet) {
  Exec("INSERT INTO ALL_TYPES (ID, C_NONE) VALUES (1, 'é')");  // UTF-8 bytes C3 A9
  EXPECT_EQ(Scalar("SELECT C_NONE FROM ALL_TYPES"), "é");
  // Exec wrote the two UTF-8 bytes of é unconverted, and the WIN1252 attachment reads them as two
  // WIN1252 characters.
  EXPECT_EQ(Scalar(win_, "SELECT C_NONE FROM ALL_TYPES"), "Ã©");
}

TEST_F(FbCharsetTest, TextTheCharacterSetCannotHoldFailsClearly) {
  TFbQuery w(&win_);
  w.SetSQL("INSERT INTO ALL_TYPES (ID, C_VARCHAR) VALUES (1, :T)");
  // The check mark has no WIN1252 form, so ExecSQL throws EConvertError with this message and no
  // row is stored.
  w.ParamByName("T").SetAsString("ok ✓");
  try {
    w.ExecSQL();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Text cannot be converted to the character set WIN1252");
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALL_TYPES"), "0");
}

}  // namespace
}  // namespace quitandeiro::test
