// Stand-in for the service commands while they are being built: no credential
// store, no stored session, and the commands keep their "not ready" answers.
// Remove this file when the real service commands land.
#include "lib/credential_store.h"
#include "lib/service_commands.h"

namespace orvane {
std::unique_ptr<CredentialStore> make_credential_store() { return nullptr; }
std::optional<std::string> read_stored_session(CredentialStore&) { return std::nullopt; }
void register_service_commands(Host&) {}
}  // namespace orvane
