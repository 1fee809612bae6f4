// What filmscan prints about the image, the raw and the calibration,
// including the command lines to paste.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calibration.h"
#include "channel.h"
#include "image.h"
#include "raster.h"
#include "resolution.h"

namespace filmscan {

// "image : W x H pixels, KIND, B bits per sample (FORMAT)" (", page P of N"
// behind FORMAT in a file of several pages), the orientation line where
// the picture was turned, the resolution (or why there is no pixel size)
// and the channel used.
void printImage(const Image& image, Channel asked, const PixelSize& size);

// The part kept, the range of the raw's bytes and where they went.
void printRaw(const Image& image, const Rect& kept, const ValueRange& written,
              const std::string& path);

// The rawgrid command for the raw and, when known, the pixel size line
// "pixel size : %.6g mm (SOURCE)".
void printPaste(const std::string& raw, const Rect& kept, const PixelSize& size);

// One line per patch, then slope, intercept, R^2, the largest residual, the
// nonlinearity warning when the fit has it.
void printFit(const std::vector<Patch>& patches, const std::vector<PatchValue>& values,
              const Fit& fit);

// The rawgrid command with the fitted -pmap: with the raw's real name and
// size when this run wrote one (`raw` not empty), else with placeholders.
void printCalibrationPaste(const Fit& fit, const std::string& raw, const Rect& kept);

// The line that says why the patches give no fit.
void printNoFit(const std::vector<Patch>& patches, const std::vector<PatchValue>& values,
                NoFit why);

}  // namespace filmscan
