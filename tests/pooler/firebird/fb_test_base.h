// A test database per test suite (created once, emptied before every test) and a connection to
// it through a pool of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pooler/firebird/fb_connection.h"
#include "pooler/firebird/fb_query.h"
#include "support/firebird_fixture.h"

namespace quitandeiro::test {

class FbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    settings_ =
        CreateFbTestDatabase(::testing::UnitTest::GetInstance()->current_test_suite()->name());
  }

  void SetUp() override {
    connection_.Settings = settings_;
    connection_.Connect();
    for (const char* table : {"ALL_TYPES", "CUSTOMERS", "ORDER_LINES", "NOTES"})
      Exec(std::string("DELETE FROM ") + table);
  }

  void Exec(const std::string& sql) { Exec(connection_, sql); }
  static void Exec(TFbConnection& connection, const std::string& sql) {
    TFbQuery q(&connection);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // The first column of the first row, as text.
  std::string Scalar(const std::string& sql) { return Scalar(connection_, sql); }
  static std::string Scalar(TFbConnection& connection, const std::string& sql) {
    TFbQuery q(&connection);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? "<no row>" : q.AsString(0);
  }

  static inline TFbConnectionSettings settings_;
  TFbPool pool_;
  TFbConnection connection_{&pool_};
};

}  // namespace quitandeiro::test
