// What a start after an update is given: this start's options, without --hidden and without
// the launch words that the first start already handled.
#include "platform/restart.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Restart, KeepsTheOptionsOfThisStartOnly) {
  using V = std::vector<std::string>;
  struct Case {
    V args, want;
  } cases[] = {
      {{}, {}},
      {{"--shell=web", "--listen=127.0.0.1:0"}, {"--shell=web", "--listen=127.0.0.1:0"}},
      {{"--hidden"}, {}},
      {{"mailto:a@orvane.test", "--hidden", "/tmp/x.eml", "--automation"}, {"--automation"}},
      {{"-x", "file:///tmp/a.eml"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(restart_options(c.args), c.want);
}

}  // namespace
}  // namespace orvane
