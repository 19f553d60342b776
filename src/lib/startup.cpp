/*
 * Sorts the arguments in one pass into the hidden flag, development options and launch words, and
 * reports a bad option value in the result instead of throwing.
 */
#include "lib/startup.h"

namespace orvane {

StartArgs parse_start_args(const std::vector<std::string>& args, bool development) {
  StartArgs s;
  for (const auto& a : args) {
    if (a == "--hidden") {
      s.hidden = true;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      if (development) {
        if (a.rfind("--shell=", 0) == 0) {
          s.shell = a.substr(8);
          // The bad value stays in shell, so a caller must look at error first.
          if (s.shell != "gtk" && s.shell != "web") s.error = "--shell must be gtk or web";
        } else if (a.rfind("--listen=", 0) == 0) {
          s.listen = a.substr(9);
        } else if (a == "--automation") {
          s.automation = true;
        }
      }
      continue;  // every other --word is ignored
    }
    // A single dash is not enough for an option: -hidden ends up here.
    s.words.push_back(a);
  }
  return s;
}

}  // namespace orvane
