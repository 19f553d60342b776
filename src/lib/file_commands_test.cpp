// The downloading file commands against a scripted HTTPS service: answers the
// real server never gives (a body cut short, typed with parameters or bytes
// past ASCII, too large to preview, a failure status) and what each leaves on disk.
#include "lib/file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "lib/base64.h"
#include "lib/host.h"
#include "lib/http_client.h"
#include "lib/test_https_server.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A shell whose save dialog answers with `chosen`; work for the UI thread runs at once.
class DialogShell final : public Shell {
 public:
  std::string chosen;
  int dialogs = 0;
  bool create_window(const WindowSpec&) override { return true; }
  bool has_window(const std::string&) const override { return true; }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  void show(const std::string&) override {}
  void hide(const std::string&) override {}
  void unminimize(const std::string&) override {}
  void focus(const std::string&) override {}
  void request_close(const std::string&) override {}
  void set_title(const std::string&, const std::string&) override {}
  void set_memory_target(const std::string&, MemoryTarget) override {}
  void deliver_event(const std::string&, const std::string&, const std::shared_ptr<const std::string>&) override {}
  bool open_with_system(const std::string&) override { return true; }
  void ask_save_path(const std::string&, const std::string&, std::function<void(SaveChoice)> done) override {
    ++dialogs;
    done(SaveChoice{SaveChoice::Kind::Chosen, chosen});
  }
  bool reveal_file(const std::string&) override { return true; }
  void quit(int) override {}
  void post_to_ui(std::function<void()> fn) override { fn(); }
  int run(std::function<void()>) override { return 0; }
};

const std::string kAccount = "acc-12345";

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() : service(certs), host(AppConfig{}, AssetTable{}) {
    auto& s = service.server();
    s.Get("/v1/accounts/" + kAccount + "/attachment", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        authorization = req.get_header_value("Authorization");
      }
      int index = std::stoi(req.get_param_value("index"));
      if (index == 0) {
        res.set_content("PNGDATA", "image/png; name=resim.png");
      } else if (index == 1) {
        // Announces 1000 bytes, sends 10 and drops the connection.
        res.set_content_provider(1000, "image/png", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset == 0) sink.write("0123456789", 10);
          return offset == 0;
        });
      } else if (index == 2) {
        res.set_content(std::string(26214401, 'x'), "image/png");
      } else if (index == 3) {
        res.set_content("bytes", "image/png; name=\"r\xC3\xA9sim.png\"");
      } else {
        res.status = 500;
        res.set_content("{}", "application/json");
      }
    });
    service.start();
    HttpClientSettings st;
    st.user_agent = "test";
    st.extra_ca_file = certs.ca();
    host.state().api_client = std::make_shared<HttpClient>(st);
    host.state().session.set("TOKEN");
    host.set_shell(&shell);
    register_file_commands(host, [this](const std::string& path, const std::string& origin, const std::string& referrer) {
      std::lock_guard lock(mu);
      marks.push_back({path, origin, referrer});
    });
    host.config().service_url = service.origin() + "/v1/";
    dir = fs::temp_directory_path() / ("orvane-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~FileCommandsTest() override {
    host.set_shell(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  Reply call(const std::string& name, const Json& args) {
    std::promise<Reply> p;
    host.bridge_call("main", name, BridgeBody{"application/json", args.dump()}, [&](Reply r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  }
  Json attachment(int index) { return {{"account", kAccount}, {"folder", "inbox"}, {"uid", 1}, {"index", index}}; }
  static std::string error(const Reply& r) { return r.status == 200 ? "" : r.body.value("error", "?"); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing::TestCertificates certs;
  testing::TestHttpsServer service;
  DialogShell shell;
  Host host;
  fs::path dir;
  std::mutex mu;
  std::string authorization;
  std::vector<std::array<std::string, 3>> marks;
};

TEST_F(FileCommandsTest, Previews) {
  Reply png = call("preview_attachment", attachment(0));
  EXPECT_EQ(png.body, (Json{{"content_type", "image/png"}, {"base64", encode_base64("PNGDATA")}}));
  EXPECT_EQ(authorization, "Bearer TOKEN");
  EXPECT_EQ(error(call("preview_attachment", attachment(1))), "Ek indirilemedi");
  EXPECT_EQ(error(call("preview_attachment", attachment(2))), "Dosya önizleme için çok büyük");
  EXPECT_EQ(error(call("preview_attachment", attachment(3))), "Bu dosya türü önizlenemez");
  EXPECT_EQ(error(call("preview_attachment", attachment(4))), "Ek indirilemedi (500)");
}

TEST_F(FileCommandsTest, SavesReplaceWholeOrLeaveNothing) {
  const fs::path target = dir / "resim.png";
  std::ofstream(target) << "older file";
  shell.chosen = target.string();

  Json args = attachment(3);
  args["filename"] = "r.png";
  Reply saved = call("save_attachment", args);
  ASSERT_EQ(saved.body, target.string()) << saved.body.dump();
  EXPECT_EQ(read(target), "bytes");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0][0], target.string());
  EXPECT_EQ(marks[0][1], service.origin() + "/v1/accounts/" + kAccount + "/attachment?folder=inbox&uid=1&index=3");
  EXPECT_EQ(marks[0][2], service.origin() + "/v1/");
  EXPECT_TRUE(host.state().saved_files.with([&](auto& s) { return s.count(target.string()) > 0; }));

  // A body cut short and a failure status leave the earlier file as it was, and no temporary file.
  for (int index : {1, 4}) {
    args["index"] = index;
    EXPECT_NE(error(call("save_attachment", args)), "") << index;
    EXPECT_EQ(read(target), "bytes") << index;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_EQ(marks.size(), 1u);
}

TEST_F(FileCommandsTest, UnreachableService) {
  service.stop();
  EXPECT_EQ(error(call("preview_attachment", attachment(0))), "Sunucuya ulaşılamadı");
  Json args = attachment(0);
  args["filename"] = "r.png";
  shell.chosen = (dir / "r.png").string();
  EXPECT_EQ(error(call("save_attachment", args)), "Sunucuya ulaşılamadı");
  EXPECT_FALSE(fs::exists(dir / "r.png"));
}

}  // namespace
}  // namespace orvane
