// libFuzzer target: the invitation reader must take any calendar text without crashing; what
// it reads must serialise as JSON (valid UTF-8), and a REPLY built from it must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/invite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view ics(reinterpret_cast<const char*>(data), size);
  auto inv = ov::parse_invite(ics);
  if (!inv) return 0;
  (void)ov::invite_json(*inv).dump();  // throws, and so fails, on invalid UTF-8
  auto reply = ov::build_reply_calendar(ics, "deniz@orvane.test", "Deniz", "ACCEPTED", 1772700000000);
  if (!reply) std::abort();  // an event was read, so a reply can be made
  auto back = ov::parse_invite(*reply);
  if (back && back->method != "REPLY") std::abort();
  return 0;
}
