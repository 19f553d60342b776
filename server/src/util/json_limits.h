#pragma once
// JSON read from outside (request bodies, values stored from them) with a bound on nesting.
// nlohmann's serialiser, comparison and copy recurse once per level, so a value nested a
// hundred thousand levels deep ends the process; nothing the service stores needs more than a
// few levels.
#include <nlohmann/json.hpp>

#include <string_view>

namespace ov {

// Arrays and objects inside one another, the outermost counting as the first.
constexpr int kMaxJsonDepth = 64;

enum class JsonRead { ok, malformed, too_deep };

// Parses text into out. Refuses, without building the deeper levels, a text whose nesting
// passes max_depth.
JsonRead read_json(std::string_view text, nlohmann::json& out, int max_depth = kMaxJsonDepth);

// The nesting of a value (0 for a number, string, boolean or null; 1 for an array or object
// holding only those), counted without recursion and only up to limit + 1.
int json_depth(const nlohmann::json& v, int limit = kMaxJsonDepth);

// A list kept as JSON text in a column (recipients, references): the array, or an empty one
// when the text holds none.
nlohmann::json stored_array(std::string_view text);

}  // namespace ov
