// The front of the flattening: the command line, the file opens, the
// console questions, the echo and the print menu.
#pragma once

#include <cstdio>
#include "frame.h"

namespace domeflat {

struct FlattenSettings {
  FILE* fk = nullptr;   // mesh deck
  FILE* fp = nullptr;   // pressure deck
  FILE* fe = nullptr;   // element file (-efile, else the mesh deck again)
  FILE* fnn = nullptr;  // node-index list for the node loader (-nfile)
  FILE* fpn = nullptr;  // the same list for the pressure loader
  FILE* fout = nullptr; // output deck, appended to
  const char* meshName = "";
  const char* pressureName = "";

  double ax = 0.0, ay = 0.0, az = 0.0;  // anterior point
  double lx = 0.0, ly = 0.0, lz = 0.0;  // lateral point
  double px = 0.0, py = 0.0, pz = 0.0;  // posterior point
  double ox = 0.0, oy = 0.0, oz = 0.0;  // start value of the sphere centre
  bool anteriorGiven = false, lateralGiven = false, posteriorGiven = false;

  int maxitrs = 100;
  int nodeStart = 1;
  int nodeNum = 0;  // 0: asked on the console
  int pressureStart = 1;
  int xres = 200, yres = 200;
  // -gap: a bin inside the disc whose nearest node lies farther than this
  // (in the mesh's length unit) is marked outside; 0: off.
  double gap = 0.0;

  bool printOptions = false;
  bool printLoad = false, printSphere = false, printFemur = false, printPlane = false,
       printSolids = false, printCircle = false;
};

// The run's streams, declared in opening order so that they close the last
// opened first. Streams of an option given twice that the later one
// replaced stay open, unused, until the end.
struct RunFiles {
  frame::FileGuard fk, fp;
  frame::OptionFile fe, fnn, fpn, fout;
};

// Prints the usage text and ends the process with status -1.
[[noreturn]] void printUsage();

// Opens the two positional decks (argv[1], argv[2]; the caller has checked
// that both are there) for reading and guards them.
void openDecks(char** argv, FlattenSettings& s, RunFiles& files);

// Walks the options behind the positional decks, opening the named files
// as they are met, then opens the defaults (the mesh deck again as the
// element file, "out.k") and guards the streams. A value that does not
// parse, a negative node count or a resolution below 1 prints the option's
// message and the usage (status -1); a file that does not open ends with
// -13.
void readOptions(int argc, char** argv, FlattenSettings& s, RunFiles& files);

// Every question on the console flushes standard output before it reads, so
// that it shows when the output is a pipe.
//
// Asks on the console for the landmarks not given and for the node count
// when it is 0. False, after a line naming the answer, when an answer
// cannot be read (or input ended) or the node count is negative.
bool askMissingValues(FlattenSettings& s);

// Prints the settings.
void echoSettings(const FlattenSettings& s);

// With -print: shows the menu and reads choices up to 0. A token that is
// no number is passed over; the end of input ends the menu as 0 does.
void askPrintMenu(FlattenSettings& s);

}  // namespace domeflat
