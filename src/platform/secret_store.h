#pragma once
// The credential store on the Secret Service (libsecret): items of our own
// schema with the attributes `service` and `account`.
#include <memory>

#include "lib/credential_store.h"

namespace orvane {

// Whether a Secret Service owns its name on the session bus or can be started
// by it. Never starts a bus of its own.
bool secret_service_available();

// A store on the Secret Service (without checking that one answers).
std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace orvane
