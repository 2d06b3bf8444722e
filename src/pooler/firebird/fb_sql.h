// SQL text helpers: named parameters (":NAME") turned into the positional markers ("?") Firebird
// prepares, and identifier quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quitandeiro {

struct TFbSqlParams {
  std::string Sql;                 // the text with "?" in place of every ":NAME"
  std::vector<std::string> Names;  // distinct names, first spelling, in order of appearance;
                                   // a "?" already in the text is an unnamed parameter ("")
  std::vector<int> Markers;        // for each "?" of Sql in order, its index in Names
};

// Rewrites ":NAME" (a letter or "_" followed by letters, digits, "_" or "$") into "?". Names
// compare ASCII case-insensitively, so ":id" and ":ID" are one parameter bound at both places.
// Untouched: string literals ('...' and Q'{...}'), quoted names ("..."), comments (-- and
// /* */), "::", and the bodies of PSQL code (CREATE/ALTER/RECREATE of procedures, functions,
// triggers and packages take no parameters; EXECUTE BLOCK takes them only in its header, before
// AS), where ":NAME" refers to PSQL variables.
TFbSqlParams ParseSqlParams(std::string_view sql);

// A name as written in SQL text: a regular identifier upper-cased and quoted, a name already in
// double quotes kept, any other name quoted exactly.
std::string QuoteIdentifier(std::string_view name);
// The name as the system tables store it: regular identifiers upper-cased, quotes removed.
std::string StoredIdentifier(std::string_view name);

}  // namespace quitandeiro
