#pragma once
#include <string_view>

namespace orvane {
// The program's 32 × 32 tray image as PNG bytes.
std::string_view tray_png();
}  // namespace orvane
