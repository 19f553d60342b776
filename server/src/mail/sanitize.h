#pragma once
// HTML mail made safe for the reading pane: parsed as HTML5 (gumbo) and written out again
// through an allow-list of elements, attributes, URL schemes and CSS.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

struct SanitizedHtml {
  std::string html;              // a body fragment (sanitised <style> blocks first)
  bool has_remote_content = false;  // an image or CSS resource on http(s) remains
};

// Maps a Content-ID (without angle brackets) to a data: URL, or nullopt when the message has
// no such inline image.
using CidResolver = std::function<std::optional<std::string>(const std::string& content_id)>;

SanitizedHtml sanitize_html(std::string_view html, const CidResolver& cid = {});

// The CSS parts of the sanitiser, exposed for tests. Returns the cleaned declarations of a
// style attribute ("" when nothing is left).
std::string sanitize_style_attribute(std::string_view css, bool& remote, const CidResolver& cid = {});

}  // namespace ov
