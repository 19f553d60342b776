#include "calendar/fetch.h"

#include <cstdlib>
#include <cstring>

#include "calendar/ics.h"
#include "util/errors.h"
#include "util/outbound_fetch.h"
#include "util/text.h"

namespace ov {

namespace {

bool private_allowed() {
  const char* e = std::getenv("ORVANE_SERVER_SUBSCRIPTIONS_PRIVATE");
  return e && std::strcmp(e, "1") == 0;
}

ApiError unreadable(const std::string& why_tr, const std::string& why_en) {
  return ApiError(502, "subscription_unreadable", "Takvim adresi okunamadı: " + why_tr,
                  "The calendar address could not be read: " + why_en);
}

}  // namespace

std::string subscription_fetch_url(const std::string& url) {
  std::string u = trim(url);
  std::string low = lower_ascii(u.substr(0, 10));
  if (low.rfind("webcals://", 0) == 0) u = "https://" + u.substr(10);
  else if (low.rfind("webcal://", 0) == 0) u = "http://" + u.substr(9);
  return fetchable_url(u, private_allowed()) ? u : "";
}

std::string fetch_calendar_text(const std::string& url) {
  std::string current = subscription_fetch_url(url);
  if (current.empty()) throw bad_input("Geçerli bir takvim adresi girin.", "Enter a valid calendar address.");
  FetchLimits limits;
  limits.max_bytes = kMaxSubscriptionBytes;
  limits.total = std::chrono::seconds(45);
  limits.accept = "text/calendar, */*";
  limits.allow_private = private_allowed();
  FetchResult r = fetch_url(current, limits);
  switch (r.failure) {
    case FetchFailure::none: return std::move(r.body);
    case FetchFailure::bad_address: throw bad_input("Geçerli bir takvim adresi girin.", "Enter a valid calendar address.");
    case FetchFailure::refused_address:
      throw ApiError(422, "subscription_address_refused", "Bu adrese abone olunamaz (yerel ağ adresi).",
                     "This address cannot be subscribed to (a local network address).");
    case FetchFailure::not_found: throw unreadable("sunucu bulunamadı.", "the server was not found.");
    case FetchFailure::too_large: throw unreadable("takvim çok büyük (en çok 5 MB).", "the calendar is too large (at most 5 MB).");
    case FetchFailure::timeout: throw unreadable("sunucu zamanında yanıt vermedi.", "the server did not answer in time.");
    case FetchFailure::no_connection: throw unreadable("bağlantı kurulamadı.", "no connection could be made.");
    case FetchFailure::bad_redirect: throw unreadable("geçersiz yönlendirme.", "an invalid redirect.");
    case FetchFailure::too_many_redirects: throw unreadable("çok fazla yönlendirme.", "too many redirects.");
    case FetchFailure::status: break;
  }
  throw unreadable("sunucu " + std::to_string(r.status) + " yanıtı verdi.",
                   "the server answered " + std::to_string(r.status) + ".");
}

}  // namespace ov
