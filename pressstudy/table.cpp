/*
 * Renders one study three ways: printed lines, one JSON object and CSV rows. Rows and results are
 * parallel vectors paired by index, and a result's status decides whether its figures are read at
 * all. The CSV does not format figures itself: each compared row is first written as JSON into
 * memory, then flattened into name and value pairs, so both formats carry the same text. The CSV
 * columns are the union of those names over all rows, so every row is gathered before the header
 * is written.
 */
#include "table.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <utility>

#include "jsonwrite.h"

namespace study {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each comparison adds 1 for a nonzero status, so statuses 0, -3, 0, 5 give 2.
int failedRows(const Study& s) {
  int failed = 0;
  for (const RowResult& r : s.results) failed += r.status != 0;
  return failed;
}

// A row's force over its load; NaN without a load.
double overLoad(const Row& row, double force) { return row.loadGiven ? force / row.load : kNaN; }

// The figures of a compared row: pressmatch's, then the load and each
// map's force over it.
void figureMembers(maps::JsonWriter& json, const Row& row, const RowResult& r) {
  // The order of writing here is also the order of the CSV columns, since figuresOf flattens this
  // very text.
  match::writeOutcome(json, r.outcome, row.pixelUnit.c_str());
  // Without a load the three members are left out altogether, not written as null; in the CSV
  // their cells then stay empty.
  if (!row.loadGiven) return;
  json.number("load", row.load);
  json.number("model_force_over_load", overLoad(row, r.outcome.modelForce.force));
  json.number("film_force_over_load", overLoad(row, r.outcome.filmForce.force));
}

// The members of the JSON text of one object, nested names joined by '_',
// each with its value as written (a string without its quotes, null empty).
std::vector<std::pair<std::string, std::string>> flattened(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> members;
  // Names of the objects open at the current line, outermost first.
  std::vector<std::string> path;
  std::istringstream in(text);
  std::string line;
  // Works line by line, so it relies on the writer putting each member, and each closing brace of
  // a filled object, on a line of its own.
  while (std::getline(in, line)) {
    const std::size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos || line[a] != '"') {
      // The outermost brace opens on a line without a name and is never pushed, so its closing
      // brace meets an empty path; hence the test before the pop.
      if (a != std::string::npos && line[a] == '}' && !path.empty()) path.pop_back();
      continue;
    }
    // For the line "n": 5, indented by two, a is 2 and close is 4: the key is the one character
    // between them and the value starts three past close, as 5 with its comma.
    const std::size_t close = line.find("\": ", a + 1);
    std::string key = line.substr(a + 1, close - a - 1), value = line.substr(close + 3);
    // Goes from the innermost name outwards: path a, b and key c give b_c, then a_b_c.
    for (auto it = path.rbegin(); it != path.rend(); ++it) key = *it + "_" + key;
    // The comma has to go first, or the comparisons with a brace, an empty object and null below
    // would miss.
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value == "{") {
      // Pushes the bare name, not the joined key, because the loop above adds the outer names
      // again for each member inside.
      path.push_back(line.substr(a + 1, close - a - 1));
      continue;
    }
    // An empty object closes on its own line, so pushing its name would leave it on the path for
    // the members that follow.
    if (value == "{}") continue;
    if (value == "null") value.clear();
    // Only the outer quotes go; escapes inside the string stay as the JSON has them.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    members.emplace_back(key, value);
  }
  return members;
}

std::vector<std::pair<std::string, std::string>> figuresOf(const Row& row, const RowResult& r) {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return {};
  {
    maps::JsonWriter json(memory);
    figureMembers(json, row, r);
    json.finish();
  }
  // The memory stream settles buffer and size on closing, so they are read only after this; the
  // buffer is then the caller's to free, once the text is copied.
  std::fclose(memory);
  const std::string text(buffer, size);
  std::free(buffer);
  return flattened(text);
}

// A figure as printed: "%.6g", or "none" where it is not defined (fewer
// rows than it needs, or values that do not vary).
std::string shown(double v) {
  if (!std::isfinite(v)) return "none";
  // Six significant digits with sign and exponent, such as -1.23457e-308, take 13 characters, so
  // 32 leave ample room.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// A CSV field in quotes, its quotes doubled.
std::string quoted(const std::string& v) {
  // Commas and line breaks may stay as they are inside the quotes; a lone quote character comes
  // out as four.
  std::string q = "\"";
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void spreadObject(maps::JsonWriter& json, const char* key, const Spread& sp) {
  json.beginObject(key);
  json.number("mean", sp.mean);
  json.number("sd", sp.sd);
  json.number("min", sp.min);
  json.number("max", sp.max);
  json.integer("n", sp.n);
  json.endObject();
}

void agreementObject(maps::JsonWriter& json, const char* key, const Agreement& a) {
  json.beginObject(key);
  json.number("bias", a.bias);
  json.number("sd", a.sd);
  json.number("lower", a.lower);
  json.number("upper", a.upper);
  json.number("r", a.r);
  json.integer("n", a.n);
  json.endObject();
}

}  // namespace

void printTable(const Study& s) {
  std::printf("\nThe study's rows ...\n");
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const Row& row = s.rows[i];
    const RowResult& r = s.results[i];
    std::printf("%s : ", row.name().c_str());
    // A failed row ends its line here, before its outcome is looked at.
    if (r.status != 0) {
      std::printf("failed with status %d: %s\n", r.status, r.message.c_str());
      continue;
    }
    const match::Outcome& o = r.outcome;
    std::printf("rotation %s deg, misalignment %s, magnitude %s, Dice %s, correlation %s, force "
                "model %s film %s",
                shown(o.comparison.aligned.rotationDeg).c_str(),
                shown(o.comparison.misalignment).c_str(), shown(o.comparison.magnitude).c_str(),
                shown(o.comparison.dice).c_str(), shown(o.comparison.correlation).c_str(),
                shown(o.modelForce.force).c_str(), shown(o.filmForce.force).c_str());
    if (row.loadGiven)
      std::printf(", of the load %s: model %s film %s", shown(row.load).c_str(),
                  shown(overLoad(row, o.modelForce.force)).c_str(),
                  shown(overLoad(row, o.filmForce.force)).c_str());
    std::printf("\n");
  }
}

