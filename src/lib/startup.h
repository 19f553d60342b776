#pragma once
// Reading the process's command line.
#include <string>
#include <vector>

namespace orvane {

struct StartArgs {
  bool hidden = false;          // some argument is exactly --hidden
  std::string shell = "gtk";    // --shell=gtk|web (development builds)
  std::string listen;           // --listen=127.0.0.1:PORT (web shell)
  bool automation = false;      // --automation (development builds)
  std::vector<std::string> words;  // everything that is not a --word: launch requests
  std::string error;            // a development option with a bad value
};

// argv without the program name.
StartArgs parse_start_args(const std::vector<std::string>& args, bool development);

}  // namespace orvane
