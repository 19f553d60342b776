#pragma once
#include <memory>
#include <string>

#include "shell/shell.h"

namespace orvane {

class Host;

struct GtkShellOptions {
  bool automation = false;
};
// Returns nullptr when the toolkit cannot start (no display).
std::unique_ptr<Shell> make_gtk_shell(Host& host, const GtkShellOptions& options);

#ifdef ORVANE_DEVELOPMENT
// Serves the pages over HTTP on a loopback address ("127.0.0.1:0" picks a port).
std::unique_ptr<Shell> make_web_shell(Host& host, const std::string& listen);
#endif

}  // namespace orvane
