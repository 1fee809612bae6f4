// Writes the scan of a synthetic pressure film laid on a model's disc deck
// (domeflat's) by a known rotation, shift and mirror, with grain and a
// detection limit, through rawgrid's calibration inverted or, with
// -response saturating, through a film that darkens ever less as the
// pressure grows. A name ending in ".tif" or ".png" gets the 16-bit RGB
// image a flatbed scanner writes, one ending in ".jpg" the 8-bit JPEG (the
// film's bytes in its green channel, at 25.4 / pixel dpi: the model's
// lengths are millimetres), which filmscan turns into rawgrid's raw; any
// other name gets that raw itself, which rawgrid reads with -res <width>
// <height>. With -cut the film is cut to a disc with a notch and laid on
// the scanner's black lid or a white sheet. -orientation stores a JPEG
// turned, as a camera or a scanner's app does, so that a viewer showing it
// by its EXIF orientation shows the film upright. The same arguments give
// the same bytes.
//
// Usage: gen_film <disc.k> <out.tif|out.jpg|out.raw> [-res <width> <height>] [-pixel <length>]
//                 [-rotate <deg>] [-shift <x> <y>] [-mirror] [-grain <p>]
//                 [-limit <p>] [-pmap <slope> <intercept>] [-seed <n>]
//                 [-cut <cx> <cy> <radius> <notch deg>] [-background black|white]
//                 [-unstained <level>] [-response linear|saturating] [-orientation <1 to 8>]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "figures.h"
#include "filmsynth.h"
#include "frame.h"
#include "load.h"
#include "report.h"
#include "scanimage.h"

