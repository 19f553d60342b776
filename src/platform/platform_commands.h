#pragma once
namespace orvane {
class Host;
// The start-with-the-session operations of the window shell (main window only).
void register_autostart_operations(Host& host);
// The install kind and the update check of a copy that does not update itself.
void register_install_commands(Host& host);
}  // namespace orvane
