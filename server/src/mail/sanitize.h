#pragma once
// HTML mail made safe for the reading pane: parsed as HTML5 (gumbo) and written out again
// through an allow-list of elements, attributes, URL schemes and CSS.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

struct HtmlBudget;

// HTML past this size is cut before it is sanitised; the whole of it stays in the raw source.
constexpr size_t kMaxSanitizedHtmlBytes = 1u << 20;

struct SanitizedHtml {
  std::string html;              // a body fragment (sanitised <style> blocks first)
  bool has_remote_content = false;  // an image or CSS resource on http(s) remains
  bool cut = false;              // not all of the HTML is here (too large, or over the budget)
};

// Maps a Content-ID (without angle brackets) to a data: URL, or nullopt when the message has
// no such inline image.
using CidResolver = std::function<std::optional<std::string>(const std::string& content_id)>;

// Bounded in time and memory by budget (a default one when null), which a request shares
// among the bodies it sanitises.
SanitizedHtml sanitize_html(std::string_view html, const CidResolver& cid = {}, HtmlBudget* budget = nullptr);

// Text escaped for HTML (&, < and >; quotes too when it goes into an attribute).
std::string escape_html(std::string_view text, bool attribute = false);

// The CSS parts of the sanitiser, exposed for tests. Returns the cleaned declarations of a
// style attribute ("" when nothing is left).
std::string sanitize_style_attribute(std::string_view css, bool& remote, const CidResolver& cid = {});

}  // namespace ov
