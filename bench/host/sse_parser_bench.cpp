// Throughput of the event-stream reader on the shapes the service sends.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/sse_parser.h"

namespace {

// Every fifth block is a keep-alive comment and the others are mail events. Only whole blocks are
// added, so the result may run past bytes by part of one block.
std::string stream(const std::string& eol, std::size_t bytes) {
  std::string s;
  int i = 0;
  while (s.size() < bytes) {
    if (++i % 5 == 0) {
      s += ": keep-alive" + eol + eol;
    } else {
      s += "event: mail" + eol + "data: {\"account\":\"acc-" + std::to_string(i % 7) +
           "-0123456789\",\"type\":\"new\"}" + eol + eol;
    }
  }
  return s;
}

void feed_in_pieces(benchmark::State& state, const std::string& s) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  std::size_t blocks = 0;
  for (auto _ : state) {
    // A new buffer for each pass, so no partial block carries over from the pass before.
    orvane::SseBuffer buf;
    for (std::size_t at = 0; at < s.size(); at += piece) {
      // substr shortens the last piece when fewer than piece bytes remain.
      buf.feed(std::string_view(s).substr(at, piece), [&](std::string_view block) {
        benchmark::DoNotOptimize(orvane::parse_event_block(block));
        ++blocks;
        return true;
      });
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}

void BM_SseLf(benchmark::State& state) {
  // Static, so the text is built once although the library may call this function several times.
  static const std::string s = stream("\n", 1 << 20);
  feed_in_pieces(state, s);
}
void BM_SseCrLf(benchmark::State& state) {
  static const std::string s = stream("\r\n", 1 << 20);
  feed_in_pieces(state, s);
}
// Data without blank lines up to the bound: the cost of a flood.
void BM_SseFlood(benchmark::State& state) {
  static const std::string s(orvane::kSseBufferMax, 'x');
  feed_in_pieces(state, s);
}

}  // namespace

// The argument is the piece size in bytes; 1 splits the input at every possible place, line ends
// included.
BENCHMARK(BM_SseLf)->Arg(1)->Arg(64)->Arg(16384);
BENCHMARK(BM_SseCrLf)->Arg(16384);
BENCHMARK(BM_SseFlood)->Arg(16384);
BENCHMARK_MAIN();
