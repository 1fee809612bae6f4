// Whole runs of pressmatch on small decks: the figures of each map are
// pressmap's, the as-placed figures those of a direct calculation, and the
// same inputs give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filmsynth.h"
#include "fixtures.h"
#include "maps_fixture.h"
#include "run.h"

namespace {

using matchfixture::numberOf;
using testsupport::RunResult;
using testsupport::TempDir;

// The model: 16 x 16 bins of 0.5 mm with the outside mark beyond a radius
// of 4 mm; the film: 32 x 32 pixels of 0.25 mm, so that each 2 x 2 box of
// it lies centred on one bin.
constexpr int kModel = 16, kFilm = 32;

double rounded(double v) { return std::round(v * 1e4) / 1e4; }

std::vector<double> modelValues() {
  std::vector<double> v;
  for (int r = 0; r < kModel; ++r) {
    for (int c = 0; c < kModel; ++c) {
      const double x = (c - 7.5) * 0.5, y = (r - 7.5) * 0.5;
      if (std::hypot(x, y) > 4.0)
        v.push_back(500.0);
      else
        v.push_back(
            std::fmax(rounded(3.0 * std::exp(-((x - 1) * (x - 1) + y * y / 2) / 2.0) - 0.2), 1e-6));
    }
  }
  return v;
}

std::vector<double> filmValues() {
  std::vector<double> v;
  for (int r = 0; r < kFilm; ++r) {
    for (int c = 0; c < kFilm; ++c) {
      const double x = (c - 15.5) * 0.25, y = (r - 15.5) * 0.25;
      const double grain = 0.01 * ((r * 7 + c * 13) % 5);
      v.push_back(
          rounded(0.3275 + grain +
                  std::fmax(0.0, 2.5 * std::exp(-((x - 0.5) * (x - 0.5) + y * y) / 3.0) - 0.5)));
    }
  }
  return v;
}

std::string deckOf(int n, double spacing, const std::vector<double>& values) {
  const double origin = -(n - 1) / 2.0 * spacing;
  const fixtures::GridDeck d =
      fixtures::gridDeck(n, n, origin, origin, spacing, spacing, 1, values);
  return fixtures::deckText(d.nodes, d.shells);
}


std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines pressmap prints from the grid to the centre of pressure.
std::string figureBlock(const std::string& out) {
  std::string block;
  bool on = false;
  for (const std::string& line : linesOf(out)) {
    if (line.rfind("grid : ", 0) == 0) on = true;
    if (on) block += line + "\n";
    if (line.rfind("centre of pressure", 0) == 0) break;
  }
  return block;
}

class PressmatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("model.k", deckOf(kModel, 1.0, modelValues()));
    dir.write("film.k", deckOf(kFilm, 1.0, filmValues()));
  }
  RunResult match(std::vector<std::string> extra) const {
    std::vector<std::string> args{"model.k", "film.k",     "-pixel", "0.5",
                                  "mm",      "-filmpixel", "0.25",   "mm"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testsupport::run(PRESSMATCH_EXE, args, dir.path());
  }
  TempDir dir;
};

