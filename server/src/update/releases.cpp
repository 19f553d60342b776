#include "update/releases.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvane/versions.h"

namespace ov {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::uintmax_t kMaxManifestBytes = 1u << 20;

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

fs::path platform_dir(const std::string& data_dir, const std::string& target, const std::string& arch) {
  return fs::path(data_dir) / "updates" / target / arch;
}

// A url of the manifest as the copy gets it.
void resolve_url(json& entry, const std::string& base) {
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string()) return;
  const std::string& url = it->get_ref<const std::string&>();
  if (url.find("://") != std::string::npos) return;
  if (!valid_package_name(url)) throw std::runtime_error("update manifest names an unusable file: " + url);
  *it = base + url;
}

}  // namespace

bool valid_platform_word(std::string_view w) {
  if (w.empty() || w.size() > 32) return false;
  for (char c : w)
    if (!word_char(c)) return false;
  return true;
}

bool valid_package_name(std::string_view n) {
  if (n.empty() || n.size() > 200) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!alnum(n[0])) return false;
  for (char c : n)
    if (!alnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
  return true;
}

std::optional<json> offered_release(const std::string& data_dir, const std::string& target, const std::string& arch,
                                    const std::string& current_version, const std::string& download_base) {
  if (!valid_platform_word(target) || !valid_platform_word(arch)) return std::nullopt;
  fs::path file = platform_dir(data_dir, target, arch) / "manifest.json";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  if (fs::file_size(file, ec) > kMaxManifestBytes) throw std::runtime_error("update manifest too large");
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  json m = json::parse(ss.str(), nullptr, false);
  if (!m.is_object() || !m.contains("version") || !m["version"].is_string())
    throw std::runtime_error("update manifest unreadable: " + file.string());
  if (orvane::compare_versions(m["version"].get<std::string>(), current_version) <= 0) return std::nullopt;
  std::string base = download_base + target + "/" + arch + "/";
  resolve_url(m, base);
  if (auto p = m.find("platforms"); p != m.end() && p->is_object())
    for (auto& [key, entry] : p->items())
      if (entry.is_object()) resolve_url(entry, base);
  return m;
}

std::optional<std::string> package_file(const std::string& data_dir, const std::string& target, const std::string& arch,
                                        const std::string& name) {
  if (!valid_platform_word(target) || !valid_platform_word(arch) || !valid_package_name(name) || name == "manifest.json")
    return std::nullopt;
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(platform_dir(data_dir, target, arch), ec);
  if (ec) return std::nullopt;
  fs::path file = fs::weakly_canonical(dir / name, ec);
  // Also a link that leads out of the folder is not served.
  if (ec || file.parent_path() != dir || !fs::is_regular_file(file, ec)) return std::nullopt;
  return file.string();
}

UpdateCounters& update_counters() {
  static UpdateCounters counters;
  return counters;
}

}  // namespace ov
