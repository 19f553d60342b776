// Fuzz target: the event-stream reader. The same bytes give the same events
// and the same outcome whether they arrive whole, byte by byte, or cut at
// points taken from the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/sse_parser.h"

namespace {

struct Outcome {
  std::vector<std::string> events;
  orvane::SseBuffer::Result result = orvane::SseBuffer::Result::Ok;
  bool operator==(const Outcome&) const = default;
};

Outcome run(std::string_view s, const std::vector<std::size_t>& cuts) {
  Outcome o;
  orvane::SseBuffer buf;
  std::size_t start = 0;
  auto feed = [&](std::string_view piece) {
    o.result = buf.feed(piece, [&](std::string_view block) {
      orvane::SseEvent ev = orvane::parse_event_block(block);
      o.events.push_back(ev.name + '\0' + ev.data);
      return ev.name != "bye";
    });
    return o.result == orvane::SseBuffer::Result::Ok;
  };
  for (std::size_t cut : cuts) {
    if (!feed(s.substr(start, cut - start))) return o;
    start = cut;
  }
  feed(s.substr(start));
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  Outcome whole = run(s, {});
  std::vector<std::size_t> every;
  for (std::size_t i = 1; i < size; ++i) every.push_back(i);
  if (!(run(s, every) == whole)) std::abort();
  // Cuts chosen by the input's own bytes.
  std::vector<std::size_t> some;
  std::size_t at = 0;
  for (std::size_t i = 0; i < size && i < 16; ++i) {
    at += 1 + data[i] % 17;
    if (at >= size) break;
    some.push_back(at);
  }
  if (!(run(s, some) == whole)) std::abort();
  return 0;
}
