/*
 * Reads a study manifest, CSV text already in memory, into one Row per comparison, or refuses it
 * whole with a message that says where. The first line that is not blank is the header, whose
 * columns may stand in any order; each later one is cut into cells that Reader checks and stores
 * by column name. The first refusal ends the reading, so the result has either rows or a message.
 * Numbers go through pressmatch's own readers, which keeps them to the rules of its options.
 */
#include "manifest.h"

#include <cstring>
#include <map>
#include <sstream>

#include "settings.h"

namespace study {
namespace {

// Names match exactly, case included. A column added here also needs a branch in Reader::cell,
// which passes over a name it does not know.
const char* const kColumns[] = {"specimen", "model",  "film",          "condition", "pixel",
                                "filmpixel", "unit",  "threshold",     "filmthreshold",
                                "limit",     "mirror", "load",         "filmmask"};
// readManifest spells these three out again where it refuses an empty cell; keep the two in step.
const char* const kRequired[] = {"specimen", "model", "film"};

// The carriage return goes too: std::getline cuts at the line feed, so a line of a Windows file
// still ends in one.
std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Gives one more cell than there are commas: `a,,b` has three with the middle one empty, and a
// comma at the end adds an empty last cell.
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = line.find(',', from);
    // After the last comma, `comma` is npos and the count exceeds what is left, so substr takes
    // the rest of the line.
    cells.push_back(trimmed(line.substr(from, comma - from)));
    if (comma == std::string::npos) return cells;
    from = comma + 1;
  }
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Paths are relative to the manifest, not to the working folder: in `study/m.csv`, `maps/a.k`
// becomes `study/maps/a.k`. An empty path stays empty, so a mask not given does not turn into the
// folder.
std::string joined(const std::string& folder, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : folder + path;
}

// "0.1 mm": a size above 0 and a unit name, as -pixel takes them.
bool readPixel(const std::string& cell, double& size, std::string& unit) {
  // `0.1 mm` splits at the first blank into 0.1 and mm; `0.1mm` and `0.1 sq mm` are refused. The
  // size is stored only after the name has passed, so a refusal changes neither.
  const std::size_t blank = cell.find_first_of(" \t");
  if (blank == std::string::npos) return false;
  const std::string name = trimmed(cell.substr(blank));
  if (name.empty() || name.find_first_of(" \t") != std::string::npos) return false;
  if (!match::readPositive(cell.substr(0, blank).c_str(), size)) return false;
  unit = name;
  return true;
}

class Reader {
 public:
  Reader(std::string folder) : folder_(std::move(folder)) {}

  // The cell of `column` on a row: empty means not given. False with the
  // message when the cell does not parse.
  bool cell(Row& row, const std::string& column, const std::string& v) {
    // The branches down to filmmask accept an empty cell, which is why readManifest itself has to
    // refuse an empty specimen, model or film before it calls here.
    if (column == "specimen" || column == "condition") {
      if (v.find('/') != std::string::npos || v == "." || v == "..")
        return refuse("is not a name of a folder of the output, without '/', and not . or ..");
      // pointsOf in pressstudy/main.cpp leaves the group called all out of its list of conditions,
      // so a condition of that name would not be found there.
      if (column == "condition" && v == "all")
        return refuse("names the summary over every row; give the condition another name");
      (column == "specimen" ? row.specimen : row.condition) = v;
    } else if (column == "model") {
      row.model = joined(folder_, v);
    } else if (column == "film") {
      row.film = joined(folder_, v);
    } else if (column == "filmmask") {
      row.filmMask = joined(folder_, v);
    } else if (v.empty()) {
      // an optional setting left to its default
    } else if (column == "pixel") {
      if (!readPixel(v, row.pixel, row.pixelUnit)) return refuse("is not a size above 0 and a unit, e.g. 0.1 mm");
    } else if (column == "filmpixel") {
      if (!readPixel(v, row.filmPixel, row.filmPixelUnit))
        return refuse("is not a size above 0 and a unit, e.g. 0.1 mm");
    } else if (column == "unit") {
      if (v.find_first_of(" \t") != std::string::npos) return refuse("is not a unit name, e.g. MPa");
      row.pressureUnit = v;
    } else if (column == "threshold" || column == "filmthreshold") {
      const bool model = column == "threshold";
      if (!match::readThreshold(v.c_str(), model ? row.threshold : row.filmThreshold))
        return refuse("is not a pressure");
      (model ? row.thresholdGiven : row.filmThresholdGiven) = true;
    } else if (column == "limit" || column == "load") {
      const bool limit = column == "limit";
      if (!match::readPositive(v.c_str(), limit ? row.limit : row.load))
        return refuse(limit ? "is not a pressure above 0" : "is not a force above 0");
      (limit ? row.limitGiven : row.loadGiven) = true;
    } else if (column == "mirror") {
      if (v == "yes")
        row.sides = match::Sides::mirrored;
      else if (v == "no")
        row.sides = match::Sides::asScanned;
      else
        return refuse("is not yes, no, or empty for both sides");
    }
    return true;
  }
  const std::string& why() const { return why_; }

