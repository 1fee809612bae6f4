/*
 * Turns the outcomes of a study's rows into statistics for each condition and for all rows
 * together. Two tables of accessor functions say which numbers are read from an outcome; groupsOf
 * sorts the rows into groups, pulls one column of numbers per table entry and hands it to
 * spreadOf, or a pair of columns to agreementOf. Both leave out values that are not finite, so a
 * figure undefined in one row lowers the count n and leaves the rest usable.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace study {

// Group::errors carries no names, so its entries are told apart by their position in this table.
const std::vector<Figure> kErrorFigures = {
    {"misalignment_error", [](const match::Outcome& o) { return o.comparison.misalignment; }},
    {"magnitude_error", [](const match::Outcome& o) { return o.comparison.magnitude; }},
    {"dice", [](const match::Outcome& o) { return o.comparison.dice; }},
    {"correlation", [](const match::Outcome& o) { return o.comparison.correlation; }},
    {"peak_distance", [](const match::Outcome& o) { return o.comparison.peakDistance; }},
};

// The summary figure plots entries 0 to 3 by index, so the order here also decides which plot
// shows what.
const std::vector<Quantity> kQuantities = {
    {"peak", [](const match::Outcome& o) { return o.modelFigures.high; },
     [](const match::Outcome& o) { return o.filmFigures.high; }},
    {"mean_contact", [](const match::Outcome& o) { return o.modelFigures.meanContact; },
     [](const match::Outcome& o) { return o.filmFigures.meanContact; }},
    {"contact_area", [](const match::Outcome& o) { return o.modelFigures.contactArea; },
     [](const match::Outcome& o) { return o.filmFigures.contactArea; }},
    {"force", [](const match::Outcome& o) { return o.modelForce.force; },
     [](const match::Outcome& o) { return o.filmForce.force; }},
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Needs at least one value; the callers return early on an empty vector, where this would divide 0
// by 0.
double meanOf(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// The sample standard deviation about `mean`; NaN below two values.
double sdOf(const std::vector<double>& v, double mean) {
  if (v.size() < 2) return kNaN;
  double sum = 0.0;
  for (double x : v) sum += (x - mean) * (x - mean);
  return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

}  // namespace

Spread spreadOf(const std::vector<double>& values) {
  std::vector<double> v;
  for (double x : values)
    if (std::isfinite(x)) v.push_back(x);
  if (v.empty()) return {kNaN, kNaN, kNaN, kNaN, 0};
  const double mean = meanOf(v);
  return {mean, sdOf(v, mean), *std::min_element(v.begin(), v.end()),
          *std::max_element(v.begin(), v.end()), static_cast<int>(v.size())};
}

Agreement agreementOf(const std::vector<double>& model, const std::vector<double>& film) {
  std::vector<double> a, b, d;
  for (std::size_t i = 0; i < model.size(); ++i) {
    // A pair is dropped whole, which keeps a, b and d in step. The loop runs over the length of
    // model, so film must be at least as long.
    if (!std::isfinite(model[i]) || !std::isfinite(film[i])) continue;
    a.push_back(model[i]);
    b.push_back(film[i]);
    d.push_back(model[i] - film[i]);
  }
  if (d.empty()) return {kNaN, kNaN, kNaN, kNaN, kNaN, 0};
  // A single pair still has a bias; its sd is NaN, which carries into both limits.
  const double bias = meanOf(d), sd = sdOf(d, bias);
  double r = kNaN;
  if (d.size() >= 2) {
    const double ma = meanOf(a), mb = meanOf(b);
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      sab += (a[i] - ma) * (b[i] - mb);
      saa += (a[i] - ma) * (a[i] - ma);
      sbb += (b[i] - mb) * (b[i] - mb);
    }
    // Values all alike do not vary, however their mean rounds.
    const bool vary = *std::min_element(a.begin(), a.end()) < *std::max_element(a.begin(), a.end()) &&
                      *std::min_element(b.begin(), b.end()) < *std::max_element(b.begin(), b.end());
    if (vary) r = sab / std::sqrt(saa * sbb);
  }
  // Model 3, 5 and film 2, 1 differ by 1 and 4: bias 2.5, sd 2.12, limits about -1.66 and 6.66,
  // and r is -1.
  return {bias, sd, bias - 1.96 * sd, bias + 1.96 * sd, r, static_cast<int>(d.size())};
}

// The two vectors run in parallel, one entry per row. The groups keep the pointers, so the
// outcomes must outlive them.
std::vector<Group> groupsOf(const std::vector<std::string>& conditions,
                            const std::vector<const match::Outcome*>& outcomes) {
  std::vector<Group> groups;
  for (const std::string& c : conditions) {
    if (c.empty()) continue;
    bool known = false;
    for (const Group& g : groups) known = known || g.name == c;
    if (!known) groups.push_back({c, {}, {}, {}});
  }
  // Groups are made before any is filled, so a condition whose rows all failed keeps its place,
  // with no rows, counts of 0 and NaN statistics.
  groups.push_back({"all", {}, {}, {}});
  for (Group& g : groups) {
    for (std::size_t i = 0; i < outcomes.size(); ++i)
      if (outcomes[i] != nullptr && (g.name == "all" || conditions[i] == g.name))
        g.rows.push_back(outcomes[i]);
    for (const Figure& f : kErrorFigures) {
      std::vector<double> v;
      for (const match::Outcome* o : g.rows) v.push_back(f.of(*o));
      g.errors.push_back(spreadOf(v));
    }
    for (const Quantity& q : kQuantities) {
      std::vector<double> m, f;
      for (const match::Outcome* o : g.rows) {
        m.push_back(q.model(*o));
        f.push_back(q.film(*o));
      }
      g.agreement.push_back(agreementOf(m, f));
    }
  }
  return groups;
}

}  // namespace study