namespace {

[[noreturn]] void usage() {
  frame::printUsage(
      "Writes the scan of a synthetic pressure film laid on a disc deck: a 16-bit RGB image "
      "(.tif, .png), an 8-bit JPEG (.jpg) or rawgrid's raw (any other name)\n",
      "Usage: gen_film [disc deck (.k)] [output file (.tif, .png, .jpg or .raw)] [OPTIONS]\n",
      {"  -res <width height (int)>\t= scan size in pixels; default '512 512'\n",
       "  -pixel <length (double)>\t= model length of one pixel (mm; an image records "
       "25.4 / length dpi); default '0.1'\n",
       "  -rotate <deg (double)>\t= rotation of the film onto the model, counter-clockwise; "
       "default '0'\n",
       "  -shift <x y (double)>\t\t= shift of the film onto the model; default '0 0'\n",
       "  -mirror\t\t\t= the film lies face down (x -> -x before the rotation)\n",
       "  -grain <p (double)>\t\t= standard deviation of the film grain; default '0'\n",
       "  -limit <p (double)>\t\t= detection limit, the top of the film's range; default 'none'\n",
       "  -pmap <slope intercept (double)>\t= rawgrid's calibration; default '0.0178 0.3097'\n",
       "  -seed <n (int)>\t\t= seed of the grain; default '1'\n",
       "  -cut <cx cy radius notch (double)>\t= the film cut to a disc about pixel (cx, cy), "
       "less a wedge of notch degrees at its top; default 'the whole scan'\n",
       "  -background <black|white>\t= what lies around a -cut film; default 'black'\n",
       "  -unstained <level (int)>\t= the byte of unstained film, 1 to 255; default '255'\n",
       "  -response <linear|saturating>\t= how the film darkens: rawgrid's calibration (-pmap) "
       "inverted, or density 0.85 (1 - exp(-(p - 0.3275) / 1.5)); default 'linear'\n",
       "  -orientation <1 to 8 (int)>\t= the EXIF orientation of a .jpg, stored turned so that a "
       "viewer shows the film upright; default '1'\n"});
}

bool isImage(const std::string& path) {
  if (scanimage::isJpegName(path)) return true;
  for (const char* tail : {".tif", ".tiff", ".png"}) {
    const std::size_t n = std::strlen(tail);
    if (path.size() >= n && path.compare(path.size() - n, n, tail) == 0) return true;
  }
  return false;
}

// Where the scan shows no film, and what it shows there.
struct Surround {
  bool cut = false;
  filmsynth::FilmCut shape;
  filmsynth::Backdrop backdrop = filmsynth::Backdrop::black;
  bool offFilm(const filmsynth::FilmPlan& plan, std::size_t at) const {
    const auto w = static_cast<std::size_t>(plan.width);
    return cut && !filmsynth::onFilm(shape, static_cast<double>(at % w) + 0.5,
                                     static_cast<double>(at / w) + 0.5);
  }
};

// The bytes as the green channel of a 16-bit RGB film scan, the backdrop
// grey around a cut film.
int writeImage(const std::string& path, const std::vector<std::uint8_t>& bytes,
               const filmsynth::FilmPlan& plan, const Surround& around, int orientation) {
  scanimage::Raster r = scanimage::blankRgb(plan.width, plan.height, 16);
  scanimage::putFilmBytes(r, bytes);
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (around.offFilm(plan, at))
      scanimage::putGreyPixel(r, at, filmsynth::backdropLevel(around.backdrop, at));
  const double dpi = 25.4 / plan.pixel;
  std::string error;
  const bool jpeg = scanimage::isJpegName(path);
  const bool written = jpeg ? scanimage::writeJpeg(path, r, dpi, orientation, error)
                            : scanimage::writeByName(path, r, dpi, error);
  if (!written) {
    std::printf("Failure writing file %s: %s\n", path.c_str(), error.c_str());
    return -15;
  }
  std::printf("film scan written to file : %s (%d x %d pixels, %s at %.6g dpi, %.6g mm per pixel)\n",
              path.c_str(), plan.width, plan.height, jpeg ? "8-bit RGB JPEG" : "16-bit RGB", dpi,
              plan.pixel);
  if (orientation != 1)
    std::printf("stored for EXIF orientation %d : a viewer turns it upright\n", orientation);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  filmsynth::FilmPlan plan;
  filmsynth::Calibration cal;
  Surround around;
  int unstained = 255, orientation = 1;
  bool saturating = false;
  frame::OptionWalk walk(argc, argv, 3, usage);
  while (walk.more()) {
    if (walk.take("-res")) {
      plan.width = walk.intValue("entered invalid width\n", 1);
      plan.height = walk.intValue("entered invalid height\n", 1);
    } else if (walk.take("-pixel")) {
      plan.pixel = walk.realValue("entered invalid pixel length\n");
    } else if (walk.take("-rotate")) {
      plan.rotationDeg = walk.realValue("entered invalid rotation\n");
    } else if (walk.take("-shift")) {
      plan.shiftX = walk.realValue("entered invalid shift\n");
      plan.shiftY = walk.realValue("entered invalid shift\n");
    } else if (walk.take("-mirror")) {
      plan.mirrored = true;
    } else if (walk.take("-grain")) {
      plan.grain = walk.realValue("entered invalid grain\n");
    } else if (walk.take("-limit")) {
      plan.limit = walk.realValue("entered invalid limit\n");
    } else if (walk.take("-pmap")) {
      cal.slope = walk.realValue("entered invalid slope\n");
      cal.intercept = walk.realValue("entered invalid intercept\n");
    } else if (walk.take("-seed")) {
      plan.seed = static_cast<std::uint32_t>(walk.intValue("entered invalid seed\n"));
    } else if (walk.take("-cut")) {
      around.cut = true;
      around.shape.cx = walk.realValue("entered invalid centre x\n");
      around.shape.cy = walk.realValue("entered invalid centre y\n");
      around.shape.radius = walk.realValue("entered invalid radius\n");
      around.shape.notchDeg = walk.realValue("entered invalid notch\n");
    } else if (walk.take("-background")) {
      const std::string name = walk.text();
      if (name != "black" && name != "white") usage();
      around.backdrop = name == "black" ? filmsynth::Backdrop::black : filmsynth::Backdrop::white;
    } else if (walk.take("-unstained")) {
      unstained = walk.intValue("entered invalid unstained level\n", 1);
    } else if (walk.take("-response")) {
      const std::string name = walk.text();
      if (name != "linear" && name != "saturating") usage();
      saturating = name == "saturating";
    } else if (walk.take("-orientation")) {
      orientation = walk.intValue("entered invalid orientation\n", 1);
    } else {
      walk.skip();
    }
  }
  if (!(plan.pixel > 0.0) || !(cal.slope > 0.0) || plan.width > 65536 || plan.height > 65536 ||
      unstained > 255 || orientation > 8 ||
      (orientation != 1 && !scanimage::isJpegName(argv[2])))
    usage();

  frame::FileGuard in;
  in.set(frame::openOrExit(argv[1], "rt"));
  maps::Grid disc;
  int deck = 0;
  const maps::Status status = maps::loadGrid(in.get(), argv[1], 0, disc, deck);
  if (status != maps::ok) return status;
  const double threshold = maps::defaultThreshold(maps::isDiscDeck(disc));

  std::printf("\nExposing the film ...\n");
  const filmsynth::FilmRaster raster = filmsynth::exposeFilm(disc, threshold, plan);
  std::vector<std::uint8_t> bytes;
  if (saturating) {
    bytes = filmsynth::saturatingBytes(raster, unstained);
  } else {
    bytes = filmsynth::scanBytes(raster, cal);
    if (unstained != 255) filmsynth::dimFilm(bytes, unstained);
  }
  std::printf("film transform (film to model) : rotation %.6g degrees, shift x %.6g, y %.6g, %s\n",
              plan.rotationDeg, plan.shiftX, plan.shiftY,
              plan.mirrored ? "mirrored" : "not mirrored");

  const std::string path = argv[2];
  if (isImage(path)) return writeImage(path, bytes, plan, around, orientation);
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (around.offFilm(plan, at))
      bytes[at] = static_cast<std::uint8_t>(filmsynth::backdropLevel(around.backdrop, at));
  frame::AtomicFile out;
  if (!out.open(argv[2])) {
    std::printf("Failure opening file %s\n", argv[2]);
    return -13;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
  if (!out.commit()) {
    std::printf("Failure writing file %s\n", argv[2]);
    return -15;
  }
  std::printf("film scan written to file : %s (%d x %d pixels, %.6g per pixel)\n", argv[2],
              plan.width, plan.height, plan.pixel);
  return 0;
}
