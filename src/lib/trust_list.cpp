#include "orvane/utf8.h"
#include "lib/trust_list.h"

#include <cstdint>

#include "lib/charset.h"
#include "lib/credential_store.h"
#include "lib/service_names.h"

namespace orvane {

namespace {

// Decodes one UTF-8 character starting at s[i] (the text is valid UTF-8).
std::uint32_t next_cp(std::string_view s, std::size_t& i) {
  // The lead byte gives the length and the top bits. For C3 87, len is 2, C3 & 1F is 3, and (3 <<
  // 6) | 7 gives U+00C7.
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}


bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_control(std::uint32_t cp) { return cp < 32 || (cp >= 127 && cp <= 159); }

// Simple lower-case mapping for the scripts addresses are written in; the same
// mapping is used for storing and looking up, so it only has to be stable.
void put_lower(std::string& out, std::uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') {
    cp += 32;
  } else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) {
    cp += 32;
  } else if (cp >= 0x100 && cp <= 0x17F) {
    // The result is two characters, so 'i' goes out here and the mark through the common append
    // below. Both map to themselves, which keeps a second pass stable.
    if (cp == 0x130) {  // İ: i followed by a combining dot above
      out.push_back('i');
      cp = 0x307;
    } else if (cp == 0x178) {
      cp = 0xFF;
    } else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      // Capitals are the odd code points in these two ranges, as in U+0139 to U+013A; in the rest
      // of the block they are even.
      if (cp % 2 == 1) ++cp;
    } else if (cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F && cp % 2 == 0) {
      ++cp;
    }
  } else if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) {
    cp += 32;
  } else if (cp >= 0x410 && cp <= 0x42F) {
    cp += 32;
  } else if (cp >= 0x400 && cp <= 0x40F) {
    cp += 80;
  }
  append_utf8(out, cp);
}

}  // namespace

std::optional<std::string> normalize_address(std::string_view in) {
  std::string valid = utf8_sanitize(in);
  std::vector<std::uint32_t> cps;
  for (std::size_t i = 0; i < valid.size();) cps.push_back(next_cp(valid, i));
  // Trimming works on code points because a no-break or ideographic space takes several bytes.
  std::size_t first = 0, last = cps.size();
  while (first < last && is_unicode_space(cps[first])) ++first;
  while (last > first && is_unicode_space(cps[last - 1])) --last;
  std::string out;
  int ats = 0;
  for (std::size_t k = first; k < last; ++k) {
    std::uint32_t cp = cps[k];
    // This also keeps TAB and LF out of kept addresses, so they can't be mistaken for the
    // separators of the stored text.
    if (is_unicode_space(cp) || is_control(cp)) return std::nullopt;
    if (cp == '@') ++ats;
    put_lower(out, cp);
  }
  // The length is taken after lower-casing, which can add bytes: U+0130 grows from two to three.
  // It also guarantees that front() and back() below have a byte to read.
  if (out.size() < 3 || out.size() > 254) return std::nullopt;
  if (ats != 1 || out.front() == '@' || out.back() == '@') return std::nullopt;
  return out;
}

bool valid_trust_token(std::string_view t) {
  if (t.size() < 40 || t.size() > 60) return false;
  for (char c : t) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

TrustList parse_trust_list(std::string_view bytes) {
  std::string text = utf8_sanitize(bytes);
  TrustList list;
  std::string_view rest = text;
  // Only accepted entries count towards the limit; skipped lines use up no place.
  while (!rest.empty() && list.size() < kTrustMaxEntries) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    // A CR is dropped only before an LF. On an unterminated last line it stays in the token, which
    // then fails the check.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    auto address = normalize_address(line.substr(0, tab));
    if (!address) continue;
    std::string_view token = line.substr(tab + 1);
    if (!valid_trust_token(token)) continue;
    bool seen = false;
    for (const auto& e : list) seen = seen || e.first == *address;
    if (seen) continue;
    list.emplace_back(std::move(*address), std::string(token));
  }
  return list;
}

std::string serialize_trust_list(const TrustList& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size() && i < kTrustMaxEntries; ++i) {
    std::size_t line = list[i].first.size() + 1 + list[i].second.size() + 1;
    // Stopping, instead of trying shorter later lines, keeps an unbroken run from the newest
    // entry.
    if (text.size() + line > kTrustMaxBytes) break;
    text += list[i].first;
    text += '\t';
    text += list[i].second;
    text += '\n';
  }
  return text;
}

TrustList TrustStore::load() {
  auto bytes = store_.read_bytes(kCredentialService, kTrustAccount);
  if (!bytes) return {};
  return parse_trust_list(*bytes);
}

void TrustStore::save(const TrustList& list) {
  if (list.empty()) {
    store_.remove(kCredentialService, kTrustAccount);
    return;
  }
  store_.write_bytes(kCredentialService, kTrustAccount, serialize_trust_list(list));
}

std::optional<std::string> TrustStore::lookup(std::string_view address) {
  auto norm = normalize_address(address);
  if (!norm) return std::nullopt;
  std::lock_guard lock(mu_);
  for (auto& [a, t] : load()) {
    if (a == *norm) return t;
  }
  return std::nullopt;
}

void TrustStore::remember(std::string_view address, std::string_view token) {
  std::lock_guard lock(mu_);
  TrustList list = load();
  auto norm = normalize_address(address);
  if (!norm || !valid_trust_token(token)) {
    // Bad input adds nothing, but saving still rewrites the list without the lines that parsing
    // skipped.
    save(list);
    return;
  }
  // The old entry goes before the new one is put in front, so addresses stay distinct and the
  // resize below cuts from the oldest end.
  std::erase_if(list, [&](const TrustEntry& e) { return e.first == *norm; });
  list.insert(list.begin(), TrustEntry{*norm, std::string(token)});
  if (list.size() > kTrustMaxEntries) list.resize(kTrustMaxEntries);
  save(list);
}

void TrustStore::forget(const std::optional<std::string>& address) {
  std::lock_guard lock(mu_);
  TrustList list = load();
  if (list.empty()) return;
  if (!address) {
    list.clear();
  } else if (auto norm = normalize_address(*address)) {
    std::erase_if(list, [&](const TrustEntry& e) { return e.first == *norm; });
  }
  save(list);
}

}  // namespace orvane
