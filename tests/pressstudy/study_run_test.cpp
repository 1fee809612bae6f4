// pressstudy on a study of 12 rows made here (six specimens, two
// conditions, films from gen_film and rawgrid with known transforms and
// magnitude factors, three rows failing on purpose): each row's figures are
// pressmatch's run alone on it, to the byte, for any -jobs; the summary is
// the statistics of the table, computed here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

constexpr int kBins = 48;      // model bins a side, of 0.5 mm
constexpr double kBin = 0.5;
constexpr int kScan = 200;     // film pixels a side, of 0.15 mm

double bump(double x, double y, double cx, double cy, double rx, double ry, double angleDeg,
            double peak) {
  const double a = angleDeg * std::numbers::pi / 180.0;
  const double u = ((x - cx) * std::cos(a) + (y - cy) * std::sin(a)) / rx;
  const double v = (-(x - cx) * std::sin(a) + (y - cy) * std::cos(a)) / ry - 0.4 * u * u;
  const double r2 = u * u + v * v;
  return r2 < 1.0 ? peak * (1.0 + 0.3 * u) * (1.0 - r2) * (1.0 - r2) : 0.0;
}

// Specimen k's model: two patches of no symmetry, their peak its own.
void writeModel(const TempDir& dir, const std::string& name, double peak) {
  std::vector<double> values;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      const double x = (c - (kBins - 1) / 2.0) * kBin, y = (r - (kBins - 1) / 2.0) * kBin;
      const double p = bump(x, y, -4.0, 2.5, 3.5, 2.0, 40.0, peak) +
                       bump(x, y, 3.5, -3.0, 3.0, 1.8, -20.0, peak * 0.8);
      values.push_back(std::hypot(x, y) > kBins * kBin / 2.0
                           ? 500.0
                           : std::fmax(std::round(p * 1e4) / 1e4, 1e-6));
    }
  const double origin = -(kBins - 1) / 2.0 * kBin;
  const fixtures::GridDeck d = fixtures::gridDeck(kBins, kBins, origin, origin, kBin, kBin, 1, values);
  dir.write(name, fixtures::deckText(d.nodes, d.shells));
}

// One row of the study: its manifest cells and how pressmatch is run on it alone.
struct Case {
  std::string specimen, condition, model, film, filmpixel, filmthreshold, load, filmmask;
};

