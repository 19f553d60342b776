#include "platform/install_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvane {
namespace {

TEST(InstallKind, FromTheFacts) {
  auto file = std::filesystem::temp_directory_path() / "orvane-test.AppImage";
  std::ofstream(file) << "x";
  struct Case {
    InstallFacts facts;
    const char* kind;
  } cases[] = {
      {{false, "", "/usr/bin/orvane"}, "portable"},
      {{true, "", "/app/bin/orvane"}, "store"},
      {{true, file.string(), "/tmp/.mount/orvane"}, "store"},  // a store package wins
      {{false, file.string(), "/tmp/.mount/orvane"}, "installer"},
      {{false, "/nonexistent/x.AppImage", "/tmp/.mount/orvane"}, "portable"},
      {{false, "relative.AppImage", "/tmp/.mount/orvane"}, "portable"},
  };
  for (const auto& c : cases) EXPECT_EQ(install_kind_of(c.facts), c.kind) << c.facts.appimage;
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace orvane
