#pragma once
// Bounds on the work of reading HTML mail: a pass over the source that keeps the tree the
// parser will build no deeper than a limit (deeper tags are dropped, their content stays), and
// a gumbo parse inside a memory and CPU-time budget. Together they keep one hostile mail from
// costing more than a few milliseconds and megabytes, whatever its shape.
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ov {

// Elements nested deeper than this are written without their tags (browsers stop nesting at a
// few hundred levels too).
constexpr int kMaxHtmlDepth = 256;
// Attributes past this many on one tag are dropped (gumbo compares each new one with all before).
constexpr int kMaxHtmlAttributes = 128;

// The source with every start tag (and its end tag) dropped that would open an element deeper
// than max_depth, and attributes past the limit dropped. It models the parser's stack of open
// elements closely enough to never count less than the parser nests; where it cannot tell, it
// counts more. Linear in the size of the source.
std::string bound_html_depth(std::string_view html, int max_depth = kMaxHtmlDepth,
                             int max_attributes = kMaxHtmlAttributes);

// What one request may spend on parsing HTML; shared by every body the request parses.
struct HtmlBudget {
  size_t memory_bytes = 64u << 20;   // live parser memory at any moment
  int64_t cpu_ns = 1'000'000'000;    // thread CPU time over all parses
  int64_t used_ns = 0;
};

// A parsed document whose memory goes away with it (all at once: no recursive free of a deep
// tree). Empty when the parse ran out of budget.
class BoundedDoc {
 public:
  BoundedDoc(std::string_view html, HtmlBudget& budget);
  ~BoundedDoc();
  BoundedDoc(const BoundedDoc&) = delete;
  BoundedDoc& operator=(const BoundedDoc&) = delete;
  const GumboNode* root() const { return out_ ? out_->document : nullptr; }

 private:
  struct Arena;
  std::unique_ptr<Arena> arena_;
  GumboOutput* out_ = nullptr;
};

}  // namespace ov
