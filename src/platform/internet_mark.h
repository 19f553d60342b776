#pragma once
// The mark that tells other programs a saved file came from the internet:
// the extended attributes browsers write on downloads.
#include <string>

namespace orvane {

// Writes user.xdg.origin.url and user.xdg.referrer.url; a file system
// without user attributes leaves the file unmarked, which is no error.
void write_internet_mark(const std::string& path, const std::string& origin, const std::string& referrer);

}  // namespace orvane
