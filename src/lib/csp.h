#pragma once
// The page's content security policy and the changes the host makes to the
// HTML page when it serves it: a fresh nonce in the page's own script and style
// elements, the shell's injected script, the window's identity.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The small script every shell injects into every page: it carries host events
// to the bridge module, hands external links to the system and keeps the page
// on the program's own origin.
extern const char* const kInjectedScript;
// "'sha256-…'" of kInjectedScript.
std::string injected_script_hash();

// A fresh random nonce (Base64 of 16 bytes).
std::string new_nonce();

// The header value: the directives in order; connect-src gets `connect`, and
// script-src gets the nonce and the hashes of the injected scripts.
std::string build_csp(const std::vector<std::pair<std::string, std::string>>& directives, std::string_view nonce,
                      const std::vector<std::string>& connect, const std::vector<std::string>& script_hashes);

// Writes nonce="…" into every <script>, <style> and <link rel=stylesheet|modulepreload>
// start tag that has none, and inserts `head_html` right after <head>.
std::string prepare_page(std::string_view html, std::string_view nonce, std::string_view head_html);

std::string html_attr_escape(std::string_view s);

}  // namespace orvane
