// The proposed file name of a download, cleaned as the host's save dialog cleans it.
#include <gtest/gtest.h>

#include "orvane/file_name.h"

namespace {

TEST(FileName, CleaningTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"rapor.pdf", "rapor.pdf"},
      {"CON.txt", "_CON.txt"},
      {"con", "_con"},
      {"Lpt9.tar.gz", "_Lpt9.tar.gz"},
      {"COM0.txt", "COM0.txt"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"a:b?.txt ", "a_b_.txt"},
      {"", "ek"},
      {"...", "ek"},
      {" . . ", "ek"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"\"quoted\" <x>|*\\.doc", "_quoted_ _x____.doc"},
      {"line\r\nbreak\t.txt", "line__break_.txt"},
      {"c1\xc2\x85\xc2\x9f.txt", "c1__.txt"},
      {"\xe3\x80\x80 Ağustos Faturası.pdf\xe3\x80\x80", "Ağustos Faturası.pdf"},
      {"ad\xe3\x80\x80.", "ad\xe3\x80\x80"},
      {"bad\xff\xfe.bin", "bad\xef\xbf\xbd\xef\xbf\xbd.bin"},
      {std::string(200, 'a') + ".pdf", std::string(180, 'a')},
      {std::string(179, 'a') + "ğğ", std::string(179, 'a') + "ğ"},
  };
  for (auto& c : cases) EXPECT_EQ(orvane::clean_file_name(c.in), c.out) << "[" << c.in << "]";
}

}  // namespace
