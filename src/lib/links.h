#pragma once
// Which addresses the program hands to the system's default handler.
#include <string_view>

namespace orvane {

// At most 4096 bytes of valid UTF-8 without characters below U+0021 or from
// U+007F to U+009F.
bool clean_external_text(std::string_view url);
// `open_external`: http(s) longer than 8 bytes, or mailto: of at least 8 bytes.
bool external_url_ok(std::string_view url);
// The link-click facility: http, https, mailto and tel links.
bool clicked_link_ok(std::string_view url);

}  // namespace orvane
