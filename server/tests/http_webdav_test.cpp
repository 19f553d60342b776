// The file store over real TLS against a real WebDAV server on loopback (rclone): connecting
// checks the credentials and keeps the password sealed, folders are listed, an attachment is
// saved into the store and a file fetched from it; bad addresses and paths are refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "util/text.h"
#include "webdav/webdav.h"

using ovt::json;
namespace fs = std::filesystem;

namespace {

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// rclone serving a folder over WebDAV with a certificate made for localhost.
struct DavServer {
  fs::path dir;
  int port = 0;
  pid_t pid = -1;
  std::string url() const { return "https://localhost:" + std::to_string(port) + "/"; }
  std::string cert() const { return (dir / "cert.pem").string(); }
  DavServer() {
    dir = fs::temp_directory_path() / ("orvane-dav-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
    fs::create_directories(dir / "files/Belgeler");
    std::ofstream(dir / "files/Belgeler/not.txt") << "merhaba depo";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                      "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + (dir / "key.pem").string() + " -out " +
                      cert() + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl failed");
    port = free_port();
    pid = ::fork();
    if (pid == 0) {
      std::string addr = "127.0.0.1:" + std::to_string(port);
      std::string files = (dir / "files").string(), key = (dir / "key.pem").string(), c = cert();
      ::execlp("rclone", "rclone", "serve", "webdav", files.c_str(), "--addr", addr.c_str(), "--cert", c.c_str(), "--key",
               key.c_str(), "--user", "depo", "--pass", "Depo-Sifre-1", "--config", "/dev/null", (char*)nullptr);
      ::_exit(127);
    }
    ovt::eventually([&] {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      return ok;
    });
  }
  ~DavServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }
};

bool have_rclone() { return std::system("command -v rclone >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1") == 0; }

TEST(WebDavRules, AddressesAndPaths) {
  EXPECT_FALSE(ov::parse_dav_url("http://depo.example/"));
  EXPECT_FALSE(ov::parse_dav_url("https://kim@depo.example/"));
  EXPECT_FALSE(ov::parse_dav_url("https://depo.example/dav?x=1"));
  auto t = ov::parse_dav_url("https://Depo.Example:8443/remote.php/dav");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->host, "depo.example");
  EXPECT_EQ(t->port, 8443);
  EXPECT_EQ(t->base_path, "/remote.php/dav/");
  for (auto* h : {"localhost", "127.0.0.1", "10.0.0.5", "192.168.1.1", "169.254.169.254", "172.20.0.1"})
    EXPECT_FALSE(ov::dav_host_allowed(h, false)) << h;
  EXPECT_TRUE(ov::dav_host_allowed("depo.example", false));
  EXPECT_TRUE(ov::dav_host_allowed("127.0.0.1", true));
  EXPECT_FALSE(ov::clean_dav_path("../etc/passwd"));
  EXPECT_FALSE(ov::clean_dav_path("a/../../b"));
  EXPECT_EQ(ov::clean_dav_path("/Belgeler/"), std::optional<std::string>("Belgeler/"));
}

class WebDavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_rclone()) GTEST_SKIP() << "rclone or openssl not installed";
    dav = std::make_unique<DavServer>();
    srv = std::make_unique<ovt::ServerProcess>(std::vector<std::string>{},
                                               std::vector<std::string>{"ORVANE_WEBDAV_ALLOW_LOCAL=1", "ORVANE_WEBDAV_CA_FILE=" + dav->cert()});
    srv->create_account("deniz@orvane.test", "Deniz-Parola-1");
    auto d = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
    token = d["token"];
    id = d["account"]["id"];
  }
  ovt::Reply call(const std::string& m, const std::string& p, const std::optional<json>& b = std::nullopt) {
    return srv->api(m, "/v1/accounts/" + id + p, b, token, "en");
  }
  std::unique_ptr<DavServer> dav;
  std::unique_ptr<ovt::ServerProcess> srv;
  std::string token, id;
};

TEST_F(WebDavTest, ConnectListSaveAnAttachmentAndFetchAFile) {
  EXPECT_EQ(call("GET", "/webdav").body["connection"], nullptr);
  EXPECT_EQ(call("GET", "/webdav/list?path=").status, 409);
  auto wrong = call("PUT", "/webdav", json{{"url", dav->url()}, {"username", "depo"}, {"password", "yanlis"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body["code"], "webdav_auth");
  EXPECT_EQ(call("GET", "/webdav").body["connection"], nullptr);
  ASSERT_EQ(call("PUT", "/webdav", json{{"url", dav->url()}, {"username", "depo"}, {"password", "Depo-Sifre-1"}}).status, 204);
  EXPECT_EQ(call("GET", "/webdav").body["connection"], (json{{"url", dav->url()}, {"username", "depo"}}));
  // The password is kept sealed, never in clear.
  std::string db = slurp(fs::path(srv->data_dir()) / "orvane.db") + slurp(fs::path(srv->data_dir()) / "orvane.db-wal");
  EXPECT_EQ(db.find("Depo-Sifre-1"), std::string::npos);

  auto root = call("GET", "/webdav/list?path=");
  ASSERT_EQ(root.status, 200) << root.raw;
  ASSERT_EQ(root.body.size(), 1u) << root.raw;
  EXPECT_EQ(root.body[0]["path"], "Belgeler/");
  EXPECT_EQ(root.body[0]["dir"], true);
  auto docs = call("GET", "/webdav/list?path=Belgeler%2F");
  ASSERT_EQ(docs.body.size(), 1u) << docs.raw;
  EXPECT_EQ(docs.body[0]["name"], "not.txt");
  EXPECT_EQ(docs.body[0]["size"], 12);
  EXPECT_EQ(call("GET", "/webdav/list?path=..%2F").status, 400);

  // An attachment of a delivered message goes into the chosen folder.
  std::string raw =
      "From: ali@dis.test\r\nTo: deniz@orvane.test\r\nSubject: Rapor\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nEkte.\r\n--b\r\n"
      "Content-Type: text/plain; name=\"rapor.txt\"\r\nContent-Disposition: attachment; filename=\"rapor.txt\"\r\n\r\n"
      "rapor icerigi\r\n--b--\r\n";
  auto st = srv->deliver("deniz@orvane.test", raw);
  int64_t uid = st["uid"];
  auto saved = call("POST", "/webdav/save-attachment", json{{"folder", "inbox"}, {"uid", uid}, {"index", 0}, {"dir", "Belgeler/"}});
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["path"], "Belgeler/rapor.txt");
  EXPECT_EQ(slurp(dav->dir / "files/Belgeler/rapor.txt").substr(0, 13), "rapor icerigi");

  auto got = call("POST", "/webdav/fetch", json{{"path", "Belgeler/not.txt"}});
  ASSERT_EQ(got.status, 200) << got.raw;
  EXPECT_EQ(got.body["filename"], "not.txt");
  EXPECT_EQ(ov::base64_decode(got.body["content"].get<std::string>()), std::optional<std::string>("merhaba depo"));
  EXPECT_EQ(call("POST", "/webdav/fetch", json{{"path", "Belgeler/yok.txt"}}).status, 404);

  EXPECT_EQ(call("DELETE", "/webdav").status, 204);
  EXPECT_EQ(call("GET", "/webdav").body["connection"], nullptr);
}

}  // namespace
