// filmscan: turns a flatbed scan of pressure film (TIFF, PNG or JPEG) into the
// 8-bit raw that rawgrid reads, with the pixel size the file records and,
// from stains pressed at known pressures, rawgrid's calibration.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "calibration.h"
#include "channel.h"
#include "curve_report.h"
#include "footprint.h"
#include "frame.h"
#include "image.h"
#include "parallel.h"
#include "raster.h"
#include "report.h"
#include "resolution.h"
#include "status.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

using namespace filmscan;

namespace {

// Does not return, so refuse and main's test of argc need no code after the call; readOptions also
// hands it to the option walk for its own refusals.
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
       "  -curve <kind>\t\t\t\t= the curve -patch fits: linear, power, poly2, poly3 or monotone; "
       "any but linear writes the raw linearised; default 'linear'\n",
       "  -footprint <x y w h (int)>\t\t= a rectangle of film, as -crop counts; repeatable; "
       "default 'none'\n",
       "  -invert\t\t\t\t= write 255 - v, for scanners or films that store dark as high; "
       "default 'off'\n",
       "  -json <file (.json)>\t\t\t= write the figures printed to this JSON file; default 'none'\n",
       "  -mask <file (.raw)>\t\t\t= write the footprint as a raw of the output's size: 255 on "
       "the film, 0 off it; default 'none'\n",
       "  -o <outfile (.raw)>\t\t\t= output raw file name; default 'the input's name with .raw' "
       "('none' with -patch)\n",
       "  -page <N (int)>\t\t\t= the page of a multi-page TIFF to read, from 1; default '1'\n",
       "  -patch <x y w h (int) P (double)>\t= a rectangle (of the whole image, as -crop counts) "
       "inside a stain pressed at pressure P; two or more fit rawgrid's -pmap calibration; "
       "default 'none'\n",
       "  -savecurve <file (.json)>\t\t= save the fitted calibration; default 'none'\n",
       "  -threads <N (int)>\t\t\t= threads that decode a TIFF of several strips or tiles "
       "(the same values for any number); default 'one a processor, at most 8'\n",
       "  -usecurve <file (.json)>\t\t= apply a saved calibration instead of -patch; default 'none'\n"});
}

// The message goes to standard output as it stands, so each caller ends it with its own newline.
// As this does not return, readOptions carries on only with values that parsed.
[[noreturn]] void refuse(const std::string& message) {
  std::fputs(message.c_str(), stdout);
  printUsage();
}

// Handed to the option walk. Each name here also needs its walk.take branch in readOptions, for a
// name without one would end in that chain's "unknown option" refusal.
constexpr const char* kOptions[] = {"-background", "-channel", "-crop",   "-curve",
                                    "-footprint",  "-invert",  "-json",   "-mask",
                                    "-o",          "-page",    "-patch",  "-savecurve",
                                    "-threads",    "-usecurve"};

// Takes four values in the order x, y, w, h, one statement each, so that the order is fixed. A
// negative x or y passes here, as the image's size is not yet known; checkRects later refuses a
// crop or patch that leaves the image.
Rect rectOf(frame::OptionWalk& walk, const char* option) {
  Rect r;
  // The least int, written as a difference because 2147483648 does not fit an int: -2147483648
  // would be the negation of a wider type.
  r.x = walk.wholeInt(option, "entered invalid x (a whole number of pixels)\n", -2147483647 - 1);
  r.y = walk.wholeInt(option, "entered invalid y (a whole number of pixels)\n", -2147483647 - 1);
  r.w = walk.wholeInt(option, "entered invalid width (1 or more pixels)\n", 1);
  r.h = walk.wholeInt(option, "entered invalid height (1 or more pixels)\n", 1);
  return r;
}

struct Settings {
  // Points into argv, which outlives the run, so nothing here owns or frees it.
  const char* input = nullptr;
  Channel channel = Channel::luminance;
  // Tells a channel that was asked for from the same one by default; echo marks the latter.
  bool channelGiven = false;
  bool cropGiven = false;
  Rect crop;
  bool invert = false;
  std::string output;  // empty: no raw (a calibration run without -o)
  int page = 1;
  int threads = frame::defaultThreads();
  std::vector<Patch> patches;
  CurveKind curve = CurveKind::linear;
  // Tells an explicit "-curve linear" from the default, so that readOptions can refuse it beside
  // -usecurve or without -patch.
  bool curveGiven = false;
  std::string json, saveCurve, useCurve;  // empty: not asked for
  FootprintAsk footprint;
};

