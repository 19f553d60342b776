#include "platform/restart.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace orvane {

std::vector<std::string> restart_options(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (a.rfind("--", 0) == 0 && a != "--hidden") out.push_back(a);
  return out;
}

std::vector<std::string> own_words() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}

bool start_after_exit(const std::string& program, const std::vector<std::string>& args) {
  // Everything the child needs is made before fork: after it, in a process
  // with many threads, the child may only make async-signal-safe calls.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int max_fd = static_cast<int>(std::min<long>(::sysconf(_SC_OPEN_MAX), 65536));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::setsid();
    // Nothing of the old program may stay open in the waiting child (a
    // listening socket would keep its port from the new one): only the pipe's
    // read end is kept, as descriptor 3.
    if (::dup2(fds[0], 3) < 0) ::_exit(127);
    if (::close_range(4, ~0u, 0) != 0) {
      for (int fd = 4; fd < max_fd; ++fd) ::close(fd);
    }
    // The write end stays open in the old program until it ends: end of file
    // here means it is gone and has let go of its window, its single-instance
    // claim and its files.
    char c;
    ssize_t r;
    do r = ::read(3, &c, 1);
    while (r > 0 || (r < 0 && errno == EINTR));
    ::close(3);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  // fds[1] is kept open on purpose, and closed by the end of this process.
  return true;
}

}  // namespace orvane
