/*
 * Scans SQL text character by character to rewrite named parameters. SkipOpaque recognises
 * literals, quoted names and comments so they are copied without looking inside. LeadingWords and
 * ParamScope read the statement's first words to decide where markers may be rewritten at all.
 * ParseSqlParams then copies the text, tracking parenthesis depth and replacing each marker. The
 * identifier helpers apply Firebird's rule that regular names are upper case.
 */
#include "pooler/firebird/fb_sql.h"

#include "wire/text.h"

namespace quitandeiro {

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsIdentStart(char c) {
  return IsLetter(c) || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Index just past a comment, literal or quoted name starting at i, or i when none starts there.
std::size_t SkipOpaque(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  const char c = s[i];
  const char next = i + 1 < n ? s[i + 1] : '\0';
  // Quote doubling: in 'it''s' the scan jumps over the pair and ends after the final quote.
  if (c == '\'' || c == '"') {
    // Doubled quotes inside read as one and do not end it.
    std::size_t j = i + 1;
    while (j < n) {
      if (s[j] == c) {
        if (j + 1 < n && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    // An unterminated literal, quoted name or comment runs to the end of the text.
    return n;
  }
  // The preceding character must not belong to an identifier, so the Q in a word such as ABQ is
  // not taken as a literal start.
  if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < n && (i == 0 || !IsIdentChar(s[i - 1]))) {
    const char open = s[i + 2];
    const char close = open == '('   ? ')'
                       : open == '[' ? ']'
                       : open == '{' ? '}'
                       : open == '<' ? '>'
                                     : open;
    // Needs the closing character immediately followed by a quote: q'{a'b}' ends just after "}'".
    for (std::size_t j = i + 3; j + 1 < n; ++j)
      if (s[j] == close && s[j + 1] == '\'') return j + 2;
    return n;
  }
  if (c == '-' && next == '-') {
    const std::size_t end = s.find('\n', i);
    return end == std::string_view::npos ? n : end + 1;
  }
  if (c == '/' && next == '*') {
    const std::size_t end = s.find("*/", i + 2);
    return end == std::string_view::npos ? n : end + 2;
  }
  return i;
}

// The first words of the statement, upper-cased, skipping blanks and comments.
std::vector<std::string> LeadingWords(std::string_view s, std::size_t count) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size() && words.size() < count) {
    const char c = s[i];
    // Every control character counts as a blank, along with the space.
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
    } else if ((c == '-' || c == '/') && SkipOpaque(s, i) != i) {
      i = SkipOpaque(s, i);
    } else if (IsIdentStart(c)) {
      std::size_t j = i;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      words.push_back(UpperAscii(s.substr(i, j - i)));
      i = j;
    } else {
      // Any other character, such as "(", ends the word list early.
      break;
    }
  }
  return words;
}

enum class TScope { Everywhere, HeaderOnly, Nowhere };

TScope ParamScope(std::string_view sql) {
  // Four words are enough for the longest form checked, CREATE OR ALTER PROCEDURE.
  const std::vector<std::string> w = LeadingWords(sql, 4);
  // Past the last word at() yields an empty string, so short statements compare unequal rather
  // than read out of range.
  const auto at = [&](std::size_t k) { return k < w.size() ? w[k] : std::string(); };
  if (at(0) == "EXECUTE" && at(1) == "BLOCK") return TScope::HeaderOnly;
  if (at(0) == "CREATE" || at(0) == "ALTER" || at(0) == "RECREATE") {
    std::size_t k = 1;
    if (at(0) == "CREATE" && at(1) == "OR" && at(2) == "ALTER") k = 3;
    const std::string kind = at(k);
    if (kind == "PROCEDURE" || kind == "FUNCTION" || kind == "TRIGGER" || kind == "PACKAGE")
      return TScope::Nowhere;
  }
  return TScope::Everywhere;
}

}  // namespace

TFbSqlParams ParseSqlParams(std::string_view sql) {
  TFbSqlParams out;
  out.Sql.reserve(sql.size());
  const TScope scope = ParamScope(sql);
  bool allowed = scope != TScope::Nowhere;
  int depth = 0;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t skipped = SkipOpaque(sql, i);
    if (skipped != i) {
      out.Sql.append(sql.substr(i, skipped - i));
      i = skipped;
      continue;
    }
    const char c = sql[i];
    // Whole words are copied at once, so a ':' or '?' is never looked for inside a name, and the
    // AS test sees complete words.
    if (IsIdentStart(c) && (i == 0 || !IsIdentChar(sql[i - 1]))) {
      std::size_t j = i;
      while (j < n && IsIdentChar(sql[j])) ++j;
      const std::string_view word = sql.substr(i, j - i);
      // EXECUTE BLOCK (inputs) AS <body>: the first AS outside parentheses ends the header.
      if (scope == TScope::HeaderOnly && depth == 0 && SameTextAscii(word, "AS")) allowed = false;
      out.Sql.append(word);
      i = j;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // The pair is copied together so the second colon is never read as the start of a marker.
    if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      out.Sql.append("::");
      i += 2;
      continue;
    }
    if (allowed && c == ':' && i + 1 < n && IsIdentStart(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && IsIdentChar(sql[j])) ++j;
      const std::string_view name = sql.substr(i + 1, j - i - 1);
      int index = -1;
      // Unnamed entries are skipped; for "A = :id OR B = :ID" the second marker finds index 0,
      // giving Names {"id"}, Markers {0, 0}.
      for (std::size_t k = 0; k < out.Names.size(); ++k)
        if (!out.Names[k].empty() && SameTextAscii(out.Names[k], name)) index = static_cast<int>(k);
      if (index < 0) {
        index = static_cast<int>(out.Names.size());
        out.Names.emplace_back(name);
      }
      out.Markers.push_back(index);
      out.Sql.push_back('?');
      i = j;
      continue;
    }
    // Each "?" already in the text gets its own unnamed entry and is copied unchanged; in PSQL
    // bodies it is left unregistered.
    if (allowed && c == '?') {
      out.Markers.push_back(static_cast<int>(out.Names.size()));
      out.Names.emplace_back();
    }
    out.Sql.push_back(c);
    ++i;
  }
  return out;
}

namespace {

// Regular means a letter first, then letters, digits, "_" or "$".
bool IsRegularIdentifier(std::string_view name) {
  if (name.empty() || !IsLetter(name[0])) return false;
  for (char c : name)
    if (!IsIdentChar(c)) return false;
  return true;
}

bool IsQuoted(std::string_view name) {
  return name.size() >= 2 && name.front() == '"' && name.back() == '"';
}

}  // namespace

// Examples: customer becomes "CUSTOMER", "Mixed" stays, my table becomes "my table", and a"b
// becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
  if (IsQuoted(name)) return std::string(name);
  const std::string exact = IsRegularIdentifier(name) ? UpperAscii(name) : std::string(name);
  std::string out = "\"";
  for (char c : exact) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// "a""b" yields a"b and customer yields CUSTOMER, matching how names are stored in the system
// tables.
std::string StoredIdentifier(std::string_view name) {
  if (IsQuoted(name)) {
    std::string out;
    const std::string_view inner = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out.push_back(inner[i]);
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
  }
  return IsRegularIdentifier(name) ? UpperAscii(name) : std::string(name);
}

}  // namespace quitandeiro
