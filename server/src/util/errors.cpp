#include "util/errors.h"

#include <map>
#include <utility>

#include "util/text.h"

namespace ov {

// Quality values and later entries are ignored: "en-US,en;q=0.9" is cut at the comma to "en-us"
// and gives English, while "tr,en" gives Turkish. An empty header ends as Turkish too.
Lang lang_from_header(const std::string& accept_language) {
  // The first language named decides; only English changes anything.
  std::string first = lower_ascii(trim(accept_language.substr(0, accept_language.find_first_of(",;"))));
  // The hyphen in the prefix test keeps other codes that merely start with "en" from counting as
  // English.
  if (first == "en" || first.rfind("en-", 0) == 0) return Lang::en;
  return Lang::tr;
}

namespace {
// Each pair holds the Turkish text first and the English second; error_text() relies on that
// order. The map is built on the first call, so it is ready even for a caller that runs during
// static initialisation.
const std::map<std::string, std::pair<const char*, const char*>>& table() {
  static const std::map<std::string, std::pair<const char*, const char*>> t = {
      {"no_session", {"Oturumunuz sona erdi. Lütfen yeniden giriş yapın.",
                      "Your session has ended. Please sign in again."}},
      {"account_gone", {"Bu hesap bu cihazda artık oturum açmış değil.",
                        "This account is no longer signed in on this device."}},
      {"reauth_required", {"Bu hesap için yeniden giriş yapmanız gerekiyor.",
                           "You need to sign in to this account again."}},
      {"ip_restricted", {"Bu hesap yalnız şirket ağından kullanılabilir.",
                         "This account can only be used from the company network."}},
      {"feature_off", {"Bu özellik bu hesapta kapalı.", "This feature is turned off for this account."}},
      {"auth_failed", {"E-posta adresi veya şifre hatalı.", "The email address or password is incorrect."}},
      {"code_failed", {"Doğrulama kodu hatalı.", "The verification code is incorrect."}},
      {"not_hosted", {"Bu adres Orvane'de barındırılmıyor.", "This address isn't hosted on Orvane."}},
      {"totp_required", {"Doğrulama kodu gerekli.", "A verification code is required."}},
      {"totp_ticket_expired", {"Doğrulama süresi doldu. Lütfen şifrenizle yeniden giriş yapın.",
                               "The verification step has expired. Please sign in with your password again."}},
      {"mailbox_full", {"Posta kutusu dolu.", "The mailbox is full."}},
      {"server_error", {"Sunucuda bir hata oluştu. Lütfen daha sonra tekrar deneyin.",
                        "Something went wrong on the server. Please try again later."}},
      {"rate_limited", {"Çok fazla deneme yapıldı. Lütfen biraz bekleyip tekrar deneyin.",
                        "Too many attempts. Please wait a little and try again."}},
      {"not_found", {"İstenen kaynak bulunamadı.", "The requested resource was not found."}},
      {"method_not_allowed", {"Bu istek yöntemi desteklenmiyor.", "This request method isn't supported."}},
      {"bad_request", {"Geçersiz istek.", "Invalid request."}},
      {"bad_json", {"İstek gövdesi geçerli bir JSON değil.", "The request body is not valid JSON."}},
      {"too_large", {"İstek çok büyük.", "The request is too large."}},
      {"no_account", {"Bu adrese ait bir posta kutusu yok.", "There is no mailbox for this address."}},
      {"shutting_down", {"Sunucu kapanıyor.", "The server is shutting down."}},
  };
  return t;
}
}  // namespace

std::string error_text(const std::string& code, Lang lang) {
  auto it = table().find(code);
  // A code without an entry gets a generic word instead of failing, so api_error() accepts any
  // code.
  if (it == table().end()) return lang == Lang::en ? "Error" : "Hata";
  return lang == Lang::en ? it->second.second : it->second.first;
}

ApiError api_error(int status, const std::string& code) {
  return ApiError(status, code, error_text(code, Lang::tr), error_text(code, Lang::en));
}

// The code stays the general "bad_request"; only the texts tell one bad input from another.
ApiError bad_input(const std::string& tr, const std::string& en) {
  return ApiError(400, "bad_request", tr, en);
}

ApiError field_error(const std::string& field, const std::string& tr, const std::string& en) {
  return bad_input("'" + field + "' " + tr, "'" + field + "' " + en);
}

}  // namespace ov
