// The calibrated pressure image of a raw 8-bit film scan and the writers
// that turn it into a grid deck of nodes and pressure shells.
#pragma once

#include <cstdio>
#include <memory>

// True when a grid of xres by yres nodes numbered from nodeStart + 1 fits:
// both sizes are non-negative, xres * yres (taken in 64 bits) fits a 32-bit
// count, and so does the last node number nodeStart + xres * yres.
bool gridFits(int xres, int yres, int nodeStart);

class PressureImage {
 public:
  // Stores the calibration and the resolution and allocates one pressure per
  // pixel (contents undefined until readRaw). A resolution that gridFits
  // refuses (with nodeStart 0), or an array that cannot be allocated, leaves
  // the image without pressures: allocated() is then false and numPixels() 0.
  PressureImage(double slope, double intercept, int xres, int yres);
  virtual ~PressureImage();
  PressureImage(const PressureImage&) = delete;
  PressureImage& operator=(const PressureImage&) = delete;

  bool allocated() const { return pressure_ != nullptr; }

  // Reads xres * yres bytes of the raw file at `path` (opened "rb") with one
  // read, prints " Found %d values in image file.\n" with the bytes read and
  // fills every pressure with (256 - b) * slope + intercept, array row 0
  // taken from the file's last row. A short file is no failure: its missing
  // pixels are taken as 255 and a warning line follows the count line.
  // Returns false, after printing " failed to read raw input file ...
  // exiting\n", when the file cannot be opened (a directory cannot either)
  // or reading it fails (an I/O error: readFailed() is then true); after
  // printing " Not enough memory to read %d image bytes\n" when its bytes
  // cannot be buffered. Nothing is printed before the count line otherwise.
  // Precondition: allocated().
  bool readRaw(const char* path);
  // True when the last readRaw failed because reading the file failed.
  bool readFailed() const { return readFailed_; }

  // Writes the node block: one node per pixel, one unit apart, centred on
  // the origin, numbered from nodeStart + 1 row by row from the smallest y.
  // Returns false when the block did not reach the file (a full disk).
  bool writeGridNodes(FILE* out, int nodeStart) const;

  // Writes the shell block: one four-node shell per square of neighbouring
  // pixels, numbered from 1, corners counter-clockwise, thicknesses the
  // corner pressures; part 2 when all four are below maxPressure, else 1.
  // Returns false when the block did not reach the file.
  // Precondition: readRaw succeeded (every pressure defined).
  bool writeGridShells(FILE* out, double maxPressure, int nodeStart) const;

  double slope() const { return slope_; }
  double intercept() const { return intercept_; }
  int xres() const { return xres_; }
  int yres() const { return yres_; }
  int numPixels() const { return numPixels_; }
  // Pressure of array row i, column j at index i * xres + j.
  const double* pressure() const { return pressure_.get(); }

 private:
  // The calibrated pressure of a film byte: (256 - b) * slope + intercept.
  double pressureOf(int b) const { return static_cast<double>(256 - b) * slope_ + intercept_; }

  double slope_;
  double intercept_;
  int xres_;
  int yres_;
  int numPixels_;
  bool readFailed_ = false;
  std::unique_ptr<double[]> pressure_;
};
