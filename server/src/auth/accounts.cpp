#include "auth/accounts.h"

#include "mail/store.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"
#include "util/totp.h"

#include <sodium.h>

namespace ov {

static Account row_to_account(Stmt& s) {
  Account a;
  a.id = s.text(0);
  a.email = s.text(1);
  a.display_name = s.text(2);
  a.password_hash = s.text(3);
  a.totp_secret_sealed = s.opt_text(4);
  a.totp_enabled = s.i64(5) != 0;
  a.totp_last_step = s.i64(6);
  a.needs_reauth = s.i64(7) != 0;
  a.vip_only = s.i64(8) != 0;
  a.filters_blocked = s.i64(9) != 0;
  a.quota_bytes = s.i64(10);
  a.backup_salt = s.text(11);
  a.totp_paused = s.i64(12) != 0;
  return a;
}

#define ACCOUNT_COLS                                                                         \
  "id, email, display_name, password_hash, totp_secret, totp_enabled, totp_last_step, "     \
  "needs_reauth, vip_only, filters_blocked, quota_bytes, backup_salt, totp_paused"

// Lower-cases the argument because create_account stores addresses in lower case; the SQL
// comparison itself does no folding here.
std::optional<Account> account_by_email(Conn& c, const std::string& email) {
  auto s = c.prepare("SELECT " ACCOUNT_COLS " FROM accounts WHERE email = ?");
  s.args(lower_ascii(email));
  if (!s.step()) return std::nullopt;
  return row_to_account(s);
}

std::optional<Account> account_by_id(Conn& c, const std::string& id) {
  auto s = c.prepare("SELECT " ACCOUNT_COLS " FROM accounts WHERE id = ?");
  s.args(id);
  if (!s.step()) return std::nullopt;
  return row_to_account(s);
}

json account_record(const Account& a) {
  return {{"id", a.id},
          {"email", a.email},
          {"displayName", a.display_name},
          {"needsReauth", a.needs_reauth},
          {"vipOnly", a.vip_only},
          {"filtersBlocked", a.filters_blocked}};
}

std::string new_account_id() { return "a" + lower_ascii(random_alnum(15)); }

// 20 bytes are 160 bits, which base32 writes as exactly 32 characters without padding.
std::string new_totp_secret_b32() { return base32_encode(random_bytes(20)); }

std::vector<std::string> new_backup_codes() {
  std::vector<std::string> out;
  for (int i = 0; i < 10; ++i) {
    std::string d;
    // randombytes_uniform draws evenly from 0 to 9, without the bias that a plain remainder of a
    // random byte would have.
    for (int k = 0; k < 10; ++k) d += static_cast<char>('0' + randombytes_uniform(10));
    out.push_back(d.substr(0, 4) + "-" + d.substr(4));
  }
  return out;
}

// Drops hyphens and spaces and wants exactly ten digits: "1234-567890" becomes "1234567890", while
// a letter or a ninth-digit ending gives "". Hashing relies on this single form, so a code matches
// however it was spaced.
std::string normalize_backup_code(const std::string& code) {
  std::string d;
  for (char ch : code) {
    if (ch >= '0' && ch <= '9') d += ch;
    else if (ch != '-' && ch != ' ') return {};
  }
  return d.size() == 10 ? d : std::string();
}

// The account's own salt goes in front, so the same ten digits give different hashes in two
// accounts. Changing this layout invalidates the stored codes.
static std::string backup_hash(const std::string& salt, const std::string& digits) {
  return keyed_hash_hex(salt + ":" + digits);
}

void store_backup_codes(Conn& c, const Account& a, const std::vector<std::string>& codes) {
  c.prepare("DELETE FROM backup_codes WHERE account_id = ?").args(a.id).run();
  for (auto& code : codes) {
    auto d = normalize_backup_code(code);
    if (d.empty()) throw bad_input("Geçersiz yedek kod.", "Invalid backup code.");
    c.prepare("INSERT OR IGNORE INTO backup_codes(account_id, code_hash) VALUES (?, ?)")
        .args(a.id, backup_hash(a.backup_salt, d))
        .run();
  }
}

Account create_account(Conn& c, const NewAccount& n) {
  std::string email = lower_ascii(trim(n.email));
  if (!looks_like_address(email)) throw bad_input("Geçersiz e-posta adresi.", "Invalid email address.");
  if (account_by_email(c, email))
    throw ApiError(409, "exists", "Bu adres için zaten bir hesap var.",
                   "An account already exists for this address.");
  Account a;
  a.id = n.id ? *n.id : new_account_id();
  if (!is_account_id(a.id)) throw bad_input("Geçersiz hesap kimliği.", "Invalid account id.");
  a.email = email;
  a.display_name = n.display_name;
  a.password_hash = password_hash(n.password);
  a.backup_salt = random_token(12);
  a.quota_bytes = n.quota_bytes;
  int64_t now = server_clock().now_ms();
  if (n.totp_secret_b32) {
    if (!base32_decode(*n.totp_secret_b32)) throw bad_input("Geçersiz TOTP anahtarı.", "Invalid TOTP secret.");
    a.totp_secret_sealed = seal(*n.totp_secret_b32);
    a.totp_enabled = true;
  }
  c.prepare("INSERT INTO accounts(id, email, display_name, password_hash, totp_secret, "
            "totp_enabled, totp_enabled_at, quota_bytes, backup_salt, created_at) "
            "VALUES (?,?,?,?,?,?,?,?,?,?)")
      .args(a.id, a.email, a.display_name, a.password_hash, a.totp_secret_sealed, a.totp_enabled,
            a.totp_enabled ? now : int64_t{0}, a.quota_bytes, a.backup_salt, now)
      .run();
  store_backup_codes(c, a, n.backup_codes);
  create_default_folders(c, a.id);
  auto dom = domain_of(email);
  if (domain_state(c, dom) != "hosted") set_domain_state(c, dom, "hosted");
  return a;
}

// Six digits are tried only as a TOTP code and anything else only as a backup code, which needs
// ten digits, so the two kinds never overlap. A secret that is absent or cannot be unsealed counts
// as a wrong code.
bool check_second_factor(Conn& c, Account& a, const std::string& code_in, int64_t now_ms) {
  std::string code = trim(code_in);
  if (code.empty() || code.size() > 12) return false;
  if (code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos) {
    std::string secret_b32;
    if (!a.totp_secret_sealed || !unseal(*a.totp_secret_sealed, secret_b32)) return false;
    auto key = base32_decode(secret_b32);
    if (!key) return false;
    auto step = totp_match(*key, code, now_ms);
    // A code is good once: a step at or before the last one used is refused.
    if (!step || static_cast<int64_t>(*step) <= a.totp_last_step) return false;
    c.prepare("UPDATE accounts SET totp_last_step = ? WHERE id = ?")
        .args(static_cast<int64_t>(*step), a.id)
        .run();
    // Keeps the caller's copy level with the row, so a second check with the same Account also
    // refuses this step.
    a.totp_last_step = static_cast<int64_t>(*step);
    return true;
  }
  auto d = normalize_backup_code(code);
  if (d.empty()) return false;
  // Tests and spends the code in one statement: used_at IS NULL lets a row match once, and
  // changes() is 1 only for the call that marked it.
  c.prepare("UPDATE backup_codes SET used_at = ? WHERE account_id = ? AND code_hash = ? AND used_at IS NULL")
      .args(now_ms, a.id, backup_hash(a.backup_salt, d))
      .run();
  return c.changes() == 1;
}

int backup_codes_left(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM backup_codes WHERE account_id = ? AND used_at IS NULL");
  s.args(account_id);
  s.step();
  return static_cast<int>(s.i64(0));
}

// A stored state wins over the guess from the name, so "hosted" and "mail_record" can come only
// from the settings.
std::string domain_state(Conn& c, const std::string& domain) {
  auto m = setting_get(c, "domains", json::object());
  if (m.is_object() && m.contains(domain) && m[domain].is_string()) return m[domain].get<std::string>();
  // No DNS look-ups from here: an unknown name without a dot or under a reserved test
  // name has no mail records; any other domain is hosted elsewhere.
  if (domain.find('.') == std::string::npos || domain.ends_with(".invalid")) return "no_dns";
  return "elsewhere";
}

// Reads the whole map, changes one entry and writes it all back, so two overlapping calls could
// lose an entry unless the caller serialises them.
void set_domain_state(Conn& c, const std::string& domain, const std::string& state) {
  auto m = setting_get(c, "domains", json::object());
  if (!m.is_object()) m = json::object();
  m[domain] = state;
  setting_put(c, "domains", m);
}

}  // namespace ov
