// Fuzz target: command-line words as a later start hands them over. Trimming
// gives a part of the word that trims to itself; a `file://` URL gives a path
// without NUL; every request is one of the three kinds with its fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/launch_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string word(reinterpret_cast<const char*>(data), size);
  std::string_view trimmed = orvane::trim_launch_word(word);
  if (trimmed.data() < word.data() || trimmed.data() + trimmed.size() > word.data() + word.size()) std::abort();
  if (orvane::trim_launch_word(trimmed) != trimmed) std::abort();
  if (auto path = orvane::local_path_of_file_url(word)) {
    if (path->find('\0') != std::string::npos || path->empty() || (*path)[0] != '/') std::abort();
  }
  // A directory that does not exist: relative words name nothing, so only
  // links, options and absolute paths are looked at.
  auto r = orvane::launch_request_of(word, "/nonexistent-orvane-fuzz");
  if (r) {
    const std::string kind = (*r)["kind"].get<std::string>();
    if (kind == "mailto") {
      if ((*r)["url"].get<std::string>().size() > orvane::kMailtoMaxBytes) std::abort();
    } else if (kind == "eml") {
      if (!(*r).contains("name") || !(*r).contains("base64")) std::abort();
    } else if (kind != "error") {
      std::abort();
    }
  }
  return 0;
}
