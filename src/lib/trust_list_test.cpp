/*
 * Checks the trust list at three levels: the address and token rules, the text form with its
 * limits, and TrustStore over an in-memory credential store. Limits are tested on both sides, so a
 * comparison that is off by one fails here. The store tests change data through TrustStore and
 * then often read the stored bytes directly, which shows what was written as well as what a lookup
 * returns. Different token letters tell which of several entries survived.
 */
#include "lib/trust_list.h"

#include <gtest/gtest.h>

#include "lib/credential_store.h"
#include "lib/service_names.h"

namespace orvane {
namespace {

// The default of 43 lies within the accepted 40 to 60, so a test that doesn't care about length
// gets a valid token.
std::string tok(char c, std::size_t n = 43) { return std::string(n, c); }

TEST(TrustList, NormalisesAddresses) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // The pairs cover trimming, the '@' rules, inner spaces and controls, non-ASCII capitals and the
  // byte limit. In the last two, 251 + 4 = 255 is refused and 250 + 4 = 254 is kept.
  const Case cases[] = {
      {"  Deniz@Orvane.TEST \t", "deniz@orvane.test"},
      {"a@b", "a@b"},
      {"@b", std::nullopt},
      {"ab@", std::nullopt},
      {"a@b@c", std::nullopt},
      {"ab", std::nullopt},
      {"a @b", std::nullopt},                          // inner white space
      {"a\xC2\xA0@b", std::nullopt},                   // no-break space inside
      {"\xE3\x80\x80x@y\xE3\x80\x80", "x@y"},          // ideographic spaces trimmed
      {"a\x01@b", std::nullopt},                       // control character
      {"a\xC2\x85@b", std::nullopt},                   // U+0085 (C1 control / white space)
      {"\xC3\x87" "a@b", "\xC3\xA7" "a@b"},            // Ç lower-cased
      {"\xC4\xB0" "a@b", "i\xCC\x87" "a@b"},           // İ
      {std::string(251, 'a') + "@b.c", std::nullopt},  // 255 bytes
      {std::string(250, 'a') + "@b.c", std::string(250, 'a') + "@b.c"},  // 254
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_address(c.in), c.out) << c.in;
}

TEST(TrustList, TokenForm) {
  EXPECT_TRUE(valid_trust_token(tok('a', 40)));
  EXPECT_TRUE(valid_trust_token(tok('Z', 60)));
  // Four groups of ten characters make exactly 40, with each allowed kind present.
  EXPECT_TRUE(valid_trust_token("abcdefghijABCDEFGHIJ0123456789-_-_-_-_-_"));
  EXPECT_FALSE(valid_trust_token(tok('a', 39)));
  EXPECT_FALSE(valid_trust_token(tok('a', 61)));
  // At 40 characters the length is fine, so only the last character can cause the refusal.
  EXPECT_FALSE(valid_trust_token(tok('a', 39) + "."));
  EXPECT_FALSE(valid_trust_token(tok('a', 39) + "="));
}

// Nine lines go in and three come out; each of the others breaks one rule.
TEST(TrustList, ParsesOnlyValidLinesFirstWins) {
  std::string text;
  text += "First@x.test\t" + tok('a') + "\r\n";    // CR LF line end
  text += "no-tab-line\n";
  text += "bad address\t" + tok('b') + "\n";
  text += "first@x.test\t" + tok('c') + "\n";     // same address: the earlier line wins
  text += "short@x.test\t" + tok('d', 39) + "\n";
  text += "dot@x.test\t" + tok('e', 42) + ".\n";
  // The token part is 43 + 1 + 4 = 48 bytes, within the length range, so it is the inner CR that
  // makes it invalid.
  text += "crmid@x.test\t" + tok('f') + "\rjunk\n";
  text += "\xFF" "bad@x.test\t" + tok('g') + "\n";  // invalid UTF-8 replaced: still an address
  text += "last@x.test\t" + tok('h');              // no final line feed
  TrustList list = parse_trust_list(text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], TrustEntry("first@x.test", tok('a')));
  EXPECT_EQ(list[1], TrustEntry("\xEF\xBF\xBD" "bad@x.test", tok('g')));
  EXPECT_EQ(list[2], TrustEntry("last@x.test", tok('h')));
}

TEST(TrustList, LoadsAtMostTen) {
  std::string text;
  // u0 to u11 are all valid, so the limit alone drops u10 and u11.
  for (int i = 0; i < 12; ++i) text += "u" + std::to_string(i) + "@x.test\t" + tok('a') + "\n";
  TrustList list = parse_trust_list(text);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.back().first, "u9@x.test");
}

