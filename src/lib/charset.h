#pragma once
// Turning bytes received from the network or the credential store into UTF-8
// text: byte-order marks, charset labels of a Content-Type, and replacement of
// invalid sequences with U+FFFD, in the manner of the WHATWG Encoding Standard.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD (maximal
// subparts, as the Encoding Standard's UTF-8 decoder does). No BOM handling.
std::string utf8_sanitize(std::string_view bytes);

// UTF-16 (little or big endian) to UTF-8; lone surrogates and an odd last byte
// become U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);

// Whether `s` begins with `lower_prefix` (written in lower case), ASCII
// letters compared without regard to case.
bool starts_with_ascii_ci(std::string_view s, std::string_view lower_prefix);

// The media type of a Content-Type header in lower case, without its
// parameters ("Application/JSON; charset=UTF-8" gives "application/json").
std::string content_type_essence(std::string_view content_type);

// The value of the charset parameter of a Content-Type header, if any
// ("text/html; Charset=\"latin1\"" gives "latin1").
std::optional<std::string> content_type_charset(std::string_view content_type);

// The canonical name of an encoding label ("UTF-8", "UTF-16LE", "windows-1252",
// ...), or nullopt for a label the standard does not know.
std::optional<std::string> encoding_for_label(std::string_view label);

// Decodes a response body: a byte-order mark selects UTF-8 or UTF-16 (and is
// removed); otherwise the charset of the Content-Type; UTF-8 when none is named
// or the label is unknown.
std::string decode_body(std::string_view bytes, std::string_view content_type);

}  // namespace orvane
