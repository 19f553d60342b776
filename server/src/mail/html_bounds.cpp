// Bounds on reading HTML mail. gumbo follows the HTML5 tree builder, whose scope checks walk
// the stack of open elements: nested tags cost time in the square of their depth, and gumbo's
// own limits are none. So the source is read once beforehand with a model of that stack, and
// tags that would open elements past the depth limit are left out (their text stays, one level
// up); and the parse itself runs in an arena with a memory and CPU budget, left by longjmp from
// the allocator (gumbo is C: no destructors are skipped) and freed in one sweep.
//
// The model errs one way only: where it cannot tell what the parser does, it counts an element
// as open. Counting too many flattens a little early; counting too few would let the square
// back in.
#include "mail/html_bounds.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <vector>

namespace ov {

namespace {

enum TagFlag : uint16_t {
  kVoid = 1,          // never opens an element
  kFormatting = 2,    // lives on in the list of active formatting elements (and is rebuilt)
  kRawText = 4,       // its content is text up to its own end tag
  kSpecial = 8,       // the HTML5 "special" category: stops the search of a generic end tag
  kScope = 16,        // bounds "has an element in scope"
  kMarker = 32,       // closing it clears the formatting elements opened inside
  kClosesP = 64,      // its start tag closes an open <p> in button scope
  kTable = 128,       // table structure: scoped by the table only
  kNoPush = 256,      // html, head, body: the parser merges these instead of nesting them
};

uint16_t flags_of(const std::string& name) {
  static const std::unordered_map<std::string, uint16_t> m = [] {
    std::unordered_map<std::string, uint16_t> f;
    auto add = [&](std::initializer_list<const char*> names, uint16_t flag) {
      for (auto* n : names) f[n] |= flag;
    };
    add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
         "keygen", "link", "meta", "param", "source", "track", "wbr"},
        kVoid);
    add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
        kFormatting);
    add({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, kRawText);
    add({"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body", "br",
         "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
         "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
         "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link", "listing", "main",
         "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param",
         "plaintext", "pre", "script", "section", "select", "source", "style", "summary", "table", "tbody", "td",
         "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp", "mi", "mo", "mn",
         "ms", "mtext", "annotation-xml", "foreignobject", "desc", "svg", "math"},
        kSpecial);
    add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "svg", "math",
         "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"},
        kScope);
    add({"applet", "object", "marquee", "template", "td", "th", "caption"}, kMarker);
    add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
         "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "section", "summary",
         "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "hr", "li", "dd", "dt", "xmp",
         "plaintext"},
        kClosesP);
    add({"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"}, kTable);
    add({"html", "head", "body"}, kNoPush);
    return f;
  }();
  auto it = m.find(name);
  return it == m.end() ? 0 : it->second;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Tag {
  size_t end = 0;                    // just past '>'; 0 when the input ends inside the tag
  bool self_closing = false;
  size_t cut_from = 0, cut_to = 0;   // attributes past the limit
};

// Reads a tag's attributes the way the HTML tokenizer does (quotes count only in values).
Tag scan_attributes(std::string_view s, size_t j, int max_attributes) {
  enum { before_name, name, after_name, before_value, dq, sq, unquoted, after_quoted, self_closing } st = before_name;
  Tag t;
  int count = 0;
  size_t cut = 0;
  auto start_attribute = [&](size_t at) {
    if (++count == max_attributes + 1) cut = at;
  };
  for (; j < s.size(); ++j) {
    char c = s[j];
    switch (st) {
      case before_name:
        if (is_space(c)) break;
        if (c == '/') { st = self_closing; break; }
        if (c == '>') goto done;
        start_attribute(j);
        st = name;
        break;
      case name:
        if (is_space(c)) st = after_name;
        else if (c == '/') st = self_closing;
        else if (c == '=') st = before_value;
        else if (c == '>') goto done;
        break;
      case after_name:
        if (is_space(c)) break;
        if (c == '/') st = self_closing;
        else if (c == '=') st = before_value;
        else if (c == '>') goto done;
        else { start_attribute(j); st = name; }
        break;
      case before_value:
        if (is_space(c)) break;
        if (c == '"') st = dq;
        else if (c == '\'') st = sq;
        else if (c == '>') goto done;
        else st = unquoted;
        break;
      case dq:
        if (c == '"') st = after_quoted;
        break;
      case sq:
        if (c == '\'') st = after_quoted;
        break;
      case unquoted:
        if (is_space(c)) st = before_name;
        else if (c == '>') goto done;
        break;
      case after_quoted:
        if (is_space(c)) st = before_name;
        else if (c == '/') st = self_closing;
        else if (c == '>') goto done;
        else { start_attribute(j); st = name; }
        break;
      case self_closing:
        if (c == '>') { t.self_closing = true; goto done; }
        start_attribute(j);
        st = name;  // not a self-closing slash after all: a new attribute starts here
        break;
    }
  }
  return t;  // the input ends inside the tag: the parser drops it
done:
  t.end = j + 1;
  if (cut) {
    t.cut_from = cut;
    t.cut_to = t.self_closing ? j - 1 : j;
  }
  return t;
}

