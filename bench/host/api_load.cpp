// A load driver: sends N requests with C at once and prints the latency
// figures as JSON. By default C threads each keep one libcurl handle (and its
// connection) alive and send one request after the other; with --multi one
// thread drives all C requests through one libcurl multi handle, which shows
// what libcurl itself costs at that concurrency.
//   api-load --url URL [--ca FILE] [--post BODY] [-c C] [-n N] [--warmup W] [--multi]
// Every thread first sends W requests (connections opened, caches warm);
// the clock starts when all are warm, or after 5 s for those that are not
// (a server that serves fewer connections at once than C keeps some waiting:
// their requests then count with the time they waited).
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Returning the full byte count tells libcurl the data was taken; any smaller number makes the
// transfer fail. The body is dropped, so stdout carries only the JSON.
size_t sink(char*, size_t size, size_t n, void*) { return size * n; }

struct Options {
  std::string url, ca, post;
  int concurrency = 1, requests = 1000, warmup = 50;
  bool multi = false;
};

CURL* new_handle(const Options& o, curl_slist* headers) {
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, o.url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &sink);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!o.ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.ca.c_str());
  if (!o.post.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, o.post.c_str());
  }
  return h;
}

bool succeeded(CURL* h, CURLcode rc) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return rc == CURLE_OK && status == 200;
}

double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// The CPU time this process has used, user and system, in microseconds.
double cpu_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

struct Result {
  std::vector<double> lat_us;
  int errors = 0;
  double secs = 0;
  double cpu_us = 0;  // spent by this driver over the measured requests
};

// C threads, one blocking handle each.
Result run_threads(const Options& o, curl_slist* headers) {
  std::atomic<int> next{0};
  std::atomic<int> errors{0};
  std::mutex mu;
  std::condition_variable cv;
  int warm = 0;
  bool go = false;
  std::vector<double> lat_us;
  Clock::time_point start;
  double cpu0 = 0;
  auto worker = [&] {
    CURL* h = new_handle(o, headers);
    for (int w = 0; w < o.warmup; ++w) curl_easy_perform(h);
    {
      std::unique_lock lock(mu);
      ++warm;
      cv.notify_all();
      cv.wait(lock, [&] { return go; });
    }
    std::vector<double> mine;
    while (next.fetch_add(1) < o.requests) {
      auto t0 = Clock::now();
      CURLcode rc = curl_easy_perform(h);
      if (!succeeded(h, rc)) ++errors;
      mine.push_back(us_since(t0));
    }
    curl_easy_cleanup(h);
    std::lock_guard lock(mu);
    lat_us.insert(lat_us.end(), mine.begin(), mine.end());
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < o.concurrency; ++i) threads.emplace_back(worker);
  {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return warm == o.concurrency; });
    go = true;
    start = Clock::now();
    cpu0 = cpu_us();
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  return Result{std::move(lat_us), errors.load(), us_since(start) / 1e6, cpu_us() - cpu0};
}

// One thread, one multi handle, C transfers in flight at all times.
Result run_multi(const Options& o, curl_slist* headers) {
  CURLM* m = curl_multi_init();
  curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, static_cast<long>(o.concurrency));
  std::vector<CURL*> handles;
  std::vector<Clock::time_point> started(o.concurrency);
  for (int i = 0; i < o.concurrency; ++i) {
    handles.push_back(new_handle(o, headers));
    curl_easy_setopt(handles.back(), CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  Result r;
  int sent = 0, finished = 0;
  auto pump = [&](int total, bool measure) {
    sent = finished = 0;
    for (int i = 0; i < o.concurrency && sent < total; ++i, ++sent) {
      started[i] = Clock::now();
      curl_multi_add_handle(m, handles[i]);
    }
    while (finished < total) {
      int running = 0;
      curl_multi_perform(m, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* h = msg->easy_handle;
        intptr_t i = 0;
        curl_easy_getinfo(h, CURLINFO_PRIVATE, reinterpret_cast<char**>(&i));
        if (measure) {
          if (!succeeded(h, msg->data.result)) ++r.errors;
          r.lat_us.push_back(us_since(started[i]));
        }
        curl_multi_remove_handle(m, h);
        ++finished;
        if (sent < total) {
          ++sent;
          started[i] = Clock::now();
          curl_multi_add_handle(m, h);
        }
      }
      if (finished < total) curl_multi_poll(m, nullptr, 0, 100, nullptr);
    }
  };
  pump(o.warmup * o.concurrency, false);
  auto start = Clock::now();
  double cpu0 = cpu_us();
  pump(o.requests, true);
  r.secs = us_since(start) / 1e6;
  r.cpu_us = cpu_us() - cpu0;
  for (CURL* h : handles) curl_easy_cleanup(h);
  curl_multi_cleanup(m);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--multi") {
      o.multi = true;
      continue;
    }
    if (i + 1 >= argc) break;
    std::string v = argv[++i];
    if (k == "--url") o.url = v;
    else if (k == "--ca") o.ca = v;
    else if (k == "--post") o.post = v;
    else if (k == "-c") o.concurrency = std::max(1, std::atoi(v.c_str()));
    else if (k == "-n") o.requests = std::atoi(v.c_str());
    else if (k == "--warmup") o.warmup = std::atoi(v.c_str());
  }
  if (o.url.empty()) {
    std::fprintf(stderr, "usage: api-load --url URL [--ca FILE] [--post BODY] [-c C] [-n N] [--warmup W] [--multi]\n");
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  Result r = o.multi ? run_multi(o, headers) : run_threads(o, headers);
  curl_slist_free_all(headers);
  std::vector<double>& lat = r.lat_us;
  std::sort(lat.begin(), lat.end());
  auto pct = [&](double p) {
    if (lat.empty()) return 0.0;
    return lat[std::min(lat.size() - 1, static_cast<size_t>(p * static_cast<double>(lat.size())))];
  };
  nlohmann::json out = {{"count", lat.size()},  {"errors", r.errors}, {"p50_us", pct(0.50)},
                        {"p99_us", pct(0.99)},  {"max_us", lat.empty() ? 0.0 : lat.back()},
                        {"rps", r.secs > 0 ? static_cast<double>(lat.size()) / r.secs : 0.0},
                        {"cpu_us_per_req", lat.empty() ? 0.0 : r.cpu_us / static_cast<double>(lat.size())}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
