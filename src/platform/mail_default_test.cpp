// The default mail program: which programs are tried, in order, and what
// GIO's default mailto handler reads as.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/mail_default.h"

namespace orvane {
namespace {

TEST(MailDefaults, TheDesktopSettingsComeBeforeXdgMimeAndNothingRunsWithoutThem) {
  using Set = std::set<std::string>;
  auto with = [](Set s) { return [s](const std::string& p) { return s.count(p) > 0; }; };
  auto cmds = mail_defaults_commands("com.orvane.desktop.desktop", with({"xdg-mime", "gnome-control-center"}));
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], (std::vector<std::string>{"gnome-control-center", "default-apps"}));
  EXPECT_EQ(cmds[1], (std::vector<std::string>{"xdg-mime", "default", "com.orvane.desktop.desktop", "x-scheme-handler/mailto"}));
  EXPECT_TRUE(mail_defaults_commands("x.desktop", with({})).empty());
  EXPECT_TRUE(startup_settings_commands(with({"xdg-mime"})).empty());
}

TEST(MailDefaults, StatusFollowsTheMailtoHandlerAndIsUnknownForAStorePackage) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orvane-mailto-" + std::to_string(::getpid()));
  fs::create_directories(dir / "applications");
  std::ofstream(dir / "applications/com.orvane.desktop.desktop")
      << "[Desktop Entry]\nType=Application\nName=Orvane\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n";
  std::ofstream(dir / "applications/other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n";
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::ofstream(dir / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=other.desktop\n";
  EXPECT_EQ(mail_default_status("com.orvane.desktop.desktop", "portable"), std::optional<bool>(false));
  EXPECT_EQ(mail_default_status("com.orvane.desktop.desktop", "store"), std::nullopt);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
