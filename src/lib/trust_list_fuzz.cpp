// Fuzz target: the stored trust list. Whatever is stored, the list read from
// it holds only valid, distinct entries within the limits, and what we write
// reads back as the same entries.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "lib/trust_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  std::string_view s(reinterpret_cast<const char*>(data), size);
  TrustList list = parse_trust_list(s);
  if (list.size() > kTrustMaxEntries) std::abort();
  std::set<std::string> seen;
  for (const auto& [address, token] : list) {
    if (normalize_address(address) != address) std::abort();  // stored form is normal and stable
    if (!valid_trust_token(token)) std::abort();
    if (!seen.insert(address).second) std::abort();
  }
  std::string text = serialize_trust_list(list);
  if (text.size() > kTrustMaxBytes) std::abort();
  TrustList again = parse_trust_list(text);
  if (again.size() > list.size()) std::abort();
  for (std::size_t i = 0; i < again.size(); ++i) {
    if (again[i] != list[i]) std::abort();
  }
  if (serialize_trust_list(again) != text) std::abort();
  return 0;
}
