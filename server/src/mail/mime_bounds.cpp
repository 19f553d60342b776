#include "mail/mime_bounds.h"

#include <array>

namespace ov {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t line_end(std::string_view s, size_t i) {
  size_t e = s.find('\n', i);
  return e == std::string_view::npos ? s.size() : e + 1;
}

// The length of "Name:" (with optional blanks before the colon) at the start of a line, or 0.
size_t field_name_length(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && static_cast<unsigned char>(s[j]) > 32 && static_cast<unsigned char>(s[j]) < 127 &&
         s[j] != ':')
    ++j;
  if (j == i) return 0;
  size_t k = j;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
  return k < s.size() && s[k] == ':' ? k + 1 - i : 0;
}

bool is_address_header(std::string_view s, size_t i, size_t len) {
  static const std::array<std::string_view, 13> names = {
      "from", "sender", "reply-to", "to", "cc", "bcc", "resent-from", "resent-sender", "resent-reply-to",
      "resent-to", "resent-cc", "resent-bcc", "disposition-notification-to"};
  size_t n = len - 1;
  while (n > 0 && (s[i + n - 1] == ' ' || s[i + n - 1] == '\t')) --n;
  for (auto name : names) {
    if (name.size() != n) continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) same = lower(s[i + k]) == name[k];
    if (same) return true;
  }
  return false;
}

// Blanks the colons of groups inside groups in the value running from i (over its folded
// lines); returns where the header ends.
size_t flatten_groups(std::string& out, std::string_view s, size_t i, bool& changed) {
  int group = 0, comment = 0;
  bool quoted = false, angle = false, literal = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n' && (i + 1 >= s.size() || (s[i + 1] != ' ' && s[i + 1] != '\t'))) return i + 1;
    if (c == '\\' && (quoted || comment)) {
      ++i;
      continue;
    }
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (comment) {
      if (c == '(') ++comment;
      else if (c == ')') --comment;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') comment = 1;
    else if (angle) angle = c != '>';
    else if (literal) literal = c != ']';
    else if (c == '<') angle = true;
    else if (c == '[') literal = true;
    else if (c == ';' && group > 0) --group;
    else if (c == ':' && ++group > 1) {
      out[i] = ' ';
      changed = true;
    }
  }
  return i;
}

}  // namespace

std::optional<std::string> mime_guard(std::string_view raw) {
  std::string out(raw);
  bool changed = false;

  for (size_t i = 0; i < raw.size();) {
    size_t len = field_name_length(raw, i);
    if (len && is_address_header(raw, i, len)) i = flatten_groups(out, raw, i + len, changed);
    else i = line_end(raw, i);
  }

  // The header block: an mbox "From " line may open it; it ends at the first blank line.
  size_t i = raw.compare(0, 5, "From ") == 0 ? line_end(raw, 0) : 0;
  for (bool first = true; i < raw.size(); first = false) {
    char c = raw[i];
    if (c == '\n' || (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) break;
    if ((c == ' ' || c == '\t') && !first) {
      i = line_end(raw, i);
      continue;
    }
    if (field_name_length(raw, i)) {
      i = line_end(raw, i);
      continue;
    }
    // Not a header: the body starts here.
    out.insert(i, raw.find("\r\n") != std::string_view::npos ? "\r\n" : "\n");
    changed = true;
    break;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace ov
