#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/service_commands.h"

namespace orvane {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.orvane.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

void drop(GError*& err) {
  if (err) g_error_free(err);
  err = nullptr;
}

class SecretServiceStore final : public CredentialStore {
 public:
  bool may_block() const override { return true; }
  const char* kind() const override { return "secret-service"; }

 protected:
  std::optional<std::string> do_read(const std::string& service, const std::string& account, Form form) override {
    GError* err = nullptr;
    std::optional<std::string> out;
    if (form == Form::Text) {
      gchar* pw = secret_password_lookup_sync(schema(), nullptr, &err, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
      if (pw) {
        out = std::string(pw);
        secret_password_free(pw);
      }
    } else {
      SecretValue* v = secret_password_lookup_binary_sync(schema(), nullptr, &err, "service", service.c_str(),
                                                          "account", account.c_str(), nullptr);
      if (v) {
        gsize len = 0;
        const gchar* data = secret_value_get(v, &len);
        out = std::string(data, len);
        secret_value_unref(v);
      }
    }
    drop(err);
    return out;
  }

  bool do_write(const std::string& service, const std::string& account, const std::string& value,
                Form form) override {
    GError* err = nullptr;
    std::string label = service + " (" + account + ")";
    gboolean ok = FALSE;
    if (form == Form::Text) {
      ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                      &err, "service", service.c_str(), "account", account.c_str(), nullptr);
    } else {
      SecretValue* v = secret_value_new(value.data(), static_cast<gssize>(value.size()), "application/octet-stream");
      ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v, nullptr, &err,
                                             "service", service.c_str(), "account", account.c_str(), nullptr);
      secret_value_unref(v);
    }
    drop(err);
    return ok == TRUE;
  }

  bool do_remove(const std::string& service, const std::string& account) override {
    GError* err = nullptr;
    gboolean ok = secret_password_clear_sync(schema(), nullptr, &err, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
    drop(err);
    return ok == TRUE;
  }
};

bool bus_has(GDBusConnection* bus, const char* method, const char* name) {
  GError* err = nullptr;
  const bool list = std::string(method) == "ListActivatableNames";
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, list ? nullptr : g_variant_new("(s)", name),
                                            list ? G_VARIANT_TYPE("(as)") : G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &err);
  drop(err);
  if (!r) return false;
  bool found = false;
  if (list) {
    GVariantIter* it = nullptr;
    const gchar* n = nullptr;
    g_variant_get(r, "(as)", &it);
    while (g_variant_iter_loop(it, "&s", &n)) found = found || std::string(n) == name;
    g_variant_iter_free(it);
  } else {
    gboolean b = FALSE;
    g_variant_get(r, "(b)", &b);
    found = b == TRUE;
  }
  g_variant_unref(r);
  return found;
}

}  // namespace

bool secret_service_available() {
  // Without a session bus address or socket, GLib would try to launch a bus.
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!addr || !*addr) {
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!rt || !*rt || stat((std::string(rt) + "/bus").c_str(), &st) != 0) return false;
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  drop(err);
  if (!bus) return false;
  const char* name = "org.freedesktop.secrets";
  bool ok = bus_has(bus, "NameHasOwner", name) || bus_has(bus, "ListActivatableNames", name);
  g_object_unref(bus);
  return ok;
}

std::unique_ptr<CredentialStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

std::unique_ptr<CredentialStore> make_credential_store() {
  if (secret_service_available()) return make_secret_service_store();
  std::fprintf(stderr, "orvane: no Secret Service on the session bus; the device session lasts for this run only\n");
  return std::make_unique<MemoryCredentialStore>();
}

}  // namespace orvane
