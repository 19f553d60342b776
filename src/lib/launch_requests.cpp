#include "lib/launch_requests.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "lib/base64.h"
#include "lib/charset.h"

namespace orvane {

namespace {

using Json = nlohmann::json;

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point of a well-formed UTF-8 sequence of `len` bytes at `p`, or
// nullopt (a broken sequence is never white space).
std::optional<std::uint32_t> code_point(std::string_view s, std::size_t p, std::size_t len) {
  if (p + len > s.size()) return std::nullopt;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[p + i]); };
  if (len == 1) return b(0) < 0x80 ? std::optional<std::uint32_t>(b(0)) : std::nullopt;
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  static constexpr unsigned char kMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  if ((b(0) & ~kMask[len]) != kLead[len]) return std::nullopt;
  std::uint32_t cp = b(0) & kMask[len];
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}

std::size_t lead_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The last component of a path, trailing slashes left out.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the file name's extension is "eml" in any letter case; a name that
// only begins with a dot (".eml") has none.
bool has_eml_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 3 && starts_with_ascii_ci(ext, "eml");
}

Json error_request(const char* message) { return Json{{"kind", "error"}, {"message", message}}; }

// The whole file, or nullopt when it cannot be read; `too_large` when it grew
// past the limit since its size was looked at.
std::optional<std::string> read_whole(const std::string& path, bool* too_large) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (out.size() > kMailFileMaxBytes) {
      *too_large = true;
      std::fclose(f);
      return std::nullopt;
    }
    if (n < sizeof buf) break;
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

}  // namespace

std::string_view trim_launch_word(std::string_view word) {
  for (;;) {
    if (word.empty()) return word;
    std::size_t len = lead_length(static_cast<unsigned char>(word[0]));
    auto cp = len ? code_point(word, 0, len) : std::nullopt;
    if (!cp || !is_white_space(*cp)) break;
    word.remove_prefix(len);
  }
  for (;;) {
    if (word.empty()) return word;
    std::size_t start = word.size() - 1;
    while (start > 0 && word.size() - start < 4 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
    std::size_t len = word.size() - start;
    auto cp = lead_length(static_cast<unsigned char>(word[start])) == len ? code_point(word, start, len) : std::nullopt;
    if (!cp || !is_white_space(*cp)) break;
    word.remove_suffix(len);
  }
  return word;
}

std::optional<std::string> local_path_of_file_url(std::string_view url) {
  if (!starts_with_ascii_ci(url, "file://")) return std::nullopt;
  std::string_view rest = url.substr(7);
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  rest = rest.substr(0, std::min(rest.find('?'), rest.size()));
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  // Only this machine's files have a local path.
  if (!host.empty() && !(host.size() == 9 && starts_with_ascii_ci(host, "localhost"))) return std::nullopt;
  std::string path;
  for (std::size_t i = slash; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      int hi = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
      int lo = hi >= 0 ? hex_value(rest[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    if (c == '\0') return std::nullopt;
    path.push_back(c);
  }
  return path;
}

std::optional<Json> launch_request_of(std::string_view raw, const std::string& cwd) {
  std::string_view word = trim_launch_word(raw);
  if (word.size() > 1 && word.substr(0, 2) == "--") return std::nullopt;
  if (starts_with_ascii_ci(word, "mailto:")) {
    if (word.size() > kMailtoMaxBytes) return error_request(kMailtoTooLong);
    return Json{{"kind", "mailto"}, {"url", std::string(word)}};
  }
  std::string path;
  if (word.size() > 7 && starts_with_ascii_ci(word, "file://")) {
    auto local = local_path_of_file_url(word);
    if (!local) return std::nullopt;
    path = std::move(*local);
  } else {
    if (word.empty() || word.find('\0') != std::string_view::npos) return std::nullopt;
    path = word[0] == '/' || cwd.empty() ? std::string(word) : cwd + (cwd.back() == '/' ? "" : "/") + std::string(word);
  }
  std::string_view name = last_component(path);
  if (!has_eml_extension(name)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<unsigned long long>(st.st_size) > kMailFileMaxBytes) return error_request(kMailFileTooLarge);
  bool too_large = false;
  auto content = read_whole(path, &too_large);
  if (too_large) return error_request(kMailFileTooLarge);
  if (!content) return error_request(kMailFileUnreadable);
  return Json{{"kind", "eml"}, {"name", utf8_sanitize(name)}, {"base64", encode_base64(*content)}};
}

std::vector<Json> launch_requests_of(const std::vector<std::string>& words, const std::string& cwd) {
  std::vector<Json> out;
  for (const auto& w : words) {
    if (auto r = launch_request_of(w, cwd)) out.push_back(std::move(*r));
  }
  return out;
}

bool offer_launch_requests(Launches& launches, const std::vector<Json>& requests) {
  if (requests.empty()) return false;
  launches.queue.with([&](auto& q) {
    for (const auto& r : requests) {
      if (std::find(q.begin(), q.end(), r) != q.end()) continue;
      if (q.size() >= kLaunchQueueMax) continue;
      q.push_back(r);
    }
  });
  return true;
}

}  // namespace orvane
