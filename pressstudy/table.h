// The study's table and summary: printed, as one JSON object and as CSV
// rows. Every number is written as pressmatch's JSON writes it, so a row's
// figures read the same bytes as its own match.json.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "manifest.h"
#include "runner.h"
#include "summary.h"

namespace study {

struct Study {
  const std::vector<Row>& rows;
  const std::vector<RowResult>& results;
  const std::vector<Group>& groups;
};

// One line per row: its figures or its failure.
void printTable(const Study& s);
// Per group the spread of each error figure and the agreement of each quantity.
void printSummary(const Study& s);

// {"rows_compared", "rows_failed", "summary", "agreement", "rows"}: rows by
// their name (specimen[-condition]), each with specimen, condition, status,
// message, pressmatch's figures (a row compared), and with a load the load
// and each map's force over it.
void writeStudyJson(FILE* out, const Study& s);

// A header, then one row per manifest row: specimen, condition, status,
// message, pressmatch's figures under their names joined by '_'
// (model_force), load, model_force_over_load, film_force_over_load. A
// figure a row does not have is empty.
void writeStudyCsv(FILE* out, const Study& s);

}  // namespace study
