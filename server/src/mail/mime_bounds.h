#pragma once
// Raw mail made safe to hand to GMime, and the limits of what is read out of it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// Addresses kept per header (the raw source keeps them all).
constexpr size_t kMaxAddressesPerHeader = 1000;
// Message-IDs of References kept: the first (the thread's root) and the last ones.
constexpr size_t kMaxReferences = 100;
// Attached and digest messages shown as messages, and how deep inside one another.
constexpr size_t kMaxEmbeddedMessages = 50;
constexpr int kMaxEmbeddedDepth = 3;

// A copy of raw with what would trip GMime up rewritten, or nullopt when raw is fine as it is:
// - groups inside groups in address headers (GMime reads them recursively, and a few
//   thousand levels overflow the stack) lose their inner colons;
// - a header block that ends without a blank line (or a message that has no headers at all)
//   gets one before its first line that is not a header, so that the text is the body.
std::optional<std::string> mime_guard(std::string_view raw);

}  // namespace ov