TEST_F(PressmatchRun, EachMapsFiguresArePressmaps) {
  const RunResult r = match({"-unit", "MPa"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const RunResult model = testsupport::run(
      PRESSMAP_EXE, {"model.k", "-pixel", "0.5", "mm", "-unit", "MPa"}, dir.path());
  const RunResult film = testsupport::run(
      PRESSMAP_EXE, {"film.k", "-pixel", "0.25", "mm", "-unit", "MPa"}, dir.path());
  ASSERT_EQ(model.status, 0);
  ASSERT_EQ(film.status, 0);
  const std::string modelBlock = figureBlock(model.out), filmBlock = figureBlock(film.out);
  ASSERT_NE(modelBlock.find("mean contact pressure"), std::string::npos) << model.out;
  ASSERT_NE(modelBlock.find("\ncontact force : "), std::string::npos) << model.out;
  const std::size_t first = r.out.find(modelBlock);
  EXPECT_NE(first, std::string::npos) << modelBlock << "\n----\n" << r.out;
  EXPECT_NE(r.out.find(filmBlock, first), std::string::npos) << filmBlock << "\n----\n" << r.out;
}

// At the identity each bin's film value is the mean of the 2 x 2 film
// nodes centred on it; every figure from there by hand.
TEST_F(PressmatchRun, AsPlacedFiguresEqualADirectCalculation) {
  const RunResult r = match({"-align", "none", "-json", "m.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string json = dir.read("m.json");
  const std::vector<double> m = modelValues(), f = filmValues();
  double sum = 0.0;
  int compared = 0, inModel = 0, inFilm = 0, inBoth = 0;
  std::vector<double> ms, fs;
  for (int r2 = 0; r2 < kModel; ++r2) {
    for (int c = 0; c < kModel; ++c) {
      const double mv = m[static_cast<std::size_t>(r2 * kModel + c)];
      if (mv == 500.0) continue;
      const double model = mv > 1e-6 ? mv : 0.0;
      double film = 0.0;
      int contact = 0;
      for (int k = 0; k < 4; ++k) {
        const double v = f[static_cast<std::size_t>((2 * r2 + k / 2) * kFilm + 2 * c + k % 2)];
        if (v > 0.3275) {
          film += v / 4.0;
          ++contact;
        }
      }
      sum += (model - film) * (model - film);
      ++compared;
      const bool a = model > 0.0, b = contact >= 2;
      inModel += a;
      inFilm += b;
      inBoth += a && b;
      if (a || b) {
        ms.push_back(model);
        fs.push_back(film);
      }
    }
  }
  const double rms = std::sqrt(sum / compared);
  double mm = 0.0, mf = 0.0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    mm += ms[i] / static_cast<double>(ms.size());
    mf += fs[i] / static_cast<double>(ms.size());
  }
  double cov = 0.0, vm = 0.0, vf = 0.0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    cov += (ms[i] - mm) * (fs[i] - mf);
    vm += (ms[i] - mm) * (ms[i] - mm);
    vf += (fs[i] - mf) * (fs[i] - mf);
  }
  EXPECT_NEAR(numberOf(json, "rms_as_placed"), rms, 1e-9);
  EXPECT_NEAR(numberOf(json, "rms_aligned"), rms, 1e-9);
  // Nothing searched: the misalignment was not measured, and no runner-up.
  EXPECT_NE(json.find("\"misalignment_error\": null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"runner_up\": null,\n  \"uncertain\": false,"), std::string::npos) << json;
  EXPECT_NE(r.out.find("\nmisalignment error : not measured (-align none)\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(numberOf(json, "rotation_deg"), 0.0);
  EXPECT_EQ(numberOf(json, "shift_x"), 0.0);
  EXPECT_NEAR(numberOf(json, "dice"), 2.0 * inBoth / (inModel + inFilm), 1e-12);
  EXPECT_NEAR(numberOf(json, "correlation"), cov / std::sqrt(vm * vf), 1e-9);
  const double modelPeak = numberOf(json, "peak", json.find("\"model\"")),
               filmPeak = numberOf(json, "peak", json.find("\"film\""));
  EXPECT_NEAR(numberOf(json, "peak_ratio"), modelPeak / filmPeak, 1e-12);
  EXPECT_NE(r.out.find("compared : " + std::to_string(compared) + " model bins with a value"),
            std::string::npos);
  EXPECT_NE(json.find("\"unit\": \"mm\""), std::string::npos);

  std::vector<std::string> keys;
  for (std::size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at + 1)) {
    const std::size_t end = json.find('"', at + 1);
    if (json.compare(end + 1, 1, ":") == 0) keys.push_back(json.substr(at + 1, end - at - 1));
    at = end;
  }
  const std::vector<std::string> expected = {"rotation_deg",
                                             "shift_x",
                                             "shift_y",
                                             "mirrored",
                                             "runner_up",
                                             "uncertain",
                                             "unit",
                                             "rms_as_placed",
                                             "rms_aligned",
                                             "misalignment_error",
                                             "magnitude_error",
                                             "dice",
                                             "correlation",
                                             "peak_ratio",
                                             "mean_ratio",
                                             "area_ratio",
                                             "peak_distance",
                                             "force_ratio",
                                             "cop_distance",
                                             "model",
                                             "peak",
                                             "peak_x",
                                             "peak_y",
                                             "mean_contact",
                                             "contact_area",
                                             "nodes_in_contact",
                                             "force",
                                             "cop_x",
                                             "cop_y",
                                             "film",
                                             "peak",
                                             "peak_x",
                                             "peak_y",
                                             "mean_contact",
                                             "contact_area",
                                             "nodes_in_contact",
                                             "force",
                                             "cop_x",
                                             "cop_y"};
  EXPECT_EQ(keys, expected);
}

TEST_F(PressmatchRun, SameInputsGiveTheSameBytes) {
  const RunResult first = match({"-mirror", "-json", "a.json", "-csv", "a.csv", "-o", "a.png"});
  const RunResult second = match({"-mirror", "-json", "b.json", "-csv", "b.csv", "-o", "b.png"});
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(dir.read("a.json"), dir.read("b.json"));
  EXPECT_EQ(dir.read("a.csv"), dir.read("b.csv"));
  EXPECT_EQ(dir.read("a.png"), dir.read("b.png"));
}

// The decks read and the film searched on 1, 2 and 8 threads: the same
// console lines and files to the byte. A thread count below 1 is refused.
TEST_F(PressmatchRun, AnyThreadCountGivesTheSameBytes) {
  std::string out, json, csv, png;
  for (const char* threads : {"1", "2", "8"}) {
    const RunResult r = match({"-threads", threads, "-json", "a.json", "-csv", "a.csv", "-o", "a.png"});
    ASSERT_EQ(r.status, 0) << threads << "\n" << r.out;
    if (out.empty()) {
      out = r.out;
      json = dir.read("a.json");
      csv = dir.read("a.csv");
      png = dir.read("a.png");
      continue;
    }
    EXPECT_EQ(r.out, out) << threads;
    EXPECT_EQ(dir.read("a.json"), json) << threads;
    EXPECT_EQ(dir.read("a.csv"), csv) << threads;
    EXPECT_EQ(dir.read("a.png"), png) << threads;
  }
  const RunResult zero = match({"-threads", "0"});
  EXPECT_EQ(zero.status, -1);
  EXPECT_EQ(zero.out.rfind("\nentered invalid thread count (1 or more)\n", 0), 0u) << zero.out;
}

// The figures live on standard output: lost there, the run failed, though
// its files were written.
TEST_F(PressmatchRun, FullStandardOutputEndsMinus15) {
  const RunResult r = testsupport::run(
      "/bin/sh",
      {"-c", "exec \"$0\" model.k film.k -pixel 0.5 mm -filmpixel 0.25 mm -align none > /dev/full",
       PRESSMATCH_EXE},
      dir.path());
  EXPECT_EQ(r.status, -15);
  EXPECT_EQ(r.err, "Failure writing file standard output\n");
}

// The side options: each forces its side in the echo, the search's line
// and the transform; together they are refused.
TEST_F(PressmatchRun, SideOptionsForceOneSideAndExcludeEachOther) {
  const struct {
    std::vector<std::string> options;
    int status;
    std::string echo, search, side;
  } cases[] = {
      {{}, 0, "alignment : auto, both sides of the film tried\n", ", film as scanned and mirrored,",
       ""},
      {{"-mirror"}, 0, "alignment : auto, the film mirrored only\n", ", film mirrored,",
       " mm, mirrored\n"},
      {{"-nomirror"}, 0, "alignment : auto, the film as scanned only\n", ", film as scanned,",
       " mm, not mirrored\n"},
      {{"-mirror", "-nomirror"}, -1, "options -mirror and -nomirror exclude each other\n", "", ""},
  };
  for (const auto& k : cases) {
    const RunResult r = match(k.options);
    EXPECT_EQ(r.status, k.status) << r.out;
    EXPECT_NE(r.out.find(k.echo), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(k.search), std::string::npos) << r.out;
    if (!k.side.empty()) {
      const std::size_t at = r.out.find("transform (film to model) : ");
      ASSERT_NE(at, std::string::npos) << r.out;
      EXPECT_EQ(r.out.compare(r.out.find('\n', at) + 1 - k.side.size(), k.side.size(), k.side), 0)
          << r.out;
    }
  }
}

// The runner-up as printed and in the JSON tell one story whichever side is
// searched: named with its ratio and an object, or "none distinct" and null
// with no warning.
TEST_F(PressmatchRun, RunnerUpLineAndJsonAgree) {
  for (const char* side : {"", "-mirror", "-nomirror"}) {
    std::vector<std::string> options{"-json", "m.json"};
    if (*side != '\0') options.push_back(side);
    const RunResult r = match(options);
    ASSERT_EQ(r.status, 0) << side << r.out;
    const std::string json = dir.read("m.json");
    const bool none = r.out.find("runner-up : none distinct from the best\n") != std::string::npos;
    const bool named = r.out.find("runner-up (film to model) : rotation ") != std::string::npos;
    EXPECT_NE(none, named) << side << r.out;
    if (none) {
      EXPECT_NE(json.find("\"runner_up\": null"), std::string::npos) << side << json;
      EXPECT_EQ(r.out.find("warning : the alignment is uncertain"), std::string::npos) << r.out;
      EXPECT_NE(json.find("\"uncertain\": false"), std::string::npos) << side << json;
    } else {
      EXPECT_NE(json.find("\"runner_up\": {"), std::string::npos) << side << json;
      EXPECT_NE(r.out.find(" times the best's\n"), std::string::npos) << side << r.out;
    }
  }
}

TEST_F(PressmatchRun, CsvHasOneRowPerBinAndEmptyFieldsOutside) {
  ASSERT_EQ(match({"-align", "none", "-csv", "bins.csv"}).status, 0);
  const std::vector<std::string> rows = linesOf(dir.read("bins.csv"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kModel * kModel + 1));
  EXPECT_EQ(rows[0], "x,y,model,film,difference");
  EXPECT_EQ(rows[1], "-3.75,-3.75,,,");  // a corner: outside the disc
  const std::vector<double> m = modelValues();
  const std::size_t centre = 8 * kModel + 8;  // x 0.25, y 0.25
  double x = 0, y = 0, model = 0, film = 0, difference = 0;
  ASSERT_EQ(std::sscanf(rows[centre + 1].c_str(), "%lf,%lf,%lf,%lf,%lf", &x, &y, &model, &film,
                        &difference),
            5);
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(y, 0.25);
  EXPECT_NEAR(model, m[centre], 1e-12);
  EXPECT_NEAR(difference, model - film, 1e-12);
}

TEST_F(PressmatchRun, PictureHasThreePanelsOfTheModelsGrid) {
  ASSERT_EQ(match({"-align", "none"}).status, 0);
  fixtures::Png png;
  ASSERT_TRUE(fixtures::readPng(dir.file("match.png"), png));
  // One column at 300 dpi: 85 / 25.4 * 300 = 1003.9 pixels.
  EXPECT_EQ(png.width, 1004);
  // The maps' top row of bins: the first pixel row with grey runs (the
  // corners outside the disc); along it, two grey runs a panel, as the disc
  // touches the grid's top row in its middle. Runs of a few pixels at least:
  // a smoothed edge of the type may meet that grey by chance.
  const maps::Rgb grey = maps::kOutsideGrey;
  auto runsAt = [&](int y) {
    int runs = 0;
    for (int x = 0; x + 3 < png.width; ++x) {
      const bool starts = (x == 0 || png.at(x - 1, y) != grey) && png.at(x, y) == grey &&
                          png.at(x + 1, y) == grey && png.at(x + 2, y) == grey;
      runs += starts;
    }
    return runs;
  };
  int top = 0;
  while (top < png.height && runsAt(top) == 0) ++top;
  ASSERT_LT(top, png.height);
  EXPECT_EQ(runsAt(top + 1), 6);
}

// The PDF's text: the three letters and the user's titles, the unit on both
// bars, and a difference bar whose two end labels are one value of either
// sign (its round end), as pdftotext reads them.
TEST_F(PressmatchRun, FigureHasLettersTitlesUnitsAndASymmetricDifferenceBar) {
  const RunResult r = match({"-align", "none", "-unit", "MPa", "-width", "174", "-o", "m.pdf",
                             "-titles", "FE model", "film scan", "FE \u2212 scan"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("titles : FE model | film scan | FE \u2212 scan\n"), std::string::npos) << r.out;
  const RunResult t = testsupport::run("/usr/bin/pdftotext", {"m.pdf", "m.txt"}, dir.path());
  ASSERT_EQ(t.status, 0) << t.err;
  const std::string text = dir.read("m.txt");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line : {"(a) FE model", "(b) film scan", "(c) FE \u2212 scan", "pressure",
                           "difference", "MPa"})
    EXPECT_TRUE(has(line)) << line << " in\n" << text;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "MPa"), 2) << text;
  // Every label with the minus sign has its positive twin; the largest of
  // them is the bar's end, a round value (1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8
  // times a power of ten).
  const std::string minus = "\u2212";
  double end = 0.0;
  for (const std::string& line : lines) {
    if (line.rfind(minus, 0) != 0) continue;
    const std::string positive = line.substr(minus.size());
    EXPECT_TRUE(has(positive)) << line << " without " << positive << " in\n" << text;
    end = std::max(end, std::strtod(positive.c_str(), nullptr));
  }
  ASSERT_GT(end, 0.0) << text;
  const double decade = std::pow(10.0, std::floor(std::log10(end)));
  bool round = false;
  for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0})
    round = round || std::fabs(end / decade - m) < 1e-9;
  EXPECT_TRUE(round) << end;
}

