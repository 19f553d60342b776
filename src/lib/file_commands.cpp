#include "lib/file_commands.h"

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <variant>

#include "lib/api_proxy.h"
#include "lib/base64.h"
#include "lib/file_rules.h"
#include "lib/host.h"
#include "lib/path_rules.h"
#include "orvane/file_name.h"

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr auto kDownloadTimeout = std::chrono::seconds(180);
// Files the page held carry the same mark as the Windows "Internet zone" one.
constexpr const char* kPageOrigin = "about:internet";

const char* const kInvalidFile = "Geçersiz dosya";
const char* const kTooBig = "Dosya çok büyük";
const char* const kNoWindow = "Pencere açılamadı";
const char* const kBadLocation = "Geçersiz konum";
const char* const kWriteFailed = "Dosya yazılamadı";
const char* const kTextTypeRefused = "Bu dosya türü kaydedilemez";
const char* const kTextPathRefused = "Bu dosya türü kaydedilemez (.txt, .ics, .vcf, .csv)";
const char* const kNoSession = "Oturum yok";
const char* const kUnreachable = "Sunucuya ulaşılamadı";
const char* const kDownloadFailed = "Ek indirilemedi";
const char* const kNotPreviewable = "Bu dosya türü önizlenemez";
const char* const kPreviewTooBig = "Dosya önizleme için çok büyük";
const char* const kFileNotFound = "Dosya bulunamadı";
const char* const kFolderNotOpened = "Klasör açılamadı";
const char* const kBadInvitation = "Geçersiz takvim dosyası";
const char* const kCalendarNotOpened = "Takvim uygulaması açılamadı";

