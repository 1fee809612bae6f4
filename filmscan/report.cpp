/*
 * Formats finished results as text on standard output; apart from the byte count and the
 * nonlinearity percentage it computes nothing of its own. The functions share no state and return
 * no status. For a calibration, the patches, their values and the fit's fitted and residual
 * figures are matched by index, so they must come from the same list in the same order.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "orientation.h"

namespace filmscan {

void printImage(const Image& image, Channel asked, const PixelSize& size) {
  // Stays empty for a single page, so the format prints as "(TIFF)"; the second of three pages
  // gives "(TIFF, page 2 of 3)".
  std::string pages;
  if (image.pages > 1) pages = ", page " + std::to_string(image.page) + " of " + std::to_string(image.pages);
  std::printf("image : %d x %d pixels, %s, %d bit%s per sample (%s%s)\n", image.width, image.height,
              image.kind.c_str(), image.bits, image.bits == 1 ? "" : "s", image.format, pages.c_str());
  printOrientation(image);
  // pixelSize fills either source or missing, and known tells which of them holds text.
  if (size.known) std::printf("resolution : %s\n", size.source.c_str());
  else std::printf("resolution : %s\n", size.missing.c_str());
  if (image.colour)
    std::printf("channel used : %s\n", channelName(effectiveChannel(true, asked)));
  else
    std::printf("channel used : grey (the image is grey)\n");
}

void printRaw(const Image& image, const Rect& kept, const ValueRange& written,
              const std::string& path) {
  // Comparing the sizes is enough: a rectangle inside the image that has its full size can only
  // start at 0, 0.
  if (kept.w == image.width && kept.h == image.height)
    std::printf("kept : the whole image, %d x %d pixels\n", kept.w, kept.h);
  else
    std::printf("kept : x %d, y %d, %d x %d pixels\n", kept.x, kept.y, kept.w, kept.h);
  std::printf("values written : %d to %d\n", written.low, written.high);
  // One byte is written per pixel. The product is made in size_t because 40000 x 60000 is
  // 2400000000, beyond a 32-bit int.
  std::printf("raw written to file : %s (%zu bytes, rows from the top down)\n", path.c_str(),
              static_cast<std::size_t>(kept.w) * static_cast<std::size_t>(kept.h));
}

void printPaste(const std::string& raw, const Rect& kept, const PixelSize& size) {
  std::printf("\nTo grid the raw and size its pixels, paste:\n");
  std::printf("rawgrid %s -res %d %d\n", raw.c_str(), kept.w, kept.h);
  // At 300 dpi this prints 0.0846667 mm. Without a pixel size the line is left out, as printImage
  // has given the reason.
  if (size.known) std::printf("pixel size : %.6g mm (%s)\n", size.mm, size.source.c_str());
}

void printFit(const std::vector<Patch>& patches, const std::vector<PatchValue>& values,
              const Fit& fit) {
  // Needs values, fitted and residual to be at least as long as patches. Patches are numbered from
  // 1 in the text but from 0 in the vectors.
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const Rect& r = patches[i].rect;
    std::printf("patch %zu : x %d, y %d, %d x %d pixels : mean %.6g, sd %.6g, pressure %.6g, "
                "fitted %.6g, residual %.6g\n",
                i + 1, r.x, r.y, r.w, r.h, values[i].mean, values[i].sd, patches[i].pressure,
                fit.fitted[i], fit.residual[i]);
  }
  std::printf("slope : %.6g\nintercept : %.6g\n", fit.slope, fit.intercept);
  std::printf("R^2 : %.6g\n", fit.r2);
  // The residual keeps its sign here; the warning below takes its size alone.
  std::printf("largest residual : %.6g (patch %zu)\n", fit.residual[fit.largestAt],
              fit.largestAt + 1);
  if (fit.nonlinear) {
    // The pressure range is the divisor of the percentage, so a fit marked nonlinear must have two
    // different pressures. With pressures from 10 to 50, a residual of -1.2 is 100 * 1.2 / 40 =
    // 3%.
    double low = patches[0].pressure, high = low;
    for (const Patch& p : patches) {
      low = std::fmin(low, p.pressure);
      high = std::fmax(high, p.pressure);
    }
    std::printf("warning: the largest residual is %.3g%% of the pressure range (above %g%%): the "
                "film is nonlinear over this range; a narrower range of patches fits better\n",
                100.0 * std::fabs(fit.residual[fit.largestAt]) / (high - low),
                100.0 * kNonlinearShare);
  }
}

void printCalibrationPaste(const Fit& fit, const std::string& raw, const Rect& kept) {
  std::printf("\nTo grid a film with this calibration, paste:\n");
  // These come from optionNumber, not from the %.6g of printFit, so the digits to paste need not
  // match those printed with the fit.
  const std::string slope = optionNumber(fit.slope), intercept = optionNumber(fit.intercept);
  // With no raw from this run, kept is not read and may hold anything.
  if (raw.empty())
    std::printf("rawgrid FILM.raw -res W H -pmap %s %s\n(FILM.raw, W and H from the film's own "
                "filmscan run)\n",
                slope.c_str(), intercept.c_str());
  else
    std::printf("rawgrid %s -res %d %d -pmap %s %s\n", raw.c_str(), kept.w, kept.h, slope.c_str(),
                intercept.c_str());
}

void printNoFit(const std::vector<Patch>& patches, const std::vector<PatchValue>& values,
                NoFit why) {
  // This case reads patches[0], so it needs at least one patch.
  if (why == NoFit::onePressure) {
    std::printf("The %zu patches are all at pressure %.6g: the fit needs stains of at least two "
                "different pressures; add -patch rectangles on stains pressed at other pressures\n",
                patches.size(), patches[0].pressure);
    return;
  }
  // The wording follows the count: "The 1 patch gives", "The 2 patches give". An empty list is
  // allowed and prints a mean of 0.
  std::printf("The %zu patch%s give%s fewer than two distinct mean values (%.6g): the fit needs "
              "patches on stains of at least two different shades; add -patch rectangles on other "
              "stains\n",
              values.size(), values.size() == 1 ? "" : "es", values.size() == 1 ? "s" : "",
              values.empty() ? 0.0 : values[0].mean);
}

}  // namespace filmscan