 private:
  bool refuse(const std::string& why) {
    why_ = why;
    return false;
  }
  std::string folder_, why_;
};

std::string at(int line, std::size_t column, const std::string& name) {
  std::string s = "line " + std::to_string(line) + ", column " + std::to_string(column + 1);
  return name.empty() ? s : s + " (" + name + ")";
}

}  // namespace

Manifest readManifest(const std::string& text, const std::string& path) {
  Manifest m;
  auto refuse = [&m](const std::string& message) {
    // Drops the rows read so far, so that a refused manifest is not compared in part.
    m.rows.clear();
    m.message = message;
    return m;
  };
  // A spreadsheet's CSV may start with the byte order mark of UTF-8.
  const std::string kMark = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first column's name, and the header would be
  // refused.
  std::istringstream in(text.compare(0, kMark.size(), kMark) == 0 ? text.substr(kMark.size()) : text);
  std::string line;
  std::vector<std::string> header;
  std::map<std::string, int> seen;  // a row's name and its line
  Reader reader(folderOf(path));
  // Blank lines are counted too, so a message gives the line that an editor shows.
  int number = 1;
  for (; std::getline(in, line); ++number) {
    if (trimmed(line).empty()) continue;
    // The column comes from the text before the quote: `a,"b"` leaves `a,`, which is two cells, so
    // index 1 and column 2 in the message.
    const std::size_t quote = line.find('"');
    if (quote != std::string::npos)
      return refuse(at(number, cellsOf(line.substr(0, quote)).size() - 1, "") +
                    ": a quoted field; the manifest takes plain cells, without quotes or commas "
                    "in them");
    // A path cut at a NUL byte would name another file than the row shows.
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos)
      return refuse(at(number, cellsOf(line.substr(0, nul)).size() - 1, "") +
                    ": a NUL byte; the manifest is a text file");
    const std::vector<std::string> cells = cellsOf(line);
    // An empty header means none has been read yet; cellsOf gives at least one cell, so the first
    // line that is not blank fills it.
    if (header.empty()) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        bool known = false;
        for (const char* k : kColumns) known = known || cells[c] == k;
        if (!known) return refuse(at(number, c, "") + ": unknown column '" + cells[c] + "'");
        for (std::size_t e = 0; e < c; ++e)
          if (header[e] == cells[c])
            return refuse(at(number, c, "") + ": column '" + cells[c] + "' again");
        header.push_back(cells[c]);
      }
      for (const char* k : kRequired) {
        bool found = false;
        for (const std::string& h : header) found = found || h == k;
        if (!found)
          return refuse("line " + std::to_string(number) + ": no column '" + k +
                        "' (specimen, model and film are needed)");
      }
      continue;
    }
    // Equal counts make header[c] valid for each cell below. A comma too many at the end of a row
    // counts as a cell.
    if (cells.size() != header.size())
      return refuse("line " + std::to_string(number) + ": " + std::to_string(cells.size()) +
                    " cells, the header has " + std::to_string(header.size()));
    Row row;
    row.line = number;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const bool required = header[c] == "specimen" || header[c] == "model" || header[c] == "film";
      if (required && cells[c].empty()) return refuse(at(number, c, header[c]) + ": empty");
      if (!reader.cell(row, header[c], cells[c]))
        return refuse(at(number, c, header[c]) + ": '" + cells[c] + "' " + reader.why());
    }
    // emplace leaves an earlier entry alone, so it->second is the line of the first row of that
    // name. The name is asked for only after the whole row is read, as the columns come in any
    // order.
    const auto [it, fresh] = seen.emplace(row.name(), number);
    if (!fresh) {
      std::size_t c = 0;
      while (header[c] != "specimen") ++c;
      return refuse(at(number, c, "specimen") + ": " + row.name() + " again (first on line " +
                    std::to_string(it->second) + ")");
    }
    m.rows.push_back(row);
  }
  if (header.empty()) return refuse("line 1: no header row");
  if (m.rows.empty()) return refuse("line " + std::to_string(number) + ": no row to compare");
  return m;
}

}  // namespace study
