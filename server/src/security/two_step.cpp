#include "security/two_step.h"

#include <qrencode.h>

#include "util/crypto.h"
#include "util/text.h"
#include "util/totp.h"

namespace ov {


json two_step_state(Conn& c, const Account& a, int64_t now_ms) {
  auto s = c.prepare("SELECT totp_enabled_at FROM accounts WHERE id = ?");
  s.args(a.id);
  s.step();
  json enabled_at = a.totp_enabled && !s.is_null(0) && s.i64(0) > 0 ? json(s.i64(0)) : json(nullptr);
  bool paused = a.totp_paused;
  auto t = c.prepare("SELECT COUNT(*) FROM trust_tokens WHERE account_id = ? AND expires_at > ?");
  t.args(a.id, now_ms);
  t.step();
  return {{"enabled", a.totp_enabled},
          {"paused", a.totp_enabled && paused},
          {"enabledAt", enabled_at},
          {"backupLeft", a.totp_enabled ? backup_codes_left(c, a.id) : 0},
          {"trustedDevices", a.totp_enabled ? t.i64(0) : 0},
          {"setupAllowed", true}};
}

std::string otpauth_uri(const std::string& email, const std::string& secret_b32) {
  return "otpauth://totp/Orvane:" + percent_encode(email) + "?secret=" + secret_b32 + "&issuer=Orvane";
}

std::string grouped_secret(const std::string& secret_b32) {
  std::string out;
  for (size_t i = 0; i < secret_b32.size(); ++i) {
    if (i && i % 4 == 0) out += ' ';
    out += secret_b32[i];
  }
  return out;
}

std::string qr_svg(const std::string& text) {
  QRcode* q = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!q) return {};
  const int w = q->width, quiet = 4, size = w + 2 * quiet;
  std::string path;
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      if (q->data[y * w + x] & 1)
        path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h1v1h-1z";
  QRcode_free(q);
  std::string n = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + n + " " + n +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + n + "\" height=\"" + n +
         "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}

TwoStepSetup begin_two_step(Conn& c, const Account& a) {
  TwoStepSetup s;
  s.secret_b32 = new_totp_secret_b32();
  s.uri = otpauth_uri(a.email, s.secret_b32);
  c.prepare("UPDATE accounts SET totp_pending = ? WHERE id = ?").args(seal(s.secret_b32), a.id).run();
  return s;
}

std::optional<std::vector<std::string>> enable_two_step(Conn& c, const Account& a, const std::string& code,
                                                        int64_t now_ms) {
  auto s = c.prepare("SELECT totp_pending FROM accounts WHERE id = ?");
  s.args(a.id);
  if (!s.step() || s.is_null(0)) return std::nullopt;
  std::string sealed = s.text(0), secret;
  if (!unseal(sealed, secret)) return std::nullopt;
  auto key = base32_decode(secret);
  if (!key) return std::nullopt;
  auto step = totp_match(*key, code, now_ms);
  if (!step) return std::nullopt;
  c.prepare("UPDATE accounts SET totp_secret = ?, totp_pending = NULL, totp_enabled = 1, totp_enabled_at = ?, "
            "totp_last_step = ?, totp_paused = 0 WHERE id = ?")
      .args(sealed, now_ms, static_cast<int64_t>(*step), a.id)
      .run();
  return replace_backup_codes(c, a);
}

void disable_two_step(Conn& c, const std::string& account_id) {
  c.prepare("UPDATE accounts SET totp_secret = NULL, totp_pending = NULL, totp_enabled = 0, totp_enabled_at = NULL, "
            "totp_last_step = 0 WHERE id = ?")
      .args(account_id)
      .run();
  c.prepare("DELETE FROM backup_codes WHERE account_id = ?").args(account_id).run();
  forget_trusted_devices(c, account_id);
}

std::vector<std::string> replace_backup_codes(Conn& c, const Account& a) {
  auto codes = new_backup_codes();
  store_backup_codes(c, a, codes);
  return codes;
}

void forget_trusted_devices(Conn& c, const std::string& account_id) {
  c.prepare("DELETE FROM trust_tokens WHERE account_id = ?").args(account_id).run();
}

}  // namespace ov
