#pragma once
// One running program per user (per configuration folder): the first start
// becomes the primary instance; a later start hands its words and working
// directory to it and ends. The desktop shell does this through GApplication's
// command-line hand-over on the D-Bus session bus; the development web shell
// through a socket in the configuration folder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// What a later start handed over: its words (without the program name) and
// the directory it was started in.
struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};
using SecondStartHandler = std::function<void(SecondStart)>;

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // From now on later starts are handed to `handler` (the D-Bus form calls it
  // in the GLib main context, the socket form on a thread of its own).
  virtual void serve(SecondStartHandler handler) = 0;
};

struct InstanceClaim {
  // Null when this start handed its command line to the running program; its
  // exit code is then `exit_code`.
  std::unique_ptr<InstanceGuard> primary;
  int exit_code = 0;
};

// The bus name a configuration folder's program owns: `identifier` for the
// usual folder, a name of its own for a folder chosen by a development setting.
std::string instance_app_id(const std::string& identifier, const std::string& config_dir, bool default_dir);

// Claims `app_id` on the session bus, or hands argv over to its owner. Without
// a session bus every start is a primary.
InstanceClaim claim_instance_dbus(const std::string& app_id, int argc, char** argv);

// The socket of the configuration folder (a shorter one in XDG_RUNTIME_DIR
// when the folder's path is too long for a socket address).
std::string instance_socket_path(const std::string& config_dir);

// The same over a Unix socket at `path`: a socket nobody answers on is taken
// over; only a peer of the same user is listened to.
InstanceClaim claim_instance_socket(const std::string& path, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace orvane
