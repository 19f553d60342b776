/*
 * Keeps the session in shared memory and its stored copy in step: memory answers session reads,
 * while store operations go through one serial queue. Forgetting clears memory first and leaves
 * the deletion to the queue, so the caller does not wait.
 */
#include "lib/credentials.h"

#include "lib/app_state.h"
#include "lib/credential_store.h"
#include "lib/service_names.h"

namespace orvane {

Credentials::Credentials(AppState& state, CredentialStore& store) : state_(state), store_(store), trust_(store) {}

bool Credentials::has_session() const {
  return state_.session.with([](const auto& s) { return s.has_value(); });
}

std::optional<std::string> Credentials::session() const { return state_.session.get(); }

void Credentials::store_session(const std::string& token) {
  // call waits for the task to finish, so it may capture token by reference.
  queue_.call([&] { return store_.write_text(kCredentialService, kSessionAccount, token); });
  state_.session.set(token);
}

void Credentials::after_forget() {
  state_.live_generation.fetch_add(1);
  queue_.post([this] { store_.remove(kCredentialService, kSessionAccount); });
}

void Credentials::forget_session() {
  state_.session.set(std::nullopt);
  after_forget();
}

bool Credentials::forget_session_if(const std::optional<std::string>& sent) {
  bool match = state_.session.with([&](auto& s) {
    // Comparing and clearing under one lock keeps a new sign-in from slipping in between. Two
    // empty values also match.
    if (s != sent) return false;
    s.reset();
    return true;
  });
  if (match) after_forget();
  return match;
}

std::optional<std::string> Credentials::trust_lookup(const std::string& address) {
  return queue_.call([&] { return trust_.lookup(address); });
}

void Credentials::trust_remember(const std::string& address, const std::string& token) {
  queue_.call([&] {
    trust_.remember(address, token);
    return 0;
  });
}

void Credentials::trust_forget(std::optional<std::string> address) {
  // post returns before the task has to run, so the address is moved into it.
  queue_.post([this, address = std::move(address)] { trust_.forget(address); });
}

}  // namespace orvane