// The position of "</name" followed by a delimiter at or after from, or npos.
size_t find_end_tag(std::string_view s, size_t from, const std::string& name) {
  for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 1)) {
    size_t k = 0;
    while (k < name.size() && i + 2 + k < s.size() && lower(s[i + 2 + k]) == name[k]) ++k;
    if (k < name.size()) continue;
    size_t after = i + 2 + k;
    if (after >= s.size() || is_space(s[after]) || s[after] == '/' || s[after] == '>') return i;
  }
  return std::string_view::npos;
}

// The model of the parser's stack of open elements and list of active formatting elements.
class Model {
 public:
  explicit Model(int max_depth) : max_(static_cast<size_t>(max_depth)), k_(known_names()) {
    where_.resize(k_.names.size());
    fmt_where_.resize(k_.names.size());
  }
  bool in_foreign() const { return foreign_ > 0; }

  // Whether the start tag stays.
  bool start(const std::string& tag, bool self_closing) {
    uint32_t id = intern(tag);
    uint16_t f = flags_of(tag);
    bool foreign = foreign_ > 0;
    if (f & kNoPush) return true;
    if (!foreign) implicit_closes(tag, f);
    if (!foreign && (f & kVoid)) return true;
    if ((tag == "svg" || tag == "math") && self_closing && !foreign) return true;
    // A raw-text element is kept whatever the depth: dropped, its text would turn into markup.
    bool keep = depth() < max_ || (!foreign && (f & kRawText));
    if ((f & kFormatting) && !foreign) {
      fmt_where_[id].push_back(fmt_.size());
      fmt_.push_back({id, keep, true});
      if (keep) ++kept_fmt_;
      return keep;
    }
    where_[id].push_back(stack_.size());
    bool opens_foreign = foreign || tag == "svg" || tag == "math";
    bool marker = (f & kMarker) && !foreign;
    if (marker) markers_.push_back(fmt_.size());
    stack_.push_back({id, keep, opens_foreign, fmt_.size(), marker});
    if (keep) ++kept_;
    if (opens_foreign) ++foreign_;
    return keep;
  }

  // Whether the end tag stays (false when the element it closes was dropped).
  bool end(const std::string& tag) {
    uint32_t id = intern(tag);
    uint16_t f = flags_of(tag);
    if (f & kNoPush) return true;  // </body> does not pop: content after it goes on nesting
    if ((f & kFormatting) && foreign_ == 0) {
      auto& w = fmt_where_[id];
      if (w.empty() || w.back() < last_marker()) return true;
      size_t at = w.back();
      w.pop_back();
      fmt_[at].live = false;
      if (fmt_[at].kept) --kept_fmt_;
      return fmt_[at].kept;
    }
    auto& w = where_[id];
    if (w.empty()) return true;  // nothing to close: the parser ignores it
    size_t at = w.back();
    if (tag == "form") {
      // </form> takes the form out of the stack and leaves what it holds open.
      if (static_cast<long>(at) < top_flagged(kScope, id)) return true;
      w.pop_back();
      if (stack_[at].kept) --kept_;
      bool kept = stack_[at].kept;
      stack_[at].kept = false;
      stack_[at].name = kDead;
      return kept;
    }
    long stop;
    if (f & kTable) stop = top_of(k_.table_scope, tag == "table" ? id : kDead);
    else stop = top_flagged((f & kSpecial) ? kScope : kSpecial, id);
    if (tag == "li") stop = std::max(stop, top_of(k_.list, kDead));
    if (tag == "p") stop = std::max(stop, top("button"));
    bool in_scope = static_cast<long>(at) >= stop;
    if (!in_scope) return true;
    bool kept = stack_[at].kept;
    pop_to(at);
    return kept;
  }

