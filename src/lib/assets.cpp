/*
 * Looks up files in a table of Brotli-compressed entries, inflates them, and names their content
 * types. A read finds the entry by path, then decompresses it to the size recorded there. The
 * table holds only a pointer to the entries, so their array must outlive it, while each successful
 * read returns its own string.
 */
#include "lib/assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvane {

const AssetEntry* AssetTable::find(std::string_view path) const {
  const AssetEntry* begin = entries_;
  const AssetEntry* end = entries_ + count_;
  // Binary search by byte-wise comparison, so the entries must be sorted by path in that order;
  // otherwise a path that is present could be missed. Case and the leading slash count in the
  // match.
  auto it = std::lower_bound(begin, end, path, [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it != end && std::string_view(it->path) == path) return it;
  return nullptr;
}

std::optional<std::string> AssetTable::read(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (!e) return std::nullopt;
  return brotli_decompress(e->data, e->size, e->original_size);
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected) {
  std::string out(expected, '\0');
  std::size_t out_size = expected;
  // An entry recorded as empty needs no decoding, so its data is not looked at.
  if (expected == 0) return std::string();
  auto r = BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  // out_size goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // that decodes to fewer bytes than recorded is refused too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected) return std::nullopt;
  return out;
}

std::string brotli_compress(std::string_view raw) {
  std::size_t cap = BrotliEncoderMaxCompressedSize(raw.size());
  if (cap == 0) cap = raw.size() + 1024;
  std::vector<uint8_t> buf(cap);
  std::size_t n = cap;
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                        reinterpret_cast<const uint8_t*>(raw.data()), &n, buf.data());
  return std::string(reinterpret_cast<char*>(buf.data()), n);
}

std::string content_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension and gets
  // the fallback type.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},  {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},          {"map", "application/json"},
      {"svg", "image/svg+xml"},              {"png", "image/png"},
      {"jpg", "image/jpeg"},                 {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},                  {"webp", "image/webp"},
      {"ico", "image/x-icon"},               {"avif", "image/avif"},
      {"woff", "font/woff"},                 {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},                   {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},  {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"},
  };
  for (auto& [e, t] : kTypes) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

}  // namespace orvane
