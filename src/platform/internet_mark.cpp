#include "platform/internet_mark.h"

#include <sys/xattr.h>

namespace orvane {

void write_internet_mark(const std::string& path, const std::string& origin, const std::string& referrer) {
  setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0);
  if (!referrer.empty()) setxattr(path.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0);
}

}  // namespace orvane
