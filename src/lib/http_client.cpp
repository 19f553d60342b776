#include "lib/http_client.h"

#include <curl/curl.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvane {

namespace {
std::once_flag g_curl_once;
bool g_curl_ok = false;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// Every certificate of a PEM text, in order; empty when it holds none.
std::vector<X509*> pem_certificates(const std::string& pem) {
  std::vector<X509*> out;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return out;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.push_back(cert);
  ERR_clear_error();  // the end of the text reads as an error
  BIO_free(bio);
  return out;
}

using StorePtr = std::shared_ptr<X509_STORE>;

// The trust store every TLS connection of the program verifies with: the
// bundle and CA directory libcurl uses by default, plus the extra
// certificates. Parsing the bundle takes tens of milliseconds, so it is done
// once, and a connection only takes a reference.
StorePtr build_store(const std::vector<X509*>& extra) {
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("X509_STORE_new");
  StorePtr owned(store, &X509_STORE_free);
  if (CURL* probe = curl_easy_init()) {
    char* file = nullptr;
    char* dir = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file) X509_STORE_load_file(store, file);
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &dir) == CURLE_OK && dir) X509_STORE_load_path(store, dir);
    curl_easy_cleanup(probe);
  }
  ERR_clear_error();  // a missing system bundle leaves only the extra certificates
  for (X509* cert : extra) X509_STORE_add_cert(store, cert);
  ERR_clear_error();  // a certificate also in the bundle is already there
  // What libcurl sets on the store it would have built itself.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return owned;
}

// One store for each extra CA file, shared by the clients that name it.
std::shared_future<StorePtr> shared_store(const std::string& extra_ca_file) {
  static std::mutex mu;
  static std::map<std::string, std::shared_future<StorePtr>> stores;
  std::lock_guard lock(mu);
  if (auto it = stores.find(extra_ca_file); it != stores.end()) return it->second;
  std::vector<X509*> extra;
  if (!extra_ca_file.empty()) {
    auto pem = read_file(extra_ca_file);
    if (pem) extra = pem_certificates(*pem);
    if (extra.empty()) throw std::runtime_error("cannot read CA file " + extra_ca_file);
  }
  // Built off the calling thread (the UI thread at start-up); the first
  // handshake waits for it if it is not ready yet.
  auto store = std::async(std::launch::async, [extra] {
                 StorePtr s = build_store(extra);
                 for (X509* cert : extra) X509_free(cert);
                 return s;
               }).share();
  stores.emplace(extra_ca_file, store);
  return store;
}
}  // namespace

struct HttpClient::Share {
  CURLSH* sh = nullptr;
  std::shared_future<StorePtr> trust;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() = default;
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  // Also when the client's constructor gives up half-way (an unreadable CA file).
  ~Share() {
    if (sh) curl_share_cleanup(sh);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[static_cast<size_t>(data)].unlock();
  }
  // Called by libcurl for each new TLS connection, after it has set up the
  // connection's context: the shared store takes the place of its own.
  static CURLcode use_store(CURL*, void* ssl_ctx, void* user) {
    X509_STORE* store = static_cast<Share*>(user)->trust.get().get();
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
  }
};

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)), share_(std::make_unique<Share>()) {
  std::call_once(g_curl_once, [] { g_curl_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!g_curl_ok) throw std::runtime_error("curl_global_init");
  curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SSL)) throw std::runtime_error("libcurl without TLS");
  if (CURL* probe = curl_easy_init()) {
    CURLcode rc = curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &Share::use_store);
    curl_easy_cleanup(probe);
    if (rc != CURLE_OK) throw std::runtime_error("libcurl without OpenSSL");
  }
  share_->sh = curl_share_init();
  if (!share_->sh) throw std::runtime_error("curl_share_init");
  curl_share_setopt(share_->sh, CURLSHOPT_LOCKFUNC, &Share::lock);
  curl_share_setopt(share_->sh, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
  curl_share_setopt(share_->sh, CURLSHOPT_USERDATA, share_.get());
  curl_share_setopt(share_->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  // Connections are not shared through the share: libcurl's shared
  // connection cache is not safe with several threads at once (concurrent
  // TLS requests failed with status 0). A handle run on its own (a stream, a
  // download) keeps its connection for its next use; the transfer loop keeps
  // those of its transfers; the shared TLS sessions make a new connection's
  // handshake short.
  share_->trust = shared_store(settings_.extra_ca_file);
}

HttpClient::~HttpClient() {
  loops_.clear();  // nothing is in flight: each transfer holds its client
  {
    std::lock_guard lock(pool_mu_);
    for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
    idle_.clear();
  }
  share_.reset();  // after the handles that use it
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

void HttpClient::start(void* handle, TransferLoop::Done done) const {
  // One loop carries a few transfers at a time at little cost; at a hundred
  // in flight a loop thread is busy all the time (mostly in the kernel's
  // send, receive and wake-ups), so a machine with cores to spare gets up to
  // four.
  std::call_once(loop_once_, [this] {
    unsigned n = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
    for (unsigned i = 0; i < n; ++i) loops_.push_back(std::make_unique<TransferLoop>());
  });
  // The loop with the fewest transfers: each then needs fewer connections of its own.
  TransferLoop* least = loops_.front().get();
  for (const auto& loop : loops_) {
    if (loop->in_flight() < least->in_flight()) least = loop.get();
  }
  least->start(handle, std::move(done));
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
  // libcurl reads no CA file of its own: every connection gets the shared store.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &Share::use_store);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, share_.get());
  return h;
}

}  // namespace orvane
