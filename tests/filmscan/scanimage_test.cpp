// The scan image library of the generators, read back straight through
// libtiff and libpng, and the bundled scans checked against their generator
// so that they cannot drift from what the README says of them.
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "scanimage.h"

namespace {

// Makes 5 x 3 pixels of 3 samples, 45 in all. At 16 bits the values run 7, 4106, 8205 and wrap at
// 65536; the step 4099 is 0x1003, so both bytes change and a swapped byte order can't pass. At 8
// bits the same formula climbs by 3 from 7 to 139.
scanimage::Raster raster(int bits) {
  scanimage::Raster r;
  r.width = 5;
  r.height = 3;
  r.channels = 3;
  r.bits = bits;
  for (int i = 0; i < 45; ++i) r.samples.push_back(static_cast<std::uint16_t>((i * 4099 + 7) % (bits == 16 ? 65536 : 256)));
  return r;
}

TEST(ScanImage, TiffHoldsTheSamplesAndTheDpi) {
  testsupport::TempDir dir;
  const scanimage::Raster r = raster(16);
  std::string error;
  ASSERT_TRUE(scanimage::writeTiff(dir.file("s.tif"), r, 300.0, error)) << error;
  TIFF* tif = TIFFOpen(dir.file("s.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // TIFFGetField leaves its target alone when a tag is absent, so the zeros turn a missing tag
  // into a failed comparison. The types matter too: libtiff writes through untyped pointers, 32
  // bits for the sizes, 16 for the short tags and float for the resolutions.
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 0, spp = 0, photometric = 0, unit = 0;
  float x = 0, y = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(spp, 3);
  EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(x, 300.0f);
  EXPECT_EQ(y, 300.0f);
  EXPECT_EQ(unit, RESUNIT_INCH);
  // One scanline is 5 pixels of 3 interleaved samples. libtiff hands 16-bit samples over in the
  // host's order, so they compare directly with the raster's.
  std::vector<std::uint16_t> row(15);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), i, 0), 1);
    for (std::size_t j = 0; j < 15; ++j) EXPECT_EQ(row[j], r.samples[i * 15 + j]) << i << " " << j;
  }
  TIFFClose(tif);
}

TEST(ScanImage, PngHoldsTheSamplesAndTheDpiInMetres) {
  testsupport::TempDir dir;
  // Both depths go through the same file name, the second run replacing the first.
  for (int bits : {8, 16}) {
    const scanimage::Raster r = raster(bits);
    std::string error;
    ASSERT_TRUE(scanimage::writePng(dir.file("s.png"), r, 50.8, error)) << error;
    FILE* in = std::fopen(dir.file("s.png").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    // With no transform the rows keep the bytes as PNG stores them, 16-bit samples high byte
    // first.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    png_get_pHYs(png, info, &x, &y, &unit);
    EXPECT_EQ(x, 2000u);  // 50.8 dpi / 0.0254 m
    EXPECT_EQ(y, 2000u);
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png_get_bit_depth(png, info), bits);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    // The rows belong to the libpng structures, so these are destroyed only after the comparison.
    png_bytepp rows = png_get_rows(png, info);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 15; ++j) {
        // At 16 bits sample j takes bytes 2j and 2j + 1: 0x10 and 0x0A give 4106, the raster's
        // second sample.
        const unsigned v = bits == 8 ? rows[i][j] : (unsigned{rows[i][2 * j]} << 8 | rows[i][2 * j + 1]);
        EXPECT_EQ(v, r.samples[static_cast<std::size_t>(i * 15 + j)]) << i << " " << j;
      }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
  }
}

TEST(ScanImage, RefusesARasterThatDoesNotMatchItsSamples) {
  testsupport::TempDir dir;
  scanimage::Raster r = raster(16);
  // Leaves 44 samples for a raster that claims 45. The refusal has to give a reason and leave no
  // file behind.
  r.samples.pop_back();
  std::string error;
  EXPECT_FALSE(scanimage::writeTiff(dir.file("s.tif"), r, 300.0, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dir.exists("s.tif"));
}

TEST(BundledScans, AreWhatTheGeneratorWrites) {
  testsupport::TempDir dir;
  const std::string samples = SAMPLES_DIR;
  // The raw carries no size of its own, so its 64 x 48 pixels are given on the command line.
  ASSERT_EQ(testsupport::run(GEN_SCAN_EXE, {"film.tif", "-from", samples + "/raw/film.raw", "64", "48"},
                             dir.path()).status, 0);
  ASSERT_EQ(testsupport::run(GEN_SCAN_EXE, {"calibration.tif", "-calibration"}, dir.path()).status, 0);
  // Whole files are compared byte for byte. Comparing inside EXPECT_TRUE keeps a mismatch from
  // printing their binary content.
  EXPECT_TRUE(dir.read("film.tif") == testsupport::readFile(samples + "/scan/film.tif"));
  EXPECT_TRUE(dir.read("calibration.tif") == testsupport::readFile(samples + "/scan/calibration.tif"));
  // The film's green channel is the raw sample, through filmscan as a user runs it.
  const testsupport::RunResult r =
      testsupport::run(FILMSCAN_EXE, {samples + "/scan/film.tif", "-channel", "green", "-o", "film.raw"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  // This closes the circle: the raw became the scan above, and the scan's green channel has to
  // give the same raw again.
  EXPECT_TRUE(dir.read("film.raw") == testsupport::readFile(samples + "/raw/film.raw"));
}

}  // namespace
