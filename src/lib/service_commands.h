#pragma once
// Commands that reach the service (api, the device session, the live channel)
// and the credential store behind them.
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class Host;
class CredentialStore;

// The credential store of this machine: the Secret Service when one answers,
// else a store in memory for this run only.
std::unique_ptr<CredentialStore> make_credential_store();

// The device session token kept in the store, or nullopt (no entry, empty
// value, store unavailable). Writes nothing.
std::optional<std::string> read_stored_session(CredentialStore& store);

// Registers `api`, `has_session`, `forget_session`, `trust_forget`,
// `live_start` and `live_stop`.
void register_service_commands(Host& host);

}  // namespace orvane
