#pragma once
// Demo accounts with realistic, deterministic mailboxes (--demo).
#include <ostream>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

struct DemoAccount {
  std::string email, password, display_name;
  bool two_step = false;
  bool created = false;  // false when it already existed
  int messages = 0;
};

struct DemoInfo {
  std::vector<DemoAccount> accounts;
  std::string totp_secret;
  std::vector<std::string> backup_codes;
};

extern const char* const kDemoTotpSecret;
const std::vector<std::string>& demo_backup_codes();

// Creates the demo accounts that do not exist yet. Message dates count back from the day
// named by ORVANE_DEMO_ANCHOR (YYYY-MM-DD), else from the server clock's current day.
DemoInfo seed_demo(Db& db);
void print_demo_info(const DemoInfo& info, std::ostream& out);

}  // namespace ov
