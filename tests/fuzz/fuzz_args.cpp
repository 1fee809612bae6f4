// A program's whole command line, run as a user runs it: the built program
// is started on fuzzed arguments in a fresh directory that holds every
// sample file, a small mesh, an empty file and a directory. Whatever the
// arguments, it must end by itself with one of its statuses (0 or a small
// negative value) and without a sanitizer report. The option walk ends the
// process on bad values, which is why it is driven as a subprocess; the
// console lines it reaches serve as coverage.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace {

std::vector<std::pair<std::string, std::string>>& fixtures() {
  static std::vector<std::pair<std::string, std::string>> files;
  return files;
}

// A small tetrahedral mesh; the samples hold none.
const char* const kMesh =
    "BEGIN DATA\n"
    "*node(1,0.0,0.0,0.0,0,0,0,0,0)\n*node(2,1.5,0.0,0.0,0,0,0,0,0)\n"
    "*node(3,0.0,1.5,0.0,0,0,0,0,0)\n*node(4,0.0,0.0,-0.0025,0,0,0,0,0)\n"
    "*component(1,\"bone\",0)\n*tetra4(1,1,1,2,3,4)\n*tetra4(2,1,2,3,4,1)\n"
    "*endcomponent()\nEND DATA\n";

void prepare(const std::string& dir) {
  fuzz::writeFile(dir + "/mesh.hmascii", kMesh);
  for (const auto& [name, content] : fixtures()) fuzz::writeFile(dir + "/" + name, content);
  fuzz::writeFile(dir + "/empty", "");
  std::filesystem::create_directory(dir + "/dir");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code ec;
  for (const auto& group : std::filesystem::directory_iterator(SAMPLES_DIR, ec)) {
    if (!group.is_directory()) continue;
    for (const auto& f : std::filesystem::directory_iterator(group.path(), ec)) {
      if (!f.is_regular_file() || f.file_size() > (1u << 20)) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      fixtures().emplace_back(f.path().filename().string(), s.str());
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::argumentsFrom(data, size, 24);
  fuzz::noteOutcome(fuzz::runProgram(PROGRAM_EXE, args, prepare));
  return 0;
}
