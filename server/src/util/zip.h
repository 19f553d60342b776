#pragma once
// A ZIP archive written in memory: each file deflated with zlib, names stored as UTF-8
// (general purpose bit 11), names cleaned for every unpacker and made unique.
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

class ZipWriter {
 public:
  // Without ZIP64 every size and offset must stay below 4 GiB; the archive refuses to grow
  // past this bound instead (the mail it is built from is far smaller).
  static constexpr uint64_t kMaxTotalBytes = 1ULL << 30;
  static constexpr size_t kMaxEntries = 1000;

  // Adds a file; the name is cleaned and, when taken, numbered ("rapor (2).pdf").
  // False when the bounds above would be passed (nothing is added then).
  bool add(const std::string& name, const std::string& bytes, int64_t mtime_ms);
  // The finished archive.
  std::string finish();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0, compressed = 0, uncompressed = 0, offset = 0;
    uint16_t method = 0, dos_time = 0, dos_date = 0;
  };
  // The fields the local header and the central directory share, from "version needed"
  // to the name's length.
  static void put_fields(std::string& s, const Entry& e);
  std::string unique_name(const std::string& name) const;
  std::vector<Entry> entries_;
  std::string out_;
  uint64_t total_in_ = 0;
};

// The name a file gets inside the archive: cleaned as a saved file's name is (so no
// directories and nothing other systems refuse), without leading dots.
std::string zip_entry_name(const std::string& name);

}  // namespace ov
