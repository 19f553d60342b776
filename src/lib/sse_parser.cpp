/*
 * Cuts a byte stream into blocks at blank lines and reads the event name and data out of a block.
 * The buffer and the CR flag last between calls to feed, so a line end or a character split over
 * two pieces is put together again.
 */
#include "lib/sse_parser.h"

#include <cstring>

#include "lib/charset.h"

namespace orvane {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
}  // namespace

SseEvent parse_event_block(std::string_view block) {
  SseEvent ev;
  std::size_t pos = 0;
  // Text after the last LF is read as a line too, because a block arrives without its closing line
  // ends.
  for (;;) {
    auto lf = block.find('\n', pos);
    std::string_view line = block.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (line.rfind("event:", 0) == 0) {
      std::string_view v = line.substr(6);
      while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
      while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
      ev.name = std::string(v);
    } else if (line.rfind("data:", 0) == 0) {
      std::string_view v = line.substr(5);
      if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      // The LF goes between data lines and not after the last: { and } give "{\n}".
      if (!ev.data.empty()) ev.data.push_back('\n');
      ev.data.append(v);
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return ev;
}

SseBuffer::Result SseBuffer::feed(std::string_view piece, const std::function<bool(std::string_view)>& on_block) {
  std::size_t pos = 0;
  const std::size_t n = piece.size();
  while (pos < n) {
    // A run of ordinary bytes goes in at once.
    std::size_t end = pos;
    while (end < n && piece[end] != '\r' && piece[end] != '\n') ++end;
    if (end > pos) {
      cr_ = false;
      // Checked before the append, so the buffer never grows past the limit.
      if (buf_.size() + (end - pos) > kSseBufferMax) return Result::Overflow;
      buf_.append(piece.data() + pos, end - pos);
      pos = end;
      continue;
    }
    char c = piece[pos++];
    // The CR already counted as the line end, even if it came in an earlier piece.
    if (c == '\n' && cr_) {  // the LF of a CR LF
      cr_ = false;
      continue;
    }
    cr_ = c == '\r';
    if (buf_.size() + 1 > kSseBufferMax) return Result::Overflow;
    buf_.push_back('\n');
    if (buf_.size() >= 2 && buf_[buf_.size() - 2] == '\n') {
      buf_.resize(buf_.size() - 2);
      // Done on the whole block, since a single piece may end in the middle of a character.
      std::string block = utf8_sanitize(buf_);
      buf_.clear();
      if (!on_block(block)) return Result::Stopped;
    }
  }
  return Result::Ok;
}

}  // namespace orvane
