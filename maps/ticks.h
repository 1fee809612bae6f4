// Round values for the labels of a figure: the ticks of a colour bar, the
// length of a scale bar and the text of a tick value.
#pragma once

#include <string>
#include <vector>

namespace maps {

// 5 to 7 round values (k times 1, 2, 5, 2.5, 4, 3, 1.5, 6 or 8 times a
// power of ten, the first of these that gives 5 to 7)
// within low..high, from the lowest up; a range without width gives low only.
std::vector<double> ticksOf(double low, double high);

// The least m' >= m (m above 0) whose ticks over -m'..m' begin at -m' and
// end at m', so that a bar symmetric about 0 has round, labelled ends; 0
// (or a value that is not a finite number above 0) gives 0.
double roundSymmetricEnd(double m);

// A round length (1, 2 or 5 times a power of ten) of at most `most`, which is
// above 0.
double roundLength(double most);

// A tick value as written beside the bar ("%.6g", with -0 written as 0), a
// negative one with the minus sign U+2212 in place of the hyphen.
std::string labelOf(double v);

}  // namespace maps