// The figures of a JSON text as written by the suite's writer: one member
// a line; nested names joined by '_', with the value's text.
std::map<std::string, std::string> members(const std::string& text) {
  std::map<std::string, std::string> m;
  std::vector<std::string> path;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    if (line[a] == '}') {
      if (!path.empty()) path.pop_back();
      continue;
    }
    if (line[a] != '"') continue;
    const std::size_t e = line.find("\": ", a);
    std::string key = line.substr(a + 1, e - a - 1), value = line.substr(e + 3);
    if (!value.empty() && value.back() == ',') value.pop_back();
    std::string full;
    for (const std::string& p : path) full += p + "_";
    if (value == "{") {
      path.push_back(key);
      continue;
    }
    m[full + key] = value;
  }
  return m;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool inQuotes = false;
  for (char c : line) {
    if (c == '"') inQuotes = !inQuotes;
    else if (c == ',' && !inQuotes) {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

// What the study printed but its progress: the lines that carry times and
// the order rows ended in, and the line that says how many run at a time.
std::string withoutProgress(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("[", 0) != 0 && line.rfind("Comparing ", 0) != 0) kept += line + "\n";
  return kept;
}

class Study : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const char* conditions[] = {"walking", "stairs"};
    const std::string n = std::to_string(kScan);
    for (int k = 0; k < 6; ++k) {
      const std::string model = "hip" + std::to_string(k + 1) + ".k";
      writeModel(*dir, model, 2.4 + 0.2 * k);
      for (int c = 0; c < 2; ++c) {
        const int i = 2 * k + c;
        // The film reads 0.8 to 1.2 times the pressure: rawgrid's calibration scaled.
        const double factor = 0.8 + 0.4 * (i % 5) / 4.0;
        const std::string raw = "film" + std::to_string(i) + ".raw",
                          film = "film" + std::to_string(i) + ".k";
        RunResult r = testsupport::run(
            GEN_FILM_EXE,
            {model, raw, "-res", n, n, "-pixel", "0.15", "-rotate", std::to_string(15 * i - 60),
             "-shift", std::to_string(0.2 * k - 0.5), std::to_string(0.5 - 0.1 * i), "-grain",
             "0.02", "-seed", std::to_string(i + 1)},
            dir->path());
        ASSERT_EQ(r.status, 0) << r.out;
        char pmap[2][32];
        std::snprintf(pmap[0], sizeof pmap[0], "%.6g", 0.0178 * factor);
        std::snprintf(pmap[1], sizeof pmap[1], "%.6g", 0.3097 * factor);
        r = testsupport::run(RAWGRID_EXE, {raw, "-res", n, n, "-pmap", pmap[0], pmap[1], "-o", film},
                             dir->path());
        ASSERT_EQ(r.status, 0) << r.out;
        Case row{"hip" + std::to_string(k + 1), conditions[c], model, film, "0.15 mm", "0.42",
                 c == 0 ? "1500" : "", ""};
        // (The film's unstained white reads up to 0.3275 times the factor:
        // its threshold lies above.) Rows that fail at each stage: a file
        // missing, a deck that is none, units that differ, no contact on the
        // film, no model bin on the film.
        if (i == 2) row.film = "missing.k";
        if (i == 5) row.model = "notes.txt";
        if (i == 8) row.filmpixel = "0.015 cm";
        if (i == 11) row.filmthreshold = "100";
        // A footprint of the film's one darkest pixel: less than half a model
        // bin, so that no bin lies on the film.
        if (i == 7) {
          const std::string bytes = dir->read(raw);
          std::string mask(bytes.size(), '\0');
          std::size_t darkest = 0;
          for (std::size_t p = 0; p < bytes.size(); ++p)
            if (static_cast<unsigned char>(bytes[p]) < static_cast<unsigned char>(bytes[darkest]))
              darkest = p;
          mask[darkest] = '\xff';
          dir->write("one.mask.raw", mask);
          row.filmmask = "one.mask.raw";
        }
        cases.push_back(row);
      }
    }
    dir->write("notes.txt", "no deck here\n");
    std::string manifest =
        "specimen,condition,model,film,filmpixel,threshold,filmthreshold,unit,load,filmmask\n";
    for (const Case& c : cases)
      manifest += c.specimen + "," + c.condition + "," + c.model + "," + c.film + "," + c.filmpixel +
                  ",0.35," + c.filmthreshold + ",MPa," + c.load + "," + c.filmmask + "\n";
    dir->write("study.csv", manifest);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    cases.clear();
  }
  static RunResult study(const std::vector<std::string>& args) {
    std::vector<std::string> all{"study.csv"};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::run(PRESSSTUDY_EXE, all, dir->path());
  }
  // pressmatch alone on row i: its status, its last line and its JSON.
  static RunResult alone(std::size_t i, const std::string& json) {
    const Case& c = cases[i];
    const std::size_t blank = c.filmpixel.find(' ');
    std::vector<std::string> args{c.model, c.film, "-filmpixel", c.filmpixel.substr(0, blank),
                                  c.filmpixel.substr(blank + 1), "-threshold", "0.35",
                                  "-filmthreshold", c.filmthreshold, "-unit", "MPa", "-o",
                                  json + ".png", "-json", json};
    if (!c.filmmask.empty()) args.insert(args.end(), {"-filmmask", c.filmmask});
    return testsupport::run(PRESSMATCH_EXE, args, dir->path());
  }
  static TempDir* dir;
  static std::vector<Case> cases;
};

TempDir* Study::dir = nullptr;
std::vector<Case> Study::cases;

std::string lastLine(const std::string& out) {
  std::size_t end = out.find_last_not_of("\n ");
  std::size_t begin = out.rfind('\n', end);
  return out.substr(begin + 1, end - begin);
}

