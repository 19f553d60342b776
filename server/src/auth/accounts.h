#pragma once
// Accounts (mailboxes) and their second factor.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

struct Account {
  std::string id, email, display_name, password_hash;
  std::optional<std::string> totp_secret_sealed;
  // totp_paused: an administrator paused two-step verification; no code is asked meanwhile.
  bool totp_enabled = false, totp_paused = false, needs_reauth = false, vip_only = false, filters_blocked = false;
  int64_t totp_last_step = 0, quota_bytes = 0;
  std::string backup_salt;
};

struct NewAccount {
  std::string email, password, display_name;
  std::optional<std::string> id;                // minted when absent
  std::optional<std::string> totp_secret_b32;   // two-step on when given
  std::vector<std::string> backup_codes;        // "1234-567890"
  int64_t quota_bytes = 0;
};

std::optional<Account> account_by_email(Conn& c, const std::string& email);
std::optional<Account> account_by_id(Conn& c, const std::string& id);
json account_record(const Account& a);

// Creates the account with its standard folders. Throws ApiError 409 when the address exists.
Account create_account(Conn& c, const NewAccount& n);

std::string new_account_id();
std::string new_totp_secret_b32();
std::vector<std::string> new_backup_codes();
std::string normalize_backup_code(const std::string& code);  // digits only, "" when malformed
// Replaces the account's backup codes with these ("1234-567890"); kept only as keyed hashes.
void store_backup_codes(Conn& c, const Account& a, const std::vector<std::string>& codes);

// Checks a six-digit TOTP code (each step accepted once) or an unused backup code (then
// spent). Returns false for anything else.
bool check_second_factor(Conn& c, Account& a, const std::string& code, int64_t now_ms);
int backup_codes_left(Conn& c, const std::string& account_id);

// Hosted domains: "hosted", "mail_record", "no_dns" or "elsewhere".
std::string domain_state(Conn& c, const std::string& domain);
void set_domain_state(Conn& c, const std::string& domain, const std::string& state);

}  // namespace ov
