// rawgrid: turns a raw 8-bit pressure film scan into a keyword deck of grid
// nodes and pressure shells.
#include <cstdio>

#include "deck.h"
#include "frame.h"
#include "pressure_image.h"

namespace {

// Must not return: main reads argv[1] straight after calling it for a missing argument.
[[noreturn]] void printUsage() {
  frame::printUsage(
      "Converts a 2D 8-bit image into a 2D mapped .k image\n",
      "Usage: rawgrid [input file (.raw)] [OPTIONS]\n",
      {"  -maxp <maxPressure (double)>\t= max value of presure output to be included in part 2; "
       "default '3.5'\n",
       "  -nstart <nodeStart (int)>\t\t= value to add when printing node numbers; default '0'\n",
       "  -o <outfile (.k)>\t\t\t= output file name (.k); default 'out.nike'\n",
       "  -pmap <slope (double) intercept (double)>\t= slope and intercept to use to map the "
       "inverted raw pixel value (256-value) to pressure output (usually MPa); default '0.0178 "
       "0.3097'\n",
       "  -res <xres yres (double)>\t\t\t= pixel resolution of input image; default '256 256'\n"});
}

// main fills this by position, so the order of the fields must match its initialiser.
struct GridSettings {
  const char* inputName;
  double maxPressure;
  int nodeStart;
  double slope;
  double intercept;
  int xres;
  int yres;
};

// The stages from the model to the closing line; the model is released
// before the caller closes the output.
int writeGrid(const GridSettings& s, FILE* out) {
  // Comes before the allocation because the image's own check takes a starting node of 0. At 256 x
  // 256, 65536 nodes, the largest start that passes is 2147418111.
  if (!gridFits(s.xres, s.yres, s.nodeStart)) {
    std::printf("Resolution %d x %d with starting node %d gives node numbers past 2147483647\n",
                s.xres, s.yres, s.nodeStart);
    return -2;
  }
  PressureImage cmap(s.slope, s.intercept, s.xres, s.yres);
  if (!cmap.allocated()) {
    std::printf("Not enough memory for an image of %d x %d pixels\n", s.xres, s.yres);
    return -2;
  }

  deck::writeText(out, "*KEYWORD\n");

  std::printf("\nLoading image data ...\n");
  if (!cmap.readRaw(s.inputName)) {
    std::printf("Failure loading image values from .raw file\n");
    // An I/O error is told apart from the other failures (a file that cannot be opened, no memory
    // for its bytes), which give -3.
    return cmap.readFailed() ? frame::failReading(s.inputName) : -3;
  }

  std::printf("\nPrinting Nodes to grid (appending)...\n");
  // The writer reports whether its block reached the file, so a full disk stops the run here
  // instead of after the shells.
  if (!cmap.writeGridNodes(out, s.nodeStart)) {
    std::printf("Failed to print grid to file\n");
    return -10;
  }

  std::printf("\nPrinting Element Shells to grid with current pressures (appending)...\n");
  // Takes the same starting node as the nodes above, so that the shells' corners name the numbers
  // just written; it also needs the pressures readRaw filled.
  if (!cmap.writeGridShells(out, s.maxPressure, s.nodeStart)) {
    std::printf("Failed to print grid to file\n");
    return -10;
  }

  // Reached only when both blocks were written, so a failed run adds no closing line.
  deck::writeText(out, "*END\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  // With these defaults byte 255 maps to 1 * 0.0178 + 0.3097 = 0.3275 and byte 0 to 4.8665. Bytes
  // from 77 up (3.4959 at 77) lie below 3.5, and a shell goes to part 2 when its four corners do.
  GridSettings s{argv[1], 3.5, 0, 0.0178, 0.3097, 256, 256};
  // The image is opened later by readRaw; registering it now lets the output
  // opens below refuse to append to it.
  frame::registerInput(s.inputName);

  frame::OptionFile output;
  // Options start at index 2, after the program's name and the input file.
  frame::OptionWalk walk(argc, argv, 2, printUsage);
  while (walk.more()) {
    if (walk.take("-maxp")) {
      s.maxPressure = walk.realValue("entered invalid value for max pressure of part 2");
    } else if (walk.take("-nstart")) {
      s.nodeStart = walk.intValue("entered invalid value for initial node number");
    } else if (walk.take("-o")) {
      output.open(walk.text(), "at");
      std::printf("appending output to file : %s\n", output.name());
    } else if (walk.take("-pmap")) {
      // Each call takes the next argument, so slope must be read before intercept.
      s.slope = walk.realValue("entered invalid slope for pressure mapping");
      s.intercept = walk.realValue("entered invalid intercept for pressure mapping");
    } else if (walk.take("-res")) {
      s.xres = walk.intValue("entered invalid x for image resolution", 0);
      s.yres = walk.intValue("entered invalid y for image resolution", 0);
    } else {
      walk.skip();
    }
  }
  // The default name is opened only after the walk, so a run with -o never touches out.k unless it
  // names it.
  if (!output.named()) {
    output.open("out.k", "at");
    std::printf("appending output to file : out.k\n");
  }
  FILE* out = output.begin();

  std::printf("max pressure : %lf\n", s.maxPressure);
  std::printf("starting node : %d\n", s.nodeStart);
  std::printf("pressure map : %lf slope %lf intercept\n", s.slope, s.intercept);
  std::printf("resolution : %d x %d\n", s.xres, s.yres);
  std::printf("Reading image data from file: %s\n\n", s.inputName);

  // Runs from the inside out: the grid is written, its status goes through the closing of the
  // output, and that result becomes the exit status.
  return frame::finish(frame::closeOutput(writeGrid(s, out), output));
}