 private:
  static constexpr uint32_t kDead = UINT32_MAX;
  struct Open {
    uint32_t name;
    bool kept, foreign;
    size_t fmt_mark;
    bool marker;
  };
  struct Fmt {
    uint32_t name;
    bool kept, live;
  };

  size_t depth() const { return kept_ + kept_fmt_; }

  // The names the rules look up, numbered once for all models, with the sets they use.
  struct Known {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> names;
    std::vector<uint32_t> scope, special, button_scope, table_scope, list, li_stop, dd_stop;
    uint32_t add(const std::string& n) {
      auto [it, fresh] = ids.emplace(n, static_cast<uint32_t>(names.size()));
      if (fresh) names.push_back(n);
      return it->second;
    }
    std::vector<uint32_t> ids_of(const std::vector<const char*>& tags) {
      std::vector<uint32_t> v;
      for (auto* n : tags) v.push_back(add(n));
      return v;
    }
    // The special elements that end the search for an open <li> (or <dd>, <dt>) to close.
    std::vector<uint32_t> special_except(std::initializer_list<const char*> allowed) const {
      std::vector<uint32_t> v;
      for (auto n : special) {
        bool ok = false;
        for (auto* a : allowed) ok = ok || names[n] == a;
        if (!ok) v.push_back(n);
      }
      return v;
    }
  };
  static const Known& known_names() {
    static const Known k = [] {
      Known k;
      for (auto* n : names_with(0xffff)) k.add(n);
      for (auto* n : {"p", "li", "dd", "dt", "td", "th", "tr", "tbody", "thead", "tfoot", "option", "button", "ul",
                      "ol", "a", "nobr", "form"})
        k.add(n);
      k.scope = k.ids_of(names_with(kScope));
      k.special = k.ids_of(names_with(kSpecial));
      k.button_scope = k.scope;
      k.button_scope.push_back(k.add("button"));
      k.table_scope = k.ids_of({"html", "table", "template"});
      k.list = k.ids_of({"ul", "ol"});
      k.li_stop = k.special_except({"address", "div", "p", "li"});
      k.dd_stop = k.special_except({"address", "div", "p", "dd", "dt"});
      return k;
    }();
    return k;
  }

  uint32_t intern(const std::string& tag) {
    auto it = k_.ids.find(tag);
    if (it != k_.ids.end()) return it->second;
    auto [e, fresh] = extra_.emplace(tag, static_cast<uint32_t>(k_.names.size() + extra_names_.size()));
    if (fresh) {
      extra_names_.push_back(tag);
      where_.emplace_back();
      fmt_where_.emplace_back();
    }
    return e->second;
  }
  const std::string& name_of(uint32_t id) const {
    return id < k_.names.size() ? k_.names[id] : extra_names_[id - k_.names.size()];
  }
  uint32_t known(const char* tag) const { return k_.ids.at(tag); }
  long top(uint32_t tag) const { return where_[tag].empty() ? -1 : static_cast<long>(where_[tag].back()); }
  long top(const char* tag) const { return top(known(tag)); }
  // The topmost open element among tags, other than except.
  long top_of(const std::vector<uint32_t>& tags, uint32_t except) const {
    long t = -1;
    for (auto n : tags)
      if (n != except) t = std::max(t, top(n));
    return t;
  }
  long top_flagged(uint16_t flag, uint32_t except) const { return top_of(flag == kScope ? k_.scope : k_.special, except); }
  static std::vector<const char*> names_with(uint16_t flag) {
    static const char* all[] = {
        "address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center", "colgroup",
        "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset",
        "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "html", "iframe", "li", "listing", "main",
        "marquee", "menu", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "plaintext", "pre",
        "script", "section", "select", "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot",
        "th", "thead", "title", "tr", "ul", "xmp", "mi", "mo", "mn", "ms", "mtext", "annotation-xml",
        "foreignobject", "desc", "svg", "math"};
    std::vector<const char*> out;
    for (auto* n : all)
      if (flag == 0xffff || (flags_of(n) & flag)) out.push_back(n);
    return out;
  }

  size_t last_marker() const { return markers_.empty() ? 0 : markers_.back(); }

