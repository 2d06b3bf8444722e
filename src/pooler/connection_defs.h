// Connection definitions a client may send with a request ("wsconnectiondefs"): which database
// the driver should work on. Read and written by member position, as clients expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quitandeiro {

enum TWsDatabaseType : std::uint8_t {
  dbtUndefined,
  dbtAccess,
  dbtDbase,
  dbtFirebird,
  dbtInterbase,
  dbtMySQL,
  dbtSQLLite,
  dbtOracle,
  dbtMsSQL,
  dbtODBC,
  dbtParadox,
  dbtPostgreSQL,
  dbtAdo
};

// "dbtFirebird" and so on; the names by ordinal.
std::string_view DatabaseTypeName(TWsDatabaseType type);
// Compared in ASCII lower case; dbtUndefined when nothing matches.
TWsDatabaseType DatabaseTypeFromName(std::string_view name);

class TConnectionDefs {
 public:
  TWsDatabaseType DriverType = dbtUndefined;
  std::string Charset;
  std::string DriverID;
  std::string DatabaseName;
  std::string HostName;
  std::string Username;
  std::string Password;
  std::string Protocol;
  int dbPort = -1;
  std::string DataSource;
  std::string otherDetails;

  std::string ToJSON() const;
  // Raises the JSON reader's error for a text that is not JSON.
  void LoadFromJSON(std::string_view value);
  // Copies the location and credentials, not Charset, Protocol or DriverType.
  void Assign(const TConnectionDefs& source);
};

}  // namespace quitandeiro
