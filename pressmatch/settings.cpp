/*
 * Turns pressmatch's command line into one Settings value and prints it back; the first argument
 * it cannot take ends the run with one line and the usage. readOptions starts from the defaults in
 * Settings and each option met overwrites its own field, so an option given twice keeps its later
 * value. Ranges are checked as each option is read, but the figure's format only once the whole
 * line is known. readPositive and readThreshold stand outside the walk because the study manifest
 * reads its cells by the same rules.
 */
#include "settings.h"

#include <cstdio>
#include <cstring>

#include "frame.h"
#include "numparse.h"
#include "parallel.h"

namespace match {
namespace {

// The walk gets these names so that none of them is taken for another option's value: `-o -json`
// is refused. A new option has to be added here, to the chain in readOptions and to the usage
// text.
const char* const kOptions[] = {
    "-pixel", "-filmpixel", "-deck",  "-filmdeck", "-threshold", "-filmthreshold",
    "-limit", "-mirror",    "-nomirror", "-align", "-o",         "-json",         "-csv",
    "-filmmask", "-threads", "-unit", "-width", "-dpi", "-fontsize", "-titles"};

// `format` holds the line end: the message is one line, then the usage.
[[noreturn]] void refuse(const char* format, const char* what) {
  // `format` has exactly one %s. A caller with a fixed message passes "%s" and the message as
  // `what`; the others pass the refused text.
  std::printf(format, what);
  printUsage();
}

// Serves -limit as well as the two pixel sizes, since all three take a number above 0. refuse does
// not return, so the result is above 0.
double positiveLength(frame::OptionWalk& walk, const char* option, const char* what,
                      const char* message) {
  double v = 0.0;
  if (!readPositive(walk.value(option, what), v)) refuse("%s", message);
  return v;
}

// -mirror and -nomirror each force one side; both together say nothing.
void oneSide(Settings& s, Sides side) {
  // Sides::both stands for no side forced yet. -mirror twice passes, as the side is the same;
  // -mirror with -nomirror, in either order, is refused.
  if (s.sides != Sides::both && s.sides != side)
    refuse("%s", "options -mirror and -nomirror exclude each other\n");
  s.sides = side;
}

}  // namespace

// The defaults quoted here are plain text, apart from the initialisers in settings.h; when one
// changes, the other has to follow.
void printUsage() {
  frame::printUsage(
      "Compares a finite-element pressure map deck with a film deck, aligned automatically\n",
      "Usage: pressmatch [model file (.k)] [film file (.k)] [OPTIONS]\n",
      {"  -align <auto|none>\t\t\t= search the film's rotation and shift, or compare as placed; "
       "default 'auto'\n",
       "  -csv <file (.csv)>\t\t\t= write one row per model bin; default 'none'\n",
       "  -dpi <n (int)>\t\t\t\t= pixels per inch of a PNG, 50 to 2400; default '300'\n",
       "  -deck <n (int)>\t\t\t= deck of the model file, counted from 1; default 'the last "
       "complete deck'\n",
       "  -filmdeck <n (int)>\t\t\t= deck of the film file, counted from 1; default 'the last "
       "complete deck'\n",
       "  -filmmask <file (.raw)>\t\t= filmscan's mask of the film's footprint: film nodes off "
       "it are not measured; default 'none'\n",
       "  -fontsize <pt (double)>\t\t= size of the labels in points, 4 to 36 (titles 9/8 of it); "
       "default '8'\n",
       "  -filmpixel <size (double) unit>\t= length of one film grid unit; default '1 units'\n",
       "  -filmthreshold <p (double)>\t\t= film contact is a pressure above p; default as "
       "pressmap's\n",
       "  -json <file (.json)>\t\t\t= write the figures as one JSON object; default 'none'\n",
       "  -limit <p (double)>\t\t\t= the film's detection limit: model pressures above p count as "
       "p; default 'none'\n",
       "  -mirror\t\t\t\t= try the film mirrored only (scanned face down); default 'both "
       "sides'\n",
       "  -nomirror\t\t\t\t= try the film as scanned only (face up); default 'both sides'\n",
       "  -o <outfile (.png, .pdf or .svg)>\t= figure of model, aligned film and difference, its "
       "format by its end; default 'match.png'\n",
       "  -pixel <size (double) unit>\t\t= length of one model grid unit; default '1 mm'\n",
       "  -threads <n (int)>\t\t\t= threads that read the decks, search and make the picture, 1 or "
       "more (the same results for any); default 'one a processor, at most 8'\n",
       "  -threshold <p (double)>\t\t= model contact is a pressure above p; default as "
       "pressmap's\n",
       "  -titles <a> <b> <c>\t\t\t= titles of the three panels; default 'model', 'film, "
       "aligned' ('film, as placed' with -align none), 'model \u2212 film'\n",
       "  -unit <name>\t\t\t\t= the pressure unit of both maps, named on the bars, and, with "
       "-pixel's unit, of the forces, e.g. MPa; default 'none'\n",
       "  -width <mm (double)>\t\t\t= printed width of the whole figure, 20 to 1000 mm (85 one "
       "column, 174 two); default '85'\n"});
}

// argv[1] and argv[2] are read without a look at argc, so the caller has to make sure that both
// deck names are there.
Settings readOptions(int argc, char** argv) {
  Settings s;
  s.model = argv[1];
  s.film = argv[2];
  // Set before the walk so that -threads can override it.
  s.threads = frame::defaultThreads();
  frame::OptionWalk walk(argc, argv, 3, printUsage, kOptions);
  while (walk.more()) {
    if (walk.take("-pixel")) {
      // Size and unit are two arguments, taken in this order: `-pixel 0.1 mm` gives the length
      // 0.1, then the name mm.
      s.modelUnit.length = positiveLength(walk, "-pixel", "a size and a unit name",
                                          "entered invalid pixel size (a length above 0)\n");
      s.modelUnit.name = walk.value("-pixel", "a unit name behind its size");
    } else if (walk.take("-filmpixel")) {
      s.filmUnit.length = positiveLength(walk, "-filmpixel", "a size and a unit name",
                                         "entered invalid film pixel size (a length above 0)\n");
      s.filmUnit.name = walk.value("-filmpixel", "a unit name behind its size");
    } else if (walk.take("-deck")) {
      // The last argument is the least number allowed, so 0 cannot be given and stays free to mean
      // the last complete deck.
      s.modelDeck = walk.wholeInt("-deck", "entered invalid deck number (1 or more)\n", 1);
    } else if (walk.take("-filmdeck")) {
      s.filmDeck = walk.wholeInt(
          "-filmdeck", "entered invalid deck number of the film file (1 or more)\n", 1);
    } else if (walk.take("-threads")) {
      s.threads = walk.wholeInt("-threads", "entered invalid thread count (1 or more)\n", 1);
    } else if (walk.take("-threshold")) {
      s.modelThreshold =
          walk.wholeReal("-threshold", "a pressure", "entered invalid contact threshold\n");
      // A threshold may be 0 or below, so no value of the number could mean "not given"; the flag
      // says it.
      s.modelThresholdGiven = true;
    } else if (walk.take("-filmthreshold")) {
      s.filmThreshold = walk.wholeReal("-filmthreshold", "a pressure",
                                       "entered invalid film contact threshold\n");
      s.filmThresholdGiven = true;
    } else if (walk.take("-limit")) {
      s.limit = positiveLength(walk, "-limit", "a pressure",
                               "entered invalid detection limit (a pressure above 0)\n");
      s.limitGiven = true;
    } else if (walk.take("-mirror")) {
      oneSide(s, Sides::mirrored);
    } else if (walk.take("-nomirror")) {
      oneSide(s, Sides::asScanned);
    } else if (walk.take("-align")) {
      const char* v = walk.value("-align", "auto or none");
      if (std::strcmp(v, "auto") == 0)
        s.align = Align::automatic;
      else if (std::strcmp(v, "none") == 0)
        s.align = Align::none;
      else
        refuse("entered unknown alignment %s (auto or none)\n", v);
    } else if (walk.take("-filmmask")) {
      s.filmMask = walk.value("-filmmask", "a file name");
    } else if (walk.take("-unit")) {
      s.pressureUnit = walk.value("-unit", "a unit name");
    } else if (walk.take("-width")) {
      s.print.widthMm = walk.wholeReal("-width", "a width", "entered invalid width (20 to 1000 mm)\n");
      // Written as "not inside the range" so that a NaN, for which both comparisons are false, is
      // refused too. The font size is tested the same way.
      if (!(s.print.widthMm >= 20.0 && s.print.widthMm <= 1000.0))
        refuse("%s", "entered invalid width (20 to 1000 mm)\n");
    } else if (walk.take("-dpi")) {
      s.print.dpi = walk.wholeInt("-dpi", "entered invalid resolution (50 to 2400 dpi)\n", 50);
      // wholeInt is given the lower bound of 50 only, so the upper one needs its own test.
      if (s.print.dpi > 2400) refuse("%s", "entered invalid resolution (50 to 2400 dpi)\n");
    } else if (walk.take("-fontsize")) {
      s.print.fontSize =
          walk.wholeReal("-fontsize", "a size", "entered invalid font size (4 to 36 pt)\n");
      if (!(s.print.fontSize >= 4.0 && s.print.fontSize <= 36.0))
        refuse("%s", "entered invalid font size (4 to 36 pt)\n");
    } else if (walk.take("-titles")) {
      // Each call takes the next argument, so the three titles are set together or the run ends;
      // echo relies on this when it tests only the first.
      s.titles[0] = walk.value("-titles", "three titles");
      s.titles[1] = walk.value("-titles", "three titles");
      s.titles[2] = walk.value("-titles", "three titles");
    } else if (walk.take("-o")) {
      s.picture = walk.value("-o", "a file name");
    } else if (walk.take("-json")) {
      s.json = walk.value("-json", "a file name");
    } else if (walk.take("-csv")) {
      s.csv = walk.value("-csv", "a file name");
    } else {
      refuse("unknown option %s\n", walk.current());
    }
  }
  // Waits for the end of the walk so as to check the last -o given, or the default match.png. The
  // call also fills print.format, which no option sets directly.
  if (!maps::formatOf(s.picture, s.print.format))
    refuse("entered unknown figure format of %s (.png, .pdf or .svg)\n", s.picture);
  return s;
}

bool readPositive(const char* text, double& out) {
  double v = 0.0;
  // `!(v > 0.0)` refuses 0, negative numbers and NaN alike. `out` is written only on success, so a
  // refused text leaves the caller's value as it was.
  if (!numparse::readWholeReal(text, v) || !(v > 0.0)) return false;
  out = v;
  return true;
}

// No test of the sign: 0 and negative numbers pass here, unlike in readPositive.
bool readThreshold(const char* text, double& out) { return numparse::readWholeReal(text, out); }

// Numbers are shown to six significant digits, so 0.12345678 appears as 0.123457. The thread count
// is left out; by the usage text it does not change the results.
void echo(const Settings& s) {
  std::printf("model file : %s\n", s.model);
  if (s.modelDeck > 0)
    std::printf("model deck : %d\n", s.modelDeck);
  else
    std::printf("model deck : the last complete one\n");
  std::printf("film file : %s\n", s.film);
  if (s.filmDeck > 0)
    std::printf("film deck : %d\n", s.filmDeck);
  else
    std::printf("film deck : the last complete one\n");
  if (s.filmMask != nullptr) std::printf("film footprint (mask) : %s\n", s.filmMask);
  std::printf("model grid unit : %.6g %s\n", s.modelUnit.length, s.modelUnit.name);
  std::printf("film grid unit : %.6g %s\n", s.filmUnit.length, s.filmUnit.name);
  if (s.pressureUnit != nullptr) std::printf("pressure unit : %s\n", s.pressureUnit);
  if (s.modelThresholdGiven)
    std::printf("model contact threshold : %.6g\n", s.modelThreshold);
  else
    std::printf("model contact threshold : the default of the kind of deck\n");
  if (s.filmThresholdGiven)
    std::printf("film contact threshold : %.6g\n", s.filmThreshold);
  else
    std::printf("film contact threshold : the default of the kind of deck\n");
  if (s.limitGiven)
    std::printf("detection limit : %.6g\n", s.limit);
  else
    std::printf("detection limit : none\n");
  // Printed with automatic alignment only; with -align none a forced side is not echoed.
  const char* side = s.sides == Sides::both       ? ", both sides of the film tried"
                     : s.sides == Sides::mirrored ? ", the film mirrored only"
                                                  : ", the film as scanned only";
  std::printf("alignment : %s%s\n", s.align == Align::automatic ? "auto" : "none",
              s.align == Align::automatic ? side : "");
  std::printf("output picture : %s\n", s.picture);
  std::printf("figure width : %.6g mm\n", s.print.widthMm);
  if (s.print.format == maps::Format::png) std::printf("resolution : %d dpi\n", s.print.dpi);
  // The title size is derived, not set: with the 9/8 named in the usage, labels of 8 pt give
  // titles of 9 pt.
  std::printf("type : labels %.6g pt, titles %.6g pt\n", s.print.fontSize,
              s.print.fontSize * maps::kTitleToLabel);
  if (s.titles[0] != nullptr)
    std::printf("titles : %s | %s | %s\n", s.titles[0], s.titles[1], s.titles[2]);
  if (s.json != nullptr) std::printf("figures file : %s\n", s.json);
  if (s.csv != nullptr) std::printf("bins file : %s\n", s.csv);
}

}  // namespace match
