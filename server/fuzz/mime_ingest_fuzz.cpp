// libFuzzer target: MIME ingestion must accept any bytes without crashing, and whatever it
// reads must come out as valid UTF-8 with attachments it can serve again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/mime.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto p = ov::parse_message(raw);
  if (!p) return 0;
  if (!ov::is_valid_utf8(p->subject) || !ov::is_valid_utf8(p->text) || !ov::is_valid_utf8(p->html)) std::abort();
  for (auto& a : p->from)
    if (!ov::is_valid_utf8(a.name) || !ov::is_valid_utf8(a.address)) std::abort();
  for (size_t i = 0; i < p->attachments.size() && i < 8; ++i)
    if (!ov::attachment_content(raw, i)) std::abort();
  (void)ov::make_preview(ov::html_to_text(p->html));
  return 0;
}
