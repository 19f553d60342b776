#include "platform/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/bounded_json.h"

namespace orvane {

namespace {

std::string fnv_hex(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// ---- D-Bus: GApplication's command-line hand-over ----

class DbusGuard final : public InstanceGuard {
 public:
  explicit DbusGuard(GApplication* app) : app_(app) {
    g_signal_connect(app_, "command-line", G_CALLBACK(&DbusGuard::on_command_line), this);
  }
  ~DbusGuard() override { g_object_unref(app_); }
  void serve(SecondStartHandler handler) override { handler_ = std::move(handler); }

 private:
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
    auto* me = static_cast<DbusGuard*>(self);
    SecondStart s;
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    for (int i = 1; i < argc; ++i) s.args.emplace_back(argv[i]);
    g_strfreev(argv);
    if (const gchar* cwd = g_application_command_line_get_cwd(line)) s.cwd = cwd;
    if (me->handler_) me->handler_(std::move(s));
    return 0;
  }

  GApplication* app_;
  SecondStartHandler handler_;
};

// ---- A Unix socket in the configuration folder ----

constexpr std::size_t kMessageMax = 4u * 1024 * 1024;  // beyond any command line
constexpr int kPeerTimeoutSeconds = 5;

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer ends its side; false past `limit` bytes or on an error.
bool read_all(int fd, std::string* out, std::size_t limit) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
    if (out->size() > limit) return false;
  }
}

bool fill_address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

class SocketGuard final : public InstanceGuard {
 public:
  SocketGuard(int listen_fd, std::string path) : fd_(listen_fd), path_(std::move(path)) {}
  ~SocketGuard() override {
    stopping_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  void serve(SecondStartHandler handler) override {
    thread_ = std::thread([this, handler = std::move(handler)] {
      while (!stopping_.load()) {
        int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          break;
        }
        take(peer, handler);
        ::close(peer);
      }
    });
  }

 private:
  static void take(int peer, const SecondStartHandler& handler) {
    if (!same_user(peer)) return;
    set_timeouts(peer, kPeerTimeoutSeconds);
    std::string text;
    if (!read_all(peer, &text, kMessageMax)) return;
    ParsedJson msg = parse_bounded_json(text);
    if (!msg.ok() || !msg.value.is_object()) return;
    const auto& args = msg.value["args"];
    const auto& cwd = msg.value["cwd"];
    if (!args.is_array() || !cwd.is_string()) return;
    SecondStart s;
    s.cwd = cwd.get<std::string>();
    for (const auto& a : args) {
      if (!a.is_string()) return;
      s.args.push_back(a.get<std::string>());
    }
    handler(std::move(s));
    write_all(peer, "ok\n");
  }

  int fd_;
  std::string path_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Hands the words to the program listening at `addr`; -1 when nobody listens
// there, else the exit code of this start.
int hand_over(const sockaddr_un& addr, const std::vector<std::string>& args, const std::string& cwd) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  set_timeouts(fd, 30);
  nlohmann::json msg{{"args", args}, {"cwd", cwd}};
  std::string answer;
  bool ok = same_user(fd) && write_all(fd, msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) &&
            ::shutdown(fd, SHUT_WR) == 0 && read_all(fd, &answer, 64) && answer == "ok\n";
  ::close(fd);
  if (!ok) std::fprintf(stderr, "orvane: the running program did not take the command line\n");
  return ok ? 0 : 1;
}

void make_private_dirs(const std::string& dir) {
  for (std::size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    ::mkdir(dir.substr(0, at).c_str(), 0700);
  }
}

}  // namespace

std::string instance_app_id(const std::string& identifier, const std::string& config_dir, bool default_dir) {
  if (default_dir) return identifier;
  return identifier + ".dev_" + fnv_hex(config_dir);
}

InstanceClaim claim_instance_dbus(const std::string& app_id, int argc, char** argv) {
  InstanceClaim claim;
  if (!g_application_id_is_valid(app_id.c_str())) return claim;
  GApplication* app = g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    // The name could not be had: run on, as the only program we know of.
    std::fprintf(stderr, "orvane: %s\n", error ? error->message : "single instance unavailable");
    g_clear_error(&error);
    claim.primary = std::make_unique<DbusGuard>(app);
    return claim;
  }
  if (g_application_get_is_remote(app)) {
    claim.exit_code = g_application_run(app, argc, argv);
    g_object_unref(app);
    return claim;
  }
  claim.primary = std::make_unique<DbusGuard>(app);
  return claim;
}

std::string instance_socket_path(const std::string& config_dir) {
  std::string path = config_dir + "/instance.sock";
  if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/orvane-" + fnv_hex(config_dir) + ".sock";
  return path;  // too long: no hand-over
}

InstanceClaim claim_instance_socket(const std::string& path, const std::vector<std::string>& args, const std::string& cwd) {
  InstanceClaim claim;
  sockaddr_un addr{};
  auto dir = path.substr(0, path.rfind('/'));
  make_private_dirs(dir);
  int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int fd = -1;
  if (fill_address(path, &addr) && lock >= 0 && ::flock(lock, LOCK_EX) == 0) {
    // Under the lock, so that two first starts cannot both become the primary.
    int handed = hand_over(addr, args, cwd);
    if (handed >= 0) {
      ::close(lock);
      claim.exit_code = handed;
      return claim;
    }
    ::unlink(path.c_str());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    mode_t old = ::umask(0077);
    bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0;
    ::umask(old);
    if (!bound && fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (lock >= 0) ::close(lock);
  if (fd < 0) {
    std::fprintf(stderr, "orvane: no single-instance socket at %s\n", path.c_str());
    // Still the primary: later starts simply run as programs of their own.
    struct Nothing final : InstanceGuard {
      void serve(SecondStartHandler) override {}
    };
    claim.primary = std::make_unique<Nothing>();
    return claim;
  }
  claim.primary = std::make_unique<SocketGuard>(fd, path);
  return claim;
}

}  // namespace orvane
