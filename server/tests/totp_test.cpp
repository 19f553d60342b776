// One-time codes against the RFC 6238 reference values.
#include <gtest/gtest.h>

#include "util/text.h"
#include "util/totp.h"

namespace {

TEST(Totp, Rfc6238Sha1Vectors) {
  // The key is the 20 ASCII bytes themselves, not Base32 text.
  const std::string key = "12345678901234567890";
  struct Case {
    int64_t seconds;
    const char* code;
  } cases[] = {{59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
               {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"}};
  for (auto& c : cases) {
    // totp_step takes milliseconds: 59 s falls into step 1 of 30 seconds. Codes are compared as
    // text, so the leading zero of "07081804" counts.
    EXPECT_EQ(ov::hotp(key, ov::totp_step(c.seconds * 1000), 8), c.code) << c.seconds;
    // The six-digit code is the same number cut to fewer digits, hence the tail of the eight-digit
    // one: 94287082 gives 287082.
    EXPECT_EQ(ov::totp(key, c.seconds * 1000), std::string(c.code).substr(2)) << c.seconds;
  }
}

TEST(Totp, AcceptsOneStepEitherSideOnly) {
  const std::string key = "12345678901234567890";
  // 1234567890 is a multiple of 30, so now is the first millisecond of a step, and the offsets
  // below land exactly one and three steps away.
  int64_t now = 1234567890LL * 1000;
  std::string prev = ov::totp(key, now - 30000), cur = ov::totp(key, now), next = ov::totp(key, now + 30000);
  // A match reports the step it was found in, not just success.
  EXPECT_EQ(ov::totp_match(key, cur, now), ov::totp_step(now));
  EXPECT_TRUE(ov::totp_match(key, prev, now));
  EXPECT_TRUE(ov::totp_match(key, next, now));
  EXPECT_FALSE(ov::totp_match(key, ov::totp(key, now - 90000), now));
  EXPECT_FALSE(ov::totp_match(key, "12345", now));
  EXPECT_FALSE(ov::totp_match(key, "abcdef", now));
}

TEST(Base32, Rfc4648VectorsAndRoundTrip) {
  // Six bytes are 48 bits and need ten characters; the encoder leaves out the "=" padding, while
  // the decoder below accepts it.
  EXPECT_EQ(ov::base32_encode("foobar"), "MZXW6YTBOI");
  EXPECT_EQ(ov::base32_encode("f"), "MY");
  EXPECT_EQ(ov::base32_decode("MZXW6YTBOI======").value(), "foobar");
  EXPECT_EQ(ov::base32_decode("mzxw6ytboi").value(), "foobar");
  EXPECT_FALSE(ov::base32_decode("MZXW1").has_value());  // 1 is not in the alphabet
  std::string bytes = "\x00\xff\x10 binary \x7f";
  EXPECT_EQ(ov::base32_decode(ov::base32_encode(bytes)).value(), bytes);
}

TEST(Text, AccountIdsAndAddresses) {
  EXPECT_TRUE(ov::is_account_id("abcd-1234"));
  EXPECT_FALSE(ov::is_account_id("abc1234"));            // 7 characters
  EXPECT_FALSE(ov::is_account_id(std::string(65, 'a')));
  // Ten characters long, so it is the underscore that is refused, not the length.
  EXPECT_FALSE(ov::is_account_id("abcd_12345"));
  EXPECT_TRUE(ov::looks_like_address("deniz@orvane.test"));
  EXPECT_FALSE(ov::looks_like_address("deniz@@orvane.test"));
  EXPECT_FALSE(ov::looks_like_address("deniz@orvane"));
  EXPECT_FALSE(ov::looks_like_address("de niz@orvane.test"));
  // Parts compare as numbers: 50 is above 9, though as text "5" sorts before "9". A missing part
  // counts as 0.
  EXPECT_EQ(ov::compare_versions("1.0.50", "1.0.9"), 1);
  EXPECT_EQ(ov::compare_versions("1.0", "1.0.0"), 0);
  // The literals are split because b and a are hex digits and would be read into the escape before
  // them. The invalid byte becomes U+FFFD.
  EXPECT_EQ(ov::sanitize_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
