// The comparison of one model map with one film map, from the two decks to
// the picture and the files asked for: the run of pressmatch, as a library
// that pressmatch and pressstudy both link.
#pragma once

#include <cstdio>
#include <type_traits>

#include "comparison.h"
#include "figures.h"
#include "force.h"
#include "jsonwrite.h"
#include "resample.h"
#include "settings.h"

namespace match {

// The decks, opened by the caller (the film's mask null without -filmmask).
struct Inputs {
  FILE* model = nullptr;
  FILE* film = nullptr;
  FILE* mask = nullptr;
};

// Every figure that the JSON object of a comparison holds, as plain values:
// a child process hands it to its parent byte for byte.
struct Outcome {
  Comparison comparison;
  ForceComparison forces;
  bool searched = false;
  bool hasRunnerUp = false;
  Transform runnerUp;
  double runnerUpRms = 0.0;
  double rms = 0.0;  // the search's best, against which the runner-up is uncertain
  maps::Figures modelFigures, filmFigures;
  maps::ContactForce modelForce, filmForce;
};
static_assert(std::is_trivially_copyable_v<Outcome>);

// Echoes the settings, loads and measures both maps, averages the film to
// the model's bins, aligns it (reading and searching on `threads`; the result does not depend on
// them), compares, and writes the picture and the files of `s` as one set.
// Every stage prints its lines; the status is 0 or the failing stage's
// (maps::Status, match::MatchStatus). On success `outcome`, when given,
// holds the figures.
int compareMaps(const Settings& s, const Inputs& in, int threads, Outcome* outcome = nullptr);

// The members of pressmatch's JSON object of `outcome` (writeFigures), its
// lengths in `unit`, into an object `json` holds open.
void writeOutcome(maps::JsonWriter& json, const Outcome& outcome, const char* unit);

}  // namespace match
