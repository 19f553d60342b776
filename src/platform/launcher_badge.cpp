#include "platform/launcher_badge.h"

#include <gio/gio.h>

namespace orvane {

namespace {
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kPath = "/com/orvane/desktop/LauncherEntry";
constexpr const char* kXml = R"(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query"><arg name="app_uri" type="s" direction="out"/><arg name="properties" type="a{sv}" direction="out"/></method>
    <signal name="Update"><arg name="app_uri" type="s"/><arg name="properties" type="a{sv}"/></signal>
  </interface>
</node>)";
}  // namespace

struct LauncherBadge::Impl {
  GlibLoop& loop;
  std::string app_uri;
  std::int64_t count = 0;
  bool visible = false;
  bool started = false;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;

  Impl(GlibLoop& l, const std::string& desktop_file) : loop(l), app_uri("application://" + desktop_file) {}

  GVariant* state() const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(visible));
    return g_variant_new("(sa{sv})", app_uri.c_str(), &props);
  }

  void start() {
    started = true;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Docks that start after us ask for the current state.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
          g_dbus_method_invocation_return_value(invocation, static_cast<Impl*>(data)->state());
        },
        nullptr, nullptr, {}};
    object_id = g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
  }

  void set_here(std::int64_t c, bool v) {
    if (!started) start();
    count = c;
    visible = v;
    if (bus) g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, "Update", state(), nullptr);
  }

  ~Impl() {
    if (object_id) g_dbus_connection_unregister_object(bus, object_id);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
  }
};

LauncherBadge::LauncherBadge(GlibLoop& loop, std::string desktop_file)
    : impl_(std::make_unique<Impl>(loop, desktop_file)) {}

LauncherBadge::~LauncherBadge() {
  Impl* impl = impl_.release();
  impl->loop.invoke([impl] { delete impl; });
}

void LauncherBadge::set(std::int64_t count, bool visible) {
  Impl* impl = impl_.get();
  impl->loop.post([impl, count, visible] { impl->set_here(count, visible); });
}

}  // namespace orvane
