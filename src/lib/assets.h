#pragma once
// The embedded front end: a sorted table of Brotli-compressed files generated
// at build time from dist/.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct AssetEntry {
  const char* path;  // "/index.html", "/assets/index-abc.js"
  const unsigned char* data;
  std::size_t size;           // compressed
  std::size_t original_size;  // decompressed
};

class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(const AssetEntry* entries, std::size_t count) : entries_(entries), count_(count) {}
  std::size_t size() const { return count_; }
  const AssetEntry& at(std::size_t i) const { return entries_[i]; }
  const AssetEntry* find(std::string_view path) const;
  // The decompressed content, or nullopt when the path is unknown or the entry is damaged.
  std::optional<std::string> read(std::string_view path) const;

 private:
  const AssetEntry* entries_ = nullptr;
  std::size_t count_ = 0;
};

// The table linked into the program (generated source).
AssetTable embedded_assets();

// "text/html; charset=utf-8" and so on, by the file's extension.
std::string content_type_for(std::string_view path);

// Brotli helpers (also used by tests).
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected);
std::string brotli_compress(std::string_view raw);

}  // namespace orvane
