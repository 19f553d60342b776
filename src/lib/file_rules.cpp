#include "lib/file_rules.h"

#include "lib/window_rules.h"

namespace orvane {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool saveable_text_name(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail;
  for (char c : name.substr(name.size() - 4)) tail += lower_ascii(c);
  return tail == ".txt" || tail == ".ics" || tail == ".vcf" || tail == ".csv";
}

bool invitation_ok(std::string_view content) {
  if (content.size() > kInvitationMax || content.substr(0, 17) != "BEGIN:VCALENDAR\r\n") return false;
  while (!content.empty() && (content.back() == ' ' || (content.back() >= '\t' && content.back() <= '\r'))) {
    content.remove_suffix(1);
  }
  return ends_with(content, "END:VCALENDAR");
}

std::string invitation_file_name(std::int64_t unix_ms) { return "davet-" + std::to_string(unix_ms) + ".ics"; }

bool account_id_ok(std::string_view account) {
  if (account.size() < 8 || account.size() > 64) return false;
  for (char c : account) {
    if (!unreserved(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '~') return false;
  }
  return true;
}

bool folder_ok(std::string_view folder) { return folder.size() <= kFolderMaxBytes; }

std::string attachment_path(std::string_view account, std::string_view folder, std::uint32_t uid, std::uint32_t index) {
  return "/v1/accounts/" + std::string(account) + "/attachment?folder=" + percent_encode(folder) +
         "&uid=" + std::to_string(uid) + "&index=" + std::to_string(index);
}

std::optional<std::string> mail_file_path(std::string_view account, std::string_view folder, std::uint32_t uid,
                                          std::string_view kind) {
  std::string query = "?folder=" + percent_encode(folder) + "&uid=" + std::to_string(uid);
  std::string base = "/v1/accounts/" + std::string(account);
  if (kind == "eml") return base + "/raw" + query + "&download=1";
  if (kind == "zip") return base + "/attachments-zip" + query;
  return std::nullopt;
}

std::string download_content_type(std::string_view header) {
  bool visible = !header.empty();
  for (char c : header) visible = visible && (c == '\t' || (c >= 0x20 && c <= 0x7e));
  return visible ? std::string(header) : "application/octet-stream";
}

std::optional<std::string> preview_type(std::string_view content_type) {
  for (std::string_view prefix : {"image/png", "image/jpeg", "image/gif", "image/webp", "application/pdf"}) {
    if (content_type.substr(0, prefix.size()) == prefix) return std::string(content_type.substr(0, content_type.find(';')));
  }
  return std::nullopt;
}

std::string file_uri(std::string_view path) {
  std::string out = "file://";
  for (std::string_view::size_type start = 0; start < path.size();) {
    auto slash = path.find('/', start);
    if (slash == start) {
      out += '/';
      ++start;
      continue;
    }
    auto end = slash == std::string_view::npos ? path.size() : slash;
    out += percent_encode(path.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace orvane