// A file being written: the bytes go to a temporary file beside the target,
// which replaces the target only once it is whole, so a failed save never
// leaves half a file under the chosen name.
class FileWriter {
 public:
  explicit FileWriter(const fs::path& target) : target_(target) {
    unsigned char r[8];
    randombytes_buf(r, sizeof r);
    char hex[sizeof r * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, r, sizeof r);
    temp_ = target.parent_path() / (".orvane-" + std::string(hex) + ".part");
    out_.open(temp_, std::ios::binary | std::ios::trunc);
  }
  ~FileWriter() {
    if (!committed_) {
      out_.close();
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  bool ok() const { return static_cast<bool>(out_); }
  bool write(std::string_view piece) {
    out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return ok();
  }
  bool commit() {
    out_.close();
    if (out_.fail()) return false;
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    committed_ = !ec;
    return committed_;
  }

 private:
  fs::path target_;
  fs::path temp_;
  std::ofstream out_;
  bool committed_ = false;
};

bool write_whole_file(const fs::path& target, std::string_view bytes) {
  FileWriter w(target);
  return w.ok() && w.write(bytes) && w.commit();
}

// What the file commands share; the service address is read from the
// configuration at the first download (commands are registered before it is built).
struct FileService {
  FileService(Host& h, InternetMark m) : host(h), mark(std::move(m)) {}

  Host& host;
  InternetMark mark;
  std::once_flag ready;
  std::string origin;
  StreamTransport transport;

  void ensure_ready() {
    std::call_once(ready, [this] {
      origin = service_origin(host.config().service_url).value_or("");
      if (host.state().api_client) {
        transport = curl_stream_transport(host.state().api_client);
      } else {
        transport = [](const OutgoingRequest&, const BodySink&) { return HttpAnswer{}; };
      }
    });
  }

  // Asks the window for a place to save `proposed` (already cleaned) and
  // waits for the answer: the path, or an Outcome that ends the command.
  std::variant<std::string, Outcome> ask_path(const std::string& label, const std::string& proposed) {
    Shell* shell = host.shell();
    if (!shell) return Outcome::reject(kNoWindow);
    auto promise = std::make_shared<std::promise<SaveChoice>>();
    auto answer = promise->get_future();
    shell->post_to_ui([shell, label, proposed, promise] {
      shell->ask_save_path(label, proposed, [promise](SaveChoice c) { promise->set_value(std::move(c)); });
    });
    SaveChoice choice = answer.get();
    if (choice.kind == SaveChoice::Kind::Cancelled) return Outcome::result(nullptr);
    if (choice.kind == SaveChoice::Kind::Failed) return Outcome::reject(kNoWindow);
    if (choice.path.empty() || !fs::path(choice.path).is_absolute() || fs::path(choice.path).filename().empty()) {
      return Outcome::reject(kBadLocation);
    }
    return choice.path;
  }

  // The end of every save: the mark, the saved-file set, the answer.
  Outcome saved(const std::string& path, const std::string& from) {
    mark(path, from, host.config().service_url);
    host.state().saved_files.with([&](auto& s) { s.insert(path); });
    return Outcome::result(path);
  }

  Outcome save_page_bytes(const Caller& c, std::string_view proposed, std::string_view bytes,
                          bool (*path_ok)(std::string_view) = nullptr) {
    auto asked = ask_path(c.label, clean_file_name(proposed));
    if (auto* done = std::get_if<Outcome>(&asked)) return std::move(*done);
    const std::string& path = std::get<std::string>(asked);
    if (path_ok && !path_ok(path)) return Outcome::reject(kTextPathRefused);
    if (!write_whole_file(path, bytes)) return Outcome::reject(kWriteFailed);
    return saved(path, kPageOrigin);
  }

  struct Download {
    std::string url;
    std::string token;
  };

  // The request for a service path, or the refusal that ends the command.
  std::variant<Download, Outcome> prepare(const std::string& path) {
    ensure_ready();
    auto url = build_service_url(origin, path);
    if (!url) return Outcome::reject(kInvalidRequest);
    auto token = host.state().session.get();
    if (!token) return Outcome::reject(kNoSession);
    return Download{std::move(*url), std::move(*token)};
  }

  // Sends the download; `sink` sees only the pieces of an answer in 200–299.
  // The refusal text of a failed download, or nullopt.
  std::optional<std::string> fetch(const Download& d, const BodySink& sink, bool* sink_stopped) {
    OutgoingRequest req;
    req.method = "GET";
    req.url = d.url;
    req.headers = {"Authorization: Bearer " + d.token};
    req.timeout = kDownloadTimeout;
    bool stopped = false;
    HttpAnswer a = transport(req, [&](const HttpAnswer& head, std::string_view piece) {
      if (head.status < 200 || head.status > 299) return false;
      if (!sink(head, piece)) {
        stopped = true;
        return false;
      }
      return true;
    });
    if (sink_stopped) *sink_stopped = stopped;
    if (a.status == 0) return std::string(kUnreachable);
    if (a.status < 200 || a.status > 299) return std::string(kDownloadFailed) + " (" + std::to_string(a.status) + ")";
    if (stopped) return std::nullopt;  // the caller knows why it stopped
    if (!a.body_complete) return std::string(kDownloadFailed);
    return std::nullopt;
  }

  // Shows the dialog first (a cancel downloads nothing), then streams the
  // body into the chosen file.
  Outcome save_download(const Caller& c, const std::string& service_path, std::string_view proposed) {
    auto prepared = prepare(service_path);
    if (auto* done = std::get_if<Outcome>(&prepared)) return std::move(*done);
    const Download& d = std::get<Download>(prepared);
    auto asked = ask_path(c.label, clean_file_name(proposed));
    if (auto* done = std::get_if<Outcome>(&asked)) return std::move(*done);
    const std::string& path = std::get<std::string>(asked);
    FileWriter file{fs::path(path)};
    if (!file.ok()) return Outcome::reject(kWriteFailed);
    bool write_failed = false;
    auto error = fetch(d, [&](const HttpAnswer&, std::string_view piece) { return file.write(piece); }, &write_failed);
    if (error) return Outcome::reject(*error);
    if (write_failed || !file.commit()) return Outcome::reject(kWriteFailed);
    return saved(path, d.url);
  }

  Outcome preview(const std::string& service_path) {
    auto prepared = prepare(service_path);
    if (auto* done = std::get_if<Outcome>(&prepared)) return std::move(*done);
    std::string bytes;
    std::optional<std::string> type;
    const char* refusal = nullptr;
    auto error = fetch(std::get<Download>(prepared), [&](const HttpAnswer& head, std::string_view piece) {
      if (!type) type = preview_type(download_content_type(head.content_type));
      if (!type) {
        refusal = kNotPreviewable;
        return false;
      }
      if (bytes.size() + piece.size() > kPreviewMax) {
        refusal = kPreviewTooBig;
        return false;
      }
      bytes.append(piece);
      return true;
    }, nullptr);
    if (error) return Outcome::reject(*error);
    if (refusal) return Outcome::reject(refusal);
    // An empty body never reached the sink: its type is judged here.
    if (!type) type = preview_type(download_content_type(""));
    if (!type) return Outcome::reject(kNotPreviewable);
    return Outcome::result(Json{{"content_type", *type}, {"base64", encode_base64(bytes)}});
  }
};

bool download_target_ok(const Args& a) { return account_id_ok(a.text("account")) && folder_ok(a.text("folder")); }

std::uint32_t u32(const Args& a, const char* key) { return static_cast<std::uint32_t>(a.u64(key)); }

}  // namespace

void register_file_commands(Host& host, InternetMark mark) {
  using T = ArgType;
  auto files = std::make_shared<FileService>(host, std::move(mark));
  auto& t = host.commands();

  t.add({"save_bytes", {{"filename", T::Text}, {"base64", T::Text}}, Thread::Async, [files](const Caller& c, const Args& a) {
           auto bytes = decode_base64(a.raw("base64").get_ref<const std::string&>());
           if (!bytes) return Outcome::reject(kInvalidFile);
           if (bytes->size() > kSaveBytesMax) return Outcome::reject(kTooBig);
           return files->save_page_bytes(c, a.raw("filename").get_ref<const std::string&>(), *bytes);
         }, {}});

  t.add({"save_text", {{"filename", T::Text}, {"content", T::Text}}, Thread::Async, [files](const Caller& c, const Args& a) {
           const std::string& content = a.raw("content").get_ref<const std::string&>();
           if (content.size() > kSaveTextMax) return Outcome::reject(kTooBig);
           const std::string& name = a.raw("filename").get_ref<const std::string&>();
           if (!saveable_text_name(clean_file_name(name))) return Outcome::reject(kTextTypeRefused);
           return files->save_page_bytes(c, name, content, &saveable_text_name);
         }, {}});

  t.add({"save_attachment",
         {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"index", T::U32}, {"filename", T::Text}},
         Thread::Async, [files](const Caller& c, const Args& a) {
           if (!download_target_ok(a)) return Outcome::reject(kInvalidRequest);
           return files->save_download(
               c, attachment_path(a.text("account"), a.text("folder"), u32(a, "uid"), u32(a, "index")),
               a.text("filename"));
         }, {}});

