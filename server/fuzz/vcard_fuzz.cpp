// libFuzzer target: the vCard reader must take any bytes without crashing, stay inside its
// bounds, and give back only valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contacts/vcard.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = ov::parse_vcards(std::string_view(reinterpret_cast<const char*>(data), size));
  if (f.contacts.size() > ov::kMaxVCards) std::abort();
  for (auto& c : f.contacts) {
    for (auto* s : {&c.display_name, &c.first_name, &c.last_name, &c.nickname, &c.organization, &c.department,
                    &c.job_title, &c.birthday, &c.notes})
      if (!ov::is_valid_utf8(*s)) std::abort();
    if (c.emails.size() > 20 || c.phones.size() > 20 || c.urls.size() > 10 || c.addresses.size() > 5) std::abort();
    for (auto* list : {&c.emails, &c.phones, &c.urls})
      for (auto& v : *list)
        if (!ov::is_valid_utf8(v.value) || !ov::is_valid_utf8(v.label)) std::abort();
    for (auto& a : c.addresses)
      if (!ov::is_valid_utf8(a.street + a.city + a.region + a.postcode + a.country)) std::abort();
  }
  return 0;
}
