// Minisign verification against signatures made by Debian's minisign.
#include "lib/minisign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/base64.h"
#include "lib/minisign_fixture.h"

namespace orvane {
namespace {

using namespace fixture;

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The other key's bytes under this key's id: the ids agree, the signature does not.
MinisignKey impostor() {
  MinisignKey k = *parse_minisign_key(kOtherKey);
  k.key_id = parse_minisign_key(kKey)->key_id;
  return k;
}

TEST(Minisign, KeysAreReadFromTheFileTheKeyLineOrTheBuildSetting) {
  auto k = parse_minisign_key(kKey);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->key_id[0], 0xA6);  // the id is kept as minisign stores it (the comment shows it reversed)
  auto line = parse_minisign_key("RWSmxX482VPI2jyrIgLVCK2mevfNrLgTaHNErx+Mv0Ks11nK99se6fJL");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->public_key, k->public_key);
  std::string setting = encode_base64(kKey);
  EXPECT_EQ(setting.size(), 152u);
  auto from_setting = parse_minisign_key_setting(setting);
  ASSERT_TRUE(from_setting);
  EXPECT_EQ(from_setting->public_key, k->public_key);
  for (const char* bad : {"", "RWSmxX48", "untrusted comment: x\nnot base64!\n", "a\nb\nc\n",
                          // a key line of another algorithm
                          "untrusted comment: x\nQWFtxX482VPI2jyrIgLVCK2mevfNrLgTaHNErx+Mv0Ks11nK99se6fJL\n"})
    EXPECT_FALSE(parse_minisign_key(bad)) << bad;
  EXPECT_FALSE(parse_minisign_key_setting("not base64"));
}

TEST(Minisign, SignaturesAreCheckedAgainstTheKeyTheBytesAndTheTrustedComment) {
  const MinisignKey key = *parse_minisign_key(kKey);
  const MinisignKey other = *parse_minisign_key(kOtherKey);
  std::string prehashed_crlf;
  for (char ch : std::string(kPrehashed)) prehashed_crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  struct Case {
    const char* name;
    MinisignKey key;
    std::string signature;
    std::string data;
    SignatureCheck want;
  } cases[] = {
      {"prehashed, good", key, kPrehashed, kData, SignatureCheck::Good},
      {"plain, good", key, kPlain, kData, SignatureCheck::Good},
      {"prehashed, CRLF line ends", key, prehashed_crlf, kData, SignatureCheck::Good},
      {"prehashed, tampered file", key, kPrehashed, "Orvane 1.0.52\n", SignatureCheck::BadSignature},
      {"plain, tampered file", key, kPlain, "Orvane 1.0.51 \n", SignatureCheck::BadSignature},
      {"prehashed, one byte missing", key, kPrehashed, "Orvane 1.0.51", SignatureCheck::BadSignature},
      {"another key", other, kPrehashed, kData, SignatureCheck::OtherKey},
      {"another key under this key's id", impostor(), kPrehashed, kData, SignatureCheck::BadSignature},
      {"trusted comment changed", key, replaced(kPrehashed, "file:Orvane-1.0.51", "file:Orvane-9.9.99"), kData,
       SignatureCheck::BadTrustedComment},
      {"plain, trusted comment changed", key, replaced(kPlain, "timestamp:1767139200", "timestamp:1767139201"), kData,
       SignatureCheck::BadTrustedComment},
      {"empty", key, "", kData, SignatureCheck::Malformed},
      {"three lines", key, std::string(kPrehashed).substr(0, std::string(kPrehashed).rfind("XiCu")), kData,
       SignatureCheck::Malformed},
      {"signature line not Base64", key, replaced(kPrehashed, "RUSmxX48", "RUSmxX4*"), kData, SignatureCheck::Malformed},
      {"signature line too short", key, replaced(kPrehashed, "DLTX73GHwg=", "DLTX73G"), kData, SignatureCheck::Malformed},
      {"unknown algorithm", key, replaced(kPrehashed, "RUSmxX48", "QUSmxX48"), kData, SignatureCheck::Malformed},
      {"no trusted comment line", key, replaced(kPrehashed, "trusted comment: ", "comment: "), kData,
       SignatureCheck::Malformed},
      {"global signature cut", key, replaced(kPrehashed, "kDnlDg==", ""), kData, SignatureCheck::Malformed},
      {"a public key instead of a signature", key, kKey, kData, SignatureCheck::Malformed},
  };
  namespace fs = std::filesystem;
  fs::path file = fs::temp_directory_path() / ("orvane-minisign-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    EXPECT_EQ(verify_minisign(c.key, c.signature, c.data), c.want) << c.name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.data;
    EXPECT_EQ(verify_minisign_file(c.key, c.signature, file.string()), c.want) << c.name << " (file)";
  }
  fs::remove(file);
  EXPECT_EQ(verify_minisign_file(key, kPrehashed, "/nonexistent/orvane.AppImage"), SignatureCheck::BadSignature);
}

}  // namespace
}  // namespace orvane
