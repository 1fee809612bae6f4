/*
 * Turns the command line, and console answers where it leaves gaps, into the FlattenSettings that
 * runFlattening works from. The functions build on each other: openDecks records the mesh name
 * that readOptions falls back on for the elements, readOptions sets the flags and the node count
 * that askMissingValues tests, and askPrintMenu acts on the print option found there. The settings
 * carry plain stream pointers and values, while RunFiles holds the matching file objects. Both
 * prompting functions read standard input, so the order in which they are called decides which
 * answer goes where.
 */
#include "settings.h"

#include <cmath>

namespace domeflat {
namespace {

void usageFn() { printUsage(); }

// Succeeds only when all three numbers convert. On failure the leading coordinates may already be
// overwritten: the input "1 2 x" stores px and py, leaves pz alone and returns false.
bool askPoint(const char* name, double& px, double& py, double& pz) {
  std::printf("\nPlease enter the coordinates of the %s point. (x y z)\n", name);
  // Output to a pipe or file is buffered, so without the flush the prompt could appear only after
  // the answer is awaited.
  std::fflush(stdout);
  if (std::scanf("%lg%lg%lg", &px, &py, &pz) == 3) return true;
  std::printf("Could not read the coordinates of the %s point\n", name);
  return false;
}

}  // namespace

void printUsage() {
  frame::printUsage(
      "Converts a 3d lsdyna .k file of a hemisphere to a 2D lsdyna .k file\n",
      "Usage: domeflat [input mesh (.k)] [input pressures (.press)] [OPTIONS]\n",
      {"  -anterior <ax ay az (double)>\t\t= coordinates for anterior point of hemisphere "
       "circumference; default 'prompts user'\n",
       "  -efile <fe (.k)>\t\t\t= element connectivity to use for output; default 'uses 1st input "
       "file'\n",
       "  -i <maxitrs (int)>\t\t\t= number of itterations for fitting alogrithm; default '100'\n",
       "  -lateral <lx ly lz (double)>\t\t= coordinates for lateral point of hemisphere "
       "circumference; default 'prompts user'\n",
       "  -nfile <fnn,fpn (.k)>\t\t\t= list of nodes indexes to fit sphere to; default 'fits all "
       "nodes in 1st input file'\n",
       "  -nstart <nodeStart (int)>\t\t= number of first node in 1st input file; default '1'\n",
       "  -nnum <nodeNum (int)>\t\t\t= total number of nodes to fit; default 'prompts user'\n",
       "  -origin <ox oy oz (double)>\t\t= coordinates for initial origin of hemisphere; default "
       "'0.0 0.0 0.0'\n",
       "  -posterior <px py pz (double)>\t= coordinates for posterior of hemisphere circumference; "
       "default 'prompts user'\n",
       "  -print\t\t\t\t= prompts user for all print options; default 'prints 2D circle to "
       "output'\n",
       "  -pstart <pressureStart (int)>\t\t= number of first node in pressure file; default '1'\n",
       "  -o <fout (.k)>\t\t\t= output file name (.k); default 'out.k'\n",
       "  -res <xres yres (int)>\t\t= image resolution in pixels; default '200 200'\n"});
}

// Reads argv[1] and argv[2] unchecked, so the caller must have made sure both exist. The names
// stay pointers into argv. Each stream is put into files before the next one is opened.
void openDecks(char** argv, FlattenSettings& s, RunFiles& files) {
  s.meshName = argv[1];
  s.pressureName = argv[2];
  s.fk = frame::openOrExit(s.meshName, "rt");
  files.fk.set(s.fk);
  s.fp = frame::openOrExit(s.pressureName, "rt");
  files.fp.set(s.fp);
}

// Call after openDecks, since s.meshName is the fallback for the element file.
void readOptions(int argc, char** argv, FlattenSettings& s, RunFiles& files) {
  // Starts at 3, past the program name and the two input files.
  frame::OptionWalk walk(argc, argv, 3, usageFn);
  while (walk.more()) {
    if (walk.take("-anterior")) {
      s.ax = walk.realValue("entered invalid x for anterior");
      s.ay = walk.realValue("entered invalid y for anterior");
      s.az = walk.realValue("entered invalid z for anterior");
      // A flag rather than a test on the values, because 0 0 0 is a valid point to enter.
      s.anteriorGiven = true;
    } else if (walk.take("-efile")) {
      files.fe.open(walk.text(), "rt");
      std::printf("elements in file : %s\n", files.fe.name());
    } else if (walk.take("-gap")) {
      // Left out of the usage text: the usage is fixed, and -gap is off
      // unless asked for.
      s.gap = walk.realValue("entered invalid gap (a length above 0)");
      // The negated comparison also catches NaN, which fails every comparison; infinity would pass
      // it and needs the second test.
      if (!(s.gap > 0.0) || !std::isfinite(s.gap)) {
        std::printf("entered invalid gap (a length above 0)");
        printUsage();
      }
    } else if (walk.take("-i")) {
      s.maxitrs = walk.intValue("entered invalid number of itterations");
    } else if (walk.take("-lateral")) {
      s.lx = walk.realValue("entered invalid x for lateral");
      s.ly = walk.realValue("entered invalid y for lateral");
      s.lz = walk.realValue("entered invalid z for lateral");
      s.lateralGiven = true;
    } else if (walk.take("-nfile")) {
      const char* name = walk.text();
      // The same file is opened twice because loading the nodes and loading the pressures each
      // walk the list from its start, and each needs its own read position.
      files.fnn.open(name, "rt");
      files.fpn.open(name, "rt");
      std::printf("useing only nodes in file : %s\n", name);
    } else if (walk.take("-nstart")) {
      s.nodeStart = walk.intValue("entered invalid number for first node");
    } else if (walk.take("-nnum")) {
      s.nodeNum = walk.intValue("entered invalid number for nodes", 0);
    } else if (walk.take("-origin")) {
      s.ox = walk.realValue("entered invalid x for origin");
      s.oy = walk.realValue("entered invalid y for origin");
      s.oz = walk.realValue("entered invalid z for origin");
    } else if (walk.take("-posterior")) {
      s.px = walk.realValue("entered invalid x for posterior");
      s.py = walk.realValue("entered invalid y for posterior");
      s.pz = walk.realValue("entered invalid z for posterior");
      s.posteriorGiven = true;
    } else if (walk.take("-print")) {
      s.printOptions = true;
    } else if (walk.take("-pstart")) {
      s.pressureStart = walk.intValue("entered invalid number for first node in pressure file");
    } else if (walk.take("-o")) {
      // Append mode: an existing file keeps its contents and the new deck follows them.
      files.fout.open(walk.text(), "at");
      std::printf("writing to file : %s\n", files.fout.name());
    } else if (walk.take("-res")) {
      s.xres = walk.intValue("entered invalid x for image resolution", 1);
      s.yres = walk.intValue("entered invalid y for image resolution", 1);
    } else {
      walk.skip();
    }
  }
  // Decided after the walk, since -efile may stand anywhere among the options. The mesh gets a
  // second stream here, so copying elements does not depend on where loading the nodes left s.fk.
  if (!files.fe.named()) {
    files.fe.open(s.meshName, "rt");
    std::printf("elements in file : %s\n", s.meshName);
  }
  if (!files.fout.named()) {
    files.fout.open("out.k", "at");
    std::printf("writing to file : out.k\n");
  }
  // Taken last, once options and defaults have settled which files are used.
  s.fe = files.fe.begin();
  s.fnn = files.fnn.begin();
  s.fpn = files.fpn.begin();
  s.fout = files.fout.begin();
}

// Asks in a fixed order and stops at the first failure. With only -lateral given and a node count
// of 0, the input "1 0 0 0 0 1 500" gives anterior 1 0 0, posterior 0 0 1 and 500 nodes.
bool askMissingValues(FlattenSettings& s) {
  if (!s.anteriorGiven && !askPoint("anterior", s.ax, s.ay, s.az)) return false;
  if (!s.lateralGiven && !askPoint("lateral", s.lx, s.ly, s.lz)) return false;
  if (!s.posteriorGiven && !askPoint("posterior", s.px, s.py, s.pz)) return false;
  // Zero counts as not given. A zero typed at the prompt is accepted; only negative counts are
  // turned down.
  if (s.nodeNum == 0) {
    std::printf("\nPlease enter the number of nodes to fit to sphere. (int)\n");
    std::fflush(stdout);
    if (std::scanf("%d", &s.nodeNum) != 1) {
      std::printf("Could not read the number of nodes to fit\n");
      return false;
    }
    // The size check in runFlattening has only an upper limit, which a negative count would pass.
    if (s.nodeNum < 0) {
      std::printf("The number of nodes to fit must not be negative: %d\n", s.nodeNum);
      return false;
    }
  }
  return true;
}

// Shows prompted values only if askMissingValues has run before it.
void echoSettings(const FlattenSettings& s) {
  std::printf("anterior coordinates: %lf %lf %lf\n", s.ax, s.ay, s.az);
  std::printf("max itterations: %d\n", s.maxitrs);
  std::printf("lateral coordinates: %lf %lf %lf\n", s.lx, s.ly, s.lz);
  std::printf("starting node # in input file: %d\n", s.nodeStart);
  std::printf("number of nodes to fit: %d\n", s.nodeNum);
  std::printf("origin coordinates: %lf %lf %lf\n", s.ox, s.oy, s.oz);
  std::printf("posterior coordinates: %lf %lf %lf\n", s.px, s.py, s.pz);
  std::printf("starting node # in pressure file: %d\n", s.pressureStart);
  std::printf("using circle resolution: %d x %d\n", s.xres, s.yres);
  if (s.gap > 0.0) std::printf("gap: bins farther than %g from every node are left outside\n", s.gap);
  std::printf("Reading from input file: %s\n", s.meshName);
  std::printf("Reading from pressure file: %s\n\n", s.pressureName);
}

// Clears all six choices first, so without -print no stage dumps anything and runFlattening writes
// its final circle. With -print that final write is skipped, and the circle appears only if 6 is
// chosen.
void askPrintMenu(FlattenSettings& s) {
  s.printLoad = s.printSphere = s.printFemur = s.printPlane = s.printSolids = s.printCircle = false;
  if (!s.printOptions) return;
  std::printf(
      "Enter the number(s) for the outputs you would like to print.  When you are finished, enter "
      "0.\n");
  std::printf("  1-nodes after Loading\n");
  std::printf("  2-nodes after Fitting to Sphere\n");
  std::printf("  3-nodes after Transposing to Femur Coordinates\n");
  std::printf("  4-nodes after Transposing to Plane Coordinates\n");
  std::printf("  5-solid element connectivities for Sphere input\n");
  std::printf("  6-nodes and shell element connectivities for Circle output\n");
  std::printf("  0-no output or finished\n");
  int tempInt = -1;
  while (tempInt != 0) {
    std::fflush(stdout);
    const int read = std::scanf("%d", &tempInt);
    // End of input finishes the menu as 0 does, keeping the choices made so far.
    if (read == EOF) break;
    if (read != 1) {
      // Text that is no number stays in the stream, so it is read and dropped here; otherwise the
      // next %d would fail on it forever. The input "2 x 5 0" selects 2 and 5.
      if (std::scanf("%*s") == EOF) break;
      continue;
    }
    // Choices only add up: repeating a number changes nothing, and unlisted numbers are ignored.
    switch (tempInt) {
      case 1: s.printLoad = true; break;
      case 2: s.printSphere = true; break;
      case 3: s.printFemur = true; break;
      case 4: s.printPlane = true; break;
      case 5: s.printSolids = true; break;
      case 6: s.printCircle = true; break;
      default: break;
    }
  }
}

}  // namespace domeflat
