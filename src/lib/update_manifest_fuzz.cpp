// Fuzz target: what an update endpoint may answer. A manifest is read as
// JSON with the bounds of every service answer; an offer is only ever a
// newer version with its url and signature; the same bytes read as a
// signature file verify against the test key only when they are one of its
// signatures.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/bounded_json.h"
#include "lib/minisign.h"
#include "lib/minisign_fixture.h"
#include "lib/updater.h"
#include "orvane/versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  std::string text(reinterpret_cast<const char*>(data), size);
  ParsedJson parsed = parse_bounded_json(text);
  if (parsed.ok()) {
    ManifestRead r = read_update_manifest(parsed.value, "linux-x86_64", "1.0.50");
    if (r.offer && (!r.ok || r.offer->url.empty() || r.offer->signature.empty() ||
                    compare_versions(r.offer->version, "1.0.50") <= 0))
      std::abort();
  }
  // Only the fixture's own signatures verify (line ends and padding aside).
  static const MinisignKey key = *parse_minisign_key(fixture::kKey);
  auto signature_line = [](const char* file) {
    std::string s = file;
    auto from = s.find('\n') + 1;
    return s.substr(from, s.find('=', from) - from);
  };
  if (verify_minisign(key, text, fixture::kData) == SignatureCheck::Good &&
      text.find(signature_line(fixture::kPrehashed)) == std::string::npos &&
      text.find(signature_line(fixture::kPlain)) == std::string::npos)
    std::abort();
  return 0;
}
