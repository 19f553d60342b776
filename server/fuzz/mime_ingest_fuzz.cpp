// libFuzzer target: MIME ingestion must accept any bytes without crashing, within its bounds;
// whatever it reads must come out as valid UTF-8 with attachments it can serve again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/mime.h"
#include "mail/mime_bounds.h"
#include "util/text.h"

namespace {

void check_addresses(const std::vector<ov::MailAddress>& v) {
  if (v.size() > ov::kMaxAddressesPerHeader) std::abort();
  for (auto& a : v)
    if (!ov::is_valid_utf8(a.name) || !ov::is_valid_utf8(a.address)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto p = ov::parse_message(raw);
  if (!p) return 0;
  if (!ov::is_valid_utf8(p->subject) || !ov::is_valid_utf8(p->text) || !ov::is_valid_utf8(p->html)) std::abort();
  for (auto* list : {&p->from, &p->to, &p->cc, &p->bcc, &p->reply_to}) check_addresses(*list);
  if (p->references.size() > ov::kMaxReferences || p->embedded.size() > ov::kMaxEmbeddedMessages) std::abort();
  for (auto& e : p->embedded) {
    if (e.depth < 1 || e.depth > ov::kMaxEmbeddedDepth || e.attachment >= p->attachments.size()) std::abort();
    if (!ov::is_valid_utf8(e.subject) || !ov::is_valid_utf8(e.text) || !ov::is_valid_utf8(e.html)) std::abort();
    check_addresses(e.from);
    check_addresses(e.to);
  }
  for (size_t i = 0; i < p->attachments.size() && i < 3; ++i)
    if (!ov::attachment_content(raw, i)) std::abort();
  (void)ov::make_preview(ov::html_to_text(p->html));
  return 0;
}
