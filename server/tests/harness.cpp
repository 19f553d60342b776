#include "harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace ovt {

namespace fs = std::filesystem;

static std::string make_temp_dir() {
  // mkdtemp() replaces the X characters in place, so it needs this writable string rather than a
  // literal.
  std::string tmpl = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

ServerProcess::ServerProcess(std::vector<std::string> extra_args, std::vector<std::string> extra_env,
                             std::string data_dir) {
  if (data_dir.empty()) {
    dir_ = make_temp_dir();
    own_dir_ = true;
  } else {
    dir_ = data_dir;
  }
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {ORVANE_SERVER_BIN, "--data", dir_, "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // Everything the child needs is made before fork: only async-signal-safe calls after it.
  // extra_env wins over the test's own environment (the first of two equal names would).
  std::vector<std::string> env = extra_env;
  auto named = [&](const std::string& e) {
    for (auto& x : env)
      if (x.compare(0, x.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!named(*e)) env.emplace_back(*e);
  if (!named("ORVANE_SERVER_ARGON=")) env.emplace_back("ORVANE_SERVER_ARGON=test");
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A client that writes to a connection the server closed must see an error, not die.
  signal(SIGPIPE, SIG_IGN);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server goes away with the test, even when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  // Read stdout until both address lines came, for at most 60 s (sanitizer builds are slow).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t consumed = 0;
  while (port_ == 0 || admin_port_ == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out_.append(buf, static_cast<size_t>(n));
    size_t pos;
    while ((pos = out_.find('\n', consumed)) != std::string::npos) {
      std::string l = out_.substr(consumed, pos - consumed);
      consumed = pos + 1;
      if (l.rfind("listening https://127.0.0.1:", 0) == 0) port_ = std::atoi(l.c_str() + 28);
      if (l.rfind("admin http://127.0.0.1:", 0) == 0) admin_port_ = std::atoi(l.c_str() + 23);
    }
  }
  // Keep draining stdout so the server never blocks on a full pipe.
  int rfd = fds[0];
  std::thread([rfd] {
    char buf[4096];
    while (read(rfd, buf, sizeof buf) > 0) {
    }
    close(rfd);
  }).detach();
  if (port_ == 0 || admin_port_ == 0) {
    stop();
    throw std::runtime_error("orvane-server did not start; output: " + out_);
  }
}

ServerProcess::~ServerProcess() {
  // Every server must end cleanly: a crash or a sanitizer report at exit fails the test.
  if (pid_ > 0) {
    // A test that has already called stop() left pid_ at -1, so it answers for that exit status
    // itself.
    int rc = stop();
    if (rc != 0) ADD_FAILURE() << "orvane-server exited with status " << rc;
  }
  if (own_dir_) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// Returns the server's exit code, or -1 when it was not running, died from a signal or had to be
// killed.
int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 3000; ++i) {  // up to 30 s
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the process id may be reused by the system, so it must not be signalled
      // again.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  // Waits without a limit, since SIGKILL can't be ignored, and reaps the child so that no zombie
  // remains.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

// Verification stays on, with the CA file in the server's own data directory as the trust anchor.
// The certificate must therefore be valid for the name "localhost".
std::unique_ptr<httplib::SSLClient> ServerProcess::client() const {
  auto c = std::make_unique<httplib::SSLClient>("localhost", port_);
  c->set_ca_cert_path((dir_ + "/tls/ca.pem").c_str());
  c->enable_server_certificate_verification(true);
  c->set_connection_timeout(10);
  c->set_read_timeout(60);
  c->set_tcp_nodelay(true);
  return c;
}

// Never throws on a bad answer: without a response the default Reply comes back, and a body that
// is empty or not JSON becomes null while raw keeps the text.
static Reply to_reply(const httplib::Result& r) {
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.raw = r->body;
  out.headers = r->headers;
  out.body = r->body.empty() ? json(nullptr) : json::parse(r->body, nullptr, false);
  if (out.body.is_discarded()) out.body = nullptr;
  return out;
}

Reply ServerProcess::api(const std::string& method, const std::string& path, const std::optional<json>& body,
                         const std::string& token, const std::string& lang) {
  return api_text(method, path, body ? body->dump() : std::string(), token, lang);
}

Reply ServerProcess::api_text(const std::string& method, const std::string& path, const std::string& b,
                              const std::string& token, const std::string& lang) {
  auto c = client();
  httplib::Headers h = {{"Accept", "application/json"}};
  if (!lang.empty()) h.emplace("Accept-Language", lang);
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  const char* ct = "application/json";
  if (method == "GET") return to_reply(c->Get(path.c_str(), h));
  if (method == "POST") return to_reply(c->Post(path.c_str(), h, b, ct));
  if (method == "PUT") return to_reply(c->Put(path.c_str(), h, b, ct));
  if (method == "PATCH") return to_reply(c->Patch(path.c_str(), h, b, ct));
  if (method == "DELETE") return to_reply(c->Delete(path.c_str(), h, b, ct));
  throw std::runtime_error("method " + method);
}

// Takes the body as raw text rather than JSON because deliver() sends whole mail messages through
// it. For GET and DELETE the body and content type are ignored.
Reply ServerProcess::admin(const std::string& method, const std::string& path, const std::string& body,
                           const std::string& content_type, const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", admin_port_);
  c.set_read_timeout(60);
  c.set_tcp_nodelay(true);
  if (method == "GET") return to_reply(c.Get(path.c_str(), headers));
  if (method == "POST") return to_reply(c.Post(path.c_str(), headers, body, content_type.c_str()));
  if (method == "PUT") return to_reply(c.Put(path.c_str(), headers, body, content_type.c_str()));
  if (method == "DELETE") return to_reply(c.Delete(path.c_str(), headers));
  throw std::runtime_error("method " + method);
}

json ServerProcess::create_account(const std::string& email, const std::string& password, bool two_step) {
  auto r = admin("POST", "/accounts", json{{"email", email}, {"password", password}, {"twoStep", two_step},
                                           {"displayName", "Test " + email.substr(0, email.find('@'))}}.dump());
  if (r.status != 201) throw std::runtime_error("create_account: " + r.raw);
  return r.body;
}

// An empty bearer sends no Authorization header at all.
json ServerProcess::sign_in(const std::string& email, const std::string& password, const std::string& bearer) {
  auto r = api("POST", "/v1/accounts",
               json{{"email", email}, {"password", password}, {"platform", "windows"},
                    {"deviceName", "Windows · Orvane Masaüstü"}, {"supportsTotp", true}},
               bearer);
  if (r.status != 201) throw std::runtime_error("sign_in " + email + ": " + std::to_string(r.status) + " " + r.raw);
  return r.body;
}

// Reads the time from the server, because its clock can be moved by advance_clock() while the
// test's own stays put.
int64_t ServerProcess::server_now() { return api("GET", "/v1/health").body["now"].get<int64_t>(); }

void ServerProcess::advance_clock(int64_t ms) {
  auto r = admin("POST", "/clock/advance", json{{"ms", ms}}.dump());
  if (r.status != 200) throw std::runtime_error("advance_clock: " + r.raw);
}

json ServerProcess::deliver(const std::string& to, const std::string& raw) {
  // The address is encoded, as a '+' or '&' in it would otherwise change the meaning of the query.
  auto r = admin("POST", "/deliver?to=" + httplib::detail::encode_query_param(to), raw, "message/rfc822");
  if (r.status != 200) throw std::runtime_error("deliver: " + r.raw);
  return r.body;
}

EventStream::EventStream(const ServerProcess& s, const std::string& token) : cli_(s.client()) {
  cli_->set_read_timeout(30);
  // The token is captured by value because the thread goes on after the constructor has returned.
  // The request may not have been answered by then; status() waits for that.
  th_ = std::thread([this, token] {
    httplib::Headers h = {{"Accept", "text/event-stream"}};
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    auto r = cli_->Get(
        "/v1/live", h,
        [this](const httplib::Response& res) {
          std::lock_guard lk(mu_);
          status_ = res.status;
          cv_.notify_all();
          return true;
        },
        [this](const char* data, size_t len) {
          feed(data, len);
          // Returning false makes the client drop the request, which is one of the two ways the
          // destructor ends the thread.
          return !stop_.load();
        });
    std::lock_guard lk(mu_);
    // Still negative means that no response headers came. Setting 0 releases a waiting status()
    // when the connection failed.
    if (status_ < 0) status_ = r ? r->status : 0;
    closed_ = true;
    cv_.notify_all();
  });
}

EventStream::~EventStream() {
  // The flag is set first, then stop() breaks a read that is waiting for data. The join must come
  // before the members go, since the thread uses the mutex and the condition variable to its end.
  stop_ = true;
  cli_->stop();
  if (th_.joinable()) th_.join();
}

// Chunks can break anywhere, so text stays in buf_ until a blank line completes a block. "event:
// mail\ndata: {}\n\n" is stored as the pair "mail" and "{}", even if it arrives in several chunks.
void EventStream::feed(const char* data, size_t len) {
  std::lock_guard lk(mu_);
  buf_.append(data, len);
  size_t pos;
  while ((pos = buf_.find("\n\n")) != std::string::npos) {
    std::string block = buf_.substr(0, pos);
    buf_.erase(0, pos + 2);
    // An event without an "event:" line is called "message", as the server-sent events standard
    // has it.
    std::string name = "message", data_text;
    bool comment_only = true;
    size_t start = 0;
    while (start <= block.size()) {
      size_t e = block.find('\n', start);
      std::string line = block.substr(start, e == std::string::npos ? std::string::npos : e - start);
      if (line.rfind("event:", 0) == 0) {
        name = line.substr(6);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        comment_only = false;
      } else if (line.rfind("data:", 0) == 0) {
        std::string d = line.substr(5);
        if (!d.empty() && d.front() == ' ') d.erase(0, 1);
        if (!data_text.empty()) data_text += "\n";
        data_text += d;
        comment_only = false;
      }
      if (e == std::string::npos) break;
      start = e + 1;
    }
    // A block with neither an "event:" nor a "data:" line, such as a ": ping" keep-alive, is
    // counted here and not stored as an event.
    if (comment_only) ++comments_;
    else events_.emplace_back(name, data_text);
  }
  cv_.notify_all();
}

// Returns 0 both when the connection failed and when no answer came within 15 seconds.
int EventStream::status() {
  std::unique_lock lk(mu_);
  cv_.wait_for(lk, std::chrono::seconds(15), [&] { return status_ >= 0; });
  return status_ < 0 ? 0 : status_;
}

// n is the total since the stream was opened, not the number of new events, because events_ only
// grows.
bool EventStream::wait_events(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return events_.size() >= n; });
}

bool EventStream::wait_comments(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return comments_ >= n; });
}

bool EventStream::wait_closed(std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return closed_; });
}

