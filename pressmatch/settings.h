// The command line of pressmatch: two decks, then options. Every option is
// known by name; anything else ends the run with the usage.
#pragma once

#include "render.h"
#include "report.h"
#include "search.h"

namespace match {

enum class Align { automatic, none };

struct Settings {
  const char* model = nullptr;
  const char* film = nullptr;
  int modelDeck = 0;  // 0: the last complete deck
  int filmDeck = 0;
  maps::LengthUnit modelUnit{1.0, "mm"};
  maps::LengthUnit filmUnit{1.0, "units"};
  bool modelThresholdGiven = false, filmThresholdGiven = false;
  double modelThreshold = 0.0, filmThreshold = 0.0;
  bool limitGiven = false;
  double limit = 0.0;
  Sides sides = Sides::both;  // -mirror or -nomirror force one side
  Align align = Align::automatic;
  const char* picture = "match.png";
  const char* json = nullptr;
  const char* csv = nullptr;
  const char* pressureUnit = nullptr;  // both maps' pressures, for the unit of the forces
  const char* filmMask = nullptr;  // filmscan's mask raw: film nodes off it are not measured
  maps::Print print;  // format from -o, -width, -dpi, -fontsize
  const char* titles[3] = {nullptr, nullptr, nullptr};  // -titles; null: the defaults
  int threads = 1;  // the reader's and the search's; readOptions sets the default, frame::defaultThreads()
};

// Prints the usage text and ends the process with status -1.
[[noreturn]] void printUsage();

// Reads argv[3...] behind the two deck names. An unknown option, an option
// without its value (or whose value is another option's name) and a bad
// value print one line, then the usage (status -1).
Settings readOptions(int argc, char** argv);

// The values as readOptions takes them, for another reader of the same
// settings (pressstudy's manifest); false for a text it refuses.
// A size of -pixel or -filmpixel, or -limit: a whole number above 0.
bool readPositive(const char* text, double& out);
// -threshold and -filmthreshold: a whole number.
bool readThreshold(const char* text, double& out);

// The settings, one line each.
void echo(const Settings& s);

}  // namespace match
