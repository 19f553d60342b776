// The HTML sanitiser against hostile mail. Each case is checked two ways: the output must not
// contain what the case is about, and the output, parsed again as HTML5, must hold only
// allowed elements, no event handlers and no script-capable URLs (re-parse tricks would show
// up here), and sanitising it again must give the same text.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <set>
#include <string>

#include "mail/html_bounds.h"
#include "mail/sanitize.h"
#include "util/text.h"

namespace {

// Sends HTML through sanitize_html() and judges the result both as text and as a parsed tree.
// audit() walks the tree and returns the first offence in words, or an empty string when there is
// none; audit_html() does the parsing and freeing around it. The table of hostile inputs drives
// one loop that applies all the checks to each row. The remaining tests guard the other side:
// ordinary markup stays, remote resources are reported, and cid images are replaced through a
// resolver.
std::string lower(const std::string& s) { return ov::lower_ascii(s); }

// Walks a parsed output and reports the first thing a safe output cannot contain.
std::string audit(const GumboNode* n) {
  static const std::set<std::string> bad_tags = {"script", "iframe", "frame", "frameset", "object", "embed", "form",
                                                 "input", "button", "meta", "base", "link", "svg", "math", "noscript",
                                                 "template", "textarea", "applet", "audio", "video", "select"};
  // Text nodes pass here; the text of a style element is read from its parent further down.
  if (n->type != GUMBO_NODE_ELEMENT) return "";
  const GumboElement& e = n->v.element;
  // The parser puts SVG and MathML elements in namespaces of their own, so this catches them
  // whatever their tag name.
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return "foreign element";
  // A tag the parser does not know has no normalised name, so it gets a word of its own and is
  // reported as well.
  std::string tag = e.tag == GUMBO_TAG_UNKNOWN ? "unknown" : gumbo_normalized_tagname(e.tag);
  if (bad_tags.count(tag) || tag == "unknown") return "element " + tag;
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    std::string name = lower(a->name), value = lower(a->value);
    // Browsers ignore tabs and line breaks inside a URL scheme, so a javascript: link with a tab
    // in the middle still runs. Dropping everything up to 0x20 lets the prefix tests below see it.
    // The cast keeps UTF-8 bytes, which would be negative where char is signed.
    std::string squeezed;
    for (char ch : value)
      if (static_cast<unsigned char>(ch) > 0x20) squeezed += ch;
    // Testing the prefix covers event attributes without a list of their names.
    if (name.rfind("on", 0) == 0) return "handler " + name;
    if (name == "srcset" || name == "formaction" || name == "action" || name == "srcdoc" || name == "xlink:href")
      return "attribute " + name;
    // Data URLs are refused just for text and SVG, which can carry script; a PNG in a data URL
    // passes.
    if ((name == "href" || name == "src" || name == "background") &&
        (squeezed.rfind("javascript:", 0) == 0 || squeezed.rfind("vbscript:", 0) == 0 ||
         squeezed.rfind("data:text", 0) == 0 || squeezed.rfind("data:image/svg", 0) == 0))
      return "url " + value;
    if (name == "style" && (value.find("expression") != std::string::npos || value.find("javascript") != std::string::npos ||
                            value.find("binding") != std::string::npos || value.find("behavior") != std::string::npos))
      return "style " + value;
  }
  if (tag == "style") {
    for (unsigned i = 0; i < e.children.length; ++i) {
      auto* k = static_cast<const GumboNode*>(e.children.data[i]);
      if (k->type != GUMBO_NODE_TEXT) continue;
      std::string css = lower(k->v.text.text);
      // A backslash is refused outright, because a CSS escape can spell the other words:
      // expr\65ssion is read as expression.
      for (const char* w : {"expression", "javascript", "@import", "binding", "behavior", "\\"})
        if (css.find(w) != std::string::npos) return std::string("stylesheet with ") + w;
    }
  }
  for (unsigned i = 0; i < e.children.length; ++i) {
    auto r = audit(static_cast<const GumboNode*>(e.children.data[i]));
    // The first offence ends the walk and is handed up through all levels.
    if (!r.empty()) return r;
  }
  return "";
}

