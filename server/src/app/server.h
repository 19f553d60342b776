#pragma once
// Start-up, the two listeners and an orderly stop.
#include <optional>
#include <string>

namespace ov {

struct ServerConfig {
  std::string data_dir;
  std::string listen_host = "127.0.0.1";
  int listen_port = 7443;
  std::string admin_host = "127.0.0.1";
  int admin_port = 0;
  bool demo = false;
  int live_ping_ms = 20000;
  size_t max_threads = 1024;
};

// orvane-server fill: bulk messages for benchmarks, written straight into the store.
int run_fill(const std::string& data_dir, const std::string& to, int64_t count, const std::string& folder);

// Runs until SIGTERM or SIGINT. Returns the process exit code.
int run_server(const ServerConfig& cfg);

// Delivers a message read from stdin: through the running server on that data folder when
// there is one (so live events fire), else straight into the store.
int run_deliver(const std::string& data_dir, const std::string& to, const std::string& raw);

// Opens (and creates) the data folder: key file, TLS files, database with migrations.
void prepare_data_dir(const std::string& data_dir);
std::string default_data_dir();

}  // namespace ov
