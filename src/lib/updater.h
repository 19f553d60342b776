#pragma once
// The self-update of an installed copy: asking the update endpoint for the
// manifest, deciding whether it offers a newer version, and installing it:
// the package is downloaded beside the file it replaces, its minisign
// signature checked, and only then renamed over that file in one step. Any
// failure leaves the installed file as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/api_proxy.h"
#include "lib/minisign.h"

namespace orvane {

inline constexpr const char* kUpdateCheckFailed = "Güncelleme denetlenemedi";
inline constexpr const char* kUpdateNotChecked = "Önce güncelleme denetlenmeli";
inline constexpr const char* kUpdateInstallFailed =
    "Güncelleme indirilemedi ya da doğrulanamadı. Daha sonra tekrar deneyin.";

// This build's platform in the endpoint and the manifest.
inline constexpr const char* kUpdateTarget = "linux";
inline constexpr const char* kUpdateArch = "x86_64";

struct UpdateOffer {
  std::string version;
  std::string url;
  std::string signature;  // the text of the package's minisign signature file
  std::string notes;
  std::string pub_date;
};

// The endpoint with {{target}}, {{arch}} and {{current_version}} filled in
// (the version percent-encoded).
std::string update_endpoint_url(const std::string& endpoint, const std::string& target, const std::string& arch,
                                const std::string& current_version);

// A manifest read: `ok` false when it is unreadable or lacks the url or the
// signature for this platform; `offer` empty when it offers nothing newer.
struct ManifestRead {
  bool ok = false;
  std::optional<UpdateOffer> offer;
};
ManifestRead read_update_manifest(const nlohmann::json& manifest, const std::string& platform_key,
                                  const std::string& current_version);

// Asks the endpoint. An answer of 204 means nothing is offered.
ManifestRead check_for_update(const StreamTransport& transport, const std::string& url,
                              const std::string& platform_key, const std::string& current_version);

// Bytes received so far and the total size, when the answer told it.
using DownloadProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Downloads the offer's package beside `installed`, verifies it and renames
// it over `installed` (keeping its permissions). `why` says what failed.
bool install_update(const StreamTransport& transport, const UpdateOffer& offer, const MinisignKey& key,
                    const std::string& installed, const DownloadProgress& progress, std::string* why);

}  // namespace orvane
