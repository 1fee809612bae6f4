// The command line of pressmap: a deck, then options. Every option is known
// by name; anything else ends the run with the usage.
#pragma once

#include "colourmap.h"
#include "render.h"
#include "report.h"

namespace pressmap {

struct Settings {
  const char* input = nullptr;
  int deck = 0;  // 0: the last complete deck
  const char* diff = nullptr;
  int diffDeck = 0;
  const maps::ColourMap* map = nullptr;  // null: the default of the mode
  const char* output = "out.png";
  const char* json = nullptr;
  const char* csv = nullptr;
  const char* mask = nullptr;  // filmscan's mask raw: nodes off the film are not measured
  const char* pressureUnit = nullptr;
  maps::LengthUnit unit;
  bool pixelGiven = false;
  bool rangeGiven = false;
  double low = 0.0, high = 0.0;
  int scale = 0;  // 0: the figure's print width; above 0: pixels per node (the old pictures)
  bool widthGiven = false;
  maps::Print print;  // format from -o, -width, -dpi, -fontsize (and the scale)
  const char* title = nullptr;  // over the map
  bool directions = false;      // the femur frame's directions at a disc's rim
  bool thresholdGiven = false;
  double threshold = 0.0;
  double radius = 0.0;  // 0: no sphere
  bool contour = false;
  bool list = false;
  int threads = 1;  // the reader's; readOptions sets the default, frame::defaultThreads()
};

// Prints the usage text and ends the process with status -1.
[[noreturn]] void printUsage();

// Reads argv[2...] behind the deck name. An unknown option, an option
// without its value (or whose value is another option's name) and a bad
// value print one line, then the usage (status -1).
Settings readOptions(int argc, char** argv);

// The settings, one line each.
void echo(const Settings& s);

}  // namespace pressmap
