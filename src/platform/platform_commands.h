#pragma once
namespace orvane {
class Host;
// The start-with-the-session operations of the window shell (main window only).
void register_autostart_operations(Host& host);
}  // namespace orvane
