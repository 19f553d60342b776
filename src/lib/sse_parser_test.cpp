/*
 * Feeds streams to the buffer whole, byte by byte and cut in two, and compares the events that
 * come out. The helpers run each completed block through the block parser, as a real reader would,
 * and keep the last result. The later tests call the buffer directly where the state between
 * pieces or the callback's answer matters.
 */
#include "lib/sse_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

struct Fed {
  std::vector<std::pair<std::string, std::string>> events;  // name, data
  SseBuffer::Result result = SseBuffer::Result::Ok;
};

// One buffer serves all the pieces, so its state carries over from one to the next. Feeding ends
// at the first result other than Ok, and that result is kept.
Fed feed_pieces(const std::vector<std::string>& pieces) {
  Fed f;
  SseBuffer buf;
  for (const auto& p : pieces) {
    f.result = buf.feed(p, [&](std::string_view block) {
      SseEvent ev = parse_event_block(block);
      f.events.emplace_back(ev.name, ev.data);
      return true;
    });
    if (f.result != SseBuffer::Result::Ok) break;
  }
  return f;
}

Fed feed_whole(const std::string& s) { return feed_pieces({s}); }

// The hardest cut: each CR LF pair and each character of several bytes is split.
Fed feed_bytes(const std::string& s) {
  std::vector<std::string> pieces;
  for (char c : s) pieces.emplace_back(1, c);
  return feed_pieces(pieces);
}

using Events = std::vector<std::pair<std::string, std::string>>;

TEST(SseParser, EventBlocks) {
  struct Case {
    const char* name;
    std::string stream;
    Events events;
  };
  // In the case with blank lines, the first two LFs close an empty block, which becomes a message
  // without data. The next two close "data: a", and the last LF stays in the buffer, so no third
  // event appears.
  const Case cases[] = {
      {"mail event", "event: mail\ndata: {\"a\":1}\n\n", {{"mail", "{\"a\":1}"}}},
      {"default name", "data: x\n\n", {{"message", "x"}}},
      {"name trimmed", "event:  mail \t\n\n", {{"mail", ""}}},
      {"capital M kept", "event: Mail\n\n", {{"Mail", ""}}},
      {"space before colon is another field", "event : mail\ndata : x\n\n", {{"message", ""}}},
      {"two data lines joined", "event: mail\ndata: {\ndata: }\n\n", {{"mail", "{\n}"}}},
      {"one leading space dropped", "data:  two\ndata:none\n\n", {{"message", " two\nnone"}}},
      {"comments, id and retry ignored", ": hi\nid: 7\nretry: 10\nevent: bye\n\n", {{"bye", ""}}},
      {"blank lines give empty blocks", "\n\ndata: a\n\n\n", {{"message", ""}, {"message", "a"}}},
      {"no blank line yet", "event: mail\ndata: 1\n", {}},
      {"invalid UTF-8 replaced", "data: \xFF\n\n", {{"message", "\xEF\xBF\xBD"}}},
      {"last event wins", "event: a\nevent: mail\n\n", {{"mail", ""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed_whole(c.stream).events, c.events) << c.name;
  }
}

TEST(SseParser, LineEndsAndPieceBoundariesDoNotMatter) {
  const std::string lf = "event: mail\ndata: {\"n\":1}\n\n: ping\n\nevent: mail\ndata: {\ndata: }\n\nevent: bye\n\n";
  std::string crlf, cr;
  // Builds the same stream with CR LF and with lone CR line ends.
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  Events want = feed_whole(lf).events;
  // The comment line ": ping" forms a block of its own and gives an empty message event, hence
  // four and not three.
  ASSERT_EQ(want.size(), 4u);
  for (const std::string& s : {lf, crlf, cr}) {
    EXPECT_EQ(feed_whole(s).events, want);
    EXPECT_EQ(feed_bytes(s).events, want);
    // Every cut into two pieces, including between the CR and LF of a line end.
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
      EXPECT_EQ(feed_pieces({s.substr(0, cut), s.substr(cut)}).events, want) << cut;
    }
  }
}

TEST(SseParser, BlockSplitAcrossPiecesHandledOnceAtBlankLine) {
  SseBuffer buf;
  int blocks = 0;
  auto count = [&](std::string_view) {
    ++blocks;
    return true;
  };
  // The final CR already counts as a line end, but a second one is needed to complete the block.
  buf.feed("event: mail\r\ndata: {}\r", count);
  EXPECT_EQ(blocks, 0);
  // The LF belongs to the CR before it and is skipped; the new CR is the second line end and
  // completes the block.
  buf.feed("\n\r", count);
  EXPECT_EQ(blocks, 1);
  buf.feed("\n", count);  // the LF of the CR LF above: not another blank line
  EXPECT_EQ(blocks, 1);
  // Had the skipped LF been stored, one byte would be left here and the next block would start
  // with a stray line end.
  EXPECT_EQ(buf.buffered(), 0u);
}

TEST(SseParser, BufferBoundOf256KiB) {
  const std::string at_limit(kSseBufferMax, 'x');
  // Exactly the limit is kept; one byte more overflows, however it arrives.
  EXPECT_EQ(feed_whole(at_limit).result, SseBuffer::Result::Ok);
  EXPECT_EQ(feed_pieces({at_limit, "y"}).result, SseBuffer::Result::Overflow);
  // A line end takes up room in the buffer like any other byte.
  EXPECT_EQ(feed_whole(at_limit + "\n").result, SseBuffer::Result::Overflow);
  // Events that came before the flood are still handled.
  Fed f = feed_pieces({"data: a\n\n" + std::string(kSseBufferMax + 10, 'z') + "\n\ndata: b\n\n"});
  // The run of z is measured before it is stored, so feeding ends there and "data: b" is never
  // reached.
  EXPECT_EQ(f.result, SseBuffer::Result::Overflow);
  EXPECT_EQ(f.events, (Events{{"message", "a"}}));
  // Many small events in one large piece are not a flood.
  std::string many;
  while (many.size() < 3 * kSseBufferMax) many += "event: mail\ndata: {}\n\n";
  // The buffer is emptied after each block, so the limit applies to one block and not to the
  // piece, which is three times as large.
  Fed m = feed_whole(many);
  EXPECT_EQ(m.result, SseBuffer::Result::Ok);
  // One event is 22 bytes: 12 for the event line, 9 for the data line and 1 for the blank line.
  EXPECT_EQ(m.events.size(), many.size() / 22);
}

TEST(SseParser, StopsWhenAsked) {
  SseBuffer buf;
  int blocks = 0;
  // The count is 1 after the first block, so the callback answers false at once and the second
  // block in the same piece is not delivered.
  auto r = buf.feed("data: 1\n\ndata: 2\n\n", [&](std::string_view) { return ++blocks < 1; });
  EXPECT_EQ(r, SseBuffer::Result::Stopped);
  EXPECT_EQ(blocks, 1);
}

}  // namespace
}  // namespace orvane
