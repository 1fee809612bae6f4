// pressstudy: a validation study in one command. Each row of a manifest is
// a comparison of a model's map with a film's, run as pressmatch runs it,
// several side by side; then the study's table, the spread of its errors
// and the agreement of model and film across the specimens.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"
#include "manifest.h"
#include "output_set.h"
#include "parallel.h"
#include "status.h"
#include "runner.h"
#include "summary.h"
#include "summary_figure.h"
#include "table.h"

using namespace study;

namespace {

// Statuses of pressstudy besides the shared ones (-1 usage, -13 a file or
// folder that cannot be opened, -15 an output not written whole).
constexpr int kBadManifest = -21;  // the manifest was refused; nothing ran
constexpr int kRowsFailed = -22;   // some rows failed; the others' outputs are whole

const char* const kOptions[] = {"-o", "-jobs", "-json", "-csv"};

[[noreturn]] void printUsage() {
  frame::printUsage(
      "Compares the model and film maps of every row of a study manifest as pressmatch does, "
      "several at a time, and summarises the study\n",
      "Usage: pressstudy [manifest (.csv)] [OPTIONS]\n",
      {"  -csv <file (.csv)>\t\t= the study's table, a row per comparison; default "
       "'folder/study.csv'\n",
       "  -jobs <n (int)>\t\t= comparisons run at a time; default 'the number of processors, at "
       "most the rows'\n",
       "  -json <file (.json)>\t\t= the table and the summary as one JSON object; default "
       "'folder/study.json'\n",
       "  -o <folder>\t\t\t= where each row's picture and figures go, and summary.png; default "
       "'the manifest's name without its extension'\n"});
}

struct Options {
  const char* manifest = nullptr;
  std::string folder, json, csv, figure;
  int jobs = 0;  // 0: as many as processors
};

Options readOptions(int argc, char** argv) {
  Options o;
  o.manifest = argv[1];
  frame::OptionWalk walk(argc, argv, 2, printUsage, kOptions);
  while (walk.more()) {
    if (walk.take("-o")) {
      o.folder = walk.value("-o", "a folder name");
    } else if (walk.take("-jobs")) {
      o.jobs = walk.wholeInt("-jobs", "entered invalid number of jobs (1 or more)\n", 1);
    } else if (walk.take("-json")) {
      o.json = walk.value("-json", "a file name");
    } else if (walk.take("-csv")) {
      o.csv = walk.value("-csv", "a file name");
    } else {
      std::printf("unknown option %s\n", walk.current());
      printUsage();
    }
  }
  if (o.folder.empty()) {
    const std::string m = o.manifest;
    const std::size_t slash = m.rfind('/'), dot = m.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    o.folder = extension ? m.substr(0, dot) : m + "-study";
  }
  if (o.json.empty()) o.json = o.folder + "/study.json";
  if (o.csv.empty()) o.csv = o.folder + "/study.csv";
  o.figure = o.folder + "/summary.png";
  return o;
}

// The manifest read whole, or the line that says why not.
int readRows(const char* path, std::vector<Row>& rows) {
  frame::FileGuard guard;
  guard.set(frame::openOrExit(path, "rt"));
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, guard.get())) > 0;)
    text.append(buffer, n);
  const int status = frame::checkInputs(0);
  if (status != 0) return status;
  Manifest m = readManifest(text, path);
  if (!m.message.empty()) {
    std::printf("The manifest %s is refused: %s; nothing compared\n", path, m.message.c_str());
    return kBadManifest;
  }
  rows = std::move(m.rows);
  // The manifest (closed by now) and the decks are the study's inputs: no
  // output of the study may be one.
  frame::registerInput(path);
  for (const Row& row : rows)
    for (const std::string* p : {&row.model, &row.film, &row.filmMask})
      if (!p->empty()) frame::registerInput(p->c_str());
  return 0;
}

