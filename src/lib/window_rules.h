#pragma once
// Rules for message and compose windows that need no window shell.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

inline constexpr int kMaxMailWindows = 10;
inline constexpr const char* kTooManyWindows = "En çok 10 posta penceresi açılabilir";
inline constexpr const char* kWindowFailed = "Pencere açılamadı";
inline constexpr const char* kBadRequest = "Geçersiz istek";

// 1–1200 bytes of ASCII letters, digits and % | . _ -
bool valid_message_ref(std::string_view q);
// 16–64 ASCII letters and digits.
bool valid_compose_token(std::string_view token);
// Every byte but ASCII letters, digits and - . _ ~ as %XX (upper case).
std::string percent_encode(std::string_view s);
// Missing or non-finite: 900 × 780; then clamped to 520–3000 × 420–2000.
std::pair<int, int> compose_window_size(std::optional<double> width, std::optional<double> height);

}  // namespace orvane
