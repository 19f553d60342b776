#include "lib/service_commands.h"

#include <mutex>

#include "lib/api_proxy.h"
#include "lib/credential_store.h"
#include "lib/credentials.h"
#include "lib/host.h"
#include "lib/live_channel.h"
#include "lib/path_rules.h"
#include "lib/service_names.h"

namespace orvane {

std::optional<std::string> read_stored_session(CredentialStore& store) {
  auto v = store.read_text(kCredentialService, kSessionAccount);
  // A missing entry and an empty value give the same answer, so a caller has only nullopt to test
  // for.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

namespace {

// What the service commands share; kept alive by the command table and by
// running live tasks. The service address is taken from the configuration at
// the first use: commands are registered before the configuration is built.
struct ServiceBridge {
  // The credentials are built at registration, unlike the proxy, because they need only the host
  // state and the store. The host is held by reference and must outlive the bridge.
  ServiceBridge(Host& h, CredentialStore& store) : host(h), credentials(h.state(), store) {}

  void ensure_ready() {
    std::call_once(ready, [this] {
      // An origin that cannot be formed leaves every path refused.
      std::string origin = service_origin(host.config().service_url).value_or("");
      AppState& st = host.state();
      Transport transport = st.api_client ? curl_transport(st.api_client)
                                          : Transport([](const OutgoingRequest&, AnswerDone done) { done(HttpAnswer{}); });
      proxy = std::make_unique<ApiProxy>(origin, credentials, std::move(transport),
                                         [this](std::function<void()> fn) { host.pool().post(std::move(fn)); });
      live.origin = origin;
      live.generation = [&st] { return st.live_generation.load(); };
      live.session = [this] { return credentials.session(); };
      live.emit = [this](const std::string& ev, const Json& payload) { host.emit_all(ev, payload); };
      if (st.live_client) {
        live.transport = curl_live_transport(st.live_client);
      } else {
        live.transport = [](const std::string&, const std::string&, const std::function<void()>&,
                            const std::function<bool(std::string_view)>&) { return 0L; };
      }
      use_real_clock(live);
    });
  }

  Host& host;
  Credentials credentials;
  std::once_flag ready;
  // Null until ensure_ready has run, so a handler must call that before using it.
  std::unique_ptr<ApiProxy> proxy;
  LiveDeps live;
};

}  // namespace

void register_service_commands(Host& host) {
  if (!host.credentials()) host.set_credentials(std::make_unique<MemoryCredentialStore>());
  auto bridge = std::make_shared<ServiceBridge>(host, *host.credentials());
  using T = ArgType;
  auto null_result = [] { return Outcome::result(nullptr); };

  // Started on the dispatching thread, answered from the transfer loop: a
  // call in flight holds no thread.
  CommandSpec api{"api",
                  {{"method", T::Text}, {"path", T::Text}, {"body", T::Any}, {"timeoutMs", T::U64, true},
                   {"lang", T::Text, true}},
                  Thread::Deferred,
                  {},
                  {}};
  api.deferred = [bridge](const Caller&, const Args& a, Completion done) {
    ApiRequest req;
    req.method = a.text("method");
    req.path = a.text("path");
    req.body = a.raw("body");
    if (a.has("timeoutMs")) req.timeout_ms = a.u64("timeoutMs");
    req.lang = a.opt_text("lang");
    bridge->ensure_ready();
    bridge->proxy->start(req, [done = std::move(done)](std::optional<Json> result) {
      done(result ? Outcome::result(std::move(*result)) : Outcome::reject(kInvalidRequest));
    });
  };
  host.commands().add(std::move(api));

  host.commands().add(CommandSpec{"has_session", {}, Thread::UI,
                                  [bridge](const Caller&, const Args&) {
                                    return Outcome::result(bridge->credentials.has_session());
                                  },
                                  {}});

  host.commands().add(CommandSpec{"forget_session", {}, Thread::UI,
                                  [bridge, null_result](const Caller&, const Args&) {
                                    bridge->credentials.forget_session();
                                    return null_result();
                                  },
                                  {}});

  host.commands().add(CommandSpec{"trust_forget", {{"email", T::Text, true}}, Thread::UI,
                                  [bridge, null_result](const Caller&, const Args& a) {
                                    bridge->credentials.trust_forget(a.opt_text("email"));
                                    return null_result();
                                  },
                                  {}});

  host.commands().add(CommandSpec{"live_start", {}, Thread::UI,
                                  [bridge, null_result](const Caller&, const Args&) {
                                    bridge->ensure_ready();
                                    std::uint64_t gen = bridge->host.state().live_generation.fetch_add(1) + 1;
                                    bridge->host.pool().spawn_long([bridge, gen] { run_live_channel(bridge->live, gen); });
                                    return null_result();
                                  },
                                  {}});

  host.commands().add(CommandSpec{"live_stop", {}, Thread::UI,
                                  [bridge, null_result](const Caller&, const Args&) {
                                    bridge->host.state().live_generation.fetch_add(1);
                                    return null_result();
                                  },
                                  {}});
}

}  // namespace orvane