// A film laid on the model by a known transform comes back through the decks.
TEST_F(PressmatchRun, FindsAKnownTransformThroughTheDecks) {
  const maps::Grid disc = matchfixture::disc(40, 0.5, [](double x, double y) {
    const double u = (x - 1.0) / 5.0, v = (y + 0.5) / 2.0 - 0.3 * u * u;
    const double r2 = u * u + v * v;
    return r2 < 1.0 ? 3.0 * (1.0 + 0.3 * u) * (1.0 - r2) * (1.0 - r2) : 0.0;
  });
  filmsynth::FilmPlan plan;
  plan.pixel = 0.125;
  plan.width = plan.height = 180;
  plan.rotationDeg = -121.0;
  plan.shiftX = 2.0;
  plan.shiftY = -1.5;
  plan.mirrored = true;
  plan.grain = 0.05;
  const filmsynth::Calibration cal;
  const maps::Grid film =
      matchfixture::rawgridGrid(filmsynth::scanBytes(filmsynth::exposeFilm(disc, 1e-6, plan), cal),
                                plan.width, plan.height, cal);
  dir.write("disc.k", deckOf(40, 0.5, [&] {
              std::vector<double> v(disc.value);
              return v;
            }()));
  dir.write("scan.k", deckOf(plan.width, 1.0, film.value));
  const RunResult r = testsupport::run(
      PRESSMATCH_EXE,
      {"disc.k", "scan.k", "-filmpixel", "0.125", "mm", "-mirror", "-json", "t.json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string json = dir.read("t.json");
  EXPECT_NEAR(numberOf(json, "rotation_deg"), -121.0, 0.5);
  EXPECT_NEAR(numberOf(json, "shift_x"), 2.0, 0.25);
  EXPECT_NEAR(numberOf(json, "shift_y"), -1.5, 0.25);
  EXPECT_NE(json.find("\"mirrored\": true"), std::string::npos);
  EXPECT_NE(r.out.find(" mirrored\n"), std::string::npos) << r.out;
  // The placement cost what the alignment won back: as placed minus aligned.
  const double placed = numberOf(json, "rms_as_placed"), aligned = numberOf(json, "rms_aligned");
  EXPECT_GT(placed, 10.0 * aligned);
  EXPECT_DOUBLE_EQ(numberOf(json, "misalignment_error"), placed - aligned);
  // The runner-up: its members in order, an RMS above the best's, and no
  // doubt about a patch without symmetry.
  const std::size_t up = json.find("\"runner_up\": {\n    \"rotation_deg\": ");
  ASSERT_NE(up, std::string::npos) << json;
  for (const char* key : {"shift_x", "shift_y", "mirrored", "rms"})
    EXPECT_LT(json.find(std::string("    \"") + key + "\": ", up), json.find("  }", up)) << key;
  EXPECT_GT(numberOf(json, "rms", up), 1.1 * aligned);
  EXPECT_NE(json.find("\"uncertain\": false"), std::string::npos);
  EXPECT_EQ(r.out.find("warning : "), std::string::npos) << r.out;
}

}  // namespace

// A film placed 250 mm off (its contact a round spot at (250, 0) in film
// lengths, the model's a round spot at the origin) is found wherever it
// lies: any rotation R with shift -R (250, 0) carries the one spot onto the
// other, so the rotation is not determined and the run says so. The film's
// spot is half the model's across, so it may lie anywhere within a bin.
TEST(PressmatchFar, FindsAFilmFarOffAndCallsARoundSpotUncertain) {
  auto spotDeck = [](int n, double x0, double pressure) {
    std::vector<double> values;
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        const double dx = c - (n - 1) / 2.0, dy = r - (n - 1) / 2.0;
        values.push_back(dx * dx + dy * dy < 4.0 ? pressure : 1e-6);
      }
    }
    const double origin = -(n - 1) / 2.0;
    const fixtures::GridDeck d = fixtures::gridDeck(n, n, origin + x0, origin, 1.0, 1.0, 1, values);
    return fixtures::deckText(d.nodes, d.shells);
  };
  TempDir dir;
  dir.write("model.k", spotDeck(10, 0.0, 2.0));
  dir.write("film.k", spotDeck(20, 1000.0, 1.5));
  const RunResult r = testsupport::run(PRESSMATCH_EXE,
                                       {"model.k", "film.k", "-pixel", "0.5", "mm", "-filmpixel",
                                        "0.25", "mm", "-json", "f.json"},
                                       dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string json = dir.read("f.json");
  const double turn = numberOf(json, "rotation_deg") * M_PI / 180.0;
  EXPECT_NEAR(numberOf(json, "shift_x"), -250.0 * std::cos(turn), 0.5);
  EXPECT_NEAR(numberOf(json, "shift_y"), -250.0 * std::sin(turn), 0.5);
  EXPECT_NE(json.find("\"uncertain\": true"), std::string::npos) << json;
  EXPECT_NE(r.out.find("\nwarning : the alignment is uncertain, the contact patch is nearly "),
            std::string::npos)
      << r.out;
}

