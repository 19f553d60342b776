#pragma once
// The server's own certificate authority and its certificate for localhost.
#include <string>

namespace ov {

struct TlsFiles {
  std::string ca_cert, server_cert, server_key;
};

// Creates DIR/tls/{ca.pem, ca.key, server.pem, server.key} when they are missing and returns
// their paths. The server certificate names localhost, 127.0.0.1 and ::1.
TlsFiles ensure_tls(const std::string& data_dir);

}  // namespace ov
