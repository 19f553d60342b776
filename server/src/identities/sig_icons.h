#pragma once
// The social-network icons of signatures, drawn as PNG images: /sig/{style}/{net}.png for the
// builder's icon styles and /sig/{colour}/{net}.png for older signatures' accent colours.
#include <optional>
#include <string>

namespace ov {

// The PNG of one icon, or nullopt for an unknown style or network.
std::optional<std::string> signature_icon_png(const std::string& style, const std::string& net);

}  // namespace ov
