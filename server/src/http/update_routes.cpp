// Updates of self-updating copies: the manifest for a platform and running version, and the
// packages it names. Neither needs a session: a copy asks before anyone signs in, and what it
// downloads is checked against the signature the manifest carries.
#include <fstream>
#include <memory>

#include "http/api.h"
#include "update/releases.h"

namespace ov {

namespace {

// This server's address as the copy reached it, for the download urls of the manifest.
std::string own_base(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  bool usable = !host.empty() && host.size() <= 255;
  for (char c : host)
    usable = usable && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']');
  return "https://" + (usable ? host : std::string("127.0.0.1")) + "/v1/app/download/";
}

}  // namespace

void Api::install_update(httplib::Server& svr) {
  svr.Get(R"(/v1/app/update/([a-z0-9_]{1,32})/([a-z0-9_]{1,32})/([0-9A-Za-z._+~-]{1,64}))",
          [this](const httplib::Request& req, httplib::Response& res) {
            guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
              update_counters().manifest_requests++;
              auto m = offered_release(ctx_.data_dir, rq.matches[1], rq.matches[2], rq.matches[3], own_base(rq));
              if (!m) return send_no_content(rs);
              send_json(rs, 200, *m);
            });
          });

  svr.Get(R"(/v1/app/download/([a-z0-9_]{1,32})/([a-z0-9_]{1,32})/([A-Za-z0-9][A-Za-z0-9._+-]{0,199}))",
          [this](const httplib::Request& req, httplib::Response& res) {
            guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
              auto path = package_file(ctx_.data_dir, rq.matches[1], rq.matches[2], rq.matches[3]);
              if (!path) throw api_error(404, "not_found");
              auto in = std::make_shared<std::ifstream>(*path, std::ios::binary);
              in->seekg(0, std::ios::end);
              auto size = static_cast<size_t>(in->tellg());
              in->seekg(0);
              if (!*in) throw api_error(404, "not_found");
              update_counters().downloads++;
              rs.set_content_provider(size, "application/octet-stream",
                                      [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                        char buf[65536];
                                        in->seekg(static_cast<std::streamoff>(offset));
                                        in->read(buf, static_cast<std::streamsize>(std::min(length, sizeof buf)));
                                        auto got = in->gcount();
                                        if (got <= 0) return false;
                                        sink.write(buf, static_cast<size_t>(got));
                                        return true;
                                      });
            });
          });
}

}  // namespace ov
