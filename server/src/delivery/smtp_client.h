#pragma once
// A plain SMTP client for handing mail to the next hop: one connection, several messages in
// turn (RSET between them), each with its own envelope. Every wait has a time limit.
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

struct SmtpReply {
  int code = 0;          // 0 when the connection failed before a reply came
  std::string text;      // the whole reply, lines joined with a space
  bool ok() const { return code >= 200 && code < 400; }
  bool temporary() const { return code == 0 || (code >= 400 && code < 500); }
};

struct RcptResult {
  std::string address;
  SmtpReply reply;  // the RCPT reply, or the DATA reply when RCPT was accepted
};

class SmtpClient {
 public:
  SmtpClient(std::string host, int port, std::string helo, int timeout_ms = 30000);
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Connects and greets; false (with the reason in last_error()) when the hop cannot be used.
  bool open();
  bool is_open() const { return fd_ >= 0; }
  const SmtpReply& last_error() const { return error_; }

  // Sends one message. Each recipient's result is the reply that settled it: the RCPT reply
  // when refused, else the reply to the end of DATA. A broken connection answers code 0 for
  // every recipient not yet settled and closes the client.
  std::vector<RcptResult> send(const std::string& mail_from, const std::vector<std::string>& rcpts,
                               const std::string& raw);
  void quit();

 private:
  bool write_all(const std::string& s);
  SmtpReply read_reply();
  SmtpReply command(const std::string& line);
  void close_fd();

  std::string host_, helo_;
  int port_, timeout_ms_, fd_ = -1;
  std::string buf_;
  SmtpReply error_;
  bool used_ = false;
};

// The message body as DATA carries it: CRLF line ends, leading dots doubled, the final dot.
std::string smtp_data(const std::string& raw);

}  // namespace ov