  t.add({"save_mail_file",
         {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"kind", T::Text}, {"filename", T::Text}},
         Thread::Async, [files](const Caller& c, const Args& a) {
           if (!download_target_ok(a)) return Outcome::reject(kInvalidRequest);
           auto path = mail_file_path(a.text("account"), a.text("folder"), u32(a, "uid"), a.text("kind"));
           if (!path) return Outcome::reject(kInvalidRequest);
           return files->save_download(c, *path, a.text("filename"));
         }, {}});

  t.add({"preview_attachment", {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"index", T::U32}},
         Thread::Async, [files](const Caller&, const Args& a) {
           if (!download_target_ok(a)) return Outcome::reject(kInvalidRequest);
           return files->preview(attachment_path(a.text("account"), a.text("folder"), u32(a, "uid"), u32(a, "index")));
         }, {}});

  // Only files this run saved can be shown: a path the page merely names is
  // never handed to the file manager.
  t.add({"reveal_file", {{"path", T::Text}}, Thread::Async, [files](const Caller&, const Args& a) {
           std::string path = a.text("path");
           bool known = files->host.state().saved_files.with([&](const auto& s) { return s.count(path) > 0; });
           std::error_code ec;
           if (!known || !fs::exists(path, ec)) return Outcome::reject(kFileNotFound);
           Shell* shell = files->host.shell();
           if (!shell || !shell->reveal_file(path)) return Outcome::reject(kFolderNotOpened);
           return Outcome::result(nullptr);
         }, {}});

  // The invitation goes to a file of its own in the temporary folder, left
  // there for the calendar program (it may read the file after we return).
  t.add({"open_ics", {{"content", T::Text}}, Thread::Async, [files](const Caller&, const Args& a) {
           const std::string& content = a.raw("content").get_ref<const std::string&>();
           if (!invitation_ok(content)) return Outcome::reject(kBadInvitation);
           std::error_code ec;
           fs::path dir = fs::temp_directory_path(ec) / "Orvane";
           if (ec || (fs::create_directories(dir, ec), ec)) return Outcome::reject(kWriteFailed);
           auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
           fs::path file = dir / invitation_file_name(ms);
           if (!write_whole_file(file, content)) return Outcome::reject(kWriteFailed);
           files->mark(file.string(), kPageOrigin, files->host.config().service_url);
           Shell* shell = files->host.shell();
           bool opened = false;
           if (shell) files->host.run_on_ui_and_wait([&] { opened = shell->open_with_system(file_uri(file.string())); });
           if (!opened) return Outcome::reject(kCalendarNotOpened);
           return Outcome::result(nullptr);
         }, {}});
}

}  // namespace orvane