// Needs argv[1], which main makes sure of. A single-valued option given twice keeps its last
// value, while -patch and -footprint add to their lists. Options that exclude or need each other
// are checked after the walk, so their order on the command line does not matter.
Settings readOptions(int argc, char** argv) {
  Settings s;
  s.input = argv[1];
  // Kept apart from s.output because the default name depends on whether any -patch was given,
  // known once the walk is over.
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
    } else if (walk.take("-threads")) {
      s.threads = walk.wholeInt("-threads", "entered invalid number of threads (1 or more)\n", 1);
    } else if (walk.take("-patch")) {
      Patch p;
      p.rect = rectOf(walk, "-patch");
      p.pressure = walk.wholeReal("-patch", "a pressure",
                                  "entered invalid pressure of a patch (a finite number)\n");
      s.patches.push_back(p);
    } else if (walk.take("-curve")) {
      const char* name = walk.value("-curve", "a curve kind");
      if (!parseCurveKind(name, s.curve))
        refuse(std::string("entered unknown curve ") + name +
               " (linear, power, poly2, poly3 or monotone)\n");
      s.curveGiven = true;
    } else if (walk.take("-json")) {
      s.json = walk.value("-json", "a file name");
    } else if (walk.take("-savecurve")) {
      s.saveCurve = walk.value("-savecurve", "a file name");
    } else if (walk.take("-usecurve")) {
      s.useCurve = walk.value("-usecurve", "a file name");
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
  if (!s.useCurve.empty() && (!s.patches.empty() || s.curveGiven))
    refuse("-usecurve applies a saved curve, -patch and -curve fit one: give one or the other\n");
  // Also refuses -savecurve beside -usecurve, since the test above has left no patches there. A
  // curve that gets saved is therefore one fitted in this run.
  if (s.patches.empty() && (s.curveGiven || !s.saveCurve.empty()))
    refuse("-curve and -savecurve need -patch rectangles to fit the curve to\n");
  if (s.footprint.backdrop != FootprintAsk::none && !s.footprint.rects.empty())
    refuse("give the film's footprint by -background or by -footprint rectangles, not both\n");
  if (!s.footprint.mask.empty() && !s.footprint.given())
    refuse("-mask needs -background or -footprint to tell where the film lies\n");
  // A run with patches and no -o keeps the name empty, and run takes that to mean that no raw is
  // wanted.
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
  if (s.curveGiven) std::printf("curve : %s\n", curveKindName(s.curve));
  if (!s.useCurve.empty()) std::printf("curve file : %s\n", s.useCurve.c_str());
  if (s.footprint.given()) echoFootprint(s.footprint);
}

// Sets `kept` to the crop or the whole image, and stops at the first rectangle that reaches
// outside. Patches are held against the whole image, not the crop, so a calibration stain may lie
// outside the part that is written. The steps after it index pixels by these rectangles and rely
// on this check.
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

// The patches' means and pressures; the curve fitted to them, printed.
Status calibrate(const Settings& s, const Image& image, RunFigures& f) {
  std::printf("\nFitting calibration ...\n");
  // These two lists and f.values run parallel to s.patches: entry i of each belongs to patch i.
  std::vector<double> means, pressures;
  for (const Patch& p : s.patches) {
    f.values.push_back(measurePatch(image, p.rect));
    means.push_back(f.values.back().mean);
    pressures.push_back(p.pressure);
  }
  // Borrowed from the settings, which run keeps for longer than f. A null pointer here later tells
  // measureBackground that the curve came from a file.
  f.patches = &s.patches;
  f.source = "patches";
  f.calibrated = true;
  Curve& curve = f.curve.curve;
  // The straight line goes through fitCalibration first, as that gives a NoFit reason and a Fit
  // for the printed report; the other kinds give their reason as text.
  if (s.curve == CurveKind::linear) {
    Fit fit;
    const NoFit why = fitCalibration(means, pressures, fit);
    if (why != NoFit::none) {
      printNoFit(s.patches, f.values, why);
      return noFit;
    }
    printFit(s.patches, f.values, fit);
    std::string unused;
    // Fits the line again, into the Curve that the saving, the background's pressure and the final
    // slope and intercept are taken from. The reason goes unread, as fitCalibration has passed the
    // same means and pressures.
    fitCurve(CurveKind::linear, means, pressures, f.background.level, curve, unused);
  } else {
    std::string why;
    if (!fitCurve(s.curve, means, pressures, f.background.level, curve, why)) {
      std::fputs(why.c_str(), stdout);
      return noFit;
    }
  }
  // Needs the finished curve. Its pLow and pHigh become the pressure range that linearise works
  // with.
  f.check = checkCurve(curve, means, pressures);
  if (s.curve != CurveKind::linear) printCurveFit(f);
  return ok;
}