namespace {

// A limit the model's contact cannot lie below: refused with its line and
// status -1 after the model's figures, before the film is read. The
// model's threshold: 1e-6 by default (a disc deck), or -threshold.
TEST_F(PressmatchRun, ALimitAtOrBelowTheThresholdIsRefused) {
  struct Case {
    std::vector<std::string> options;
    const char* line;
  } cases[] = {
      {{"-limit", "1e-6"},
       "-limit 1e-06 is at or below the model's contact threshold 1e-06: every contact pressure "
       "lies above it; give a detection limit above the threshold\n"},
      {{"-limit", "1e-7"},
       "-limit 1e-07 is at or below the model's contact threshold 1e-06: every contact pressure "
       "lies above it; give a detection limit above the threshold\n"},
      {{"-threshold", "0.5", "-limit", "0.25"},
       "-limit 0.25 is at or below the model's contact threshold 0.5: every contact pressure lies "
       "above it; give a detection limit above the threshold\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    for (const char* o : {"-json", "f.json"}) options.push_back(o);
    const RunResult r = match(options);
    EXPECT_EQ(r.status, -1) << r.out;
    ASSERT_GE(r.out.size(), std::string(c.line).size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.line).size()), c.line) << r.out;
    EXPECT_EQ(r.out.find("Reading deck of film.k"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("f.json"));
    EXPECT_FALSE(dir.exists("match.png"));
  }
}

}  // namespace

