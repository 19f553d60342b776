#include "platform/secret_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/service_commands.h"
#include "lib/service_names.h"

namespace orvane {
namespace {

// Runs against the Secret Service of the session bus; scripts/with-keyring.sh
// provides a private, unlocked one.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!secret_service_available()) GTEST_SKIP() << "no Secret Service on the session bus (use scripts/with-keyring.sh)";
    store = make_secret_service_store();
    // Each test starts from an empty entry set of its own service name.
    store->remove(service, "a");
    store->remove(service, "b");
  }
  void TearDown() override {
    if (store) {
      store->remove(service, "a");
      store->remove(service, "b");
    }
  }
  const std::string service = "Orvane Test Ş " + std::to_string(::getpid());
  std::unique_ptr<CredentialStore> store;
};

TEST_F(SecretStoreTest, TextAndBytesRoundTrip) {
  EXPECT_EQ(store->read_text(service, "a"), std::nullopt);
  ASSERT_TRUE(store->write_text(service, "a", "oturum-çğ"));
  EXPECT_EQ(store->read_text(service, "a"), "oturum-çğ");
  ASSERT_TRUE(store->write_text(service, "a", "yeni"));  // replaces
  EXPECT_EQ(store->read_text(service, "a"), "yeni");
  const std::string bytes("a\tb\n\xFF\x00z", 7);
  ASSERT_TRUE(store->write_bytes(service, "b", bytes));
  EXPECT_EQ(store->read_bytes(service, "b"), bytes);
  EXPECT_EQ(store->read_text(service, "a"), "yeni");  // accounts do not collide
  EXPECT_TRUE(store->remove(service, "a"));
  EXPECT_FALSE(store->remove(service, "a"));
  EXPECT_EQ(store->read_text(service, "a"), std::nullopt);
}

TEST_F(SecretStoreTest, SizeLimitCheckedByUs) {
  EXPECT_TRUE(store->write_text(service, "a", std::string(1280, 'x')));   // 2560 bytes as UTF-16
  EXPECT_FALSE(store->write_text(service, "a", std::string(1281, 'x')));
  EXPECT_EQ(store->read_text(service, "a"), std::string(1280, 'x'));     // the refused value left the old one
  EXPECT_TRUE(store->write_bytes(service, "b", std::string(2560, 'y')));
  EXPECT_FALSE(store->write_bytes(service, "b", std::string(2561, 'y')));
}

TEST_F(SecretStoreTest, SessionSurvivesANewStore) {
  // Uses the program's own entry names: only inside a throw-away keyring.
  const char* own = std::getenv("ORVANE_IN_KEYRING");
  if (!own || std::string(own) != "1") GTEST_SKIP() << "needs scripts/with-keyring.sh";
  ASSERT_TRUE(store->write_text(kCredentialService, kSessionAccount, "SESSION-1"));
  auto again = make_credential_store();
  EXPECT_STREQ(again->kind(), "secret-service");
  EXPECT_EQ(read_stored_session(*again), "SESSION-1");
  store->remove(kCredentialService, kSessionAccount);
  EXPECT_EQ(read_stored_session(*again), std::nullopt);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST(CredentialStoreChoice, MemoryWhenNoSessionBus) {
  auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto bus = keep("DBUS_SESSION_BUS_ADDRESS"), runtime = keep("XDG_RUNTIME_DIR");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  auto store = make_credential_store();
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
  if (runtime) setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
  EXPECT_STREQ(store->kind(), "memory");
  EXPECT_TRUE(store->write_text("s", "a", "v"));
  EXPECT_EQ(store->read_text("s", "a"), "v");
}

}  // namespace
}  // namespace orvane