  void pop_to(size_t at) {
    while (stack_.size() > at) {
      Open o = stack_.back();
      stack_.pop_back();
      if (o.name != kDead) where_[o.name].pop_back();
      if (o.kept) --kept_;
      if (o.foreign) --foreign_;
      if (o.marker) {
        markers_.pop_back();
        // The parser clears the formatting elements opened inside a cell when it closes.
        while (fmt_.size() > o.fmt_mark) {
          Fmt e = fmt_.back();
          fmt_.pop_back();
          if (!e.live) continue;
          fmt_where_[e.name].pop_back();
          if (e.kept) --kept_fmt_;
        }
      }
    }
  }

  // The end tags a start tag implies (the common ones; missing one only counts too many).
  void implicit_closes(const std::string& tag, uint16_t f) {
    auto pop_if_above = [&](long at, long stop) {
      if (at >= 0 && at > stop) pop_to(static_cast<size_t>(at));
    };
    if (tag == "li") {
      pop_if_above(top("li"), top_of(k_.li_stop, kDead));
    } else if (tag == "dd" || tag == "dt") {
      pop_if_above(std::max(top("dd"), top("dt")), top_of(k_.dd_stop, kDead));
    } else if (tag == "td" || tag == "th") {
      pop_if_above(std::max(top("td"), top("th")), top_of(k_.table_scope, kDead));
    } else if (tag == "tr") {
      pop_if_above(top("tr"), top_of(k_.table_scope, kDead));
    } else if (tag == "tbody" || tag == "thead" || tag == "tfoot") {
      pop_if_above(std::max({top("tbody"), top("thead"), top("tfoot")}), top_of(k_.table_scope, kDead));
    } else if (tag == "option" || tag == "optgroup") {
      if (!stack_.empty() && stack_.back().name != kDead && name_of(stack_.back().name) == "option")
        pop_to(stack_.size() - 1);
    } else if (tag == "button") {
      pop_if_above(top("button"), top_flagged(kScope, kDead));
    } else if (tag == "a" || tag == "nobr") {
      // A second <a> ends the first (the adoption agency) before it opens.
      auto& w = fmt_where_[intern(tag)];
      if (!w.empty() && w.back() >= last_marker()) end(tag);
    }
    if (f & kClosesP) pop_if_above(top("p"), top_of(k_.button_scope, kDead));
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6' && !stack_.empty() &&
        stack_.back().name != kDead) {
      const std::string& cur = name_of(stack_.back().name);
      if (cur.size() == 2 && cur[0] == 'h' && cur[1] >= '1' && cur[1] <= '6') pop_to(stack_.size() - 1);
    }
  }

  size_t max_;
  std::vector<Open> stack_;
  std::vector<Fmt> fmt_;
  std::vector<size_t> markers_;
  const Known& k_;
  std::unordered_map<std::string, uint32_t> extra_;  // names the rules never look up
  std::vector<std::string> extra_names_;
  std::vector<std::vector<size_t>> where_, fmt_where_;
  size_t kept_ = 0, kept_fmt_ = 0, foreign_ = 0;
};

}  // namespace