// Returns a copy made under the lock, so a test can go through it while the thread adds more.
std::vector<std::pair<std::string, std::string>> EventStream::events() {
  std::lock_guard lk(mu_);
  return events_;
}

TlsConnection::TlsConnection(const ServerProcess& s) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("TlsConnection: cannot connect");
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx_, (s.data_dir() + "/tls/ca.pem").c_str(), nullptr);
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  SSL_set_tlsext_host_name(ssl_, "localhost");
  if (SSL_connect(ssl_) != 1) throw std::runtime_error("TlsConnection: no TLS handshake");
}

TlsConnection::~TlsConnection() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

std::string TlsConnection::exchange(const std::string& bytes, std::chrono::milliseconds wait) {
  std::string got;
  if (SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) return got;
  auto until = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (SSL_pending(ssl_) == 0 && (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)) break;
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    // One whole answer is enough; the connection may be kept open after it.
    auto head = got.find("\r\n\r\n");
    auto cl = got.find("Content-Length: ");
    if (head != std::string::npos && cl != std::string::npos && cl < head &&
        got.size() >= head + 4 + std::stoul(got.substr(cl + 16)))
      break;
  }
  return got;
}

std::string ServerProcess::raw_exchange(const std::string& bytes, std::chrono::milliseconds wait) {
  return TlsConnection(*this).exchange(bytes, wait);
}

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(ORVANE_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check catches a condition that came true during the final sleep, and guarantees at
  // least one check with a zero timeout.
  return cond();
}

