#pragma once
// The releases offered to copies that update themselves, as the release script leaves them in
// the data folder:
//   DATA/updates/{target}/{arch}/manifest.json   the manifest (version, notes, pub_date, and
//                                                 platforms {"{target}-{arch}": {url, signature}}
//                                                 or url and signature at the top level)
//   DATA/updates/{target}/{arch}/{package}        the packages it names
// A manifest url without a scheme names a package file beside it; it is answered as this
// server's download address of that file.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// A target or architecture name as it may appear in an address: [a-z0-9_], 1 to 32.
bool valid_platform_word(std::string_view word);
// A package file name: a letter or digit, then letters, digits and . _ + -; at most 200.
bool valid_package_name(std::string_view name);

// The manifest to answer a copy of `current_version`, or nothing when there is no release for
// the platform or it is not newer. Relative urls become `download_base` + "{target}/{arch}/{name}".
// An unreadable manifest throws.
std::optional<nlohmann::json> offered_release(const std::string& data_dir, const std::string& target,
                                              const std::string& arch, const std::string& current_version,
                                              const std::string& download_base);

// The package file for a download, when it exists inside its platform's folder.
std::optional<std::string> package_file(const std::string& data_dir, const std::string& target,
                                        const std::string& arch, const std::string& name);

// How often the manifest and the packages were asked for since the server started.
struct UpdateCounters {
  std::atomic<int64_t> manifest_requests{0};
  std::atomic<int64_t> downloads{0};
};
UpdateCounters& update_counters();

}  // namespace ov
