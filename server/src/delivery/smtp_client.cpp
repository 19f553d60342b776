#include "delivery/smtp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov {

namespace {

SmtpReply failure(const std::string& why) { return {0, why}; }

}  // namespace

SmtpClient::SmtpClient(std::string host, int port, std::string helo, int timeout_ms)
    : host_(std::move(host)), helo_(std::move(helo)), port_(port), timeout_ms_(timeout_ms) {}

SmtpClient::~SmtpClient() { close_fd(); }

void SmtpClient::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
}

bool SmtpClient::open() {
  close_fd();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string port = std::to_string(port_);
  if (int rc = getaddrinfo(host_.c_str(), port.c_str(), &hints, &res); rc != 0) {
    error_ = failure(std::string("host not found: ") + gai_strerror(rc));
    return false;
  }
  std::string why = "connection failed";
  for (addrinfo* a = res; a && fd_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (poll(&p, 1, timeout_ms_) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
      else errno = err ? err : ETIMEDOUT;
    }
    if (rc == 0) fd_ = fd;
    else {
      why = std::string("connection failed: ") + std::strerror(errno);
      ::close(fd);
    }
  }
  freeaddrinfo(res);
  if (fd_ < 0) {
    error_ = failure(why);
    return false;
  }
  SmtpReply greet = read_reply();
  if (greet.code != 220) {
    error_ = greet.code ? greet : failure("no greeting");
    close_fd();
    return false;
  }
  SmtpReply ehlo = command("EHLO " + helo_);
  if (!ehlo.ok()) ehlo = command("HELO " + helo_);
  if (!ehlo.ok()) {
    error_ = ehlo;
    close_fd();
    return false;
  }
  used_ = false;
  return true;
}

bool SmtpClient::write_all(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, timeout_ms_) != 1) return false;
    ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

SmtpReply SmtpClient::read_reply() {
  SmtpReply r;
  for (;;) {
    size_t eol = buf_.find('\n');
    while (eol == std::string::npos) {
      if (buf_.size() > 64 * 1024) return failure("reply too long");
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms_) != 1) return failure("timed out waiting for the server");
      char tmp[4096];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return failure("connection closed by the server");
      buf_.append(tmp, static_cast<size_t>(n));
      eol = buf_.find('\n');
    }
    std::string line = buf_.substr(0, eol);
    buf_.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0]))) return failure("malformed reply: " + line);
    r.code = std::atoi(line.substr(0, 3).c_str());
    if (!r.text.empty()) r.text += ' ';
    r.text += line;
    if (line.size() == 3 || line[3] != '-') return r;
  }
}

SmtpReply SmtpClient::command(const std::string& line) {
  if (fd_ < 0) return failure("not connected");
  if (!write_all(line + "\r\n")) return failure("connection lost while writing");
  return read_reply();
}

std::string smtp_data(const std::string& raw) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 40 + 8);
  bool bol = true;
  for (size_t i = 0; i < raw.size(); ++i) {
    char ch = raw[i];
    if (bol && ch == '.') out += '.';
    if (ch == '\r') continue;
    if (ch == '\n') {
      out += "\r\n";
      bol = true;
      continue;
    }
    out += ch;
    bol = false;
  }
  if (!bol) out += "\r\n";
  out += ".\r\n";
  return out;
}

std::vector<RcptResult> SmtpClient::send(const std::string& mail_from, const std::vector<std::string>& rcpts,
                                         const std::string& raw) {
  std::vector<RcptResult> out;
  for (auto& r : rcpts) out.push_back({r, {}});
  auto settle_all = [&](const SmtpReply& rep) {
    for (auto& o : out)
      if (o.reply.code == 0 && o.reply.text.empty()) o.reply = rep;
  };
  auto broken = [&](const SmtpReply& rep) {
    if (rep.code == 0) close_fd();
    settle_all(rep);
    return out;
  };
  if (fd_ < 0) return broken(failure("not connected"));
  if (used_) {
    SmtpReply rs = command("RSET");
    if (!rs.ok()) return broken(rs.code ? failure("RSET refused: " + rs.text) : rs);
  }
  used_ = true;
  SmtpReply mf = command("MAIL FROM:<" + mail_from + ">");
  if (!mf.ok()) return broken(mf);
  std::vector<size_t> accepted;
  for (size_t i = 0; i < rcpts.size(); ++i) {
    SmtpReply rr = command("RCPT TO:<" + rcpts[i] + ">");
    if (rr.code == 0) return broken(rr);
    if (rr.ok()) accepted.push_back(i);
    else out[i].reply = rr;
  }
  if (accepted.empty()) return out;
  SmtpReply d = command("DATA");
  if (d.code != 354) return broken(d);
  SmtpReply end = write_all(smtp_data(raw)) ? read_reply() : failure("connection lost while writing");
  for (size_t i : accepted) out[i].reply = end;
  if (end.code == 0) close_fd();
  return out;
}

void SmtpClient::quit() {
  if (fd_ >= 0) command("QUIT");
  close_fd();
}

}  // namespace ov