void printSummary(const Study& s) {
  for (const Group& g : s.groups) {
    std::printf("\nSummary of %s (%zu rows compared) ...\n", g.name.c_str(), g.rows.size());
    // A group's errors are indexed as kErrorFigures and its agreement as kQuantities, so a change
    // to either list must keep the group's order in step.
    for (std::size_t k = 0; k < kErrorFigures.size(); ++k) {
      const Spread& sp = g.errors[k];
      std::printf("%s : mean %s sd %s min %s max %s (n %d)\n", kErrorFigures[k].name,
                  shown(sp.mean).c_str(), shown(sp.sd).c_str(), shown(sp.min).c_str(),
                  shown(sp.max).c_str(), sp.n);
    }
    for (std::size_t k = 0; k < kQuantities.size(); ++k) {
      const Agreement& a = g.agreement[k];
      std::printf("%s, model - film : bias %s sd %s limits %s to %s, r %s (n %d)\n",
                  kQuantities[k].name, shown(a.bias).c_str(), shown(a.sd).c_str(),
                  shown(a.lower).c_str(), shown(a.upper).c_str(), shown(a.r).c_str(), a.n);
    }
  }
}

void writeStudyJson(FILE* out, const Study& s) {
  maps::JsonWriter json(out);
  const int failed = failedRows(s);
  // The size is made signed before the subtraction; the count is right only when there is one
  // result per row.
  json.integer("rows_compared", static_cast<long long>(s.rows.size()) - failed);
  json.integer("rows_failed", failed);
  // One object per group, in it one per figure (or quantity).
  auto perGroup = [&](const char* key, auto member) {
    json.beginObject(key);
    for (const Group& g : s.groups) {
      json.beginObject(g.name.c_str());
      member(g);
      json.endObject();
    }
    json.endObject();
  };
  // The groups are walked twice, once for each top-level object, as the writer puts members out in
  // the order they are called.
  perGroup("summary", [&](const Group& g) {
    for (std::size_t k = 0; k < kErrorFigures.size(); ++k)
      spreadObject(json, kErrorFigures[k].name, g.errors[k]);
  });
  perGroup("agreement", [&](const Group& g) {
    for (std::size_t k = 0; k < kQuantities.size(); ++k)
      agreementObject(json, kQuantities[k].name, g.agreement[k]);
  });
  json.beginObject("rows");
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const Row& row = s.rows[i];
    const RowResult& r = s.results[i];
    json.beginObject(row.name().c_str());
    json.text("specimen", row.specimen.c_str());
    json.text("condition", row.condition.c_str());
    json.integer("status", r.status);
    json.text("message", r.message.c_str());
    if (r.status == 0) figureMembers(json, row, r);
    json.endObject();
  }
  json.finish();
}

void writeStudyCsv(FILE* out, const Study& s) {
  std::vector<std::vector<std::pair<std::string, std::string>>> figures;
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    // A failed row still adds an empty list, which keeps figures[i] in step with rows[i].
    figures.push_back(s.results[i].status == 0 ? figuresOf(s.rows[i], s.results[i])
                                               : decltype(figures)::value_type{});
    // A column the rows before did not have goes behind this row's column before it.
    std::size_t at = 0;
    // Merges this row's names into the columns, at being the place just after its previous name.
    // With columns a, c and a row a, b, c: a is found at 0, b is inserted at 1, c is found at 2,
    // giving a, b, c.
    for (const auto& [name, value] : figures.back()) {
      std::size_t c = 0;
      while (c < columns.size() && columns[c] != name) ++c;
      if (c == columns.size()) {
        // Later columns move right, which does no harm to earlier rows because values are looked
        // up by name, not by position.
        columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), name);
        c = at;
      }
      at = c + 1;
    }
  }
  std::fputs("specimen,condition,status,message", out);
  for (const std::string& c : columns) std::fprintf(out, ",%s", c.c_str());
  std::fputs("\n", out);
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    std::fprintf(out, "%s,%s,%d,%s", s.rows[i].specimen.c_str(), s.rows[i].condition.c_str(),
                 s.results[i].status, quoted(s.results[i].message).c_str());
    // The comma is written whether or not the row has the figure, so each row has as many fields
    // as the header has columns.
    for (const std::string& c : columns) {
      std::fputs(",", out);
      for (const auto& [name, value] : figures[i])
        if (name == c) std::fputs(value.c_str(), out);
    }
    std::fputs("\n", out);
  }
}

}  // namespace study
