#include "identities/sig_icons.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace ov {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

struct Network {
  Rgb colour;
  char letter;
};

const std::map<std::string, Network>& networks() {
  static const std::map<std::string, Network> n = {
      {"linkedin", {{0x0A, 0x66, 0xC2}, 'L'}}, {"instagram", {{0xE1, 0x30, 0x6C}, 'I'}},
      {"facebook", {{0x18, 0x77, 0xF2}, 'F'}}, {"x", {{0x0F, 0x14, 0x19}, 'X'}},
      {"youtube", {{0xFF, 0x00, 0x00}, 'Y'}},  {"whatsapp", {{0x25, 0xD3, 0x66}, 'W'}},
      {"tiktok", {{0x01, 0x01, 0x01}, 'T'}},   {"telegram", {{0x26, 0xA5, 0xE4}, 'T'}},
      {"github", {{0x18, 0x17, 0x17}, 'G'}},   {"pinterest", {{0xE6, 0x00, 0x23}, 'P'}},
      {"threads", {{0x00, 0x00, 0x00}, 'T'}},  {"behance", {{0x19, 0x57, 0xFF}, 'B'}},
      {"dribbble", {{0xEA, 0x4C, 0x89}, 'D'}}, {"medium", {{0x00, 0x00, 0x00}, 'M'}},
  };
  return n;
}

// 5 x 7 glyphs, one row per byte (the low five bits, the leftmost column highest).
const std::map<char, std::vector<uint8_t>>& glyphs() {
  static const std::map<char, std::vector<uint8_t>> g = {
      {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
      {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
      {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
      {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
      {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
  };
  return g;
}

const std::map<std::string, Rgb>& legacy_colours() {
  static const std::map<std::string, Rgb> c = {{"mavi", {0x00, 0x7B, 0xDC}},
                                               {"lacivert", {0x1E, 0x3A, 0x5F}},
                                               {"yesil", {0x05, 0x96, 0x69}},
                                               {"bordo", {0xB9, 0x1C, 0x1C}},
                                               {"gri", {0x37, 0x41, 0x51}}};
  return c;
}

constexpr int kSize = 64;
const Rgb kDark{0x33, 0x41, 0x55};
const Rgb kWhite{0xFF, 0xFF, 0xFF};

enum class Shape { circle, square, ring, none };

void put_u32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string encode_png(const std::vector<uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < kSize; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * kSize * 4]), kSize * 4);
  }
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(len, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(len);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, kSize);
  put_u32(ihdr, kSize);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

std::string draw(Shape shape, Rgb back, Rgb ink, char letter) {
  std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 4, 0);
  auto set = [&](int x, int y, Rgb c, uint8_t a) {
    auto* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = a;
  };
  const double mid = (kSize - 1) / 2.0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double d = std::hypot(x - mid, y - mid);
      if (shape == Shape::circle && d <= 31.5) set(x, y, back, 255);
      if (shape == Shape::ring && d <= 31.5 && d >= 27.5) set(x, y, back, 255);
      if (shape == Shape::square) {
        // Rounded corners of radius 12.
        double cx = std::max(std::abs(x - mid) - 19.5, 0.0), cy = std::max(std::abs(y - mid) - 19.5, 0.0);
        if (std::hypot(cx, cy) <= 12.0) set(x, y, back, 255);
      }
    }
  auto g = glyphs().find(letter);
  if (g != glyphs().end()) {
    const int scale = 5, left = (kSize - 5 * scale) / 2, top = (kSize - 7 * scale) / 2;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->second[static_cast<size_t>(row)] & (0x10 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) set(left + col * scale + dx, top + row * scale + dy, ink, 255);
  }
  return encode_png(px);
}

}  // namespace

std::optional<std::string> signature_icon_png(const std::string& style, const std::string& net) {
  auto n = networks().find(net);
  if (n == networks().end()) return std::nullopt;
  static std::mutex m;
  static std::map<std::string, std::string> cache;
  std::string key = style + "/" + net;
  {
    std::lock_guard<std::mutex> l(m);
    auto hit = cache.find(key);
    if (hit != cache.end()) return hit->second;
  }
  Rgb c = n->second.colour;
  char letter = n->second.letter;
  std::string png;
  if (style == "round") png = draw(Shape::circle, c, kWhite, letter);
  else if (style == "square") png = draw(Shape::square, c, kWhite, letter);
  else if (style == "outline") png = draw(Shape::ring, c, c, letter);
  else if (style == "round-dark") png = draw(Shape::circle, kDark, kWhite, letter);
  else if (style == "square-dark") png = draw(Shape::square, kDark, kWhite, letter);
  else if (style == "plain") png = draw(Shape::none, c, c, letter);
  else if (style == "plain-dark") png = draw(Shape::none, kDark, kDark, letter);
  else if (auto lc = legacy_colours().find(style); lc != legacy_colours().end()) png = draw(Shape::circle, lc->second, kWhite, letter);
  else return std::nullopt;
  std::lock_guard<std::mutex> l(m);
  cache[key] = png;
  return png;
}

}  // namespace ov
