#pragma once
// Starts the built orvane-server on free ports with a fresh data folder and talks to it over
// real TLS, trusting the CA the server wrote.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ovt {

using json = nlohmann::json;

struct Reply {
  int status = 0;
  json body;  // null when the body is empty or not JSON
  std::string raw;
  httplib::Headers headers;
};

class ServerProcess {
 public:
  // extra_env: NAME=VALUE pairs for the server's environment.
  explicit ServerProcess(std::vector<std::string> extra_args = {}, std::vector<std::string> extra_env = {},
                         std::string data_dir = {});
  ~ServerProcess();

  const std::string& data_dir() const { return dir_; }
  int port() const { return port_; }
  int admin_port() const { return admin_port_; }
  const std::string& stdout_text() const { return out_; }

  // Sends SIGTERM and waits; returns the exit status (-1 when it had to be killed).
  int stop();

  Reply api(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
            const std::string& token = "", const std::string& lang = "tr");
  // The same with the body as text, sent as it is.
  Reply api_text(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& token = "", const std::string& lang = "tr");
  // TlsConnection(*this).exchange(bytes, wait).
  std::string raw_exchange(const std::string& bytes, std::chrono::milliseconds wait);
  Reply admin(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& content_type = "application/json", const httplib::Headers& headers = {});

  std::unique_ptr<httplib::SSLClient> client() const;

  // Creates an account through the admin interface; returns its record (with totpSecret and
  // backupCodes when two_step).
  json create_account(const std::string& email, const std::string& password, bool two_step = false);
  // Signs in with a password (no two-step); returns {token, account}.
  json sign_in(const std::string& email, const std::string& password, const std::string& bearer = "");
  int64_t server_now();
  void advance_clock(int64_t ms);
  json deliver(const std::string& to, const std::string& raw);

 private:
  std::string dir_;
  bool own_dir_ = false;
  pid_t pid_ = -1;
  int port_ = 0, admin_port_ = 0;
  std::string out_;
};

// A TLS connection to the API made ahead of its request, for bytes sent exactly as written
// or for requests that must arrive together.
class TlsConnection {
 public:
  explicit TlsConnection(const ServerProcess& s);
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;
  // Writes bytes and returns what comes back: one whole answer, or what came before the
  // server closed the connection or wait passed.
  std::string exchange(const std::string& bytes, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  struct ssl_ctx_st* ctx_ = nullptr;
  struct ssl_st* ssl_ = nullptr;
};

// Reads a server-sent event stream on a thread of its own.
class EventStream {
 public:
  EventStream(const ServerProcess& s, const std::string& token);
  ~EventStream();
  int status();  // waits for the response status (0 when none came)
  // Waits until at least n events were received; false on time-out.
  bool wait_events(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_comments(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<std::pair<std::string, std::string>> events();  // (name, data)

 private:
  void feed(const char* data, size_t len);
  std::unique_ptr<httplib::SSLClient> cli_;
  std::thread th_;
  std::mutex mu_;
  std::condition_variable cv_;
  int status_ = -1;
  bool closed_ = false;
  std::atomic<bool> stop_{false};
  std::string buf_;
  size_t comments_ = 0;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A fresh server with two accounts, Deniz and Ekin, each signed in on a device session of its
// own. call() speaks for Deniz and as_ekin() for Ekin, under /v1/accounts/{id} and in English
// unless told otherwise. A fixture that needs more accounts adds them after this SetUp.
class TwoAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  Reply call(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
             const std::string& lang = "en");
  Reply as_ekin(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
                const std::string& lang = "en");
  // The "items" of a folder's first message page, Deniz's or Ekin's.
  json items(const std::string& folder, bool ekin = false);

  std::unique_ptr<ServerProcess> srv;
  std::string token, id, ekin_token, ekin_id;
};

std::string read_fixture(const std::string& name);
// Waits for a condition with a bounded time.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ovt
