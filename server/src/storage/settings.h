#pragma once
// Server-wide settings stored as JSON values in the settings table.
#include <nlohmann/json.hpp>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

json setting_get(Db& db, const std::string& key, const json& fallback = nullptr);
void setting_put(Db& db, const std::string& key, const json& value);
void setting_put(Conn& c, const std::string& key, const json& value);
json setting_get(Conn& c, const std::string& key, const json& fallback = nullptr);

}  // namespace ov