// The curve file, read whole before the image; its channel is checked
// once the image tells which channel this run reads. `guard` keeps it open
// for the run, so that no output of the run may replace it.
Status loadCurve(const Settings& s, frame::FileGuard& guard, SavedCurve& saved) {
  guard.set(frame::openOrExit(s.useCurve.c_str(), "rb"));
  std::string text;
  char block[4096];
  std::size_t n = 0;
  // Stops at the end of the file or once 1 MiB is held, so that a huge file named by mistake does
  // not fill the memory. After 256 full blocks of 4096 bytes the text has 1,048,576 bytes, and the
  // next block read is dropped.
  while ((n = std::fread(block, 1, sizeof block, guard.get())) > 0 && text.size() < (1u << 20))
    text.append(block, n);
  // A count of 0 from fread means the end or an error alike. Without this test a half-read file
  // would be reported as a malformed curve.
  if (std::ferror(guard.get())) {
    std::printf("Failure reading file %s\n", s.useCurve.c_str());
    return readFailure;
  }
  std::string why;
  if (!parseCurveFile(text, saved, why)) {
    std::printf("Curve file %s is no curve that filmscan -savecurve writes: %s\n",
                s.useCurve.c_str(), why.c_str());
    return badCurve;
  }
  return ok;
}

// The background's pressure and threshold under the calibration in force.
void measureBackground(RunFigures& f) {
  // With no background found, the pressure and threshold fields stay as they were set at the
  // start.
  if (!f.backgroundKnown) return;
  if (f.calibrated && f.patches == nullptr) f.under = "the curve file's curve";
  else if (f.calibrated)
    f.under = f.curve.curve.kind == CurveKind::linear ? "the fitted line" : "the fitted curve";
  // pressureOf works from f, so the calibration must be in place before this call; run makes it
  // after both the fit and the loaded curve.
  f.backgroundPressure = pressureOf(f, f.background.level);
  // Lies below the background's level by a multiple of its spread, so noisier film gets a lower
  // threshold. The subtraction is made on pixel values, and the result is then turned into a
  // pressure.
  f.thresholdValue = f.background.level - kThresholdSpreads * f.background.spread;
  f.threshold = pressureOf(f, f.thresholdValue);
}

