#pragma once
namespace orvane {
class Host;
class Desktop;
// The start-with-the-session operations of the window shell (main window only).
void register_autostart_operations(Host& host);
// The install kind and the update check of a copy that does not update itself.
void register_install_commands(Host& host);
// notify_mail, set_unread and the tray icon (through the host's create_tray).
// `desktop` must outlive the host's event loop.
void register_desktop_commands(Host& host, Desktop& desktop);
// The window shell's notification operations (main window only), shown
// through the same desktop.
void register_notification_operations(Host& host, Desktop& desktop);
}  // namespace orvane
