/*
 * Cuts a multipart body into parts without copying it. MultipartBoundary takes the boundary from
 * the content type, FindFirstSeparator finds where the first part's headers begin, and
 * TMultipartReader then returns one part per Next call. Each call scans a header block up to its
 * empty line and takes the content up to the line break before the next delimiter line. It then
 * moves its position past that line. Parts view the body, so the body must outlive them.
 */
#include "service/parse_multipart.h"

#include <vector>

#include "wire/text.h"

namespace quitandeiro {

namespace {

// One line from pos: its text without the line break, and the position after the break (or the
// end of the text when it has none).
struct TLine {
  std::string_view Text;
  std::size_t Next;
  bool Terminated;
};

// A trailing CR is dropped only when an LF follows, so CR LF and LF lines read alike; a last line
// without LF gives Terminated false and Next equal to text.size().
TLine ReadLine(std::string_view text, std::size_t pos) {
  const std::size_t nl = text.find('\n', pos);
  if (nl == std::string_view::npos) return {text.substr(pos), text.size(), false};
  std::string_view line = text.substr(pos, nl - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {line, nl + 1, true};
}

// The "key=value" items of a header value after its first ";", quotes honoured.
std::vector<std::pair<std::string, std::string>> HeaderParams(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;  // past ";"
    const std::size_t key_start = i;
    while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
    std::string key = LowerAscii(TrimText(value.substr(key_start, i - key_start)));
    std::string item;
    if (i < value.size() && value[i] == '=') {
      ++i;
      while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
      // A missing closing quote takes the rest of the value; text after the closing quote is
      // skipped up to the next ";". For example, "form-data; name=\"a;b\"; filename=x" gives name
      // "a;b" and filename "x".
      if (i < value.size() && value[i] == '"') {
        const std::size_t close = value.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? value.size() : close;
        item = std::string(value.substr(i + 1, end - i - 1));
        i = end == value.size() ? end : end + 1;
        while (i < value.size() && value[i] != ';') ++i;
      } else {
        const std::size_t start = i;
        while (i < value.size() && value[i] != ';') ++i;
        item = std::string(TrimText(value.substr(start, i - start)));
      }
    }
    // A key without "=" is kept with an empty item; an empty key, as between ";;", is dropped.
    if (!key.empty()) items.emplace_back(std::move(key), std::move(item));
    if (i >= value.size()) break;
  }
  return items;
}

std::string WithoutPath(std::string_view file_name) {
  // Both slash kinds count, so "C:\\dir\\a.txt" and "dir/a.txt" both give "a.txt".
  const std::size_t slash = file_name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
}

// A delimiter at pos counts when it closes the body ("--") or ends its line (blanks allowed).
bool IsDelimiterAt(std::string_view body, std::size_t pos, std::string_view delimiter) {
  if (body.substr(pos, delimiter.size()) != delimiter) return false;
  std::size_t i = pos + delimiter.size();
  // Two dashes right after the delimiter are taken as the closing delimiter whatever follows them;
  // otherwise only blanks may come before the line end, so "--abcd" does not match delimiter
  // "--abc".
  if (body.substr(i, 2) == "--") return true;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
  return i == body.size() || body[i] == '\r' || body[i] == '\n';
}

}  // namespace

std::string MultipartBoundary(std::string_view content_type) {
  for (auto& [key, value] : HeaderParams(content_type)) {
    if (key != "boundary") continue;
    std::string boundary;
    for (char c : value)
      if (c != '"') boundary.push_back(c);
    // The length is checked after the quotes are removed; a boundary of 71 characters gives an
    // empty result.
    if (boundary.empty() || boundary.size() > kMaxBoundaryLength) return {};
    return boundary;
  }
  return {};
}

std::optional<std::size_t> FindFirstSeparator(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string separator = "--" + std::string(boundary);
  std::size_t pos = 0;
  while (pos < body.size()) {
    const TLine line = ReadLine(body, pos);
    // Only an exact line match counts, so a separator line with trailing blanks is not found here.
    if (line.Text == separator) return line.Next;
    pos = line.Next;
  }
  return std::nullopt;
}

// A start past the body is clamped to its end, and an empty boundary leaves the reader done, so
// Next gives End at once.
TMultipartReader::TMultipartReader(std::string_view body, std::size_t start,
                                   std::string_view boundary, const TMultipartLimits& limits)
    : body_(body),
      pos_(start < body.size() ? start : body.size()),
      delimiter_("--" + std::string(boundary)),
      limits_(limits),
      done_(boundary.empty()) {}

TMultipartPart TMultipartReader::Next() {
  TMultipartPart part;
  if (done_ || pos_ >= body_.size()) {
    done_ = true;
    return part;
  }
  // Counted before the part is read, so the call after MaxParts parts throws; done_ is set first
  // so later calls give End.
  if (++parts_ > limits_.MaxParts) {
    done_ = true;
    throw EMultipartError("Too many multipart parts (more than " +
                          std::to_string(limits_.MaxParts) + ")");
  }

  // Header block, up to the first empty line.
  bool has_disposition = false;
  bool malformed = false;
  bool has_file_name = false;
  bool binary_type = false;
  std::size_t pos = pos_;
  while (true) {
    const TLine line = ReadLine(body_, pos);
    // The part is returned as End, and any header lines read so far are dropped.
    if (!line.Terminated) {
      // The header block never ends: nothing readable is left.
      done_ = true;
      return part;
    }
    pos = line.Next;
    if (line.Text.empty()) break;
    // Counts the bytes this line would add, CR LF included, so Headers never grows past
    // MaxPartHeaderBytes.
    if (part.Headers.size() + line.Text.size() + 2 > limits_.MaxPartHeaderBytes) {
      done_ = true;
      throw EMultipartError("Multipart part header too large (more than " +
                            std::to_string(limits_.MaxPartHeaderBytes) + " bytes)");
    }
    part.Headers.append(line.Text);
    part.Headers.append("\r\n");
    const std::size_t colon = line.Text.find(':');
    if (colon == std::string_view::npos) {
      malformed = true;
      continue;
    }
    const std::string_view name = TrimText(line.Text.substr(0, colon));
    const std::string_view value = line.Text.substr(colon + 1);
    if (SameTextAscii(name, "Content-Disposition")) {
      has_disposition = true;
      for (auto& [key, item] : HeaderParams(value)) {
        // Only the first "filename" item is used; a key such as "filename*" does not match and is
        // ignored.
        if (key != "filename" || has_file_name) continue;
        has_file_name = true;
        part.FileName = WithoutPath(item);
      }
    } else if (SameTextAscii(name, "Content-Type")) {
      const std::string_view type = TrimText(value);
      // Letter case is ignored in the "text/" test; an empty Content-Type leaves binary_type
      // false, and a later Content-Type line overrides an earlier one.
      binary_type = !type.empty() && LowerAscii(type.substr(0, 5)) != "text/";
    }
  }

  // Content, up to the line break before the next delimiter line.
  const std::size_t content_start = pos;
  std::size_t delimiter_at = std::string_view::npos;
  // A delimiter right after the empty line gives empty content.
  if (IsDelimiterAt(body_, content_start, delimiter_)) {
    part.Content = body_.substr(content_start, 0);
    delimiter_at = content_start;
  } else {
    const std::string needle = "\n" + delimiter_;
    std::size_t search = content_start;
    while (true) {
      const std::size_t found = body_.find(needle, search);
      if (found == std::string_view::npos) break;
      // found + 1 is where the delimiter starts; a CR before the LF is cut off, so "data\r\n--b"
      // yields content "data".
      if (IsDelimiterAt(body_, found + 1, delimiter_)) {
        std::size_t end = found;
        if (end > content_start && body_[end - 1] == '\r') --end;
        part.Content = body_.substr(content_start, end - content_start);
        delimiter_at = found + 1;
        break;
      }
      // A near match such as "--bx" for boundary "b" fails IsDelimiterAt, and the search resumes
      // one byte later.
      search = found + 1;
    }
  }
  if (delimiter_at == std::string_view::npos) {
    // No closing separator: the part runs to the end of the body.
    part.Content = body_.substr(content_start);
    done_ = true;
  } else {
    const std::size_t after = delimiter_at + delimiter_.size();
    if (body_.substr(after, 2) == "--") done_ = true;
    // Skips whatever follows the delimiter on its line, so the next call starts at the next part's
    // headers.
    pos_ = ReadLine(body_, after).Next;
  }

  // Ignore is checked first, so a malformed part with a file name is still ignored.
  if (malformed || !has_disposition)
    part.Kind = TMultipartPartKind::Ignore;
  else if (has_file_name || binary_type)
    part.Kind = TMultipartPartKind::File;
  else
    part.Kind = TMultipartPartKind::Text;
  return part;
}

}  // namespace quitandeiro
