// filmscan: turns a flatbed scan of pressure film (TIFF, PNG or JPEG) into the
// 8-bit raw that rawgrid reads, with the pixel size the file records and,
// from stains pressed at known pressures, rawgrid's calibration.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calibration.h"
#include "channel.h"
#include "footprint.h"
#include "frame.h"
#include "image.h"
#include "raster.h"
#include "report.h"
#include "resolution.h"
#include "status.h"

using namespace filmscan;

namespace {

[[noreturn]] void printUsage() {
  frame::printUsage(
      "Converts a scan of pressure film (TIFF, PNG or JPEG) into the 8-bit raw that rawgrid "
      "reads, with its pixel size and, from stains at known pressures, rawgrid's calibration\n",
      "Usage: filmscan [input file (.tif, .png or .jpg)] [OPTIONS]\n",
      {"  -background <black|white>\t\t= the colour behind the film (the scanner's lid or a sheet): "
       "the film is all but the region of that colour touching the border; default 'none'\n",
       "  -channel <name>\t\t\t= channel of a colour scan: grey, red, green, blue or luminance "
       "(Rec. 709 weights); stains are red to magenta, so green often shows the most contrast; "
       "default 'luminance'\n",
       "  -crop <x y w h (int)>\t\t\t= keep the w x h pixels from column x, row y (from the "
       "top-left corner); default 'the whole image'\n",
       "  -footprint <x y w h (int)>\t\t= a rectangle of film, as -crop counts; repeatable; "
       "default 'none'\n",
       "  -invert\t\t\t\t= write 255 - v, for scanners or films that store dark as high; "
       "default 'off'\n",
       "  -mask <file (.raw)>\t\t\t= write the footprint as a raw of the output's size: 255 on "
       "the film, 0 off it; default 'none'\n",
       "  -o <outfile (.raw)>\t\t\t= output raw file name; default 'the input's name with .raw' "
       "('none' with -patch)\n",
       "  -page <N (int)>\t\t\t= the page of a multi-page TIFF to read, from 1; default '1'\n",
       "  -patch <x y w h (int) P (double)>\t= a rectangle (of the whole image, as -crop counts) "
       "inside a stain pressed at pressure P; two or more fit rawgrid's -pmap calibration; "
       "default 'none'\n"});
}

[[noreturn]] void refuse(const std::string& message) {
  std::fputs(message.c_str(), stdout);
  printUsage();
}

constexpr const char* kOptions[] = {"-background", "-channel", "-crop", "-footprint", "-invert",
                                    "-mask", "-o", "-page", "-patch"};

Rect rectOf(frame::OptionWalk& walk, const char* option) {
  Rect r;
  r.x = walk.wholeInt(option, "entered invalid x (a whole number of pixels)\n", -2147483647 - 1);
  r.y = walk.wholeInt(option, "entered invalid y (a whole number of pixels)\n", -2147483647 - 1);
  r.w = walk.wholeInt(option, "entered invalid width (1 or more pixels)\n", 1);
  r.h = walk.wholeInt(option, "entered invalid height (1 or more pixels)\n", 1);
  return r;
}

struct Settings {
  const char* input = nullptr;
  Channel channel = Channel::luminance;
  bool channelGiven = false;
  bool cropGiven = false;
  Rect crop;
  bool invert = false;
  std::string output;  // empty: no raw (a calibration run without -o)
  int page = 1;
  std::vector<Patch> patches;
  FootprintAsk footprint;
};

Settings readOptions(int argc, char** argv) {
  Settings s;
  s.input = argv[1];
  bool outputGiven = false;
  frame::OptionWalk walk(argc, argv, 2, printUsage, kOptions);
  while (walk.more()) {
    if (walk.take("-channel")) {
      const char* name = walk.value("-channel", "a channel name");
      if (!parseChannel(name, s.channel))
        refuse(std::string("entered unknown channel ") + name +
               " (grey, red, green, blue or luminance)\n");
      s.channelGiven = true;
    } else if (walk.take("-crop")) {
      s.crop = rectOf(walk, "-crop");
      s.cropGiven = true;
    } else if (walk.take("-invert")) {
      s.invert = true;
    } else if (walk.take("-o")) {
      s.output = walk.value("-o", "a file name");
      outputGiven = true;
    } else if (walk.take("-page")) {
      s.page = walk.wholeInt("-page", "entered invalid page (1 or more)\n", 1);
    } else if (walk.take("-patch")) {
      Patch p;
      p.rect = rectOf(walk, "-patch");
      p.pressure = walk.wholeReal("-patch", "a pressure",
                                  "entered invalid pressure of a patch (a finite number)\n");
      s.patches.push_back(p);
    } else if (walk.take("-background")) {
      const char* name = walk.value("-background", "a colour");
      if (!parseBackdrop(name, s.footprint.backdrop))
        refuse(std::string("entered unknown background ") + name + " (black or white)\n");
    } else if (walk.take("-footprint")) {
      s.footprint.rects.push_back(rectOf(walk, "-footprint"));
    } else if (walk.take("-mask")) {
      s.footprint.mask = walk.value("-mask", "a file name");
    } else if (walk.current()[0] == '-') {
      refuse(std::string("unknown option ") + walk.current() + ": the options are listed below\n");
    } else {
      refuse(std::string("unexpected argument ") + walk.current() +
             ": one image is read at a time, named first\n");
    }
  }
  if (s.footprint.backdrop != FootprintAsk::none && !s.footprint.rects.empty())
    refuse("give the film's footprint by -background or by -footprint rectangles, not both\n");
  if (!s.footprint.mask.empty() && !s.footprint.given())
    refuse("-mask needs -background or -footprint to tell where the film lies\n");
  if (!outputGiven && s.patches.empty()) s.output = rawNameFor(s.input);
  return s;
}

void echo(const Settings& s) {
  std::printf("input file : %s\n", s.input);
  std::printf("channel : %s%s\n", channelName(s.channel), s.channelGiven ? "" : " (the default)");
  if (s.cropGiven)
    std::printf("crop : x %d, y %d, %d x %d pixels\n", s.crop.x, s.crop.y, s.crop.w, s.crop.h);
  else
    std::printf("crop : none (the whole image)\n");
  std::printf("invert : %s\n", s.invert ? "yes (255 - v written)" : "no");
  if (s.output.empty()) std::printf("output raw : none (calibration only; -o writes one)\n");
  else std::printf("output raw : %s\n", s.output.c_str());
  std::printf("calibration patches : %zu\n", s.patches.size());
  if (s.footprint.given()) echoFootprint(s.footprint);
}

Status checkRects(const Settings& s, const Image& image, Rect& kept) {
  kept = s.cropGiven ? s.crop : Rect{0, 0, image.width, image.height};
  if (!insideImage(kept, image.width, image.height)) {
    std::printf("Crop x %d, y %d, %d x %d pixels reaches outside the %d x %d image: give a "
                "rectangle inside it\n",
                kept.x, kept.y, kept.w, kept.h, image.width, image.height);
    return outsideImage;
  }
  for (std::size_t i = 0; i < s.patches.size(); ++i) {
    const Rect& r = s.patches[i].rect;
    if (!insideImage(r, image.width, image.height)) {
      std::printf("Patch %zu at x %d, y %d, %d x %d pixels reaches outside the %d x %d image: "
                  "give a rectangle inside it\n",
                  i + 1, r.x, r.y, r.w, r.h, image.width, image.height);
      return outsideImage;
    }
  }
  return ok;
}

Status calibrate(const Settings& s, const Image& image, Fit& fit) {
  std::printf("\nFitting calibration ...\n");
  std::vector<PatchValue> values;
  std::vector<double> means, pressures;
  for (const Patch& p : s.patches) {
    values.push_back(measurePatch(image, p.rect));
    means.push_back(values.back().mean);
    pressures.push_back(p.pressure);
  }
  if (!fitCalibration(means, pressures, fit)) {
    printNoFit(values);
    return noFit;
  }
  printFit(s.patches, values, fit);
  return ok;
}

// The stages of a run; main adds the check of the inputs and of standard output.
int run(int argc, char** argv) {
  frame::FileGuard inGuard;
  inGuard.set(frame::openOrExit(argv[1], "rb"));
  const Settings s = readOptions(argc, argv);
  echo(s);

  std::printf("\nReading image ...\n");
  Image image;
  // A read error ends the run here, before anything says the image was read.
  int status = frame::checkInputs(readImage(inGuard.get(), s.input, s.channel, image, s.page));
  if (status != ok) return status;
  const PixelSize size = pixelSize(image.resolution);
  printImage(image, s.channel, size);
  Rect kept;
  status = checkRects(s, image, kept);
  if (status != ok) return status;
  std::vector<std::uint8_t> mask;  // empty: no footprint
  if (s.footprint.given()) {
    std::printf("\nFinding the film ...\n");
    const FilmFootprint footprint = findFootprint(s.footprint, image);
    if (footprint.status != ok) return footprint.status;
    mask = maskBytes(footprint, image.width, kept);
    printFootprint(s.footprint, footprint, mask, size);
  }
  if (s.invert) invertValues(image);

  Fit fit;
  if (!s.patches.empty()) {
    status = calibrate(s, image, fit);
    if (status != ok) return status;
  }

  if (!s.output.empty()) {
    std::printf("\nWriting raw ...\n");
    std::vector<std::uint8_t> bytes = cropBytes(image, kept);
    if (!mask.empty()) whitenOffFilm(bytes, mask);
    status = writeRawAndMask(s.output, bytes, s.footprint.mask, mask);
    if (status != ok) return status;
    printRaw(image, kept, bytes, s.output);
    printMaskWritten(s.footprint.mask, mask);
    printPaste(s.output, kept, size);
  } else {
    if (!s.footprint.mask.empty()) {
      status = writeRawAndMask("", {}, s.footprint.mask, mask);
      if (status != ok) return status;
      printMaskWritten(s.footprint.mask, mask);
    }
    if (size.known) std::printf("\npixel size : %.6g mm (%s)\n", size.mm, size.source.c_str());
  }
  if (!s.patches.empty()) printCalibrationPaste(fit, s.output, kept);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  return frame::finish(run(argc, argv));
}
