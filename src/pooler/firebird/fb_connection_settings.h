// Where and how a connection attaches. Every member takes part in choosing pooled attachments.
#pragma once

#include <string>

namespace quitandeiro {

struct TFbConnectionSettings {
  // A database file path or an alias of the server's databases.conf.
  std::string Database;
  // Empty: the embedded engine opens the local file. Otherwise TCP to Host (and Port).
  std::string Host;
  int Port = -1;  // -1: the default port (3050)
  std::string User;
  std::string Password;
  std::string Role;
  // The attachment's character set; texts are converted to and from UTF-8 when it is not
  // UTF8 (or UNICODE_FSS).
  std::string CharacterSet = "UTF8";

  bool operator==(const TFbConnectionSettings&) const = default;

  // The text that identifies equal settings in the pool (it holds the password: never log it).
  std::string PoolKey() const;
  // What the client library is given to attach: the path, or "host/port:path".
  std::string ConnectionString() const;
};

}  // namespace quitandeiro