std::string bound_html_depth(std::string_view s, int max_depth, int max_attributes) {
  Model model(max_depth);
  std::string out;
  size_t copied = 0;
  bool changed = false;
  auto cut = [&](size_t from, size_t to) {
    out.append(s.substr(copied, from - copied));
    copied = to;
    changed = true;
  };
  size_t i = 0;
  while (i < s.size()) {
    size_t lt = s.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= s.size()) break;
    char c = s[lt + 1];
    if (c == '!') {
      if (s.compare(lt, 4, "<!--") == 0) {
        size_t j = lt + 4;
        if (j < s.size() && s[j] == '>') { i = j + 1; continue; }
        if (s.compare(j, 2, "->") == 0) { i = j + 2; continue; }
        size_t e = std::string_view::npos;
        for (size_t k = s.find("--", j); k != std::string_view::npos; k = s.find("--", k + 1)) {
          if (k + 2 < s.size() && s[k + 2] == '>') { e = k + 3; break; }
          if (k + 3 < s.size() && s[k + 2] == '!' && s[k + 3] == '>') { e = k + 4; break; }
        }
        if (e == std::string_view::npos) break;  // the rest is a comment
        i = e;
        continue;
      }
      // Doctype, CDATA and bogus comments end at the first '>' (as in HTML content; in
      // foreign content CDATA runs longer, which only makes this pass see more tags).
      size_t e = s.find('>', lt + 2);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    if (c == '?') {
      size_t e = s.find('>', lt + 2);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    bool closing = c == '/';
    size_t n0 = lt + (closing ? 2 : 1);
    if (n0 >= s.size()) break;
    if (!is_alpha(s[n0])) {
      if (closing) {
        size_t e = s.find('>', n0);
        if (e == std::string_view::npos) break;
        i = e + 1;
      } else {
        i = lt + 1;  // a '<' that starts no tag is text
      }
      continue;
    }
    size_t n1 = n0;
    std::string name;
    while (n1 < s.size() && !is_space(s[n1]) && s[n1] != '/' && s[n1] != '>') name += lower(s[n1++]);
    Tag t = scan_attributes(s, n1, max_attributes);
    if (!t.end) break;  // the input ends inside the tag
    bool keep = closing ? model.end(name) : model.start(name, t.self_closing);
    if (!keep) {
      cut(lt, t.end);
    } else if (t.cut_from) {
      cut(t.cut_from, t.cut_to);
    }
    i = t.end;
    if (!closing && keep) {
      uint16_t f = flags_of(name);
      if (model.in_foreign()) continue;
      if (name == "plaintext") break;  // the rest is text
      if (f & kRawText) {
        size_t e = find_end_tag(s, i, name);
        if (e == std::string_view::npos) break;
        i = e;
      }
    }
  }
  if (!changed) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

// ---- the budgeted parse ------------------------------------------------------------------

namespace {

int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

// Every block gumbo asks for, linked so that all of them can be freed in one sweep.
struct BoundedDoc::Arena {
  struct alignas(16) Header {
    Header *prev, *next;
    size_t size;
  };
  Header* head = nullptr;
  size_t live = 0, limit = 0;
  int64_t deadline_ns = 0;
  unsigned calls = 0;
  std::jmp_buf env;

  // No C++ object with a destructor may live in these two frames: they are left by longjmp.
  static void* allocate(void* self, size_t size) {
    auto* a = static_cast<Arena*>(self);
    if (a->live + size > a->limit) std::longjmp(a->env, 1);
    // Reading the clock costs a system call; every 1024th allocation is often enough, as
    // every element and every attribute allocates.
    if ((++a->calls & 1023) == 0 && thread_cpu_ns() > a->deadline_ns) std::longjmp(a->env, 1);
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) std::longjmp(a->env, 1);
    h->prev = nullptr;
    h->next = a->head;
    h->size = size;
    if (a->head) a->head->prev = h;
    a->head = h;
    a->live += size;
    return h + 1;
  }
  static void deallocate(void* self, void* p) {
    if (!p) return;
    auto* a = static_cast<Arena*>(self);
    Header* h = static_cast<Header*>(p) - 1;
    if (h->prev) h->prev->next = h->next;
    else a->head = h->next;
    if (h->next) h->next->prev = h->prev;
    a->live -= h->size;
    std::free(h);
  }
  ~Arena() {
    while (head) {
      Header* n = head->next;
      std::free(head);
      head = n;
    }
  }
};

namespace {

// Kept apart so that nothing of the caller's is live across setjmp.
GumboOutput* parse_or_null(const GumboOptions* opts, std::jmp_buf& env, const char* data, size_t n) {
  if (setjmp(env) != 0) return nullptr;
  return gumbo_parse_with_options(opts, data, n);
}

}  // namespace

BoundedDoc::BoundedDoc(std::string_view html, HtmlBudget& budget) : arena_(std::make_unique<Arena>()) {
  int64_t start = thread_cpu_ns();
  if (budget.used_ns >= budget.cpu_ns) return;
  arena_->limit = budget.memory_bytes;
  arena_->deadline_ns = start + (budget.cpu_ns - budget.used_ns);
  GumboOptions opts = kGumboDefaultOptions;
  opts.allocator = &Arena::allocate;
  opts.deallocator = &Arena::deallocate;
  opts.userdata = arena_.get();
  // Each parse error copies the whole stack of open elements: no errors are kept.
  opts.max_errors = 0;
  out_ = parse_or_null(&opts, arena_->env, html.data(), html.size());
  budget.used_ns += thread_cpu_ns() - start;
}

// The tree goes with the arena (gumbo_destroy_output would walk a deep tree recursively).
BoundedDoc::~BoundedDoc() = default;

}  // namespace ov
