// Writes the placeholder application icon as PNG files of the given sizes, until the brand art is
// in the repository: a dark rounded square with a ring and a "T" in the accent colour.
//   tolvaric-icongen <output folder> <size>...   writes <folder>/<size>x<size>.png

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each size argument is checked, then drawn and written before the next one is looked at. The
// image is sampled pixel by pixel from a shape defined in fractions of the side, so every size
// shows the same drawing. The rows are gathered uncompressed, packed by zlib as one block and
// framed as PNG chunks.
void put_u32(std::string& out, std::uint32_t value) {
  // The high byte goes first, as PNG requires: 256 becomes 00 00 01 00.
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // The length counts the data alone, while the checksum also covers the four type bytes, so both
  // go into one string first.
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

struct Rgba {
  std::uint8_t r, g, b, a;
};

Rgba pixel(int x, int y, int size) {
  const double s = size;
  // Adding 0.5 samples the pixel's centre: at size 16, u runs from 0.03125 to 0.96875, symmetric
  // about the middle.
  const double u = (x + 0.5) / s;
  const double v = (y + 0.5) / s;
  const Rgba clear{0, 0, 0, 0};
  const Rgba background{0x0a, 0x0c, 0x0f, 0xff};
  const Rgba accent{0xf2, 0x8c, 0x28, 0xff};
  // Rounded square with a corner radius of 18 %.
  const double radius = 0.18;
  // Clamping gives the nearest point of the inner square. At size 16 the corner pixel is 0.14875
  // away on both axes, about 0.21 in all, so it is clear.
  const double cx = std::clamp(u, radius, 1 - radius);
  const double cy = std::clamp(v, radius, 1 - radius);
  if (std::hypot(u - cx, v - cy) > radius) return clear;
  const double ring = std::hypot(u - 0.5, v - 0.5);
  if (ring > 0.36 && ring < 0.42) return accent;
  const bool bar = v > 0.28 && v < 0.38 && u > 0.30 && u < 0.70;
  const bool stem = u > 0.45 && u < 0.55 && v >= 0.38 && v < 0.74;
  return bar || stem ? accent : background;
}

std::string png(int size) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    // Each row starts with its filter byte, 0 for none; size 16 gives 16 * 65 = 1040 bytes.
    raw += '\0';
    for (int x = 0; x < size; ++x) {
      const Rgba p = pixel(x, y, size);
      raw += static_cast<char>(p.r);
      raw += static_cast<char>(p.g);
      raw += static_cast<char>(p.b);
      raw += static_cast<char>(p.a);
    }
  }
  uLongf length = compressBound(raw.size());
  std::string packed(length, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  // compress2 has replaced the upper bound in length with the real packed size.
  packed.resize(length);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(size));
  put_u32(header, static_cast<std::uint32_t>(size));
  // The explicit count of 5 keeps the zero bytes, at which a plain C string would end.
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output folder> <size>...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // Text without a leading number reads as 0 and is refused here; files already written for
    // earlier sizes stay.
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "bad size: %s\n", argv[i]);
      return 2;
    }
    const std::string path = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + ".png";
    std::ofstream file(path, std::ios::binary);
    file << png(size);
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
