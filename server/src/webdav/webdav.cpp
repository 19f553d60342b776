#include "webdav/webdav.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "util/text.h"
#include "util/xml.h"

namespace ov {

namespace {

std::string text_of(const xmlNode* n) { return trim(xml_content(n)); }

}  // namespace

std::optional<DavTarget> parse_dav_url(const std::string& url) {
  if (url.size() > 2000 || url.rfind("https://", 0) != 0) return std::nullopt;
  std::string rest = url.substr(8);
  if (rest.find_first_of("?#@ \\") != std::string::npos || has_control_chars(rest)) return std::nullopt;
  auto slash = rest.find('/');
  std::string hostport = rest.substr(0, slash);
  DavTarget t;
  t.base_path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (t.base_path.back() != '/') t.base_path += '/';
  auto colon = hostport.rfind(':');
  if (colon != std::string::npos && hostport.find(']') == std::string::npos) {
    std::string port = hostport.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    t.port = std::stoi(port);
    if (t.port < 1 || t.port > 65535) return std::nullopt;
    hostport = hostport.substr(0, colon);
  }
  t.host = lower_ascii(hostport);
  if (t.host.empty() || t.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) return std::nullopt;
  if (t.base_path.find("/../") != std::string::npos || t.base_path.find("/./") != std::string::npos) return std::nullopt;
  return t;
}

bool dav_host_allowed(const std::string& host, bool allow_local) {
  if (allow_local) return true;
  if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local") || host.ends_with(".internal")) return false;
  int a = -1, b = -1, c = -1, d = -1;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
    if (a == 127 || a == 10 || a == 0 || (a == 169 && b == 254) || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31) ||
        (a == 100 && b >= 64 && b <= 127))
      return false;
  }
  return true;
}

std::optional<std::string> clean_dav_path(const std::string& p) {
  if (p.size() > 1000 || has_control_chars(p) || p.find('\\') != std::string::npos) return std::nullopt;
  std::string s = p;
  while (!s.empty() && s.front() == '/') s.erase(0, 1);
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    std::string seg = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == ".." || seg == ".") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return s;
}

std::vector<DavEntry> parse_multistatus(const std::string& xml, const std::string& base_path, const std::string& rel) {
  std::vector<DavEntry> out;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "propfind.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return out;
  const xmlNode* root = xmlDocGetRootElement(doc);
  std::string self = percent_decode(base_path + rel);
  for (const xmlNode* r = root ? root->children : nullptr; r; r = r->next) {
    if (r->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(r->name), "response") != 0) continue;
    std::string href = percent_decode(text_of(xml_child(r, "href")));
    if (href.rfind("https://", 0) == 0 || href.rfind("http://", 0) == 0) {
      auto p = href.find('/', href.find("//") + 2);
      href = p == std::string::npos ? "/" : href.substr(p);
    }
    if (href.rfind(base_path, 0) != 0) continue;
    std::string trimmed = href, me = self;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    if (!me.empty() && me.back() == '/') me.pop_back();
    if (trimmed == me) continue;  // the folder itself
    const xmlNode* prop = xml_child(xml_child(r, "propstat"), "prop");
    DavEntry e;
    e.dir = xml_child(xml_child(prop, "resourcetype"), "collection") != nullptr || href.back() == '/';
    e.path = href.substr(base_path.size());
    if (e.dir && (e.path.empty() || e.path.back() != '/')) e.path += '/';
    std::string name = e.path;
    if (!name.empty() && name.back() == '/') name.pop_back();
    e.name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    std::string len = text_of(xml_child(prop, "getcontentlength"));
    if (!e.dir && !len.empty() && len.size() < 19 && len.find_first_not_of("0123456789") == std::string::npos) e.size = std::stoll(len);
    out.push_back(e);
    if (out.size() >= 2000) break;
  }
  xmlFreeDoc(doc);
  return out;
}

DavClient::DavClient(DavTarget t, std::string user, std::string password, std::string ca_file)
    : t_(std::move(t)), user_(std::move(user)), password_(std::move(password)), ca_file_(std::move(ca_file)) {}

static DavResult send(const DavTarget& t, const std::string& user, const std::string& password, const std::string& ca,
                      const std::string& method, const std::string& rel, const httplib::Headers& extra,
                      const std::string& body, const std::string& content_type) {
  httplib::SSLClient cli(t.host, t.port);
  if (!ca.empty()) cli.set_ca_cert_path(ca.c_str());
  cli.enable_server_certificate_verification(true);
  cli.set_connection_timeout(15);
  cli.set_read_timeout(60);
  cli.set_write_timeout(60);
  cli.set_basic_auth(user, password);
  cli.set_follow_location(false);
  httplib::Request req;
  req.method = method;
  req.path = percent_encode(t.base_path + rel, "/");
  req.headers = extra;
  if (!body.empty() || method == "PUT" || method == "PROPFIND") {
    req.body = body;
    if (!content_type.empty()) req.set_header("Content-Type", content_type);
  }
  auto res = cli.send(req);
  DavResult out;
  if (!res) {
    out.error = httplib::to_string(res.error());
    return out;
  }
  out.status = res->status;
  if (res->body.size() <= (40u << 20)) out.body = std::move(res->body);
  else out.error = "too_large";
  out.content_type = res->get_header_value("Content-Type");
  return out;
}

DavResult DavClient::propfind(const std::string& rel, int depth) {
  static const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
      "<d:getcontentlength/></d:prop></d:propfind>";
  return send(t_, user_, password_, ca_file_, "PROPFIND", rel, {{"Depth", std::to_string(depth)}}, body,
              "application/xml; charset=utf-8");
}

DavResult DavClient::get(const std::string& rel) { return send(t_, user_, password_, ca_file_, "GET", rel, {}, "", ""); }

DavResult DavClient::put(const std::string& rel, const std::string& bytes, const std::string& content_type) {
  return send(t_, user_, password_, ca_file_, "PUT", rel, {}, bytes, content_type);
}

}  // namespace ov
