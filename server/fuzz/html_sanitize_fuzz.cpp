// libFuzzer target: the HTML sanitiser takes any bytes, stays within its budget, and what it
// writes is valid UTF-8 that parses into a tree no deeper than the limit, with nothing that runs
// or loads by itself.
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mail/html_bounds.h"
#include "mail/sanitize.h"
#include "util/text.h"

namespace {

bool starts_with_scheme(const std::string& value, const char* scheme) {
  std::string squeezed;
  for (char c : ov::lower_ascii(value))
    if (static_cast<unsigned char>(c) > 0x20) squeezed += c;
  return squeezed.rfind(scheme, 0) == 0;
}

// What the output may not hold once parsed again: elements that run or embed, event handlers,
// script URLs. Returns the depth of the tree, or -1 for such a finding.
int audit(const GumboNode* root) {
  static const std::set<std::string> bad = {"script", "iframe", "object", "embed", "form", "input", "meta", "base",
                                            "link", "svg", "math", "template", "textarea", "frame", "noscript"};
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> todo = {{root, 0}};
  while (!todo.empty()) {
    auto [n, d] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, d);
    if (n->type == GUMBO_NODE_ELEMENT) {
      const GumboElement& e = n->v.element;
      if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return -1;
      if (e.tag == GUMBO_TAG_UNKNOWN || bad.count(gumbo_normalized_tagname(e.tag))) return -1;
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        std::string name = ov::lower_ascii(a->name);
        if (name.rfind("on", 0) == 0 || name == "srcset" || name == "srcdoc" || name == "formaction") return -1;
        if ((name == "href" || name == "src" || name == "background") &&
            (starts_with_scheme(a->value, "javascript:") || starts_with_scheme(a->value, "vbscript:") ||
             starts_with_scheme(a->value, "data:text")))
          return -1;
      }
    }
    const GumboVector* kids = n->type == GUMBO_NODE_DOCUMENT  ? &n->v.document.children
                              : n->type == GUMBO_NODE_ELEMENT ? &n->v.element.children
                                                              : nullptr;
    if (!kids) continue;
    for (unsigned i = 0; i < kids->length; ++i) todo.push_back({static_cast<const GumboNode*>(kids->data[i]), d + 1});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  ov::CidResolver cid = [](const std::string& id) -> std::optional<std::string> {
    if (id == "a") return std::string("data:image/png;base64,AAAA");
    return std::nullopt;
  };
  auto out = ov::sanitize_html(html, cid);
  if (!ov::is_valid_utf8(out.html)) std::abort();
  ov::HtmlBudget budget;
  ov::BoundedDoc doc(out.html, budget);
  if (!doc.root()) return 0;
  int depth = audit(doc.root());
  // The document, html and body, then the written elements.
  if (depth < 0 || depth > ov::kMaxHtmlDepth + 4) std::abort();
  return 0;
}