// The stages of a run; main adds the check of the inputs and of standard
// output, and the line for memory that a stage could not get (`stage` names
// the stage under way).
int run(int argc, char** argv, const char*& stage) {
  frame::FileGuard inGuard;
  // Opened before the options are parsed, so an input that cannot be opened ends the run ahead of
  // any complaint about an option.
  inGuard.set(frame::openOrExit(argv[1], "rb"));
  const Settings s = readOptions(argc, argv);
  echo(s);
  RunFigures f;
  frame::FileGuard curveGuard;
  // Read ahead of the image, so that a bad curve file ends the run before the time and memory of
  // decoding are spent.
  if (!s.useCurve.empty()) {
    const int status = loadCurve(s, curveGuard, f.curve);
    if (status != ok) return status;
  }

  std::printf("\nReading image ...\n");
  // `stage` refers to main's own pointer, so its value outlives the unwinding when an allocation
  // throws. Set it before the work it names, or the message blames the stage before.
  stage = "reading the image";
  Image image;
  // A read error ends the run here, before anything says the image was read.
  int status =
      frame::checkInputs(readImage(inGuard.get(), s.input, s.channel, image, s.page, s.threads));
  if (status != ok) return status;
  f.input = s.input;
  // f holds pointers to locals of this function (the image here, the mask and settings below), so
  // it must not outlive run.
  f.image = &image;
  f.size = pixelSize(image.resolution);
  // A scan without colour is recorded as "grey" whatever -channel asked for. This name is stored
  // with a fitted curve and compared when one is loaded.
  f.channel = image.colour ? channelName(effectiveChannel(true, s.channel)) : "grey";
  f.invert = s.invert;
  printImage(image, s.channel, f.size);
  // A reference into f, so checkRects fills the figures' rectangle directly.
  Rect& kept = f.kept;
  status = checkRects(s, image, kept);
  if (status != ok) return status;
  std::vector<std::uint8_t> mask;  // empty: no footprint
  if (s.footprint.given()) {
    std::printf("\nFinding the film ...\n");
    stage = "finding the film";
    // Searches the whole image, not the crop, and before any inversion, so black and white in
    // -background mean the colours as scanned.
    const FilmFootprint footprint = findFootprint(s.footprint, image);
    if (footprint.status != ok) return footprint.status;
    // Cut to the kept rectangle, so that mask byte i and raw byte i belong to the same pixel.
    mask = maskBytes(footprint, image.width, kept);
    printFootprint(s.footprint, footprint, mask, f.size);
    f.footprint = &mask;
    f.mask = s.footprint.mask;
  }
  // Comes before the background and the patches are measured, so that the calibration is fitted to
  // the same values that the raw stores.
  if (s.invert) invertValues(image);
  stage = "the film's background";
  // Before the fit: the power curve's optical density is taken against it.
  f.backgroundKnown =
      findBackground(image, kept, mask.empty() ? nullptr : &mask, f.background, s.threads);

  stage = "the calibration";
  if (!s.patches.empty()) {
    status = calibrate(s, image, f);
    if (status != ok) return status;
    // Saved along with the curve: a later -usecurve run compares the channel with its own and
    // refuses a mismatch.
    f.curve.channel = f.channel;
    f.curve.background = f.background;
  } else if (!s.useCurve.empty()) {
    // Compares the text of the names, not pointers. A curve fitted on one channel says nothing
    // about another's values, so a difference ends the run.
    if (f.curve.channel != f.channel) {
      std::printf("Curve file %s was fitted on the %s channel, and this run reads %s: give "
                  "-channel %s, or fit a curve on this channel\n",
                  s.useCurve.c_str(), f.curve.channel.c_str(), f.channel, f.curve.channel.c_str());
      return badCurve;
    }
    std::printf("\nApplying calibration ...\n");
    f.calibrated = true;
    // Points into s.useCurve, which stays unchanged and alive until run returns.
    f.source = s.useCurve.c_str();
    // There are no patches to compare with, hence the empty lists; the call is still needed for
    // the pressure range that linearise takes from f.check.
    f.check = checkCurve(f.curve.curve, {}, {});
    printCurveUsed(f);
  }
  measureBackground(f);
  printBackground(f);

  // A straight line needs no change to the pixels, as a slope and an intercept describe it. With
  // slope -0.1 and intercept 25.5, value 55 stands for 20 and value 255 for 0. Any other kind has
  // its pixels rewritten so that such a pair fits them.
  f.linearised = f.calibrated && f.curve.curve.kind != CurveKind::linear;
  if (f.calibrated && !f.linearised) {
    f.slope = f.curve.curve.coef[0];
    f.intercept = f.curve.curve.coef[1];
  }
  // The raw's bytes of their own where they differ from the values kept;
  // else the raw is written straight from the image.
  stage = "the raw";
  std::vector<std::uint8_t> bytes;
  // A curved calibration needs the bytes even when no raw is written, because linearise also
  // yields the slope and intercept printed at the end. A mask alone needs them just for the raw.
  const bool ownBytes = f.linearised || (!s.output.empty() && !mask.empty());
  if (ownBytes) {
    bytes = cropBytes(image, kept);
    if (f.linearised) {
      Linearised l = linearise(f.curve.curve, f.check.pLow, f.check.pHigh, bytes,
                               mask.empty() ? nullptr : &mask);
      // These belong to the rewritten bytes, not to the scan's own values, so the raw and this
      // pair must be used together.
      f.slope = l.slope;
      f.intercept = l.intercept;
      f.clamped = l.clamped;
      bytes = std::move(l.bytes);
    }
    // Off the film: the least pressure the raw can stand for.
    if (!mask.empty()) whitenOffFilm(bytes, mask);
  }
  std::vector<Output> outputs;
  ValueRange written;
  if (!s.output.empty()) {
    f.raw = s.output;
    // Widened before multiplying: 50000 x 50000 pixels make 2,500,000,000, more than an int holds.
    f.rawBytes = static_cast<std::size_t>(kept.w) * static_cast<std::size_t>(kept.h);
    // The reader gathered the whole image's range as it converted.
    const bool whole = kept.w == image.width && kept.h == image.height;
    written = ownBytes ? rangeOf(bytes.data(), bytes.size()) : whole ? image.range : rangeOf(image, kept);
    f.rawLow = written.low;
    f.rawHigh = written.high;
    outputs.push_back(ownBytes ? bytesOutput("-o", s.output, bytes)
                               : rowsOutput("-o", s.output, image, kept));
  }
  if (!s.footprint.mask.empty()) outputs.push_back(bytesOutput("-mask", s.footprint.mask, mask));
  // The lambda holds f by reference and runs inside writeOutputs, so every figure of the JSON has
  // to be set before that call.
  if (!s.json.empty())
    outputs.push_back({"-json", s.json, [&](FILE* out) { return writeRunJson(out, f), true; }});
  if (!s.saveCurve.empty())
    outputs.push_back({"-savecurve", s.saveCurve, [&](FILE* out) { return writeCurveFile(out, f.curve), true; }});

  if (!s.output.empty()) std::printf("\nWriting raw ...\n");
  stage = "writing the outputs";
  if (!outputs.empty()) {
    // All the outputs go in one call, and a failure returns before any line below can say that a
    // file was written.
    status = writeOutputs(outputs);
    if (status != ok) return status;
  }
  if (!s.output.empty()) {
    printRaw(image, kept, written, s.output);
    if (f.linearised) printLinearised(f);
    printMaskWritten(s.footprint.mask, mask);
    printPaste(s.output, kept, f.size);
  } else {
    printMaskWritten(s.footprint.mask, mask);
    // printPaste gives the pixel size along with a raw; a run without one prints it here.
    if (f.size.known) std::printf("\npixel size : %.6g mm (%s)\n", f.size.mm, f.size.source.c_str());
  }
  if (!s.json.empty()) std::printf("figures written to file : %s\n", s.json.c_str());
  if (!s.saveCurve.empty()) std::printf("curve written to file : %s\n", s.saveCurve.c_str());
  if (f.calibrated) {
    Fit paste;
    // For a linearised raw these came from linearise, otherwise from the line itself, so the pair
    // printed fits the bytes written.
    paste.slope = f.slope;
    paste.intercept = f.intercept;
    printCalibrationPaste(paste, s.output, kept);
  }
  return ok;
}

}  // namespace

