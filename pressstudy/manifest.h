// The manifest of a study: a CSV file with a header row and one row per
// comparison, each row the settings of one pressmatch run.
#pragma once

#include <string>
#include <vector>

#include "search.h"

namespace study {

// One comparison. Paths are as given, joined to the manifest's folder when
// relative; a text left empty in the manifest is empty here.
struct Row {
  int line = 0;  // in the manifest, counted from 1
  std::string specimen, condition;
  std::string model, film, filmMask;
  double pixel = 1.0, filmPixel = 1.0;
  std::string pixelUnit = "mm", filmPixelUnit = "units";
  std::string pressureUnit;
  bool thresholdGiven = false, filmThresholdGiven = false, limitGiven = false, loadGiven = false;
  double threshold = 0.0, filmThreshold = 0.0, limit = 0.0, load = 0.0;
  match::Sides sides = match::Sides::both;

  // "specimen" or "specimen-condition": the row's folder and its key.
  std::string name() const { return condition.empty() ? specimen : specimen + "-" + condition; }
};

// The manifest read, or why not: `message` names the line and the column
// ("line 4, column 3 (pixel): ...") and no row is kept.
struct Manifest {
  std::vector<Row> rows;
  std::string message;  // empty when the manifest was read
};

// Reads the text of the manifest at `path` (its folder is where relative
// paths start).
Manifest readManifest(const std::string& text, const std::string& path);

}  // namespace study
