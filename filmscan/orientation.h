// The stored rows turned or mirrored into the picture a viewer shows, as
// the file's orientation (TIFF Orientation, EXIF orientation) says, for
// every reader in one place.
#pragma once

#include "image.h"
#include "status.h"

namespace filmscan {

// Orientation 1 (or a value outside 1 to 8) leaves the image as stored.
// 2 mirrors it left to right, 3 turns it by 180°, 4 mirrors it top to
// bottom, 5 mirrors it left to right and turns it 90° anticlockwise, 6
// turns it 90° clockwise, 7 mirrors it left to right and turns it 90°
// clockwise, 8 turns it 90° anticlockwise; 5 to 8 swap width and height.
// Out of memory for the turned copy: one line and imageTooLarge.
Status applyOrientation(Image& image, const char* name);

// "orientation : ..." when the file stores the picture turned or mirrored,
// or gives an orientation outside 1 to 8; nothing for orientation 1.
void printOrientation(const Image& image);

}  // namespace filmscan
