#include "lib/http_client.h"

#include <curl/curl.h>

#include <array>
#include <optional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace orvane {

namespace {
std::once_flag g_curl_once;
bool g_curl_ok = false;
}  // namespace

namespace {
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}
}  // namespace

struct HttpClient::Share {
  CURLSH* sh = nullptr;
  // The system's CA bundle followed by the extra CA, when one is configured.
  std::string ca_blob;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[static_cast<size_t>(data)].unlock();
  }
};

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)), share_(std::make_unique<Share>()) {
  std::call_once(g_curl_once, [] { g_curl_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!g_curl_ok) throw std::runtime_error("curl_global_init");
  curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SSL)) throw std::runtime_error("libcurl without TLS");
  share_->sh = curl_share_init();
  if (!share_->sh) throw std::runtime_error("curl_share_init");
  curl_share_setopt(share_->sh, CURLSHOPT_LOCKFUNC, &Share::lock);
  curl_share_setopt(share_->sh, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
  curl_share_setopt(share_->sh, CURLSHOPT_USERDATA, share_.get());
  curl_share_setopt(share_->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  // Connections are not shared between handles: libcurl's shared connection
  // cache is not safe with several threads at once (concurrent TLS requests
  // failed with status 0). Each pooled handle keeps its own connections, and
  // the shared TLS sessions make a new connection's handshake short.

  if (!settings_.extra_ca_file.empty()) {
    // CURLOPT_CAINFO would replace the system store; instead trust the bundle
    // libcurl uses by default plus the extra certificate, as one blob. The
    // system's CA directory, if libcurl uses one, stays in effect as well.
    auto extra = read_file(settings_.extra_ca_file);
    if (!extra) throw std::runtime_error("cannot read CA file " + settings_.extra_ca_file);
    std::string blob;
    if (CURL* probe = curl_easy_init()) {
      char* default_ca = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &default_ca) == CURLE_OK && default_ca) {
        if (auto system = read_file(default_ca)) blob = std::move(*system);
      }
      curl_easy_cleanup(probe);
    }
    if (!blob.empty() && blob.back() != '\n') blob.push_back('\n');
    blob += *extra;
    share_->ca_blob = std::move(blob);
  }
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(pool_mu_);
    for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
    idle_.clear();
  }
  if (share_ && share_->sh) curl_share_cleanup(share_->sh);
}

void HttpClient::release_handle(void* handle) const {
  if (!handle) return;
  {
    std::lock_guard lock(pool_mu_);
    if (idle_.size() < kMaxIdleHandles) {
      idle_.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

void* HttpClient::new_handle() const {
  CURL* h = nullptr;
  {
    std::lock_guard lock(pool_mu_);
    if (!idle_.empty()) {
      h = static_cast<CURL*>(idle_.back());
      idle_.pop_back();
    }
  }
  if (h) {
    curl_easy_reset(h);  // options back to defaults; live connections stay
  } else {
    h = curl_easy_init();
  }
  if (!h) return nullptr;
  curl_easy_setopt(h, CURLOPT_SHARE, share_->sh);
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!share_->ca_blob.empty()) {
    curl_blob blob{share_->ca_blob.data(), share_->ca_blob.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  return h;
}

}  // namespace orvane
