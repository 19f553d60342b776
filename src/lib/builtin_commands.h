#pragma once
// Registration of the host's own commands, by area.
namespace orvane {

class Host;

// The window manager: message and compose windows, the main window, the quit gate.
void register_window_commands(Host& host);
// The window shell's own operations reachable from pages (version, autostart,
// events, title, the link facility; the notification operations are the
// desktop services').
void register_shell_operations(Host& host);

}  // namespace orvane
