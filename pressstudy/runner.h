// The rows of a study run side by side, each in a process of its own, so
// that a row's console text, its failure and its memory stay its own.
#pragma once

#include <string>
#include <vector>

#include "manifest.h"
#include "pipeline.h"

namespace study {

// A row's picture and figures, as pressmatch writes them.
inline std::string rowFolder(const std::string& folder, const Row& row) {
  return folder + "/" + row.name();
}
constexpr const char* kRowPicture = "match.png";
constexpr const char* kRowFigures = "match.json";

// A row without a process of its own (fork failed with none running), and
// a row whose process ended without a status (a signal).
constexpr int kNoProcess = -23;
constexpr int kRowSignalled = -24;

struct RowResult {
  int status = 0;
  std::string message;  // the last line the row printed (empty when it ended 0)
  match::Outcome outcome;
  double seconds = 0.0;
};

// Compares every row as pressmatch does, at most `jobs` at a time, each
// search on `threads` threads, writing each row's picture and figures into
// rowFolder (which must exist). Prints a progress line as each row ends.
// The results are in the order of `rows`, whatever the order they ended in.
std::vector<RowResult> runRows(const std::vector<Row>& rows, const std::string& folder, int jobs,
                               int threads);

}  // namespace study