TEST(TrustList, SerialisesWithinSizeLimit) {
  EXPECT_EQ(serialize_trust_list({{"a@b", tok('a')}}), "a@b\t" + tok('a') + "\n");
  // Lines of 250 + 1 + 60 + 1 = 312 bytes: seven fit in 2400, the eighth is dropped with the rest.
  TrustList big;
  // Each address is 245 + 1 + 4 = 250 bytes. Seven lines take 2184 bytes, and an eighth would make
  // 2496.
  for (int i = 0; i < 10; ++i) big.emplace_back(std::string(245, 'a') + std::to_string(i) + "@x.t", tok('t', 60));
  std::string text = serialize_trust_list(big);
  EXPECT_EQ(text.size(), 7u * 312u);
  EXPECT_EQ(parse_trust_list(text).size(), 7u);
  // Exactly 2400 bytes is still allowed.
  TrustList exact;
  // Each line is 242 + 1 + 56 + 1 = 300 bytes, so eight reach the limit without passing it.
  for (int i = 0; i < 8; ++i) exact.emplace_back(std::string(237, 'a') + std::to_string(i) + "@x.t", tok('t', 56));
  EXPECT_EQ(serialize_trust_list(exact).size(), 2400u);
}

// Each test gets a new fixture and so an empty store. The store must be declared before trust,
// which keeps a reference to it: members are built in this order and destroyed in reverse.
class TrustStoreTest : public ::testing::Test {
 protected:
  // Reads past TrustStore, so the exact stored text can be compared.
  std::optional<std::string> raw() { return store.read_bytes(kCredentialService, kTrustAccount); }
  MemoryCredentialStore store;
  TrustStore trust{store};
};

TEST_F(TrustStoreTest, RememberNormalisesAndLooksUp) {
  trust.remember("  Kaan@Orvane.Test ", tok('k'));
  EXPECT_EQ(trust.lookup("kaan@orvane.test"), tok('k'));
  EXPECT_EQ(trust.lookup("KAAN@orvane.test"), tok('k'));
  EXPECT_EQ(trust.lookup("other@orvane.test"), std::nullopt);
  EXPECT_EQ(raw(), "kaan@orvane.test\t" + tok('k') + "\n");
}

TEST_F(TrustStoreTest, NewestFirstReplacesSameAddressKeepsTen) {
  // Leaves u9 first and u0 last, since each call inserts at the front.
  for (int i = 0; i < 10; ++i) trust.remember("u" + std::to_string(i) + "@x.test", tok('a'));
  // u5 moves to the front with its new token; its old entry goes, so the count stays at ten.
  trust.remember("u5@x.test", tok('b'));
  TrustList list = parse_trust_list(*raw());
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], TrustEntry("u5@x.test", tok('b')));
  trust.remember("new@x.test", tok('c'));
  list = parse_trust_list(*raw());
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].first, "new@x.test");
  EXPECT_EQ(trust.lookup("u0@x.test"), std::nullopt);  // the oldest went
}

TEST_F(TrustStoreTest, BadInputIsNotStoredButListIsRewritten) {
  // A hand-edited entry with a duplicate: the next save writes the normal form.
  store.write_bytes(kCredentialService, kTrustAccount,
                    "a@x.test\t" + tok('a') + "\r\na@x.test\t" + tok('b') + "\ngarbage\n");
  // Two pairs fail on the address and two on the token: one is too short, the other has a good
  // length but a '.' in it.
  for (const auto& [address, token] : {std::pair<std::string, std::string>{"a@@x.test", tok('c')},
                                       {"b@x.test@", tok('c')},
                                       {"b@x.test", tok('c', 39)},
                                       {"b@x.test", tok('c', 40) + "."}}) {
    trust.remember(address, token);
  }
  // The first token of the duplicate address survives, the CR is gone and the garbage line has
  // been dropped.
  EXPECT_EQ(raw(), "a@x.test\t" + tok('a') + "\n");
}

TEST_F(TrustStoreTest, ForgetOneAllAndNothing) {
  trust.forget(std::nullopt);  // no entry: nothing is written
  EXPECT_EQ(store.writes(), 0);
  trust.remember("a@x.test", tok('a'));
  trust.remember("b@x.test", tok('b'));
  trust.forget(std::string("a@@x.test"));  // not an address: nothing removed
  EXPECT_EQ(parse_trust_list(*raw()).size(), 2u);
  // The argument is normalised too, so a leading space and capitals still match the stored entry.
  trust.forget(std::string(" A@X.test"));
  EXPECT_EQ(trust.lookup("a@x.test"), std::nullopt);
  EXPECT_EQ(trust.lookup("b@x.test"), tok('b'));
  trust.forget(std::nullopt);
  EXPECT_EQ(raw(), std::nullopt);  // an empty list deletes the entry
}

// No call may let an exception out when the store fails. The last forget() has no expectation of
// its own; returning is the test.
TEST_F(TrustStoreTest, StoreFailuresAreIgnored) {
  store.set_failing(true);
  trust.remember("a@x.test", tok('a'));
  EXPECT_EQ(trust.lookup("a@x.test"), std::nullopt);
  trust.forget(std::nullopt);
}

}  // namespace
}  // namespace orvane
