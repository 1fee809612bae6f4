/*
 * Turns the command line into one Settings record, ends the run with the usage on input it can't
 * accept, and prints the record back before the decks are read. readOptions walks the words behind
 * the input name, checks values as they are taken, and leaves what depends on two options, such as
 * the default colour map, until the walk is over. Its own refusals go through refuse and so
 * through printUsage, which does not return, so a Settings that comes back has passed these
 * checks. echo expects such a finished record, with its colour map filled in.
 */
#include "settings.h"

#include <cstdio>

#include "frame.h"
#include "parallel.h"

using namespace maps;

namespace pressmap {
namespace {

// Prints the one line that names the mistake, then leaves through printUsage, so callers need no
// return behind it and can go on to use the value they just tested. The message goes out by fputs
// and not as a format string: a percent sign in the text of an unknown option is printed as it
// stands.
[[noreturn]] void refuse(const char* message) {
  std::fputs(message, stdout);
  printUsage();
}

// Every option name, so that a value that is one is refused.
constexpr const char* kOptions[] = {"-contour", "-csv", "-deck", "-diff", "-diffdeck",
                                    "-directions", "-dpi", "-fontsize", "-json", "-list", "-map",
                                    "-mask", "-o", "-pixel", "-radius", "-range", "-scale",
                                    "-threads", "-threshold", "-title", "-unit", "-width"};

}  // namespace

// Hands the texts to frame::printUsage, which must end the process because this function is
// declared noreturn. The defaults and limits in the texts are typed by hand: a change to a default
// in Settings, to a check in readOptions or to the names in kOptions has to be repeated here.
void printUsage() {
  frame::printUsage(
      "Draws a pressure map deck (.k) as a figure (PNG, PDF or SVG) and prints its contact figures\n",
      "Usage: pressmap [input file (.k)] [OPTIONS]\n",
      {"  -contour\t\t\t\t= draw the contact boundary (the threshold) as a thin line; default 'off'\n",
       "  -csv <file (.csv)>\t\t\t= write one row per node: x, y, pressure, mark; default 'none'\n",
       "  -deck <n (int)>\t\t\t= deck of the input file to read, counted from 1; default 'the last complete deck'\n",
       "  -diff <other file (.k)>\t\t= draw the difference input - other (same grid) instead; default 'none'\n",
       "  -diffdeck <n (int)>\t\t= deck of the other file to read, counted from 1; default 'the last complete deck'\n",
       "  -directions\t\t\t\t= mark a disc deck's femur frame at its rim: anterior left, posterior right, lateral top, medial bottom; default 'off'\n",
       "  -dpi <n (int)>\t\t\t= pixels per inch of a PNG, 50 to 2400; default '300'\n",
       "  -fontsize <pt (double)>\t\t= size of the labels in points, 4 to 36 (titles 9/8 of it); default '8'\n",
       "  -json <file (.json)>\t\t= write the printed figures as one JSON object; default 'none'\n",
       "  -list\t\t\t\t= print the decks of the input file and stop; default 'off'\n",
       "  -map <name>\t\t\t= colour map: viridis, magma, inferno, plasma or coolwarm; default 'viridis' ('coolwarm' with -diff)\n",
       "  -mask <file (.raw)>\t\t\t= filmscan's mask of the film's footprint: nodes off the film are not measured and drawn grey; default 'none'\n",
       "  -o <outfile (.png, .pdf or .svg)>\t= output figure file name, its format by its end; default 'out.png'\n",
       "  -pixel <size (double) unit>\t\t= length of one grid unit and its unit's name, e.g. 0.1 mm; default '1 units'\n",
       "  -radius <r (double)>\t\t= radius of the sphere a disc deck was flattened from (grid units); default 'none'\n",
       "  -range <min (double) max (double)>\t= pressures at the ends of the colour bar; default 'the range of the map'\n",
       "  -scale <n (int)>\t\t\t= the map n pixels per grid node along each side, 1 to 64 (not with -width); default 'none'\n",
       "  -threads <n (int)>\t\t\t= threads that read the deck and make the picture, 1 or more (the same results for any); default 'one a processor, at most 8'\n",
       "  -threshold <p (double)>\t\t= contact is a pressure above p; default '1e-06' for disc decks, '0.3275' for film decks\n",
       "  -title <text>\t\t\t= title over the map; default 'none'\n",
       "  -unit <name>\t\t\t= the pressure unit of the colour bar and, with -pixel's unit, of the force, e.g. MPa; default 'none'\n",
       "  -width <mm (double)>\t\t= printed width of the whole figure, 20 to 1000 mm (85 one column, 174 two); default '85'\n"});
}

// Needs argc of at least 2, which main checks before it calls run. Values are stored and tested as
// they are met; tests that involve two options follow the loop, so that the order of the options
// does not matter. Flags such as thresholdGiven stand where the stored number alone could not tell
// a given value from the default.
Settings readOptions(int argc, char** argv) {
  Settings s;
  s.input = argv[1];
  // Set before the walk, so that -threads can replace it.
  s.threads = frame::defaultThreads();
  // The walk starts at 2, behind the program's name and the input. Below, -diff is asked for
  // before -diffdeck, which needs take to match whole words and not beginnings.
  frame::OptionWalk walk(argc, argv, 2, printUsage, kOptions);
  while (walk.more()) {
    if (walk.take("-deck")) {
      // 0 is kept to mean the last complete deck, so given numbers start at 1.
      s.deck = walk.wholeInt("-deck", "entered invalid deck number (1 or more)\n", 1);
    } else if (walk.take("-diff")) {
      s.diff = walk.value("-diff", "a file name");
    } else if (walk.take("-diffdeck")) {
      s.diffDeck = walk.wholeInt("-diffdeck",
                                 "entered invalid deck number of the other file (1 or more)\n", 1);
    } else if (walk.take("-map")) {
      s.map = findMap(walk.value("-map", "a colour map name"));
      // After the walk a null map means that -map was not given, so an unknown name has to end the
      // run here or it would quietly become the default.
      if (s.map == nullptr) refuse("entered unknown colour map (viridis, magma, inferno, plasma or coolwarm)\n");
    } else if (walk.take("-o")) {
      s.output = walk.value("-o", "a file name");
    } else if (walk.take("-mask")) {
      s.mask = walk.value("-mask", "a file name");
    } else if (walk.take("-json")) {
      s.json = walk.value("-json", "a file name");
    } else if (walk.take("-csv")) {
      s.csv = walk.value("-csv", "a file name");
    } else if (walk.take("-unit")) {
      s.pressureUnit = walk.value("-unit", "a unit name");
    } else if (walk.take("-pixel")) {
      // The size is read before the name because that is their order on the command line: "-pixel
      // 0.1 mm" gives length 0.1 and name "mm".
      s.unit.length = walk.wholeReal("-pixel", "a size and a unit name",
                                     "entered invalid pixel size (a length above 0)\n");
      // The comparison is negated so that a NaN, for which it is false, is refused along with 0
      // and negative sizes.
      if (!(s.unit.length > 0.0)) refuse("entered invalid pixel size (a length above 0)\n");
      s.unit.name = walk.value("-pixel", "a unit name behind its size");
      s.pixelGiven = true;
    } else if (walk.take("-radius")) {
      s.radius = walk.wholeReal("-radius", "a radius", "entered invalid sphere radius (a length above 0)\n");
      // A radius of 0 stands for no sphere in the rest of the run, so it can't be asked for.
      if (!(s.radius > 0.0)) refuse("entered invalid sphere radius (a length above 0)\n");
    } else if (walk.take("-range")) {
      s.low = walk.wholeReal("-range", "a min and a max", "entered invalid min of the colour range\n");
      s.high = walk.wholeReal("-range", "a max behind its min", "entered invalid max of the colour range\n");
      // Equal ends are refused too: "-range 2 2" would leave the colour bar without width.
      if (!(s.low < s.high)) refuse("entered invalid colour range (finite, min below max)\n");
      s.rangeGiven = true;
    } else if (walk.take("-scale")) {
      s.scale = walk.wholeInt("-scale", "entered invalid scale (1 to 64 pixels per node)\n", 1);
      // The lower limit is wholeInt's last argument and the upper one is tested here: 64 passes,
      // 65 does not.
      if (s.scale > 64) refuse("entered invalid scale (1 to 64 pixels per node)\n");
    } else if (walk.take("-width")) {
      s.print.widthMm = walk.wholeReal("-width", "a width", "entered invalid width (20 to 1000 mm)\n");
      if (!(s.print.widthMm >= 20.0 && s.print.widthMm <= 1000.0)) refuse("entered invalid width (20 to 1000 mm)\n");
      // widthMm has a default, so this flag is what tells the test behind the loop that -width was
      // given.
      s.widthGiven = true;
    } else if (walk.take("-dpi")) {
      s.print.dpi = walk.wholeInt("-dpi", "entered invalid resolution (50 to 2400 dpi)\n", 50);
      if (s.print.dpi > 2400) refuse("entered invalid resolution (50 to 2400 dpi)\n");
    } else if (walk.take("-fontsize")) {
      s.print.fontSize = walk.wholeReal("-fontsize", "a size", "entered invalid font size (4 to 36 pt)\n");
      if (!(s.print.fontSize >= 4.0 && s.print.fontSize <= 36.0)) refuse("entered invalid font size (4 to 36 pt)\n");
    } else if (walk.take("-title")) {
      s.title = walk.value("-title", "a text");
    } else if (walk.take("-directions")) {
      // Only a wish at this point: the kind of deck is known after reading, and for a film deck
      // run prints a warning and panelOf leaves the directions out.
      s.directions = true;
    } else if (walk.take("-threads")) {
      s.threads = walk.wholeInt("-threads", "entered invalid thread count (1 or more)\n", 1);
    } else if (walk.take("-threshold")) {
      s.threshold = walk.wholeReal("-threshold", "a pressure", "entered invalid contact threshold\n");
      // 0 can be asked for as a threshold, so the flag and not the number says that one was given.
      s.thresholdGiven = true;
    } else if (walk.take("-contour")) {
      s.contour = true;
    } else if (walk.take("-list")) {
      s.list = true;
    } else {
      // The precision of 150 keeps a long word from crowding out the line end: 15 characters of
      // text, 150 of the option and the newline make 166, which fits in 200 with the closing null.
      char line[200];
      std::snprintf(line, sizeof line, "unknown option %.150s\n", walk.current());
      refuse(line);
    }
  }
  // Chosen after the walk because -diff may come behind -map or be the only one given. From here
  // on the map is set, which echo and run rely on.
  if (s.map == nullptr) s.map = findMap(s.diff != nullptr ? "coolwarm" : "viridis");
  if (s.widthGiven && s.scale > 0) refuse("options -scale and -width exclude each other\n");
  // makeFigure gets only the Print part of the settings, so the scale and the thread count are
  // copied into it.
  s.print.scale = s.scale;
  s.print.threads = s.threads;
  // The default name passes through here as well, so print.format is filled in whether or not -o
  // was given.
  if (!formatOf(s.output, s.print.format)) {
    char line[256];
    std::snprintf(line, sizeof line, "entered unknown figure format of %.150s (.png, .pdf or .svg)\n", s.output);
    refuse(line);
  }
  return s;
}

// Run after readOptions, whose defaults it prints as they will be used. Where 0, null or an unset
// flag means a default, the line says so in words instead of showing the bare value.
void echo(const Settings& s) {
  std::printf("input file : %s\n", s.input);
  // A listing stops after the decks of the input, so settings of the picture and its files would
  // have no effect and are not shown.
  if (s.list) {
    std::printf("list : the decks of the file, no picture\n");
    return;
  }
  if (s.deck > 0) std::printf("deck : %d\n", s.deck);
  else std::printf("deck : the last complete one\n");
  if (s.diff != nullptr) {
    std::printf("difference with file : %s\n", s.diff);
    if (s.diffDeck > 0) std::printf("deck of that file : %d\n", s.diffDeck);
    else std::printf("deck of that file : the last complete one\n");
  }
  if (s.mask != nullptr) std::printf("film footprint (mask) : %s\n", s.mask);
  std::printf("output picture : %s\n", s.output);
  if (s.json != nullptr) std::printf("figures file (JSON) : %s\n", s.json);
  if (s.csv != nullptr) std::printf("node file (CSV) : %s\n", s.csv);
  std::printf("colour map : %s\n", s.map->name);
  if (s.scale > 0) std::printf("scale : %d pixels per node\n", s.scale);
  else std::printf("figure width : %.6g mm\n", s.print.widthMm);
  // Dots per inch matter for the PNG alone, so for PDF and SVG the line is left out.
  if (s.print.format == Format::png) std::printf("resolution : %d dpi\n", s.print.dpi);
  std::printf("type : labels %.6g pt, titles %.6g pt\n", s.print.fontSize, s.print.fontSize * kTitleToLabel);
  if (s.title != nullptr) std::printf("title : %s\n", s.title);
  if (s.rangeGiven) std::printf("colour range : %.6g to %.6g\n", s.low, s.high);
  else std::printf("colour range : the range of the map\n");
  if (s.thresholdGiven) std::printf("contact threshold : %.6g\n", s.threshold);
  else std::printf("contact threshold : the default of the kind of deck\n");
  std::printf("grid unit : %.6g %s\n", s.unit.length, s.unit.name);
  if (s.pressureUnit != nullptr) std::printf("pressure unit : %s\n", s.pressureUnit);
  if (s.radius > 0.0) std::printf("sphere radius : %.6g grid units\n", s.radius);
  if (s.contour) std::printf("contour : the contact boundary\n");
  if (s.directions) std::printf("directions : the femur frame's at the disc's rim\n");
}

}  // namespace pressmap
