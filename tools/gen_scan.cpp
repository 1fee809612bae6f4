// Writes a synthetic colour scan of pressure film as a flatbed scanner
// saves it (16-bit RGB TIFF or PNG, or an 8-bit JPEG, at a stated dpi):
// either a film whose green channel is a given raw 8-bit scan, or a
// calibration sheet of round stains pressed at known pressures, on the
// sheet's own straight line or on gen_film's saturating response. The same
// arguments give the same bytes.
//
// Usage: gen_scan <out.tif|out.png|out.jpg> (-from <film.raw> <width> <height> | -calibration)
//                 [-dpi <d>] [-bits 8|16] [-response linear|saturating] [-unstained <level>]
//                 [-stain <p> ...]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "filmsynth.h"
#include "frame.h"
#include "scanimage.h"

namespace {

[[noreturn]] void usage() {
  frame::printUsage(
      "Writes a synthetic colour scan of pressure film (TIFF, PNG or JPEG, by the name's ending)\n",
      "Usage: gen_scan [output file (.tif, .png or .jpg)] [OPTIONS]\n",
      {"  -from <raw file width height (int)>\t= the film: its green channel is this raw 8-bit scan\n",
       "  -calibration\t\t\t\t= the calibration sheet: six stains pressed at known pressures\n",
       "  -dpi <dots per inch (double)>\t\t= resolution recorded in the file; default '50.8' (0.5 mm)\n",
       "  -bits <8 or 16 (int)>\t\t\t= bits per sample; default '16'\n",
       "  -response <linear|saturating>\t\t= the stains' green: the sheet's line, or gen_film's "
       "saturating film; default 'linear'\n",
       "  -unstained <level (int)>\t\t= the green of the sheet's unstained film, 1 to 255; "
       "default '250'\n",
       "  -stain <p (double)>\t\t\t= a stain pressed at p (repeat, up to 12) in place of the six; "
       "default '0.5 1 1.5 2 2.5 8'\n"});
}

// The stains of the calibration sheet: pressures (MPa) and, on the sheet's
// line, the film's true response, p = (256 - green) * 0.0190 + 0.25, except
// where the film cannot follow: it saturates at a green of 40 (the last
// stain's 8 MPa).
constexpr double kPressures[] = {0.5, 1.0, 1.5, 2.0, 2.5, 8.0};
constexpr int kMostStains = 12;
constexpr int kPitch = 21;       // pixels from one stain centre to the next
constexpr double kRadius = 7.0;  // stain radius in pixels

struct Sheet {
  std::vector<double> pressures;
  bool saturating = false;
  int unstained = 250;
  double greenFor(double pressure) const {
    if (saturating) return filmsynth::saturatingValue(pressure, unstained);
    return std::fmax(256.0 - (pressure - 0.25) / 0.0190, 40.0);
  }
};

// Deterministic film grain from -2 to 2 (xorshift, the same everywhere).
struct Grain {
  std::uint32_t x = 88172645u;
  int next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<int>(x % 5u) - 2;
  }
};

int clampByte(double v) { return v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<int>(v + 0.5); }

bool filmFrom(const char* rawPath, int width, int height, scanimage::Raster& r) {
  FILE* in = std::fopen(rawPath, "rb");
  if (in == nullptr) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const bool full = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
  std::fclose(in);
  if (!full) return false;
  scanimage::putFilmBytes(r, bytes);
  return true;
}

void calibrationSheet(const Sheet& sheet, scanimage::Raster& r) {
  Grain grain;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      double green = sheet.unstained;
      for (std::size_t s = 0; s < sheet.pressures.size(); ++s) {
        const double dx = x + 0.5 - (12.0 + kPitch * static_cast<double>(s)), dy = y + 0.5 - 20.0;
        if (dx * dx + dy * dy < kRadius * kRadius) green = sheet.greenFor(sheet.pressures[s]);
      }
      scanimage::putFilmPixel(r, static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) +
                      static_cast<std::size_t>(x),
               clampByte(green + grain.next()));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string path = argv[1];
  const char* raw = nullptr;
  int width = 0, height = 0, bits = 16;
  bool calibration = false;
  double dpi = 50.8;
  Sheet sheet;
  frame::OptionWalk walk(argc, argv, 2, usage);
  while (walk.more()) {
    if (walk.take("-from")) {
      raw = walk.text();
      width = walk.intValue("entered invalid width\n", 1);
      height = walk.intValue("entered invalid height\n", 1);
    } else if (walk.take("-calibration")) {
      calibration = true;
    } else if (walk.take("-dpi")) {
      dpi = walk.realValue("entered invalid dpi\n");
    } else if (walk.take("-bits")) {
      bits = walk.intValue("entered invalid bits (8 or 16)\n", 8);
    } else if (walk.take("-response")) {
      const std::string name = walk.text();
      if (name != "linear" && name != "saturating") usage();
      sheet.saturating = name == "saturating";
    } else if (walk.take("-unstained")) {
      sheet.unstained = walk.intValue("entered invalid unstained level\n", 1);
    } else if (walk.take("-stain")) {
      sheet.pressures.push_back(walk.realValue("entered invalid stain pressure\n"));
    } else {
      usage();
    }
  }
  if ((raw == nullptr) == !calibration || (bits != 8 && bits != 16) || !(dpi >= 0.0) ||
      width > 30000 || height > 30000 || sheet.unstained > 255 ||
      static_cast<int>(sheet.pressures.size()) > kMostStains)
    usage();
  if (sheet.pressures.empty()) sheet.pressures.assign(std::begin(kPressures), std::end(kPressures));
  const int stains = static_cast<int>(sheet.pressures.size());

  scanimage::Raster r = calibration ? scanimage::blankRgb(kPitch * stains + 4, 40, bits)
                                      : scanimage::blankRgb(width, height, bits);
  if (calibration) {
    calibrationSheet(sheet, r);
  } else if (!filmFrom(raw, width, height, r)) {
    std::printf("Failure reading %d x %d bytes of file %s\n", width, height, raw);
    return -3;
  }
  std::string error;
  if (!scanimage::writeByName(path, r, dpi, error)) {
    std::printf("Failure writing file %s: %s\n", argv[1], error.c_str());
    return -15;
  }
  if (scanimage::isJpegName(path))
    std::printf("wrote %d x %d 8-bit RGB JPEG scan at %g dpi to %s\n", r.width, r.height, dpi, argv[1]);
  else
    std::printf("wrote %d x %d %d-bit RGB scan at %g dpi to %s\n", r.width, r.height, bits, dpi,
                argv[1]);
  if (calibration) {
    for (int s = 0; s < stains; ++s)
      std::printf("stain %d : centre x %d, y 20, radius %g pixels, pressure %g\n", s + 1,
                  12 + kPitch * s, kRadius, sheet.pressures[static_cast<std::size_t>(s)]);
  }
  return 0;
}
