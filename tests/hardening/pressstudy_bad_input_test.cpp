// Bad inputs against pressstudy, as a user would give them: odd manifests
// (empty, garbage, NUL bytes, a directory, very long lines), bad option
// values, outputs that name an input or cannot be written. Every run must
// end by itself with one of pressstudy's statuses and its line, with
// nothing on standard error, and leave its inputs byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run.h"

namespace {

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // name, content ("/" for a directory)
  int status;
  std::string line;  // a text the run prints
};

const std::string kOne = "specimen,model,film\na,m.k,f.k\n";

TEST(PressstudyBadInput, EveryStatusAndOddFiles) {
  const std::vector<Row> rows = {
      {"no arguments", {}, {}, -1, "Usage: pressstudy "},
      {"unknown option", {"s.csv", "-theshold", "1"}, {{"s.csv", kOne}}, -1, "Usage: pressstudy "},
      {"no jobs", {"s.csv", "-jobs", "0"}, {{"s.csv", kOne}}, -1, "Usage: pressstudy "},
      {"jobs not whole", {"s.csv", "-jobs", "1.5"}, {{"s.csv", kOne}}, -1, "Usage: pressstudy "},
      {"missing manifest", {"nothere.csv"}, {}, -13, "Failure opening file nothere.csv"},
      {"directory as manifest", {"d.csv"}, {{"d.csv", "/"}}, -13, "Failure opening file d.csv"},
      {"empty manifest", {"e.csv"}, {{"e.csv", ""}}, -21, "line 1: no header row"},
      {"header only", {"s.csv"}, {{"s.csv", "specimen,model,film\n"}}, -21, "line 2: no row to compare"},
      {"garbage", {"g.csv"}, {{"g.csv", std::string("\x01\xfe,\x80\n\x7f", 6)}}, -21, "unknown column"},
      // A path cut at a NUL byte would open another file than the row names.
      {"NUL byte in a path", {"s.csv"}, {{"s.csv", std::string("specimen,model,film\na,m.k\0.k,f.k\n", 33)}},
       -21, "line 2, column 2: a NUL byte"},
      {"million character header", {"s.csv"}, {{"s.csv", std::string(1000000, 'x') + "\n"}}, -21,
       "unknown column"},
      {"a row's decks missing", {"s.csv"}, {{"s.csv", kOne}}, -22, "1 of 1 rows failed"},
      // The manifest is an input like the decks: no output may replace it.
      {"table onto the manifest", {"s.csv", "-json", "s.csv"}, {{"s.csv", kOne}}, -13,
       "Output file s.csv is the same file as the input s.csv"},
      {"table onto the manifest by another path", {"s.csv", "-csv", "./s.csv"}, {{"s.csv", kOne}},
       -13, "is the same file as the input s.csv"},
      {"folder that is a file", {"s.csv", "-o", "f"}, {{"s.csv", kOne}, {"f", "x"}}, -13,
       "Failure opening folder f"},
      {"table on a full disk", {"s.csv", "-csv", "/dev/full"}, {{"s.csv", kOne}}, -15,
       "Failure writing file /dev/full"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir dir;
    for (const auto& [name, content] : row.files) {
      if (content == "/") std::filesystem::create_directory(dir.file(name));
      else dir.write(name, content);
    }
    const auto r = testsupport::run(PRESSSTUDY_EXE, row.args, dir.path(), "", 120);
    ASSERT_FALSE(r.signaled) << r.status;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, row.status) << r.out;
    EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
    for (const auto& [name, content] : row.files)
      if (content != "/") {
        EXPECT_EQ(dir.read(name), content) << name;
      }
  }
}

}  // namespace
