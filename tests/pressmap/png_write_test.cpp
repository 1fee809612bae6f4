// The PNG writer's bands: pictures of one row, of fewer rows than a band,
// of many bands, of odd widths and of rows longer than a band are written
// on 1, 2 and 8 threads. The files must be the same bytes, and they must
// hold the picture: libpng decodes them to its pixels, and zlib inflates
// the joined IDAT data (checking its Adler-32) to the rows behind their
// filter bytes, each chunk's CRC checked on the way.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pngwrite.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Noise in some rows, flat runs and repeats in others: zlib finds matches
// and misses them, as it does in a map.
maps::Picture pictureOf(int width, int height, unsigned seed) {
  maps::Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < p.rgb.size(); ++i) {
    const std::size_t row = i / (static_cast<std::size_t>(width) * 3);
    p.rgb[i] = row % 3 == 0 ? static_cast<unsigned char>(random()) : static_cast<unsigned char>((i / 97) % 7 * 30);
  }
  return p;
}

Bytes written(const maps::Picture& p, int threads) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  EXPECT_TRUE(maps::writePng(f, p, threads));
  EXPECT_EQ(std::fflush(f), 0);
  Bytes bytes(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

std::uint32_t bigEndian(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The chunks' types in order and the IDAT data joined; each CRC checked.
struct Chunks {
  std::vector<std::string> types;
  Bytes idat;
};
Chunks chunksOf(const Bytes& file) {
  Chunks c;
  const unsigned char signature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), signature, 8), 0);
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = bigEndian(&file[at]);
    EXPECT_LE(at + 12 + length, file.size());
    if (at + 12 + length > file.size()) break;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uLong crc = crc32(0, &file[at + 4], length + 4);
    EXPECT_EQ(crc, bigEndian(&file[at + 8 + length])) << type;
    c.types.push_back(type);
    if (type == "IDAT") c.idat.insert(c.idat.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  return c;
}

TEST(PngBands, SameBytesOnAnyThreadCountAndThePicturesPixels) {
  struct Case {
    const char* what;
    int width, height;
    bool severalBands;  // the writer must join pieces
  } cases[] = {
      {"one pixel", 1, 1, false},
      {"one row", 777, 1, false},
      {"fewer rows than a band", 33, 5, false},
      {"many bands, odd width", 1001, 437, true},
      {"the figure's size", 2130, 300, true},
      {"one column of many bands", 1, 200001, true},
      {"rows longer than a band", 100003, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const maps::Picture p = pictureOf(c.width, c.height, static_cast<unsigned>(c.width + c.height));
    const Bytes one = written(p, 1);
    for (int threads : {2, 8}) EXPECT_TRUE(written(p, threads) == one) << threads << " threads";

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, one.data(), one.size()), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(static_cast<int>(image.width), c.width);
    EXPECT_EQ(static_cast<int>(image.height), c.height);
    Bytes rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    png_image_free(&image);
    EXPECT_TRUE(rgb == p.rgb);

    const Chunks chunks = chunksOf(one);
    ASSERT_GE(chunks.types.size(), 3u);
    EXPECT_EQ(chunks.types.front(), "IHDR");
    EXPECT_EQ(chunks.types.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.types.size(); ++i) EXPECT_EQ(chunks.types[i], "IDAT");
    if (c.severalBands) {
      EXPECT_GE(chunks.types.size(), 4u);
    }
    // The rows behind their filter bytes, none filtered, inflated as one zlib stream.
    const std::size_t stride = static_cast<std::size_t>(c.width) * 3;
    Bytes expected;
    for (std::size_t y = 0; y < static_cast<std::size_t>(c.height); ++y) {
      expected.push_back(0);
      expected.insert(expected.end(), p.rgb.begin() + static_cast<std::ptrdiff_t>(y * stride),
                      p.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    Bytes inflated(expected.size() + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, chunks.idat.data(), static_cast<uLong>(chunks.idat.size())), Z_OK);
    inflated.resize(size);
    EXPECT_TRUE(inflated == expected);
  }
}

}  // namespace