void TwoAccountsTest::SetUp() {
  // Every test gets its own server and data directory. The accounts have to exist before
  // sign_in(), and each token belongs with the id from the same reply.
  srv = std::make_unique<ServerProcess>();
  srv->create_account("deniz@orvane.test", "Deniz-Parola-1");
  srv->create_account("ekin@orvane.test", "Ekin-Parola-1");
  auto d = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
  token = d["token"];
  id = d["account"]["id"];
  auto e = srv->sign_in("ekin@orvane.test", "Ekin-Parola-1");
  ekin_token = e["token"];
  ekin_id = e["account"]["id"];
}

// path is appended right after the account id, so it must be empty or start with '/'.
Reply TwoAccountsTest::call(const std::string& method, const std::string& path, const std::optional<json>& body,
                            const std::string& lang) {
  return srv->api(method, "/v1/accounts/" + id + path, body, token, lang);
}

Reply TwoAccountsTest::as_ekin(const std::string& method, const std::string& path, const std::optional<json>& body,
                               const std::string& lang) {
  return srv->api(method, "/v1/accounts/" + ekin_id + path, body, ekin_token, lang);
}

// folder goes into the query unencoded, so it must already be fit for a URL. A reply object
// without "items", or an empty reply, gives null instead of an exception.
json TwoAccountsTest::items(const std::string& folder, bool ekin) {
  auto r = ekin ? as_ekin("GET", "/messages?folder=" + folder) : call("GET", "/messages?folder=" + folder);
  return r.body["items"];
}

}  // namespace ovt
