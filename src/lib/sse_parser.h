#pragma once
// The reading side of a text/event-stream: line ends normalised to LF across
// piece boundaries, blocks cut at blank lines, and the event name and data of
// a block.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kSseBufferMax = 262144;  // unsplit text kept at most

struct SseEvent {
  std::string name = "message";
  std::string data;
};

// Reads one block (the text before a blank line; LF line ends; valid UTF-8).
// `event:` sets the name (trimmed), `data:` lines are joined with LF (one
// leading space dropped); every other line is ignored.
SseEvent parse_event_block(std::string_view block);

class SseBuffer {
 public:
  enum class Result {
    Ok,        // the piece was taken in
    Overflow,  // more than kSseBufferMax bytes of text without a blank line
    Stopped,   // on_block asked to stop
  };
  // Takes one received piece. For every block completed by it, in order,
  // calls on_block with the block's text as valid UTF-8; on_block answers
  // false to stop. The outcome does not depend on how the stream was cut
  // into pieces.
  Result feed(std::string_view piece, const std::function<bool(std::string_view block)>& on_block);
  void reset() {
    buf_.clear();
    cr_ = false;
  }
  std::size_t buffered() const { return buf_.size(); }

 private:
  std::string buf_;
  bool cr_ = false;  // the last byte received was a CR
};

}  // namespace orvane
