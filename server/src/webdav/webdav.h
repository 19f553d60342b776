#pragma once
// A WebDAV client for the user's file store: listing a folder (PROPFIND), reading and
// writing a file. Only https addresses; hosts on the loopback, private or link-local
// networks are refused unless the server was started to allow them (tests).
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct DavTarget {
  std::string host, base_path;  // base_path ends in "/"
  int port = 443;
};

// The store's address, checked: https, a host, no user part, no query. nullopt otherwise.
std::optional<DavTarget> parse_dav_url(const std::string& url);
// Whether a host name may be contacted (loopback and private literals only when allowed).
bool dav_host_allowed(const std::string& host, bool allow_local);

struct DavEntry {
  std::string name, path;  // path relative to the store's base, folders end in "/"
  bool dir = false;
  std::optional<int64_t> size;
};

// Reads a PROPFIND multistatus answer of the folder at `rel` (relative to base).
std::vector<DavEntry> parse_multistatus(const std::string& xml, const std::string& base_path, const std::string& rel);

// A relative store path from the client: no "..", no backslashes or control characters;
// folders may end in "/". nullopt when unusable.
std::optional<std::string> clean_dav_path(const std::string& p);

struct DavResult {
  int status = 0;  // 0: no answer
  std::string body, content_type, error;
};

class DavClient {
 public:
  DavClient(DavTarget t, std::string user, std::string password, std::string ca_file);
  DavResult propfind(const std::string& rel, int depth);
  DavResult get(const std::string& rel);
  DavResult put(const std::string& rel, const std::string& bytes, const std::string& content_type);

 private:
  DavTarget t_;
  std::string user_, password_, ca_file_;
};

}  // namespace ov
