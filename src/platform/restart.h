#pragma once
// Starting the program again once this process has ended: after an update has
// replaced the AppImage, the new file is started with this start's options.
#include <string>
#include <vector>

namespace orvane {

// The options of this start (words beginning with "--") without --hidden:
// the window comes back, and launch words are not handled twice.
std::vector<std::string> restart_options(const std::vector<std::string>& args);
// This process's own words, read from /proc/self/cmdline (without the program).
std::vector<std::string> own_words();

// Starts `program` with `args` as soon as this process has ended, from a
// child that waits for it. False when the child could not be made.
bool start_after_exit(const std::string& program, const std::vector<std::string>& args);

}  // namespace orvane
