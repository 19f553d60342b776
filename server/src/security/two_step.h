#pragma once
// Two-step verification of an account: setting it up with a new secret, turning it on and
// off, backup codes and the devices that skip the code. The secret is kept sealed with the
// server key and the backup codes only as keyed hashes.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "auth/accounts.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

// {enabled, paused, enabledAt, backupLeft, trustedDevices, setupAllowed}
json two_step_state(Conn& c, const Account& a, int64_t now_ms);

struct TwoStepSetup {
  std::string secret_b32, uri;
};
// A new secret waiting for its first code; replaces any earlier one.
TwoStepSetup begin_two_step(Conn& c, const Account& a);
// The otpauth:// address an authenticator app reads from the QR code.
std::string otpauth_uri(const std::string& email, const std::string& secret_b32);
// The QR code of a text as an SVG document; empty when the text does not fit one.
std::string qr_svg(const std::string& text);
// "ABCD EFGH …": the secret in groups of four for reading it off the screen.
std::string grouped_secret(const std::string& secret_b32);

// Turns two-step verification on when the code matches the waiting secret; returns the new
// backup codes, or nothing when the code is wrong or nothing waits.
std::optional<std::vector<std::string>> enable_two_step(Conn& c, const Account& a, const std::string& code,
                                                        int64_t now_ms);
void disable_two_step(Conn& c, const std::string& account_id);
// Replaces the backup codes; returns the new ones in clear (shown once, never stored so).
std::vector<std::string> replace_backup_codes(Conn& c, const Account& a);
void forget_trusted_devices(Conn& c, const std::string& account_id);

}  // namespace ov
