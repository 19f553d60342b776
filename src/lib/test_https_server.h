#pragma once
// Test support: a throw-away CA and server certificate made with the openssl
// tool, and a cpp-httplib HTTPS server on 127.0.0.1 with a free port, for
// scripting service answers the real server never gives.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "orvane/wide_server.h"

namespace orvane::testing {

// A CA and a certificate for 127.0.0.1 and localhost signed by it, in a
// temporary folder that is removed with the object.
class TestCertificates {
 public:
  TestCertificates() {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-tls-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                       "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n";
    std::string d = dir_.string();
    std::string cmd =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Orvane Test CA' -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=127.0.0.1' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf";
    cmd += " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make test certificates");
  }
  ~TestCertificates() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string ca() const { return (dir_ / "ca.pem").string(); }
  std::string cert() const { return (dir_ / "server.pem").string(); }
  std::string key() const { return (dir_ / "server.key").string(); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
};

// Routes are added on server() before start().
class TestHttpsServer {
 public:
  explicit TestHttpsServer(const TestCertificates& certs)
      : server_(std::make_unique<WideServer<httplib::SSLServer>>(certs.cert().c_str(), certs.key().c_str())) {
    // Enough workers for every connection a test holds open at once: a kept-alive
    // connection keeps its worker until it closes.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_->set_tcp_nodelay(true);
    // Under sanitizers and a loaded machine a TLS handshake can take seconds;
    // the library's 5 s default would drop such a connection mid-handshake.
    server_->set_read_timeout(60, 0);
    server_->set_write_timeout(60, 0);
  }
  ~TestHttpsServer() { stop(); }
  httplib::SSLServer& server() { return *server_; }
  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    server_->widen_backlog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<WideServer<httplib::SSLServer>> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace orvane::testing
