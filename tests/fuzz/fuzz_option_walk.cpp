// The shared option walk over arbitrary command lines: values are taken as
// "%d"/"%lf" take them from a 20-character copy, and every refusal (a value
// that gives no number, is too long, or is missing) goes through the usage.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "fuzz_support.h"

namespace {

struct UsageShown {};

// The real usage ends the process; here it unwinds back to the fuzzer.
void usage() { throw UsageShown{}; }

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::argumentsFrom(data, size, 32);
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  auto arg = [&](int i) { return args[static_cast<std::size_t>(i)].c_str(); };

  frame::OptionWalk walk(argc, argv.data(), 1, usage);
  int at = 1;
  try {
    while (walk.more()) {
      check(std::strcmp(walk.current(), arg(at)) == 0);
      const bool isInt = walk.take("-i");
      if (isInt || walk.take("-r")) {
        ++at;
        // What the value must give, judged before the walk sees it.
        const bool present = at < argc;
        const bool fits = present && std::strlen(arg(at)) < 20;
        // An integer must also fit an int: read wide, then compared.
        long long wide = 0;
        double wantReal = 0.0;
        const bool parses =
            fits && (isInt ? std::sscanf(arg(at), "%lld", &wide) == 1 && wide >= INT_MIN &&
                                 wide <= INT_MAX
                           : std::sscanf(arg(at), "%lf", &wantReal) == 1);
        const int wantInt = parses && isInt ? static_cast<int>(wide) : 0;
        bool refused = false;
        try {
          if (isInt) {
            check(walk.intValue("bad int") == wantInt);
          } else {
            const double got = walk.realValue("bad real");
            check(std::memcmp(&got, &wantReal, sizeof got) == 0);
          }
        } catch (const UsageShown&) {
          refused = true;
        }
        check(refused == !parses);
        if (refused) return 0;
        ++at;
      } else if (walk.take("-t")) {
        ++at;
        if (at >= argc) {
          bool refused = false;
          try {
            walk.text();
          } catch (const UsageShown&) {
            refused = true;
          }
          check(refused);
          return 0;
        }
        check(std::strcmp(walk.text(), arg(at)) == 0);
        ++at;
      } else {
        walk.skip();
        ++at;
      }
    }
  } catch (const UsageShown&) {
    std::abort();  // only the checked calls above may refuse
  }
  check(at == argc);
  return 0;
}