// The decoding threads need little stack and allocate only as they start:
// under a limit on the address space, 8 MiB of stack each (which the
// system keeps for reuse after they end) and a malloc arena each (64 MiB
// reserved) would take what the image and the later stages need, so that
// more threads would fail a run that fewer finish. Buffers from 128 KiB
// up are mapped of their own, so that what the threads give back is given
// back to the system, not kept in the heap in pieces.
void shareMemoryWithThreads() {
#if defined(__GLIBC__)
  // One arena shared by all threads. This and the settings below must be made before the first
  // decoding thread starts.
  mallopt(M_ARENA_MAX, 1);
  // Setting the threshold, even to 131072 bytes, stops glibc from raising it by itself as large
  // mapped blocks are freed; a raised one would put later buffers into the heap.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    // 1 MiB a thread. The default applies to threads created afterwards without attributes of
    // their own. If the attributes cannot be set up, the run goes on with the system's stack size.
    pthread_attr_setstacksize(&attr, std::size_t{1} << 20);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
#endif
}

// Sets up the allocator, runs the stages and passes their status to frame::finish. Running out of
// memory is the one exception turned into a status here.
int main(int argc, char** argv) {
  shareMemoryWithThreads();
  std::printf("\n");
  // Ends the program here, so run and readOptions can read argv[1] without a test.
  if (argc < 2) printUsage();
  // Declared outside the try block so that the handler can read it; this first value covers the
  // options and the curve file.
  const char* stage = "the run's settings";
  int status = ok;
  try {
    status = run(argc, argv, stage);
  } catch (const std::bad_alloc&) {
    // Every buffer that grows with the input, past those whose stages name
    // them in a line of their own.
    std::printf("Not enough memory for %s: close other programs or crop the scan in the scanner\n",
                stage);
    // By now the unwinding has destroyed run's locals, the image among them, so printing the
    // message has memory to work with.
    status = imageTooLarge;
  }
  return frame::finish(status);
}
