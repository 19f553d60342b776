#pragma once
// Reading a published calendar from its http(s) or webcal(s) address, within a time and size
// limit, from public addresses only (a test configuration allows loopback and private ones).
#include <string>

namespace ov {

// http://… for webcal://, https://… for webcals://; empty when the address is no
// http(s)/webcal(s) address with a host name holding a dot (or, in tests, an IP address).
std::string subscription_fetch_url(const std::string& url);

// The calendar text. Throws ApiError (422 for a refused address, 502 when it cannot be read).
std::string fetch_calendar_text(const std::string& url);

}  // namespace ov
