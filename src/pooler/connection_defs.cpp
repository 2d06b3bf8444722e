/*
 * Converts connection definitions to and from the JSON clients send, and maps database types to
 * and from their names. Text members travel Base64-encoded under fixed keys. LoadFromJSON ignores
 * those keys and reads pairs by position, so the order ToJSON writes in is the order it reads in.
 */
#include "pooler/connection_defs.h"

#include <array>

#include "wire/encoding.h"
#include "wire/json_access.h"
#include "wire/text.h"
#include "wire/variant.h"

namespace quitandeiro {

namespace {

constexpr std::array<std::string_view, 13> kTypeNames = {
    "dbtUndefined", "dbtAccess",     "dbtDbase",  "dbtFirebird", "dbtInterbase",
    "dbtMySQL",     "dbtSQLLite",    "dbtOracle", "dbtMsSQL",    "dbtODBC",
    "dbtParadox",   "dbtPostgreSQL", "dbtAdo"};

}  // namespace

std::string_view DatabaseTypeName(TWsDatabaseType type) {
  // An ordinal past the table's end gets the name "dbtUndefined".
  return type < kTypeNames.size() ? kTypeNames[type] : kTypeNames[0];
}

// Both sides are lowered, so "dbtfirebird" as written by ToJSON and "DBTFIREBIRD" both give
// dbtFirebird.
TWsDatabaseType DatabaseTypeFromName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (LowerAscii(kTypeNames[i]) == lower) return static_cast<TWsDatabaseType>(i);
  return dbtUndefined;
}

std::string TConnectionDefs::ToJSON() const {
  std::string out;
  out.reserve(256);
  auto text = [&out](const char* key, std::string_view value) {
    out.append(key).append(TextToBase64(value)).push_back('"');
  };
  text("{\"databasename\":\"", DatabaseName);
  text(",\"hostname\":\"", HostName);
  text(",\"username\":\"", Username);
  text(",\"password\":\"", Password);
  // The port is the only member written as a bare number rather than Base64 text, which is why
  // LoadFromJSON reads position 4 raw.
  out.append(",\"dbPort\":").append(std::to_string(dbPort));
  text(",\"otherDetails\":\"", otherDetails);
  text(",\"charset\":\"", Charset);
  text(",\"databasetype\":\"", LowerAscii(DatabaseTypeName(DriverType)));
  text(",\"protocol\":\"", Protocol);
  text(",\"driverID\":\"", DriverID);
  text(",\"datasource\":\"", DataSource);
  out.push_back('}');
  return out;
}

void TConnectionDefs::LoadFromJSON(std::string_view value) {
  const TWsJSONObject object(value);
  const int count = object.PairCount();
  // An empty object leaves every member as it was.
  if (count == 0) return;
  auto text = [&](int index) {
    // Pairs missing from the end read as empty text.
    return index < count ? Base64ToText(object.GetPair(index).Value) : std::string();
  };
  DatabaseName = text(0);
  HostName = text(1);
  Username = text(2);
  Password = text(3);
  const std::string port = count > 4 ? object.GetPair(4).Value : std::string();
  // A blank port becomes -1. For example "" gives -1, and "3050" gives 3050.
  dbPort = TrimText(port).empty() ? -1 : StrToInt(port);
  otherDetails = text(5);
  Charset = text(6);
  // An empty or unknown type name yields dbtUndefined.
  DriverType = DatabaseTypeFromName(text(7));
  Protocol = text(8);
  DriverID = text(9);
  DataSource = text(10);
}

void TConnectionDefs::Assign(const TConnectionDefs& source) {
  otherDetails = source.otherDetails;
  DatabaseName = source.DatabaseName;
  HostName = source.HostName;
  Username = source.Username;
  Password = source.Password;
  dbPort = source.dbPort;
  DriverID = source.DriverID;
  DataSource = source.DataSource;
}

}  // namespace quitandeiro
