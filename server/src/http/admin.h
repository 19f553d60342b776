#pragma once
// The admin interface: plain HTTP on loopback only, never under /v1/.
#include <httplib.h>

#include "http/api.h"

namespace ov {

class Admin {
 public:
  explicit Admin(ServiceContext ctx) : ctx_(ctx) {}
  void install(httplib::Server& svr);

 private:
  ServiceContext ctx_;
};

bool is_loopback_host(const std::string& host);

}  // namespace ov
