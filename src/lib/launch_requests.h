#pragma once
// Launch requests: the words the program is started with (by itself or by a
// second start that hands its command line over) turned into requests for the
// main window's page — a `mailto:` link to write to, a mail file to show, or
// the reason a named mail file cannot be used — and the queue they wait in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"

namespace orvane {

inline constexpr std::size_t kMailtoMaxBytes = 32768;
inline constexpr std::size_t kMailFileMaxBytes = 41943040;  // 40 MiB
inline constexpr std::size_t kLaunchQueueMax = 20;

inline constexpr const char* kMailtoTooLong = "E-posta bağlantısı çok uzun";
inline constexpr const char* kMailFileTooLarge = "Posta dosyası çok büyük (en çok 40 MB)";
inline constexpr const char* kMailFileUnreadable = "Posta dosyası okunamadı";

// The word without Unicode white space at either end.
std::string_view trim_launch_word(std::string_view word);

// The local path a `file://` URL names, percent-decoded; nullopt when the
// text is not such a URL or names a file on another machine.
std::optional<std::string> local_path_of_file_url(std::string_view url);

// One word as a request: {kind "mailto", url}, {kind "eml", name, base64} or
// {kind "error", message}; nullopt for an option or a word that names nothing
// usable. A relative path is taken from `cwd`.
std::optional<nlohmann::json> launch_request_of(std::string_view word, const std::string& cwd);

// Every word in order, each on its own.
std::vector<nlohmann::json> launch_requests_of(const std::vector<std::string>& words, const std::string& cwd);

// Appends the requests not yet queued while the queue has room; the rest are
// dropped. Answers false when there was nothing to offer.
bool offer_launch_requests(Launches& launches, const std::vector<nlohmann::json>& requests);

}  // namespace orvane
