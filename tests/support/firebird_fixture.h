// Real Firebird databases for tests. Each test program gets a temporary folder for its database
// files and for the embedded engine's lock files (FIREBIRD_LOCK, set before the client library
// starts, so the tests run as any user from a clean clone); the folder is removed at exit.
//
// The test schema:
//   ALL_TYPES    every Firebird 3 column type, ID primary key, a NOT NULL column, a computed
//                column, a NONE-charset column, a WIN1252 column, CHAR/VARCHAR OCTETS
//   CUSTOMERS    identity primary key, NOT NULL name
//   ORDER_LINES  two-column primary key declared in the other order than the columns
//   NOTES        no primary key
//   CUSTOMER_NAMES  a view
//   ORDER_SEQ    a sequence
//   ADD_NUMBERS(A INTEGER, B NUMERIC(9,2), LABEL VARCHAR(20))
//                RETURNS (TOTAL NUMERIC(18,2), DESCRIPTION VARCHAR(40))
//   TOUCH_NOTES  a selectable procedure that inserts into NOTES
#pragma once

#include <optional>
#include <string>

#include "pooler/firebird/fb_connection_settings.h"

namespace quitandeiro::test {

// The folder of this program's databases.
const std::string& FbTestFolder();

// Creates <folder>/<name>.fdb with the test schema (embedded engine) and returns its settings.
TFbConnectionSettings CreateFbTestDatabase(const std::string& name);
// Creates the test schema in an existing, empty database.
void CreateFbTestSchema(const TFbConnectionSettings& settings);

// The loopback server the TCP tests use, when it accepts connections on 127.0.0.1:3050 and the
// SYSDBA password is known (ISC_PASSWORD, or /etc/firebird/3.0/SYSDBA.password). The message
// says why not otherwise.
struct TFbServer {
  bool available = false;
  std::string why_not;
  TFbConnectionSettings settings;  // host, port, user and password; no database yet
};
TFbServer FindFbServer();

// A database created through the server in a folder the server's user can write, dropped (and
// the folder removed) when this goes away.
class TFbServerDatabase {
 public:
  explicit TFbServerDatabase(const TFbConnectionSettings& server);
  ~TFbServerDatabase();
  TFbServerDatabase(const TFbServerDatabase&) = delete;
  TFbServerDatabase& operator=(const TFbServerDatabase&) = delete;

  const TFbConnectionSettings& Settings() const { return settings_; }

 private:
  std::string folder_;
  TFbConnectionSettings settings_;
};

}  // namespace quitandeiro::test
