#include "platform/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include "platform/tray_image.h"

namespace orvane {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GdkPixbuf* decode_tray_png() {
  std::string_view png = tray_png();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The item's pixmap form: ARGB32 in network byte order, one entry per size.
GVariant* pixmaps_of(GdkPixbuf* pixbuf) {
  if (!pixbuf) return empty_pixmaps();
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba), stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* px = gdk_pixbuf_read_pixels(rgba);
  GByteArray* argb = g_byte_array_sized_new(static_cast<guint>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * 4;
      guchar out[4] = {p[3], p[0], p[1], p[2]};
      g_byte_array_append(argb, out, 4);
    }
  }
  g_object_unref(rgba);
  GBytes* bytes = g_byte_array_free_to_bytes(argb);
  GVariant* data = g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), bytes, TRUE);
  g_bytes_unref(bytes);
  GVariant* entry = g_variant_new("(ii@ay)", w, h, data);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &entry, 1);
}

}  // namespace

struct Tray::Impl {
  GlibLoop& loop;
  std::string app_id;
  bool xembed;
  TrayHandlers handlers;
  std::string tooltip = "Orvane";
  bool created = false;

  GdkPixbuf* image = nullptr;
  GVariant* pixmaps = nullptr;  // our own reference
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0, own_id = 0, watch_id = 0;
  std::string bus_name;
  bool have_name = false, watcher_there = false;
  DbusmenuServer* menu_server = nullptr;

  GtkStatusIcon* status_icon = nullptr;
  GtkWidget* popup = nullptr;

  Impl(GlibLoop& l, std::string id, bool x) : loop(l), app_id(std::move(id)), xembed(x) {}

  // --- the StatusNotifierItem ------------------------------------------------
  static GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                                gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::string p = name;
    if (p == "Category") return g_variant_new_string("Communications");
    if (p == "Id") return g_variant_new_string(self->app_id.c_str());
    if (p == "Title") return g_variant_new_string("Orvane");
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    // Without a decodable image the application's own icon stands in.
    if (p == "IconName") return g_variant_new_string(self->image ? "" : self->app_id.c_str());
    if (p == "IconPixmap") return g_variant_ref(self->pixmaps);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return empty_pixmaps();
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), self->tooltip.c_str(), "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    return g_variant_new_string("");  // IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName
  }

  static void call_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Only the left click acts; the menu comes from the exported menu, and
    // the middle button and the wheel do nothing.
    if (g_strcmp0(method, "Activate") == 0 && self->handlers.activate) self->handlers.activate();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void emit(const char* signal) {
    if (bus && object_id) g_dbus_connection_emit_signal(bus, nullptr, kItemPath, "org.kde.StatusNotifierItem", signal, nullptr, nullptr);
  }

  void register_with_watcher() {
    if (!have_name || !watcher_there) return;
    g_dbus_connection_call(
        bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          GError* error = nullptr;
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
          if (r) {
            g_variant_unref(r);
            self->show_fallback(false);
          } else {
            g_error_free(error);
            self->show_fallback(true);
          }
        },
        this);
  }

  // --- the menu ----------------------------------------------------------------
  void build_menu() {
    menu_server = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    struct Entry {
      const char* label;
      std::function<void()>* action;
    };
    const Entry entries[] = {{"Orvane'i aç", &handlers.open}, {"Yeni posta", &handlers.compose}, {nullptr, nullptr},
                             {"Çıkış", &handlers.quit}};
    for (const auto& e : entries) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      if (e.label) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, e.label);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer action) {
                           auto* fn = static_cast<std::function<void()>*>(action);
                           if (*fn) (*fn)();
                         }),
                         e.action);
      } else {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      }
      dbusmenu_menuitem_child_append(root, item);
      g_object_unref(item);
    }
    dbusmenu_server_set_root(menu_server, root);
    g_object_unref(root);
  }

  // --- the XEmbed stand-in -------------------------------------------------------
  void show_fallback(bool visible) {
    if (!xembed) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!status_icon) {
      if (!visible) return;
      status_icon = image ? gtk_status_icon_new_from_pixbuf(image) : gtk_status_icon_new_from_icon_name(app_id.c_str());
      gtk_status_icon_set_title(status_icon, "Orvane");
      gtk_status_icon_set_name(status_icon, app_id.c_str());
      gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
      g_signal_connect(status_icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                         auto* self = static_cast<Impl*>(data);
                         if (self->handlers.activate) self->handlers.activate();
                       }),
                       this);
      g_signal_connect(status_icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                         auto* self = static_cast<Impl*>(data);
                         gtk_menu_popup(GTK_MENU(self->popup_menu()), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                                        button, time);
                       }),
                       this);
    }
    gtk_status_icon_set_visible(status_icon, visible);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  GtkWidget* popup_menu() {
    if (popup) return popup;
    popup = gtk_menu_new();
    g_object_ref_sink(popup);
    struct Entry {
      const char* label;
      std::function<void()>* action;
    };
    const Entry entries[] = {{"Orvane'i aç", &handlers.open}, {"Yeni posta", &handlers.compose}, {nullptr, nullptr},
                             {"Çıkış", &handlers.quit}};
    for (const auto& e : entries) {
      GtkWidget* item = e.label ? gtk_menu_item_new_with_label(e.label) : gtk_separator_menu_item_new();
      if (e.label) {
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer action) {
                           auto* fn = static_cast<std::function<void()>*>(action);
                           if (*fn) (*fn)();
                         }),
                         e.action);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
    }
    gtk_widget_show_all(popup);
    return popup;
  }

  // --- creation ------------------------------------------------------------------
  void create_here() {
    created = true;
    image = decode_tray_png();
    pixmaps = g_variant_ref_sink(pixmaps_of(image));
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
      show_fallback(true);
      return;
    }
    node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&Impl::call_method, &Impl::get_property, nullptr, {}};
    object_id = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    build_menu();
    bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    own_id = g_bus_own_name_on_connection(
        bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->have_name = true;
          self->register_with_watcher();
        },
        [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->have_name = false; }, this, nullptr);
    watch_id = g_bus_watch_name_on_connection(
        bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->watcher_there = true;
          self->register_with_watcher();
        },
        [](GDBusConnection*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->watcher_there = false;
          self->show_fallback(true);
        },
        this, nullptr);
  }

  void set_tooltip_here(const std::string& text) {
    tooltip = text;
    if (!created) return;
    emit("NewToolTip");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_icon) gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  ~Impl() {
    if (watch_id) g_bus_unwatch_name(watch_id);
    if (own_id) g_bus_unown_name(own_id);
    if (object_id) g_dbus_connection_unregister_object(bus, object_id);
    if (menu_server) g_object_unref(menu_server);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    if (pixmaps) g_variant_unref(pixmaps);
    if (status_icon) g_object_unref(status_icon);
    if (popup) g_object_unref(popup);
    if (image) g_object_unref(image);
  }
};

Tray::Tray(GlibLoop& loop, std::string app_id, bool xembed_fallback)
    : impl_(std::make_unique<Impl>(loop, std::move(app_id), xembed_fallback)) {}

Tray::~Tray() {
  Impl* impl = impl_.release();
  impl->loop.invoke([impl] { delete impl; });
}

void Tray::create(TrayHandlers handlers) {
  Impl* impl = impl_.get();
  impl->loop.invoke([impl, &handlers] {
    if (impl->created) return;
    impl->handlers = std::move(handlers);
    impl->create_here();
  });
}

void Tray::set_tooltip(const std::string& text) {
  Impl* impl = impl_.get();
  impl->loop.post([impl, text] { impl->set_tooltip_here(text); });
}

}  // namespace orvane
