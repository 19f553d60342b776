#include "quarantine/classifier.h"

#include <algorithm>
#include <cstdint>

#include "rules/match.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr const char* kEicarMark = "EICAR-STANDARD-ANTIVIRUS-TEST-FILE";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_zip(const AttachmentContent& a) {
  std::string n = lower_ascii(a.filename);
  return ends_with(n, ".zip") || a.content_type == "application/zip" || a.bytes.rfind("PK\x03\x04", 0) == 0;
}

uint16_t le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// File names of a ZIP archive's local entries (the first 1000), read without unpacking.
std::vector<std::string> zip_names(std::string_view b) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (out.size() < 1000) {
    pos = b.find("PK\x03\x04", pos);
    if (pos == std::string_view::npos || pos + 30 > b.size()) break;
    size_t name_len = le16(b, pos + 26);
    if (pos + 30 + name_len > b.size()) break;
    out.emplace_back(b.substr(pos + 30, name_len));
    pos += 30 + name_len;
  }
  return out;
}

bool host_is_bad(const std::string& host, const std::vector<std::string>& bad) {
  for (auto& d : bad)
    if (host_within(host, d)) return true;
  return false;
}

// Authentication-Results and Received-SPF of the receiving side say the sending server had
// no right to send for the From domain.
bool authentication_failed(std::string_view headers) {
  for (auto& v : header_values(headers, "Authentication-Results")) {
    std::string l = lower_ascii(v);
    if (l.find("dmarc=fail") != std::string::npos || l.find("spf=fail") != std::string::npos ||
        l.find("dkim=fail") != std::string::npos)
      return true;
  }
  for (auto& v : header_values(headers, "Received-SPF"))
    if (lower_ascii(trim(v)).rfind("fail", 0) == 0) return true;
  return false;
}

bool upstream_spam(std::string_view headers) {
  for (auto& v : header_values(headers, "X-Spam-Flag"))
    if (lower_ascii(trim(v)) == "yes") return true;
  for (auto& v : header_values(headers, "X-Spam-Status"))
    if (lower_ascii(trim(v)).rfind("yes", 0) == 0) return true;
  return false;
}

}  // namespace

bool is_dangerous_name(std::string_view filename) {
  static const char* kinds[] = {".exe", ".scr", ".js",  ".jse", ".vbs", ".vbe", ".bat", ".cmd", ".com", ".pif",
                                ".cpl", ".msi", ".msp", ".jar", ".hta", ".wsf", ".wsh", ".ps1", ".lnk", ".reg",
                                ".scf", ".dll", ".iso", ".img", ".appx", ".msix"};
  std::string n = lower_ascii(trim(filename));
  // Trailing dots and spaces are dropped by the system that opens the file.
  while (!n.empty() && (n.back() == '.' || n.back() == ' ')) n.pop_back();
  for (auto* k : kinds)
    if (ends_with(n, k)) return true;
  return false;
}

std::vector<std::string> link_hosts(std::string_view text) {
  std::vector<std::string> out;
  std::string l = lower_ascii(text);
  size_t pos = 0;
  while (out.size() < 500) {
    size_t h = l.find("http", pos);
    if (h == std::string::npos) break;
    size_t p = h + 4;
    if (p < l.size() && l[p] == 's') ++p;
    if (l.compare(p, 3, "://") != 0) {
      pos = h + 4;
      continue;
    }
    p += 3;
    size_t e = p;
    while (e < l.size() && (std::isalnum(static_cast<unsigned char>(l[e])) || l[e] == '.' || l[e] == '-' || l[e] == '@' ||
                            l[e] == ':'))
      ++e;
    std::string host = l.substr(p, e - p);
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);  // user@host
    if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (!host.empty() && std::find(out.begin(), out.end(), host) == out.end()) out.push_back(host);
    pos = e;
  }
  return out;
}

bool host_within(const std::string& host, const std::string& domain) {
  return host == domain || ends_with(host, "." + domain);
}

const std::vector<std::string>& default_bad_domains() {
  static const std::vector<std::string> v = {"phish.example", "malware.example", "kotu-baglanti.example"};
  return v;
}

Verdict classify(const ClassifyInput& in) {
  Verdict v;
  if (in.sender_trusted) return v;
  auto add = [&](const char* r) {
    if (std::find(v.reasons.begin(), v.reasons.end(), r) == v.reasons.end()) v.reasons.push_back(r);
  };
  const ParsedMessage& m = in.message;

  bool virus = m.text.find(kEicarMark) != std::string::npos;
  bool dangerous = false;
  for (auto& a : in.attachments) {
    virus = virus || a.bytes.find(kEicarMark) != std::string::npos;
    dangerous = dangerous || is_dangerous_name(a.filename);
    if (is_zip(a))
      for (auto& n : zip_names(a.bytes)) dangerous = dangerous || is_dangerous_name(n);
  }
  for (auto& a : m.attachments) dangerous = dangerous || is_dangerous_name(a.filename);
  if (virus) {
    add("virus");
    v.virus_name = "EICAR-Test-File";
  }
  if (dangerous) add("dangerous_attachment");

  bool bad_link = false;
  for (auto& h : link_hosts(m.html)) bad_link = bad_link || host_is_bad(h, in.bad_domains);
  for (auto& h : link_hosts(m.text)) bad_link = bad_link || host_is_bad(h, in.bad_domains);
  if (!m.from.empty()) bad_link = bad_link || host_is_bad(lower_ascii(domain_of(m.from.front().address)), in.bad_domains);
  if (bad_link) add("bad_links");

  if (authentication_failed(in.headers)) add("spoofed");
  if (upstream_spam(in.headers)) add("spam");

  if (!v.held()) return v;
  auto has = [&](const char* r) { return std::find(v.reasons.begin(), v.reasons.end(), r) != v.reasons.end(); };
  int mediums = static_cast<int>(has("dangerous_attachment")) + has("bad_links") + has("spoofed");
  if (virus || mediums >= 2 || (mediums >= 1 && in.sender_blocked)) v.risk = "high";
  else if (mediums == 1) v.risk = "medium";
  else v.risk = "low";
  return v;
}

}  // namespace ov
