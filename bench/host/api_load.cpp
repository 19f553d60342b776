// A load driver: sends N requests with C concurrent connections (one libcurl
// handle per thread, kept alive) and prints the latency figures as JSON.
//   api-load --url URL [--ca FILE] [--post BODY] [-c C] [-n N] [--warmup W]
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Returning the full byte count tells libcurl the data was taken; any smaller number makes the
// transfer fail. The body is dropped, so stdout carries only the JSON.
size_t sink(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

int main(int argc, char** argv) {
  std::string url, ca, post;
  int concurrency = 1, requests = 1000, warmup = 50;
  // Options are read as name and value pairs. An unknown name is skipped with its value, and a
  // last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--url") url = argv[i + 1];
    else if (k == "--ca") ca = argv[i + 1];
    else if (k == "--post") post = argv[i + 1];
    else if (k == "-c") concurrency = std::atoi(argv[i + 1]);
    else if (k == "-n") requests = std::atoi(argv[i + 1]);
    else if (k == "--warmup") warmup = std::atoi(argv[i + 1]);
  }
  if (url.empty()) {
    std::fprintf(stderr, "usage: api-load --url URL [--ca FILE] [--post BODY] [-c C] [-n N] [--warmup W]\n");
    return 2;
  }
  // Runs before any worker starts, because global setup is not thread-safe in every libcurl build.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::atomic<int> next{0};
  std::atomic<int> errors{0};
  std::mutex mu;
  std::vector<double> lat_us;
  auto worker = [&] {
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &sink);
    // Keeps libcurl from using signals for timeouts, which does not work with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    if (!post.empty()) {
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      // libcurl keeps this pointer and does not copy the body, so post must outlive the handle;
      // main joins the workers first.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, post.c_str());
    }
    // Samples stay local to the thread, so the mutex is taken once per worker and not inside the
    // measured loop.
    std::vector<double> mine;
    for (int w = 0; w < warmup; ++w) curl_easy_perform(h);
    // fetch_add hands out the old value, so the tickets 0 to N-1 give N measured requests however
    // the threads interleave.
    while (next.fetch_add(1) < requests) {
      auto t0 = std::chrono::steady_clock::now();
      CURLcode rc = curl_easy_perform(h);
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      auto t1 = std::chrono::steady_clock::now();
      // A failed request still adds its latency below, so count includes the errors.
      if (rc != CURLE_OK || status != 200) ++errors;
      mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    std::lock_guard lock(mu);
    lat_us.insert(lat_us.end(), mine.begin(), mine.end());
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < concurrency; ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(lat_us.begin(), lat_us.end());
  auto pct = [&](double p) {
    if (lat_us.empty()) return 0.0;
    // With 4 samples, p50 gives index 2, the third smallest; the cap keeps the index inside the
    // vector.
    return lat_us[std::min(lat_us.size() - 1, static_cast<size_t>(p * static_cast<double>(lat_us.size())))];
  };
  nlohmann::json out = {{"count", lat_us.size()},  {"errors", errors.load()}, {"p50_us", pct(0.50)},
                        {"p99_us", pct(0.99)},     {"max_us", lat_us.empty() ? 0.0 : lat_us.back()},
                        {"rps", static_cast<double>(lat_us.size()) / secs}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
