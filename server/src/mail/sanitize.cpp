// The HTML sanitiser. The message is parsed the way a browser parses it (gumbo, HTML5) and
// written out from the tree again: only allowed elements and attributes survive, every text
// and attribute value is escaped, SVG and MathML go entirely, and the only raw-text element
// written is <style>, whose content is cleaned CSS without '<'. Writing from the tree (and
// never copying source text) is what keeps re-parse tricks from surviving: the output parses
// back into the tree that was checked.
#include "mail/sanitize.h"

#include <gumbo.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mail/html_bounds.h"
#include "orvane/utf8.h"
#include "util/text.h"

namespace ov {

namespace {

// Elements written out with their allowed attributes.
const std::set<std::string>& allowed_elements() {
  // Names must be lower case, as tag_name() returns them. A name in neither this set nor
  // dropped_elements() is unwrapped: its tag goes but its children are still written.
  static const std::set<std::string> s = {
      "a",      "abbr",    "address", "article", "aside",  "b",      "bdi",        "bdo",   "big",   "blockquote",
      "br",     "caption", "center",  "cite",    "code",   "col",    "colgroup",   "dd",    "del",   "details",
      "dfn",    "div",     "dl",      "dt",      "em",     "figcaption", "figure", "font",  "footer", "h1",
      "h2",     "h3",      "h4",      "h5",      "h6",     "header", "hr",         "i",     "img",   "ins",
      "kbd",    "li",      "main",    "mark",    "nav",    "ol",     "p",          "pre",   "q",     "rp",
      "rt",     "ruby",    "s",       "samp",    "section", "small", "span",       "strike", "strong", "sub",
      "summary", "sup",    "table",   "tbody",   "td",     "tfoot",  "th",         "thead", "time",  "tr",
      "tt",     "u",       "ul",      "var",     "wbr"};
  return s;
}

// Elements dropped together with everything inside them.
const std::set<std::string>& dropped_elements() {
  // Tested before the allow-list, so a name in both sets would be dropped. Taking a name out of
  // here without allowing it lets its content through as ordinary body text, for example the text
  // of a title.
  static const std::set<std::string> s = {
      "script", "iframe",  "frame",  "frameset", "noframes", "object", "embed",  "applet", "param",
      "noscript", "noembed", "template", "textarea", "select", "option", "optgroup", "input",  "title",
      "meta",   "link",    "base",   "audio",    "video",    "source", "track",  "canvas", "map",
      "area",   "portal",  "datalist", "keygen",  "math",     "svg",    "xmp",    "plaintext",
      "picture", "dialog", "slot",   "menu",     "menuitem", "marquee", "blink",  "bgsound", "image"};
  return s;
}

// Attributes allowed on every allowed element; URL attributes are handled per element.
const std::set<std::string>& allowed_attributes() {
  // href, src and background are absent on purpose of the per-element rule: element() accepts them
  // only on the elements it names, so href on a div is lost. The style entry is never reached,
  // since element() cleans that attribute in an earlier branch.
  static const std::set<std::string> s = {
      "abbr",  "align", "alt",     "bgcolor", "border",   "cellpadding", "cellspacing", "class", "color",
      "colspan", "datetime", "dir", "face",   "headers",  "height",      "hspace",      "lang",  "nowrap",
      "open",  "reversed", "rowspan", "scope", "size",    "span",        "start",       "style", "summary",
      "title", "type",  "valign",  "value",   "vspace",   "width"};
  return s;
}

// The parser has already decoded entities, so "&lt;" in the mail arrives as '<' and leaves as
// "&lt;", not escaped twice. Attribute values are written between double quotes, which is why the
// quote is escaped only there.
void escape_into(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
}

// Drops control characters and white space anywhere in a URL (browsers ignore tabs and
// line breaks inside them, so "java\tscript:" must be seen as "javascript:").
std::string squeeze_url(std::string_view v) {
  // Bytes from 0x80 up are kept, so UTF-8 in a URL survives.
  std::string out;
  for (unsigned char c : v)
    if (c > 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

std::string scheme_of(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return "";
  auto stop = url.find_first_of("/?#");
  if (stop != std::string::npos && stop < colon) return "";
  std::string s = lower_ascii(url.substr(0, colon));
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
  return s;
}

bool is_data_image(const std::string& url) {
  // The longest prefix has 15 characters, so the first 40 are enough and a large image is not
  // copied just to test its type.
  std::string l = lower_ascii(url.substr(0, 40));
  for (const char* t : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/jpg", "data:image/webp",
                        "data:image/bmp"}) {
    size_t n = std::strlen(t);
    // The type must end at ';' or ',', otherwise "data:image/pngx" would pass as PNG.
    if (l.size() > n && l.compare(0, n, t) == 0 && (l[n] == ';' || l[n] == ',')) return true;
  }
  return false;
}

enum class UrlUse { link, image };

// The URL to write, or nullopt to drop the attribute. Sets remote for http(s) images.
std::optional<std::string> clean_url(std::string_view raw, UrlUse use, bool& remote, const CidResolver& cid) {
  std::string url = squeeze_url(raw);
  if (url.empty()) return std::nullopt;
  if (url.rfind("//", 0) == 0) url = "https:" + url;
  std::string scheme = scheme_of(url);
  if (use == UrlUse::link) {
    if (url[0] == '#') return url;
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "iban")
      return url;
    return std::nullopt;  // javascript:, data:, vbscript:, relative paths (there is no base)
  }
  if (scheme == "http" || scheme == "https") {
    // The flag is only ever raised here, never cleared, so one variable can collect the answer
    // over many URLs.
    remote = true;
    return url;
  }
  if (scheme == "cid") {
    if (!cid) return std::nullopt;
    // The id may be percent-encoded and may carry brackets: "cid:%3Ca@b%3E" becomes "<a@b>" and
    // then "a@b", the form CidResolver expects. Its answer is returned without another scheme
    // check, so the resolver has to keep to data: URLs.
    std::string id = percent_decode(url.substr(4));
    if (!id.empty() && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return cid(id);
  }
  if (scheme == "data" && is_data_image(url)) return url;
  return std::nullopt;
}

// ---- CSS ----------------------------------------------------------------------------------

// Code points a character reference may not name become U+FFFD.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  orvane::append_utf8(out, cp);
}

// Resolves CSS escapes and removes comments, so that what is checked is what a browser
// reads. A backslash left over (from "\\") makes the text unusable: written out again it
// would start a new escape.
std::optional<std::string> css_plain(std::string_view in) {
  // Escapes are decoded in a first pass and comments removed in a second, so a comment mark
  // spelled with escapes is removed too. For example "\75rl(" becomes "url(", since 0x75 is 'u'
  // and 'r' is not a hex digit.
  std::string dec;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      dec += c;
      continue;
    }
    // A lone backslash at the very end is dropped.
    if (i + 1 >= in.size()) break;
    size_t j = i + 1;
    uint32_t cp = 0;
    int n = 0;
    // CSS allows at most six hex digits, which also keeps cp within 24 bits.
    while (j < in.size() && n < 6 && std::isxdigit(static_cast<unsigned char>(in[j]))) {
      cp = cp * 16 + static_cast<uint32_t>(std::stoi(std::string(1, in[j]), nullptr, 16));
      ++j;
      ++n;
    }
    if (n > 0) {
      // One white space character ends a hex escape and belongs to it: "\65 xpression" reads as
      // "expression".
      if (j < in.size() && (in[j] == ' ' || in[j] == '\t' || in[j] == '\n')) ++j;
      append_utf8(dec, cp);
      // The loop's own ++i then lands on j, the first character after the escape.
      i = j - 1;
    } else if (in[j] == '\n') {
      // A backslash before a line break is a continuation, so both vanish.
      i = j;
    } else {
      // Any other escaped character stands for itself, so "\(" gives "(".
      dec += in[j];
      i = j;
    }
  }
  std::string out;
  for (size_t i = 0; i < dec.size(); ++i) {
    if (dec[i] == '/' && i + 1 < dec.size() && dec[i + 1] == '*') {
      auto end = dec.find("*/", i + 2);
      // An unclosed comment swallows the rest of the text, as it does in a browser.
      if (end == std::string::npos) break;
      // Dropped without a gap: "expr/**/ession" must read as the word it hides.
      i = end + 1;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(dec[i]);
    if (u < 0x20 && u != '\t' && u != '\n') continue;
    out += dec[i];
  }
  if (out.find('\\') != std::string::npos) return std::nullopt;
  return out;
}

// Needs the output of css_plain(), otherwise escapes or comments could split a word. The match is
// on substrings, so "scroll-behavior" is refused as well. '<' is in the list because stylesheet
// text is written without escaping and could otherwise close its own <style>.
bool css_is_hostile(const std::string& plain) {
  std::string l = lower_ascii(plain);
  static const char* bad[] = {"expression", "javascript:", "vbscript:", "-moz-binding", "behavior",
                              "@import",    "image-set(",  "cross-fade(", "element(",   "image(",
                              "src(",       "<",           "</"};
  for (auto* b : bad)
    if (l.find(b) != std::string::npos) return true;
  return false;
}

// Rewrites every url(...) of plain CSS. Returns false when one of them may not stay.
bool rewrite_css_urls(std::string& css, bool& remote, const CidResolver& cid) {
  // css is replaced only at the very end, so a false return leaves it as it was. remote may
  // already be raised by then, which is why callers pass a local flag and merge it only on
  // success.
  std::string out;
  size_t i = 0;
  while (i < css.size()) {
    size_t at = std::string::npos;
    for (size_t k = i; k + 4 <= css.size(); ++k)
      if ((css[k] == 'u' || css[k] == 'U') && lower_ascii(css.substr(k, 4)) == "url(") {
        at = k;
        break;
      }
    if (at == std::string::npos) {
      out += css.substr(i);
      break;
    }
    out += css.substr(i, at - i);
    size_t j = at + 4;
    while (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n')) ++j;
    std::string inner;
    // A quoted URL runs to the same quote and must be followed by ')', with only white space
    // between. An unquoted one runs to the next ')'; white space left at its end is removed by
    // squeeze_url().
    if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
      char q = css[j];
      auto end = css.find(q, j + 1);
      if (end == std::string::npos) return false;
      inner = css.substr(j + 1, end - j - 1);
      j = end + 1;
      while (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n')) ++j;
      if (j >= css.size() || css[j] != ')') return false;
    } else {
      auto end = css.find(')', j);
      if (end == std::string::npos) return false;
      inner = css.substr(j, end - j);
      j = end;
    }
    auto url = clean_url(inner, UrlUse::image, remote, cid);
    if (!url) return false;
    // These characters could end the url("...") written below, so such a URL is refused rather
    // than escaped.
    for (char c : *url)
      if (c == '"' || c == '\'' || c == '(' || c == ')') return false;
    out += "url(\"" + *url + "\")";
    // j stands on the closing ')', so the search resumes right after it.
    i = j + 1;
  }
  css = out;
  return true;
}

// Splits at ';' outside quotes and brackets. nullopt for unbalanced text.
std::optional<std::vector<std::string>> split_declarations(const std::string& css) {
  // In "a:url(data:image/png;base64,x);b:c" the first two ';' inside the text differ in depth: the
  // one before "base64" is at depth 1 and stays, the next is at depth 0 and splits, giving two
  // parts. A trailing ';' yields an empty last part, which the caller skips for want of a colon.
  std::vector<std::string> parts;
  std::string cur;
  char quote = 0;
  int depth = 0;
  for (char c : css) {
    // css_plain() leaves no backslashes, so the next equal quote is sure to be the closing one.
    // Brackets and ';' inside quotes do not count.
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    if (depth < 0) return std::nullopt;
    if (c == ';' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (quote || depth != 0) return std::nullopt;
  parts.push_back(cur);
  return parts;
}

// All or nothing: the sheet is not split into rules, so one refused word or URL empties it. The
// style attribute loses only the declaration concerned.
std::string sanitize_stylesheet(std::string_view css, bool& remote, const CidResolver& cid) {
  auto plain = css_plain(css);
  if (!plain || css_is_hostile(*plain)) return "";
  std::string s = *plain;
  bool r = false;
  if (!rewrite_css_urls(s, r, cid)) return "";
  remote = remote || r;
  return s;
}

// ---- tree writer -------------------------------------------------------------------------

// Walks the tree with a stack of its own (a deep tree must not use up the thread's stack).
// Elements deeper than the depth limit are written without their tags, their content kept.
struct Writer {
  Writer(const CidResolver& c, size_t max) : cid(c), max_out(max) {}
  const CidResolver& cid;
  size_t max_out;
  bool remote = false, cut = false;
  std::string out;

  struct Frame {
    const GumboVector* kids;
    unsigned next;
    bool written;  // an element whose end tag follows its children (not an unwrapped one)
  };
  std::vector<Frame> stack;
  std::vector<std::string> closes;  // the end tags of the written elements still open
  int depth = 0;

  static std::string tag_name(const GumboElement& e) {
    // Unknown elements have no normalised name; theirs is cut from the source tag, so "<Foo a=b>"
    // gives "foo".
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece p = e.original_tag;
    gumbo_tag_from_original_text(&p);
    return lower_ascii(std::string(p.data, p.length));
  }

  void write(const GumboNode* root) {
    if (root->type != GUMBO_NODE_DOCUMENT) return;
    stack.push_back({&root->v.document.children, 0, false});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= f.kids->length) {
        if (f.written) {
          out += closes.back();
          closes.pop_back();
          --depth;
        }
        stack.pop_back();
        continue;
      }
      auto* n = static_cast<const GumboNode*>(f.kids->data[f.next++]);
      if (out.size() > max_out) {
        // Past the output limit only the end tags of what is open are written.
        cut = true;
        f.next = f.kids->length;
        continue;
      }
      switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE: escape_into(out, n->v.text.text, false); break;
        case GUMBO_NODE_ELEMENT: element(n->v.element); break;
        default: break;  // comments, CDATA (foreign content only), templates
      }
    }
  }

  void unwrap(const GumboElement& e) { stack.push_back({&e.children, 0, false}); }

  void element(const GumboElement& e) {
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return;  // SVG and MathML
    std::string name = tag_name(e);
    if (name == "html" || name == "head" || name == "body") return unwrap(e);
    if (name == "style") {
      std::string css;
      for (unsigned i = 0; i < e.children.length; ++i) {
        auto* k = static_cast<const GumboNode*>(e.children.data[i]);
        if (k->type == GUMBO_NODE_TEXT || k->type == GUMBO_NODE_WHITESPACE) css += k->v.text.text;
      }
      std::string clean = sanitize_stylesheet(css, remote, cid);
      if (!clean.empty()) out += "<style>" + clean + "</style>";
      return;
    }
    if (dropped_elements().count(name)) return;
    if (!allowed_elements().count(name)) return unwrap(e);
    static const std::set<std::string> voids = {"br", "hr", "img", "wbr", "col"};
    bool is_void = voids.count(name) != 0;
    if (!is_void && depth >= kMaxHtmlDepth) return unwrap(e);

    std::string attrs;
    bool has_src = false;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
      std::string an = lower_ascii(a->name);
      std::optional<std::string> value;
      if (an == "href" && name == "a") {
        value = clean_url(a->value, UrlUse::link, remote, cid);
      } else if (an == "src" && name == "img") {
        value = clean_url(a->value, UrlUse::image, remote, cid);
        has_src = has_src || value.has_value();
      } else if (an == "background" && (name == "table" || name == "td" || name == "th" || name == "tr")) {
        value = clean_url(a->value, UrlUse::image, remote, cid);
      } else if (an == "style") {
        std::string s = sanitize_style_attribute(a->value, remote, cid);
        if (!s.empty()) value = s;
      } else if (allowed_attributes().count(an)) {
        value = a->value;
      }
      if (!value) continue;
      attrs += " " + an + "=\"";
      escape_into(attrs, *value, true);
      attrs += "\"";
    }
    if (name == "img" && !has_src) return;
    out += "<" + name + attrs + ">";
    if (is_void) return;
    // The parser drops one line break right after <pre>; keep the text's own.
    if (name == "pre" && e.children.length > 0) {
      auto* first = static_cast<const GumboNode*>(e.children.data[0]);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
        out += "\n";
    }
    closes.push_back("</" + name + ">");
    ++depth;
    stack.push_back({&e.children, 0, true});
  }
};

}  // namespace