TEST_F(Study, EachRowIsPressmatchAloneForAnyJobs) {
  std::string firstJson, firstCsv, firstOut, firstPicture;
  for (const char* jobs : {"1", "2", "7"}) {
    SCOPED_TRACE(std::string("-jobs ") + jobs);
    const std::string folder = std::string("out") + jobs;
    const RunResult r = study({"-jobs", jobs, "-o", folder, "-json", "study.json", "-csv",
                               "table.csv"});
    ASSERT_EQ(r.status, -22) << r.out;
    EXPECT_EQ(lastLine(r.out), "5 of 12 rows failed; their lines above say why");
    const std::string json = dir->read("study.json"), csv = dir->read("table.csv"),
                      picture = dir->read(folder + "/summary.png");
    std::string out = withoutProgress(r.out);
    for (std::size_t at; (at = out.find(folder)) != std::string::npos;)
      out.replace(at, folder.size(), "F");
    if (firstJson.empty()) {
      firstJson = json;
      firstCsv = csv;
      firstOut = out;
      firstPicture = picture;
    } else {
      EXPECT_EQ(picture, firstPicture);
      EXPECT_EQ(json, firstJson);
      EXPECT_EQ(csv, firstCsv);
      EXPECT_EQ(out, firstOut);
    }
    // One progress line per row, in any order.
    int progress = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) progress += line.rfind("[", 0) == 0;
    EXPECT_EQ(progress, 12);
  }
  const std::map<std::string, std::string> study = members(firstJson);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = c.specimen + "-" + c.condition;
    SCOPED_TRACE(name);
    const RunResult a = alone(i, "alone" + std::to_string(i) + ".json");
    EXPECT_EQ(study.at("rows_" + name + "_status"), std::to_string(a.status));
    if (a.status != 0) {
      EXPECT_EQ(study.at("rows_" + name + "_message"), "\"" + lastLine(a.out) + "\"");
      continue;
    }
    // The row's own files are pressmatch's; its figures in the study, the same numbers.
    const std::string own = dir->read("alone" + std::to_string(i) + ".json");
    EXPECT_EQ(dir->read("out1/" + name + "/match.json"), own);
    EXPECT_EQ(dir->read("out7/" + name + "/match.json"), own);
    EXPECT_EQ(dir->read("out2/" + name + "/match.png"),
              dir->read("alone" + std::to_string(i) + ".json.png"));
    for (const auto& [key, value] : members(own))
      EXPECT_EQ(study.at("rows_" + name + "_" + key), value) << key;
    if (!c.load.empty()) {
      const double load = std::strtod(c.load.c_str(), nullptr);
      EXPECT_EQ(std::strtod(study.at("rows_" + name + "_model_force_over_load").c_str(), nullptr),
                std::strtod(members(own).at("model_force").c_str(), nullptr) / load);
    } else {
      EXPECT_EQ(study.count("rows_" + name + "_load"), 0u);
    }
  }
  // The failures in their rows: status and the line of each stage.
  EXPECT_EQ(study.at("rows_hip2-walking_status"), "-13");
  EXPECT_EQ(study.at("rows_hip2-walking_message"), "\"Failure opening file missing.k\"");
  EXPECT_EQ(study.at("rows_hip3-stairs_status"), "-2");
  EXPECT_EQ(study.at("rows_hip5-walking_status"), "-11");
  EXPECT_EQ(study.at("rows_hip6-stairs_status"), "-12");
  EXPECT_EQ(study.at("rows_hip4-stairs_status"), "-14");
  EXPECT_EQ(study.at("rows_hip4-stairs_message"),
            "\"The film covers none of the model's bins; check -pixel and -filmpixel\"");
}

// The summary against the statistics of the table, worked out here.
TEST_F(Study, SummaryIsTheStatisticsOfTheTable) {
  const RunResult r = study({"-jobs", "3", "-o", "sum", "-json", "sum.json", "-csv", "sum.csv"});
  ASSERT_EQ(r.status, -22) << r.out;
  std::istringstream in(dir->read("sum.csv"));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = split(line);
  std::vector<std::map<std::string, std::string>> table;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    ASSERT_EQ(cells.size(), header.size()) << line;
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < cells.size(); ++c) row[header[c]] = cells[c];
    table.push_back(row);
  }
  ASSERT_EQ(table.size(), 12u);
  const std::map<std::string, std::string> json = members(dir->read("sum.json"));
  auto value = [](const std::map<std::string, std::string>& m, const std::string& key) {
    return std::strtod(m.at(key).c_str(), nullptr);
  };
  auto near = [](double expected, double got, const std::string& what) {
    EXPECT_NEAR(got, expected, 1e-12 * std::fmax(1.0, std::fabs(expected))) << what;
  };
  for (const std::string group : {"walking", "stairs", "all"}) {
    std::vector<const std::map<std::string, std::string>*> rows;
    for (const auto& row : table)
      if (row.at("status") == "0" && (group == "all" || row.at("condition") == group))
        rows.push_back(&row);
    ASSERT_GE(rows.size(), 3u);
    const double n = static_cast<double>(rows.size());
    for (const std::string f : {"misalignment_error", "magnitude_error", "dice", "correlation",
                                "peak_distance"}) {
      double sum = 0.0, low = INFINITY, high = -INFINITY;
      for (const auto* row : rows) {
        const double v = value(*row, f);
        sum += v;
        low = std::fmin(low, v);
        high = std::fmax(high, v);
      }
      double ss = 0.0;
      for (const auto* row : rows) ss += std::pow(value(*row, f) - sum / n, 2);
      const std::string at = "summary_" + group + "_" + f + "_";
      near(sum / n, value(json, at + "mean"), at + "mean");
      near(std::sqrt(ss / (n - 1)), value(json, at + "sd"), at + "sd");
      EXPECT_EQ(value(json, at + "min"), low);
      EXPECT_EQ(value(json, at + "max"), high);
      EXPECT_EQ(json.at(at + "n"), std::to_string(rows.size()));
    }
    for (const std::string q : {"peak", "mean_contact", "contact_area", "force"}) {
      double sd = 0.0, sm = 0.0, sf = 0.0;
      for (const auto* row : rows) {
        sd += value(*row, "model_" + q) - value(*row, "film_" + q);
        sm += value(*row, "model_" + q);
        sf += value(*row, "film_" + q);
      }
      const double bias = sd / n, mm = sm / n, mf = sf / n;
      double ss = 0.0, smf = 0.0, smm = 0.0, sff = 0.0;
      for (const auto* row : rows) {
        const double m = value(*row, "model_" + q), f = value(*row, "film_" + q);
        ss += std::pow(m - f - bias, 2);
        smf += (m - mm) * (f - mf);
        smm += (m - mm) * (m - mm);
        sff += (f - mf) * (f - mf);
      }
      const double s = std::sqrt(ss / (n - 1));
      const std::string at = "agreement_" + group + "_" + q + "_";
      near(bias, value(json, at + "bias"), at + "bias");
      near(s, value(json, at + "sd"), at + "sd");
      near(bias - 1.96 * s, value(json, at + "lower"), at + "lower");
      near(bias + 1.96 * s, value(json, at + "upper"), at + "upper");
      EXPECT_NEAR(value(json, at + "r"), smf / std::sqrt(smm * sff), 1e-9) << at;
      EXPECT_EQ(json.at(at + "n"), std::to_string(rows.size()));
    }
  }
}

