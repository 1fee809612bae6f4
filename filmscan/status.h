// The exit statuses of filmscan. Every stage that can fail prints its own
// line and hands back one of these; main returns it through frame::finish,
// which also turns a standard output that could not be written into -15.
#pragma once

namespace filmscan {

enum Status : int {
  ok = 0,
  usageShown = -1,       // unknown option or bad value
  unreadableImage = -3,  // no TIFF, PNG or JPEG, or one the library could not decode
  imageTooLarge = -4,    // beyond the size limits, or not enough memory for it
  outsideImage = -5,     // a crop or a patch reaches outside the image, or a page beyond the file's
  noFit = -6,            // the calibration patches cannot be fitted
  badCurve = -7,         // a curve file that is malformed or of another channel
  noFilm = -8,           // -background finds no border of its colour, or no film on it
  openFailure = -13,     // a file cannot be opened or created
  writeFailure = -15,    // the raw did not reach its file
  readFailure = -16,     // a read error on the image (frame::kReadFailure)
};

}  // namespace filmscan