// A folder made, or there already; false after the failure line.
bool madeFolder(const std::string& path) {
  struct stat st {};
  if (mkdir(path.c_str(), 0777) == 0 ||
      (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return true;
  std::printf("Failure opening folder %s (%s)\n", path.c_str(),
              errno == EEXIST ? "a file of that name is there" : std::strerror(errno));
  return false;
}

// The output folder and a folder for each row, before any row runs.
int makeFolders(const Options& o, const std::vector<Row>& rows) {
  if (!madeFolder(o.folder)) return maps::openFailure;
  for (const Row& row : rows)
    if (!madeFolder(rowFolder(o.folder, row))) return maps::openFailure;
  return 0;
}

void echo(const Options& o, std::size_t rows) {
  std::printf("manifest : %s (%zu rows)\n", o.manifest, rows);
  std::printf("output folder : %s\n", o.folder.c_str());
  std::printf("study table : %s\n", o.csv.c_str());
  std::printf("study figures : %s\n", o.json.c_str());
  std::printf("summary picture : %s\n", o.figure.c_str());
}

// Every row compared, -jobs at a time (default one a processor), the
// processors shared among them for their searches.
std::vector<RowResult> compareRows(const Options& o, const std::vector<Row>& rows) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = std::min(o.jobs > 0 ? o.jobs : processors, static_cast<int>(rows.size()));
  const int threads = std::max(1, std::min(frame::defaultThreads(), processors / jobs));
  std::printf("\nComparing %zu rows, %d at a time, %d threads each ...\n", rows.size(), jobs, threads);
  return runRows(rows, o.folder, jobs, threads);
}

// The rows compared as points of the summary picture, and the conditions'
// names in the order of their colours.
std::vector<Point> pointsOf(const std::vector<Row>& rows, const std::vector<RowResult>& results,
                            const std::vector<Group>& groups, std::vector<std::string>& conditions) {
  for (const Group& g : groups)
    if (g.name != "all") conditions.push_back(g.name);
  const bool bare = std::any_of(rows.begin(), rows.end(),
                                [](const Row& r) { return r.condition.empty(); });
  if (bare) conditions.push_back("");
  std::vector<Point> points;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (results[i].status != 0) continue;
    const std::size_t c = static_cast<std::size_t>(
        std::find(conditions.begin(), conditions.end(), rows[i].condition) - conditions.begin());
    points.push_back({rows[i].name(), c, &results[i].outcome});
  }
  return points;
}

// The statistics per condition and over all rows, of the rows compared.
std::vector<Group> summarise(const std::vector<Row>& rows, const std::vector<RowResult>& results) {
  std::vector<std::string> conditions;
  std::vector<const match::Outcome*> outcomes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    conditions.push_back(rows[i].condition);
    outcomes.push_back(results[i].status == 0 ? &results[i].outcome : nullptr);
  }
  return groupsOf(conditions, outcomes);
}

int writeOutputs(frame::OutputSet& outputs, const Options& o, const Study& s) {
  if (!outputs.openOrSay()) return maps::openFailure;
  writeStudyJson(outputs.stream("-json"), s);
  writeStudyCsv(outputs.stream("-csv"), s);
  std::vector<std::string> conditions;
  const std::vector<Point> points = pointsOf(s.rows, s.results, s.groups, conditions);
  const bool drawn =
      writeSummaryFigure(outputs.stream("-o"), points, s.groups.back().agreement, conditions);
  releaseFontCaches();
  if (!drawn) {
    std::printf("Failure writing file %s\n", o.figure.c_str());
    return maps::writeFailure;
  }
  if (!outputs.commitOrSay()) return maps::writeFailure;
  std::printf("\nstudy table written to file : %s\n", o.csv.c_str());
  std::printf("study figures written to file : %s\n", o.json.c_str());
  std::printf("summary picture written to file : %s\n", o.figure.c_str());
  return 0;
}

int run(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  std::vector<Row> rows;
  int status = readRows(o.manifest, rows);
  if (status != 0) return status;
  echo(o, rows.size());
  // Outputs that clash are refused before the long part of the run.
  frame::OutputSet outputs;
  outputs.add("-json", o.json.c_str());
  outputs.add("-csv", o.csv.c_str());
  outputs.add("-o", o.figure.c_str());
  if (!outputs.checkOrSay()) return maps::openFailure;
  status = makeFolders(o, rows);
  if (status != 0) return status;

  const std::vector<RowResult> results = compareRows(o, rows);

  const std::vector<Group> groups = summarise(rows, results);
  const Study s{rows, results, groups};
  printTable(s);
  printSummary(s);
  status = writeOutputs(outputs, o, s);
  if (status != 0) return status;

  const auto failed = std::count_if(results.begin(), results.end(),
                                    [](const RowResult& r) { return r.status != 0; });
  if (failed == 0) return 0;
  std::printf("%td of %zu rows failed; their lines above say why\n", failed, rows.size());
  return kRowsFailed;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("\n");
  if (argc < 2) printUsage();
  return frame::finish(run(argc, argv));
}