// A folder that cannot be made: -13 before any row runs; a row that fails
// on a later run leaves its earlier files whole, and the other rows' files
// are the new run's.
TEST_F(Study, FoldersAndEarlierOutputs) {
  dir->write("plain", "a file, no folder\n");
  RunResult r = study({"-o", "plain/study"});
  EXPECT_EQ(r.status, -13) << r.out;
  EXPECT_NE(r.out.find("Failure opening folder plain/study (Not a directory)\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("[1/12]"), std::string::npos) << r.out;

  r = study({"-o", "again", "-jobs", "4"});
  ASSERT_EQ(r.status, -22) << r.out;
  const std::string before = dir->read("again/hip1-walking/match.json"),
                    picture = dir->read("again/hip1-walking/match.png"),
                    summary = dir->read("again/study.json");
  // hip1 walking's film goes missing: that row fails, its files stay.
  std::string manifest = dir->read("study.csv");
  manifest.replace(manifest.find("film0.k"), 7, "gone.k");
  dir->write("later.csv", manifest);
  r = testsupport::run(PRESSSTUDY_EXE, {"later.csv", "-o", "again"}, dir->path());
  ASSERT_EQ(r.status, -22) << r.out;
  EXPECT_EQ(lastLine(r.out), "6 of 12 rows failed; their lines above say why");
  EXPECT_EQ(dir->read("again/hip1-walking/match.json"), before);
  EXPECT_EQ(dir->read("again/hip1-walking/match.png"), picture);
  EXPECT_NE(dir->read("again/study.json"), summary);
  EXPECT_NE(dir->read("again/study.json").find("\"status\": -13"), std::string::npos);
  // A table that cannot be written is refused before any row runs, the earlier one kept.
  r = testsupport::run(PRESSSTUDY_EXE, {"later.csv", "-o", "again", "-csv", "again"}, dir->path());
  EXPECT_EQ(r.status, -13) << r.out;
  EXPECT_NE(r.out.find("Output again of -csv is a folder: name a file\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("[1/12]"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Every row failing: the study still writes its files, the summary has no
// figure to give (none printed, null in the JSON, n 0), and the status
// counts the rows.
TEST(StudyAllFailed, WritesItsFilesWithNoFigures) {
  const TempDir dir;
  dir.write("study.csv", "specimen,model,film\na,x.k,y.k\nb,x.k,z.k\n");
  const RunResult r = testsupport::run(PRESSSTUDY_EXE, {"study.csv", "-jobs", "2"}, dir.path());
  ASSERT_EQ(r.status, -22) << r.out;
  EXPECT_EQ(lastLine(r.out), "2 of 2 rows failed; their lines above say why");
  EXPECT_NE(r.out.find("a : failed with status -13: Failure opening file x.k\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("dice : mean none sd none min none max none (n 0)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("force, model - film : bias none sd none limits none to none, r none (n 0)\n"),
            std::string::npos)
      << r.out;
  const std::map<std::string, std::string> json = members(dir.read("study/study.json"));
  EXPECT_EQ(json.at("summary_all_dice_mean"), "null");
  EXPECT_EQ(json.at("agreement_all_force_n"), "0");
  EXPECT_EQ(dir.read("study/study.csv"),
            "specimen,condition,status,message\na,,-13,\"Failure opening file x.k\"\nb,,-13,"
            "\"Failure opening file x.k\"\n");
  EXPECT_TRUE(dir.exists("study/summary.png"));
}

}  // namespace
