#pragma once
// The remembered-device ("trust") tokens of two-step sign-in, one per address,
// kept as one text in the credential store: lines of address, TAB, token, LF,
// newest first.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

class CredentialStore;

inline constexpr std::size_t kTrustMaxEntries = 10;
inline constexpr std::size_t kTrustMaxBytes = 2400;

using TrustEntry = std::pair<std::string, std::string>;  // normalised address, token
using TrustList = std::vector<TrustEntry>;

// Trimmed and lower-cased address, or nullopt when it is not an address we keep
// (3 to 254 bytes, exactly one '@' neither first nor last, no white space or
// control characters).
std::optional<std::string> normalize_address(std::string_view address);

// 40 to 60 ASCII letters, digits, '-' or '_'.
bool valid_trust_token(std::string_view token);

// Reads the stored text; invalid UTF-8 is replaced first, bad lines are skipped,
// the first line of an address wins, at most ten entries.
TrustList parse_trust_list(std::string_view bytes);

// The stored form of the first ten entries, dropping the entry that would take
// the text over 2400 bytes and every one after it.
std::string serialize_trust_list(const TrustList& list);

// Load–change–save operations on the stored list, one at a time.
class TrustStore {
 public:
  explicit TrustStore(CredentialStore& store) : store_(store) {}
  std::optional<std::string> lookup(std::string_view address);
  void remember(std::string_view address, std::string_view token);
  // Forgets one address, or every address when `address` is nullopt.
  void forget(const std::optional<std::string>& address);

 private:
  TrustList load();
  void save(const TrustList& list);
  CredentialStore& store_;
  std::mutex mu_;
};

}  // namespace orvane