namespace {

// Grids of extreme scale, and film pixels far finer or coarser than the
// model's bins: every length that becomes a count (boxes, windows, shifts,
// the search's canvas) is clamped before it is converted, so each run ends
// with a status and its line (the float-cast build checks every such
// conversion). Both grids scaled alike compare as at the usual scale.
TEST_F(PressmatchRun, GridsOfExtremeScaleEndWithAStatus) {
  const RunResult usual = match({});
  ASSERT_EQ(usual.status, 0) << usual.out;
  auto diceLine = [](const std::string& out) {
    const std::size_t at = out.find("dice coefficient");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  struct Case {
    const char* pixel;
    const char* filmPixel;
    std::set<int> statuses;
    bool asUsual;  // the same dice coefficient as at the usual scale
  } cases[] = {
      // Both scaled by 2e-150 and by 2e100: the same grids in other units.
      {"1e-150", "5e-151", {0}, true},
      {"1e100", "5e99", {0}, true},
      // A cell of 1e300 x 1e300 mm has an area beyond the doubles.
      {"1e300", "5e299", {-18}, false},
      // Film pixels 1e200 times finer than the bins, or coarser: a
      // comparison, or a film that covers none of the bins (-14).
      {"1e100", "1e-100", {0, -14}, false},
      {"1e-100", "1e100", {0, -14}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pixel) + " " + c.filmPixel);
    const RunResult r = testsupport::run(
        PRESSMATCH_EXE, {"model.k", "film.k", "-pixel", c.pixel, "mm", "-filmpixel", c.filmPixel, "mm"},
        dir.path());
    EXPECT_FALSE(r.signaled) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(c.statuses.count(r.status), 1u) << r.out;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    if (r.status == -14) {
      EXPECT_NE(r.out.find("The film covers none of the model's bins; check -pixel and -filmpixel\n"),
                std::string::npos)
          << r.out;
    }
    if (c.asUsual) {
      EXPECT_FALSE(diceLine(usual.out).empty()) << usual.out;
      EXPECT_EQ(diceLine(r.out), diceLine(usual.out));
    }
  }
}

}  // namespace

