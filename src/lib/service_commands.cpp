#include "lib/service_commands.h"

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
  if (!v || v->empty()) return std::nullopt;
  return v;
}

namespace {

// What the service commands share; kept alive by the command table and by
// running live tasks.
struct ServiceBridge {
  ServiceBridge(Host& h, CredentialStore& store, std::string origin)
      : host(h), credentials(h.state(), store), proxy(origin, credentials, transport(h)) {
    live.origin = origin;
    AppState& st = h.state();
    live.generation = [&st] { return st.live_generation.load(); };
    live.session = [this] { return credentials.session(); };
    live.emit = [&h](const std::string& ev, const Json& payload) { h.emit_all(ev, payload); };
    if (st.live_client) {
      live.transport = curl_live_transport(st.live_client);
    } else {
      live.transport = [](const std::string&, const std::string&, const std::function<void()>&,
                          const std::function<bool(std::string_view)>&) { return 0L; };
    }
    use_real_clock(live);
  }

  static Transport transport(Host& h) {
    if (h.state().api_client) return curl_transport(h.state().api_client);
    return [](const OutgoingRequest&) { return HttpAnswer{}; };
  }

  Host& host;
  Credentials credentials;
  ApiProxy proxy;
  LiveDeps live;
};

}  // namespace

void register_service_commands(Host& host) {
  if (!host.credentials()) host.set_credentials(std::make_unique<MemoryCredentialStore>());
  // An origin that cannot be formed leaves every path refused.
  std::string origin = service_origin(host.config().service_url).value_or("");
  auto bridge = std::make_shared<ServiceBridge>(host, *host.credentials(), origin);
  using T = ArgType;
  auto null_result = [] { return Outcome::result(nullptr); };

  host.commands().add(CommandSpec{
      "api",
      {{"method", T::Text}, {"path", T::Text}, {"body", T::Any}, {"timeoutMs", T::U64, true}, {"lang", T::Text, true}},
      Thread::Async,
      [bridge](const Caller&, const Args& a) {
        ApiRequest req;
        req.method = a.text("method");
        req.path = a.text("path");
        req.body = a.raw("body");
        if (a.has("timeoutMs")) req.timeout_ms = a.u64("timeoutMs");
        req.lang = a.opt_text("lang");
        auto result = bridge->proxy.call(req);
        return result ? Outcome::result(std::move(*result)) : Outcome::reject(kInvalidRequest);
      },
      {}});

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
