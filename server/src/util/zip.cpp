#include "util/zip.h"

#include <zlib.h>

#include <ctime>

#include "orvane/file_name.h"
#include "util/text.h"

namespace ov {

namespace {

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// Raw deflate (no zlib header), as ZIP's method 8 wants.
std::string deflate_raw(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::string zip_entry_name(const std::string& name) {
  std::string s = orvane::clean_file_name(name);
  // A leading dot would hide the file once unpacked.
  size_t dots = s.find_first_not_of('.');
  s = dots == std::string::npos ? "" : s.substr(dots);
  return s.empty() ? "ek" : s;
}

void ZipWriter::put_fields(std::string& s, const Entry& e) {
  put16(s, 20);
  put16(s, 0x0800);  // names are UTF-8
  put16(s, e.method);
  put16(s, e.dos_time);
  put16(s, e.dos_date);
  put32(s, e.crc);
  put32(s, e.compressed);
  put32(s, e.uncompressed);
  put16(s, static_cast<uint32_t>(e.name.size()));
}

std::string ZipWriter::unique_name(const std::string& name) const {
  auto taken = [&](const std::string& n) {
    std::string l = lower_ascii(n);
    for (auto& e : entries_)
      if (lower_ascii(e.name) == l) return true;
    return false;
  };
  if (!taken(name)) return name;
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  for (size_t i = 2;; ++i) {
    std::string n = name.substr(0, dot) + " (" + std::to_string(i) + ")" + name.substr(dot);
    if (!taken(n)) return n;
  }
}

bool ZipWriter::add(const std::string& name, const std::string& bytes, int64_t mtime_ms) {
  if (entries_.size() >= kMaxEntries || total_in_ + bytes.size() > kMaxTotalBytes) return false;
  Entry e;
  e.name = unique_name(zip_entry_name(name));
  e.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  std::string packed = deflate_raw(bytes);
  // Already-compressed files (images, archives) are stored when deflate does not help.
  bool deflated = !packed.empty() && packed.size() < bytes.size();
  e.method = deflated ? 8 : 0;
  const std::string& data = deflated ? packed : bytes;
  e.compressed = static_cast<uint32_t>(data.size());
  e.uncompressed = static_cast<uint32_t>(bytes.size());
  e.offset = static_cast<uint32_t>(out_.size());
  std::time_t t = static_cast<std::time_t>(mtime_ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  e.dos_time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  e.dos_date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);

  put32(out_, 0x04034b50);
  put_fields(out_, e);
  put16(out_, 0);
  out_ += e.name;
  out_ += data;
  total_in_ += bytes.size();
  entries_.push_back(std::move(e));
  return true;
}

std::string ZipWriter::finish() {
  uint32_t dir_start = static_cast<uint32_t>(out_.size());
  for (auto& e : entries_) {
    put32(out_, 0x02014b50);
    put16(out_, 0x0314);  // made by: Unix, 2.0
    put_fields(out_, e);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, 0);
    put32(out_, 0100644u << 16);  // a plain file, rw-r--r--
    put32(out_, e.offset);
    out_ += e.name;
  }
  uint32_t dir_size = static_cast<uint32_t>(out_.size()) - dir_start;
  put32(out_, 0x06054b50);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, static_cast<uint32_t>(entries_.size()));
  put16(out_, static_cast<uint32_t>(entries_.size()));
  put32(out_, dir_size);
  put32(out_, dir_start);
  put16(out_, 0);
  return std::move(out_);
}

}  // namespace ov