// The depth of the deepest node of the tree html parses into (walked without recursion).
int tree_depth(const std::string& html) {
  GumboOutput* out = gumbo_parse(html.c_str());
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> todo = {{out->document, 0}};
  while (!todo.empty()) {
    auto [n, d] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, d);
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector& kids = n->type == GUMBO_NODE_ELEMENT ? n->v.element.children : n->v.document.children;
    for (unsigned i = 0; i < kids.length; ++i) todo.push_back({static_cast<const GumboNode*>(kids.data[i]), d + 1});
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return deepest;
}

size_t count_of(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The result is a string of its own, so it stays valid after the tree is freed. gumbo_parse uses
// the default options, and the tree has to be freed with the same ones.
std::string audit_html(const std::string& html) {
  GumboOutput* out = gumbo_parse(html.c_str());
  std::string r = audit(out->root);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return r;
}

// A null html stands for the generated deeply nested input, which the test fills in.
struct Hostile {
  const char* name;
  const char* html;
  const char* absent;  // lower-case text the output must not contain ("" = only the audit)
};

// The text in absent is searched for in the lower-cased output, so it must be lower case and must
// not occur in anything that may stay. Rows looking for <img with its bracket still allow the same
// words as escaped text. The mxss rows hold markup that reads as harmless text in one parse and as
// an element in the next.
const Hostile kHostile[] = {
    {"script tag", "<p>a</p><script>alert(1)</script>", "alert"},
    {"script in head", "<html><head><script src=x.js></script></head><body>b</body></html>", "x.js"},
    {"event handler", "<img src=\"https://x.example/a.png\" onerror=\"alert(1)\">", "onerror"},
    {"handler on body", "<body onload=alert(1)><p>x</p></body>", "onload"},
    {"upper-case handler", "<div OnMouseOver='alert(1)'>x</div>", "alert"},
    {"javascript link", "<a href=\"javascript:alert(1)\">x</a>", "javascript"},
    {"javascript link with entities", "<a href=\"jav&#x09;ascript&colon;alert(1)\">x</a>", "alert"},
    {"javascript link with spaces", "<a href=\" \x01 javascript:alert(1)\">x</a>", "alert"},
    {"vbscript link", "<a href='vbscript:msgbox(1)'>x</a>", "vbscript"},
    {"data html link", "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>", "data:"},
    {"svg script", "<svg><script>alert(1)</script></svg>", "alert"},
    {"svg onload", "<svg onload=alert(1)><circle r=1></svg>", "svg"},
    {"svg animate href", "<svg><a><animate attributeName=href values=javascript:alert(1) /><text>x</text></a></svg>", "animate"},
    {"svg data image", "<img src=\"data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+\">", "svg"},
    {"mathml href", "<math><mtext><a href=javascript:alert(1)>x</a></mtext></math>", "javascript"},
    {"mathml style mxss", "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>", "onerror"},
    {"noscript mxss", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>", "<img"},
    {"template mxss", "<template><img src=x onerror=alert(1)></template>", "onerror"},
    {"textarea mxss", "<textarea><img src=x onerror=alert(1)></textarea>", "onerror"},
    {"title mxss", "<title><img src=x onerror=alert(1)></title>", "onerror"},
    {"xmp mxss", "<xmp><img src=x onerror=alert(1)></xmp>", "<img"},
    {"comment break-out", "<!--><img src=x onerror=alert(1)>-->", "onerror"},
    {"css expression", "<div style=\"width: expression(alert(1))\">x</div>", "expression"},
    {"css escaped expression", "<div style=\"width: expr\\65ssion(alert(1))\">x</div>", "alert"},
    {"css commented expression", "<div style=\"width: expr/**/ession(alert(1))\">x</div>", "alert"},
    {"css javascript url", "<div style=\"background: url(javascript:alert(1))\">x</div>", "javascript"},
    {"css escaped url scheme", "<div style=\"background:url(&quot;j\\61vascript:alert(1)&quot;)\">x</div>", "alert"},
    {"css binding", "<div style=\"-moz-binding: url(https://x.example/x.xml#x)\">x</div>", "binding"},
    {"css behavior", "<div style=\"behavior: url(x.htc)\">x</div>", "behavior"},
    {"stylesheet import", "<style>@import url(https://x.example/a.css); p{color:red}</style>", "@import"},
    {"stylesheet break-out", "<style>p{}</style><style>a{background:url(\"</style><script>alert(1)</script>\")}</style>", "alert"},
    {"stylesheet expression", "<style>p { width: expression(alert(1)) }</style>", "expression"},
    {"form", "<form action=\"https://x.example/steal\"><input name=p type=password><button>Go</button></form>", "action"},
    {"form button action", "<button formaction=\"javascript:alert(1)\">x</button>", "formaction"},
    {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=https://x.example\">", "refresh"},
    {"base", "<base href=\"https://x.example/\"><a href=\"/a\">x</a>", "x.example"},
    {"link stylesheet", "<link rel=stylesheet href=https://x.example/a.css>", "x.example"},
    {"iframe", "<iframe src=\"https://x.example\"></iframe>", "iframe"},
    {"iframe srcdoc", "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>", "alert"},
    {"nested frames", "<frameset><frame src=\"https://x.example\"><frameset><frame src=javascript:alert(1)></frameset></frameset>", "frame"},
    {"object", "<object data=\"https://x.example/x.swf\"><param name=a value=b></object>", "object"},
    {"embed", "<embed src=\"https://x.example/x.swf\">", "embed"},
    {"srcset tracker", "<img src=\"cid:none\" srcset=\"https://x.example/t.gif 1x\">", "srcset"},
    {"unclosed attribute", "<img src=\"https://x.example/a.png\" alt=\"<script>alert(1)</script>", "<script"},
    {"deep nesting", nullptr, ""},
};

TEST(Sanitize, HostileMailLosesEverythingThatCouldRunOrLeave) {
  std::string deep;
  // The 5000 open elements have a handler at the very bottom, so depth must neither bring the
  // sanitiser down nor let the last image through unchanged.
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  deep += "<img src=x onerror=alert(1)>";
  for (auto& c : kHostile) {
    std::string in = c.html ? c.html : deep;
    auto out = ov::sanitize_html(in);
    std::string l = lower(out.html);
    // The empty string is found at position 0 of any text, so without this test such a row would
    // fail whatever the output.
    if (*c.absent) {
      EXPECT_EQ(l.find(c.absent), std::string::npos) << c.name << ": " << out.html;
    }
    EXPECT_EQ(audit_html(out.html), "") << c.name << ": " << out.html;
    // A second pass that changed something would mean that the output is read differently from how
    // it was written.
    EXPECT_EQ(ov::sanitize_html(out.html).html, out.html) << c.name << " is not stable under re-parse";
  }
}

TEST(Sanitize, OrdinaryMailKeepsItsShape) {
  // Covers what common mail relies on: a style block, table attributes, inline styles, entities
  // and three kinds of link.
  const char* in =
      "<html><head><style>p { color: #333; font: 14px Arial }</style></head><body>"
      "<table width=\"600\" cellpadding=\"4\"><tr><td bgcolor=\"#eee\" style=\"padding: 8px; color: red\">"
      "<h1>Başlık &amp; alt</h1><p>Merhaba <b>dünya</b> &lt;3</p>"
      "<a href=\"https://orvane.example/a?b=1&amp;c=2\">bağlantı</a> <a href=\"mailto:a@b.example\">posta</a>"
      "<a href=\"#alt\">alt</a></td></tr></table><pre>\n\nkod</pre></body></html>";
  auto out = ov::sanitize_html(in);
  // The style block stood in the head and must still be in the output, character for character.
  EXPECT_NE(out.html.find("<style>p { color: #333; font: 14px Arial }</style>"), std::string::npos) << out.html;
  EXPECT_NE(out.html.find("<td bgcolor=\"#eee\" style=\"padding: 8px; color: red\">"), std::string::npos) << out.html;
  // The parser decodes entities, so the writer has to escape them again; a bare < or & in the
  // output could be read as markup.
  EXPECT_NE(out.html.find("<h1>Başlık &amp; alt</h1><p>Merhaba <b>dünya</b> &lt;3</p>"), std::string::npos) << out.html;
  EXPECT_NE(out.html.find("href=\"https://orvane.example/a?b=1&amp;c=2\""), std::string::npos) << out.html;
  EXPECT_NE(out.html.find("href=\"mailto:a@b.example\""), std::string::npos);
  EXPECT_NE(out.html.find("href=\"#alt\""), std::string::npos);
  // The pre element matters here. An HTML parser drops one line break right after the opening tag,
  // so the writer must make up for it, or each pass would lose another of the two.
  EXPECT_EQ(ov::sanitize_html(out.html).html, out.html);
  // The https link does not count as remote, because nothing is fetched until somebody follows it.
  EXPECT_FALSE(out.has_remote_content);
}

// Character references gumbo decodes wrongly (a number past 32 bits) still give valid UTF-8:
// the detail is JSON, and invalid UTF-8 there fails the whole answer.
TEST(Sanitize, OutputIsValidUtf8WhateverTheReferences) {
  for (const char* in : {"<p>jav&#x05EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE;asc</p>", "<p>&#99999999999999999999;</p>",
                         "<p title=\"&#x7FFFFFFFFFFF;\">x</p>", "<p>&#xD800;&#x110000;&#0;</p>"}) {
    auto out = ov::sanitize_html(in);
    EXPECT_TRUE(ov::is_valid_utf8(out.html)) << in;
  }
}

TEST(Sanitize, RemoteContentIsReportedAndCidImagesResolve) {
  // Remote means fetched on display: images, table backgrounds and url() in CSS, also when the
  // address starts with // and has no scheme. Links, data images and cid images are not.
  struct Case {
    const char* name;
    const char* html;
    bool remote;
  } cases[] = {
      {"img https", "<img src=\"https://t.example/p.gif\">", true},
      {"img protocol-relative", "<img src=\"//t.example/p.gif\">", true},
      {"table background", "<table background=\"http://t.example/bg.jpg\"><tr><td>x</td></tr></table>", true},
      {"css url", "<div style=\"background-image: url('https://t.example/bg.png')\">x</div>", true},
      {"stylesheet url", "<style>body { background: url(https://t.example/bg.png) }</style>", true},
      {"only a link", "<a href=\"https://t.example/\">x</a>", false},
      {"data image", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", false},
      {"cid image", "<img src=\"cid:logo@atlas\">", false},
  };
  // Receives the id without its cid: prefix and returns the URL to put in its place, or nothing
  // for an unknown id.
  ov::CidResolver cid = [](const std::string& id) -> std::optional<std::string> {
    if (id == "logo@atlas") return std::string("data:image/png;base64,AAAA");
    return std::nullopt;
  };
  for (auto& c : cases) {
    auto out = ov::sanitize_html(c.html, cid);
    EXPECT_EQ(out.has_remote_content, c.remote) << c.name << ": " << out.html;
  }
  auto out = ov::sanitize_html("<img src=\"cid:logo@atlas\" alt=\"Atlas\"><img src=\"cid:missing\">", cid);
  // The image that cannot be resolved is removed whole rather than left without a source, and the
  // other one keeps its alt text.
  EXPECT_EQ(out.html, "<img src=\"data:image/png;base64,AAAA\" alt=\"Atlas\">");
}

// Nesting of every kind past the depth limit: the output parses into a tree within the limit
// (deeper elements lose their tags) and the text at the bottom is still there.
TEST(Sanitize, DeepNestingIsFlattenedAndKeepsItsText) {
  struct Case {
    const char* name;
    std::string open, close;
  } cases[] = {
      {"divs", "<div>", "</div>"},
      {"bold and italic", "<b><i>", "</i></b>"},
      {"table cells", "<table><tr><td>", "</td></tr></table>"},
      {"lists", "<ul><li>", ""},
      {"fonts with attributes", "<font size=\"2\" color=red>", ""},
      {"self-closing divs (the slash means nothing in HTML)", "<div/>", ""},
      {"after the end of the body", "<blockquote></body>", ""},
      {"around forms that end", "<div><form></form>", ""},
  };
  for (auto& c : cases) {
    std::string in = repeat(c.open, 3000) + "<p>dipteki metin</p>" + repeat(c.close, 3000);
    auto out = ov::sanitize_html(in);
    EXPECT_NE(out.html.find("dipteki metin"), std::string::npos) << c.name;
    // The document, html and body come on top of the written elements.
    EXPECT_LE(tree_depth(out.html), ov::kMaxHtmlDepth + 4) << c.name;
    EXPECT_EQ(audit_html(out.html), "") << c.name;
    EXPECT_FALSE(out.cut) << c.name;
  }
  // Attributes past the limit go (gumbo compares each new one with all before it).
  std::string attrs = "<div";
  for (int i = 0; i < 5000; ++i) attrs += " a" + std::to_string(i) + "=\"x\"";
  auto out = ov::sanitize_html(attrs + " title=\"son\">metin</div>");
  EXPECT_NE(out.html.find("metin"), std::string::npos);
  EXPECT_EQ(count_of(ov::bound_html_depth(attrs + ">"), "=\"x\""), static_cast<size_t>(ov::kMaxHtmlAttributes));
}

// Sloppy everyday mail has many unclosed tags that the parser closes by itself: none of it is
// taken for nesting, so nothing of it is flattened.
TEST(Sanitize, UnclosedEverydayTagsAreNotTakenForNesting) {
  struct Case {
    const char* name;
    std::string html, tag;
    size_t count;
  } cases[] = {
      {"paragraphs", repeat("<p>paragraf", 1000), "<p>", 1000},
      {"list items", "<ul>" + repeat("<li>madde", 1000) + "</ul>", "<li>", 1000},
      {"definitions", "<dl>" + repeat("<dt>terim<dd>tanım", 600) + "</dl>", "<dd>", 600},
      {"table rows and cells", "<table>" + repeat("<tr><td>a<td>b", 600) + "</table>", "<td>", 1200},
      {"headings in a row", repeat("<h2>başlık", 600), "<h2>", 600},
      {"paragraphs in cells", "<table>" + repeat("<tr><td><p>a<p>b", 400) + "</table>", "<p>", 800},
      {"links that never close", repeat("<a href=\"https://x.example/\">bağlantı", 600), "<a ", 600},
      {"closed bold in paragraphs", repeat("<p><b>kalın</b> metin", 600), "<b>", 600},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ov::bound_html_depth(c.html), c.html) << c.name;
    EXPECT_EQ(count_of(ov::sanitize_html(c.html).html, c.tag), c.count) << c.name;
  }
}

// HTML past the size limit is cut (the raw source keeps all of it), and a parse that would go
// over the request's budget gives no HTML instead of taking the server down.
TEST(Sanitize, LargeOrCostlyHtmlIsCutNotRefused) {
  std::string big;
  while (big.size() < ov::kMaxSanitizedHtmlBytes + 1000) big += "<p>satır</p>";
  big += "<p>SON</p>";
  auto out = ov::sanitize_html(big);
  EXPECT_TRUE(out.cut);
  EXPECT_EQ(out.html.rfind("<p>satır</p>", 0), 0u);
  EXPECT_EQ(out.html.find("SON"), std::string::npos);
  EXPECT_FALSE(ov::sanitize_html("<p>küçük</p>").cut);

  ov::HtmlBudget small_memory;
  small_memory.memory_bytes = 64 << 10;
  auto over = ov::sanitize_html(big.substr(0, 200000), {}, &small_memory);
  EXPECT_TRUE(over.cut);
  EXPECT_EQ(over.html, "");
  ov::HtmlBudget spent;
  spent.used_ns = spent.cpu_ns;
  EXPECT_TRUE(ov::sanitize_html("<p>x</p>", {}, &spent).cut);
  // The budget is per request: one spent on a large body leaves the next one its share.
  ov::HtmlBudget shared;
  EXPECT_EQ(ov::sanitize_html("<p>a</p>", {}, &shared).html, "<p>a</p>");
  EXPECT_EQ(ov::sanitize_html("<p>b</p>", {}, &shared).html, "<p>b</p>");
  EXPECT_GT(shared.used_ns, 0);
}

}  // namespace
