#pragma once
// Checks shared by the identity and template bodies, and the web-mail configuration's limits.
#include <nlohmann/json.hpp>

#include <string>

#include "storage/db.h"
#include "util/errors.h"

namespace ov {

// A string field ("" when absent or null), at most max_chars; a one-line field is trimmed and
// may hold no control characters.
std::string text_field(const nlohmann::json& body, const char* key, size_t max_chars, bool one_line = true);
// A count under `genel` in the web-mail configuration (1 to 1000), else the fallback.
int webmail_limit(Conn& c, const char* key, int fallback);

}  // namespace ov
