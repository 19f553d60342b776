#include "lib/updater.h"

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "lib/window_rules.h"
#include "orvane/versions.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orvane {

using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;
// A package larger than this is not one of ours.
constexpr std::uint64_t kMaxPackageBytes = 2ull << 30;

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

const std::string* text_field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

std::string update_endpoint_url(const std::string& endpoint, const std::string& target, const std::string& arch,
                                const std::string& current_version) {
  std::string url = endpoint;
  replace_all(url, "{{target}}", percent_encode(target));
  replace_all(url, "{{arch}}", percent_encode(arch));
  replace_all(url, "{{current_version}}", percent_encode(current_version));
  return url;
}

ManifestRead read_update_manifest(const Json& manifest, const std::string& platform_key,
                                  const std::string& current_version) {
  ManifestRead r;
  if (!manifest.is_object()) return r;
  const std::string* version = text_field(manifest, "version");
  if (!version) return r;
  const Json* source = &manifest;
  if (auto p = manifest.find("platforms"); p != manifest.end()) {
    if (!p->is_object()) return r;
    auto mine = p->find(platform_key);
    if (mine == p->end() || !mine->is_object()) return r;
    source = &*mine;
  }
  const std::string* url = text_field(*source, "url");
  const std::string* signature = text_field(*source, "signature");
  if (!url || !signature) return r;
  r.ok = true;
  if (compare_versions(*version, current_version) > 0) {
    UpdateOffer o;
    o.version = *version;
    o.url = *url;
    o.signature = *signature;
    if (const std::string* n = text_field(manifest, "notes")) o.notes = *n;
    if (const std::string* d = text_field(manifest, "pub_date")) o.pub_date = *d;
    r.offer = std::move(o);
  }
  return r;
}

ManifestRead check_for_update(const StreamTransport& transport, const std::string& url,
                              const std::string& platform_key, const std::string& current_version) {
  OutgoingRequest req;
  req.method = "GET";
  req.url = url;
  req.headers = {"Accept: application/json"};
  req.timeout = std::chrono::seconds(30);
  std::string body;
  bool too_large = false;
  HttpAnswer answer = transport(req, [&](const HttpAnswer&, std::string_view piece) {
    if (body.size() + piece.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (too_large || !answer.body_complete) return {};
  if (answer.status == 204) return {true, std::nullopt};
  if (answer.status != 200) return {};
  answer.body = std::move(body);
  return read_update_manifest(parse_answer_body(answer), platform_key, current_version);
}

bool install_update(const StreamTransport& transport, const UpdateOffer& offer, const MinisignKey& key,
                    const std::string& installed, const DownloadProgress& progress, std::string* why) {
  std::error_code ec;
  fs::path target(installed);
  auto status = fs::status(target, ec);
  if (ec || !fs::is_regular_file(status)) return fail(why, "the installed file is not there");

  // The new file is written in the same folder, so that the rename below
  // stays on one file system and replaces the old file in one step.
  unsigned char rnd[8];
  randombytes_buf(rnd, sizeof rnd);
  char suffix[17];
  for (int i = 0; i < 8; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", rnd[i]);
  fs::path temp = target.parent_path() / ("." + target.filename().string() + ".update-" + suffix);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(temp.c_str(), "wbx"));
  if (!out) return fail(why, "cannot write beside the installed file");
  auto discard = [&](std::string text) {
    out.reset();
    fs::remove(temp, ec);
    return fail(why, std::move(text));
  };

  OutgoingRequest req;
  req.method = "GET";
  req.url = offer.url;
  req.timeout = std::chrono::minutes(30);
  std::uint64_t done = 0;
  bool write_failed = false, too_large = false;
  HttpAnswer answer = transport(req, [&](const HttpAnswer& head, std::string_view piece) {
    if (head.status != 200) return false;
    if (done + piece.size() > kMaxPackageBytes) {
      too_large = true;
      return false;
    }
    if (std::fwrite(piece.data(), 1, piece.size(), out.get()) != piece.size()) {
      write_failed = true;
      return false;
    }
    done += piece.size();
    if (progress) progress(done, head.content_length);
    return true;
  });
  if (answer.status != 200) return discard("the download answered " + std::to_string(answer.status));
  if (write_failed) return discard("the download could not be written");
  if (too_large) return discard("the package is too large");
  if (!answer.body_complete) return discard("the download broke off");
  if (answer.content_length && *answer.content_length != done) return discard("the download is incomplete");
  if (std::fflush(out.get()) != 0) return discard("the download could not be written");
#ifndef _WIN32
  if (::fsync(::fileno(out.get())) != 0) return discard("the download could not be written");
#endif
  out.reset();

  SignatureCheck check = verify_minisign_file(key, offer.signature, temp.string());
  if (check != SignatureCheck::Good) {
    fs::remove(temp, ec);
    return fail(why, "the signature does not verify");
  }
  fs::permissions(temp, status.permissions() | fs::perms::owner_exec, ec);
  if (ec) {
    fs::remove(temp, ec);
    return fail(why, "cannot set the permissions");
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return fail(why, "cannot replace the installed file");
  }
  return true;
}

}  // namespace orvane
