// The statistics of a study across its specimens: the spread of each error
// figure, and the agreement of model and film on each quantity both maps
// have (Bland and Altman's bias and 95 % limits, Pearson's r).
#pragma once

#include <string>
#include <vector>

#include "pipeline.h"

namespace study {

// One figure of a comparison, under pressmatch's JSON name.
struct Figure {
  const char* name;
  double (*of)(const match::Outcome&);
};
// misalignment_error, magnitude_error, dice, correlation, peak_distance.
extern const std::vector<Figure> kErrorFigures;

// One quantity both maps have, under the name of the maps' JSON objects.
struct Quantity {
  const char* name;
  double (*model)(const match::Outcome&);
  double (*film)(const match::Outcome&);
};
// peak, mean_contact, contact_area, force.
extern const std::vector<Quantity> kQuantities;

// Over the finite values: the mean, the sample standard deviation (n - 1;
// NaN below two values), the least and the largest (NaN for none).
struct Spread {
  double mean, sd, min, max;
  int n;
};
Spread spreadOf(const std::vector<double>& values);

// Over the pairs where both are finite: the mean of model - film (bias),
// its sample standard deviation, bias -/+ 1.96 sd, and Pearson's r of the
// two (NaN when either does not vary or below two pairs).
struct Agreement {
  double bias, sd, lower, upper, r;
  int n;
};
Agreement agreementOf(const std::vector<double>& model, const std::vector<double>& film);

// The rows of one condition (or "all"): their outcomes.
struct Group {
  std::string name;
  std::vector<const match::Outcome*> rows;  // the rows compared
  std::vector<Spread> errors;               // one per kErrorFigures
  std::vector<Agreement> agreement;         // one per kQuantities
};

// The conditions in the order they first stand in `conditions` (the empty
// condition is in none), then "all"; `outcomes` null for a row that failed.
std::vector<Group> groupsOf(const std::vector<std::string>& conditions,
                            const std::vector<const match::Outcome*>& outcomes);

}  // namespace study
