// libFuzzer target: the widget providers' documents (weather, cities, rates, feeds) must take any
// bytes without crashing, stay inside their counts and give back only valid UTF-8 texts without
// control characters, and links that name http(s) or no scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/text.h"
#include "widgets/formats.h"

namespace {

void check_texts(const nlohmann::json& v) {
  if (v.is_string() && (!ov::is_valid_utf8(v.get<std::string>()) || ov::has_control_chars(v.get<std::string>()))) std::abort();
  if (v.is_structured())
    for (auto& e : v) check_texts(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);
  if (auto w = ov::read_weather(doc, "Ankara")) check_texts(*w);
  if (auto c = ov::read_cities(doc)) {
    if (c->size() > ov::kMaxCities) std::abort();
    check_texts(*c);
  }
  if (auto r = ov::read_rates(doc)) {
    if (r->size() > ov::kMaxRates) std::abort();
    check_texts(*r);
  }
  if (auto f = ov::read_feed(doc)) {
    if ((*f)["items"].size() > ov::kMaxNewsItems) std::abort();
    check_texts(*f);
    for (auto& it : (*f)["items"]) {
      if (!it["link"].is_string()) continue;
      // A link names http(s) or no scheme at all (no colon before its first / ? or #).
      std::string l = ov::lower_ascii(it["link"].get<std::string>());
      size_t first = l.find_first_of(":/?#");
      bool scheme = first != std::string::npos && l[first] == ':';
      if (scheme && l.rfind("http://", 0) != 0 && l.rfind("https://", 0) != 0) std::abort();
    }
  }
  return 0;
}