namespace {

// The decks of the fixture with every pressure times `factor`, written in
// exponent form (the fixture's fixed columns hold no 1e150).
std::string scaledDeck(int n, const std::vector<double>& values, double factor) {
  const double origin = -(n - 1) / 2.0;
  const fixtures::GridDeck d = fixtures::gridDeck(n, n, origin, origin, 1.0, 1.0, 1, values);
  std::string s = fixtures::deckText(d.nodes, {});
  s.resize(s.size() - std::string("*END\n").size());
  char line[200];
  for (const fixtures::Shell& e : d.shells) {
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d\n%16.6e%16.6e%16.6e%16.6e\n", e.number, 2,
                  e.node[0], e.node[1], e.node[2], e.node[3], e.pressure[0] * factor,
                  e.pressure[1] * factor, e.pressure[2] * factor, e.pressure[3] * factor);
    s += line;
  }
  return s + "*END\n";
}

// A model of pressures near 1e150 against a film near 1e-200: the rms
// figures are numbers, their parts of the film's peak (about 1e350 %) are
// not, and are said so; the ratios are "none"; no "inf" anywhere.
TEST(PressmatchScale, APartBeyondTheNumbersIsSaidNotPrinted) {
  TempDir dir;
  dir.write("model.k", scaledDeck(kModel, modelValues(), 1e150));
  dir.write("film.k", scaledDeck(kFilm, filmValues(), 1e-200));
  const RunResult r = testsupport::run(
      PRESSMATCH_EXE,
      {"model.k", "film.k", "-pixel", "0.5", "mm", "-filmpixel", "0.25", "mm", "-threshold", "1e144",
       "-filmthreshold", "3.275e-201", "-json", "f.json"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
  for (const char* what : {"rms difference as placed : ", "rms difference aligned : ", "magnitude error : "}) {
    const std::size_t at = r.out.find(std::string("\n") + what);
    ASSERT_NE(at, std::string::npos) << what << r.out;
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" (beyond the range of numbers as a part of the film's peak pressure)"),
              std::string::npos)
        << line;
  }
  EXPECT_NE(r.out.find("\npeak pressure ratio (model / film) : none\n"), std::string::npos) << r.out;
}

}  // namespace
