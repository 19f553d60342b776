/*
 * Checks what the program settles at start-up: the command line, the built-in configuration and
 * which windows may use which shell operations. Most tests walk a table of cases and name the
 * failing one in the message. The configuration tests pass in their own environment lookup, so the
 * variables of the machine that runs them have no effect.
 */
#include "lib/startup.h"

#include <gtest/gtest.h>

#include "lib/config.h"

namespace orvane {
namespace {

// The flag counts wherever it stands but must match exactly, case included. Other arguments with
// two dashes vanish, and the rest become words in their original order. A bare -- is dropped like
// them and does not end the options, as the last case shows.
TEST(StartArgs, HiddenAnywhereAndOnlyExactly) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
    std::vector<std::string> words;
  } cases[] = {
      {{}, false, {}},
      {{"--hidden"}, true, {}},
      {{"mailto:a@b.test", "--hidden"}, true, {"mailto:a@b.test"}},
      {{"--hidden", "/tmp/x.eml", "--other"}, true, {"/tmp/x.eml"}},
      {{"--hiddenx"}, false, {}},
      {{"--hidden=1"}, false, {}},
      {{"--HIDDEN"}, false, {}},
      {{"-hidden"}, false, {"-hidden"}},
      {{"hidden"}, false, {"hidden"}},
      {{"--", "file:///a.eml"}, false, {"file:///a.eml"}},
  };
  for (const auto& c : cases) {
    auto s = parse_start_args(c.args, false);
    EXPECT_EQ(s.hidden, c.hidden) << testing::PrintToString(c.args);
    EXPECT_EQ(s.words, c.words) << testing::PrintToString(c.args);
  }
}

TEST(StartArgs, DevelopmentOptionsOnlyInDevelopmentBuilds) {
  auto dev = parse_start_args({"--shell=web", "--listen=127.0.0.1:9000", "--automation"}, true);
  EXPECT_EQ(dev.shell, "web");
  EXPECT_EQ(dev.listen, "127.0.0.1:9000");
  EXPECT_TRUE(dev.automation);
  // Outside development the same arguments are skipped without an error: shell keeps its default,
  // and they do not turn into launch words.
  auto rel = parse_start_args({"--shell=web", "--automation"}, false);
  EXPECT_EQ(rel.shell, "gtk");
  EXPECT_FALSE(rel.automation);
  EXPECT_FALSE(parse_start_args({"--shell=qt"}, true).error.empty());
}

// An environment in which only HOME is set, so values that depend on other variables fall back to
// their defaults.
std::optional<std::string> env_home_only(const char* n) {
  if (std::string(n) == "HOME") return std::string("/home/u");
  return std::nullopt;
}

TEST(Config, BuiltInValues) {
  std::string err;
  auto c = build_config(&env_home_only, &err);
  ASSERT_TRUE(c) << err;
  EXPECT_EQ(c->identity.version, "1.0.50");
  EXPECT_EQ(c->identity.identifier, "com.orvane.desktop");
  EXPECT_EQ(c->main_window.label, "main");
  EXPECT_EQ(c->main_window.width, 1320);
  EXPECT_EQ(c->main_window.min_height, 620);
  // The main window is configured as hidden at first.
  EXPECT_FALSE(c->main_window.visible);
  // With HOME as the only variable, the file lands under .config in the home directory.
  EXPECT_EQ(c->window_state_file, "/home/u/.config/com.orvane.desktop/.window-state.json");
  // The placeholders in double braces are still unfilled at this point. The service address ends
  // in a slash, so the path is joined without adding one.
  EXPECT_EQ(c->updater.endpoint, c->service_url + "app/update/{{target}}/{{arch}}/{{current_version}}");
}

#ifdef ORVANE_DEVELOPMENT
TEST(Config, ServiceUrlMustBeHttpsUnderV1) {
  // The address needs https, a host and a path ending in /v1/. The last case does end in /v1/, but
  // inside the query, so a test of the ending alone would let it through.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://127.0.0.1:8443/v1/", true},
      {"https://api.example/v1/", true},
      {"http://api.example/v1/", false},
      {"https://api.example/v2/", false},
      {"https://api.example/v1", false},
      {"https:///v1/", false},
      {"https://api.example/v1/?x=/v1/", false},
  };
  for (const auto& c : cases) {
    // Static so that the lambda below can read it without a capture.
    static std::string url;
    url = c.url;
    std::string err;
    auto cfg = build_config([](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "ORVANE_SERVICE_URL") return url;
      if (std::string(n) == "HOME") return std::string("/home/u");
      return std::nullopt;
    }, &err);
    EXPECT_EQ(cfg.has_value(), c.ok) << c.url;
    // A refused address must also leave a message for the user of the result.
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
    }
  }
}
#endif

TEST(Config, NoHomeNoConfiguration) {
  std::string err;
  // With no variable set there is no home directory to build paths from, so the result is empty
  // and the error is filled in.
  EXPECT_FALSE(build_config([](const char*) -> std::optional<std::string> { return std::nullopt; }, &err));
  EXPECT_FALSE(err.empty());
}

// The label main and the prefix msg- are told apart by group: App, Autostart and Notifications go
// to main only, Window to message windows only, and Events to both. The prefix is case-sensitive,
// must stand at the start, so mainmsg- fails, and needs nothing after it, so msg- passes.
TEST(Permissions, ShellOperationsPerWindow) {
  struct Case {
    ShellGroup group;
    const char* label;
    bool allowed;
  } cases[] = {
      {ShellGroup::App, "main", true},           {ShellGroup::App, "msg-1", false},
      {ShellGroup::Autostart, "main", true},     {ShellGroup::Autostart, "msg-1", false},
      {ShellGroup::Events, "main", true},        {ShellGroup::Events, "msg-12", true},
      {ShellGroup::Events, "msg-", true},        {ShellGroup::Events, "other", false},
      {ShellGroup::Events, "Msg-1", false},      {ShellGroup::Notifications, "main", true},
      {ShellGroup::Notifications, "msg-1", false}, {ShellGroup::Window, "msg-3", true},
      {ShellGroup::Window, "main", false},       {ShellGroup::Window, "mainmsg-", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_group_allowed(c.group, c.label), c.allowed) << c.label;
}

}  // namespace
}  // namespace orvane