std::string escape_html(std::string_view text, bool attribute) {
  std::string out;
  escape_into(out, text, attribute);
  return out;
}

// Works per declaration: "color:red; width:expression(1); x" gives "color: red", since the second
// is refused and the third has no colon. Unbalanced quotes or brackets give "" for the whole
// attribute, as its declarations cannot be told apart.
std::string sanitize_style_attribute(std::string_view css, bool& remote, const CidResolver& cid) {
  auto plain = css_plain(css);
  if (!plain) return "";
  auto decls = split_declarations(*plain);
  if (!decls) return "";
  std::string out;
  for (auto& d : *decls) {
    auto colon = d.find(':');
    if (colon == std::string::npos) continue;
    std::string prop = lower_ascii(trim(d.substr(0, colon)));
    std::string value = trim(d.substr(colon + 1));
    if (prop.empty() || value.empty()) continue;
    bool ok = true;
    // Only letters and hyphens may form a name, as it is written out unquoted; a name with a digit
    // or inner space loses its declaration.
    for (char c : prop) ok = ok && ((c >= 'a' && c <= 'z') || c == '-');
    if (!ok || css_is_hostile(prop + ":" + value)) continue;
    // A local flag, so a declaration dropped for a bad URL does not report remote content that is
    // not in the output.
    bool r = false;
    if (!rewrite_css_urls(value, r, cid)) continue;
    remote = remote || r;
    if (!out.empty()) out += "; ";
    out += prop + ": " + value;
  }
  return out;
}

SanitizedHtml sanitize_html(std::string_view html, const CidResolver& cid, HtmlBudget* budget) {
  SanitizedHtml result;
  if (html.empty()) return result;
  HtmlBudget own;
  HtmlBudget& b = budget ? *budget : own;
  if (html.size() > kMaxSanitizedHtmlBytes) {
    html = html.substr(0, kMaxSanitizedHtmlBytes);
    result.cut = true;
  }
  std::string input = bound_html_depth(sanitize_utf8(html));
  BoundedDoc doc(input, b);
  if (!doc.root()) {
    result.cut = true;
    return result;
  }
  // Entities and escaping can make the output a few times longer than the input, never more.
  Writer w(cid, 8 * input.size() + 4096);
  w.write(doc.root());
  // gumbo turns a numeric character reference past the 32-bit range into bytes that are no
  // UTF-8 (its overflow); the answer is JSON, which has to be.
  result.html = sanitize_utf8(w.out);
  result.has_remote_content = w.remote;
  result.cut = result.cut || w.cut;
  return result;
}

}  // namespace ov
