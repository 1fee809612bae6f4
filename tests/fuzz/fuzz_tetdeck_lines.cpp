// tetdeck's mesh-line parsers against sscanf with the formats they stand
// for: the same count (EOF when the line ends before the first value) and
// the same bits in every value, kept values included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "mesh_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string line = fuzz::textFrom(data, size, 1);
  if ((data[0] & 1) == 0) {
    tetdeck::NodeValues got;
    got.nodeNum = 77;
    got.nodeCord[0] = got.nodeCord[1] = got.nodeCord[2] = -3.25;
    tetdeck::NodeValues want = got;
    const int n = tetdeck::scanNodeLine(line.c_str(), got);
    const int m = std::sscanf(line.c_str(), "%*c%*c%*c%*c%*c%*c%d%*c%lf%*c%lf%*c%lf", &want.nodeNum,
                              &want.nodeCord[0], &want.nodeCord[1], &want.nodeCord[2]);
    if (n != m || got.nodeNum != want.nodeNum ||
        std::memcmp(got.nodeCord, want.nodeCord, sizeof got.nodeCord) != 0)
      std::abort();
  } else {
    tetdeck::TetraValues got;
    got.elemNum = 55;
    for (int& v : got.elemVal) v = -9;
    tetdeck::TetraValues want = got;
    const int n = tetdeck::scanTetraLine(line.c_str(), got);
    const int m = std::sscanf(line.c_str(), "%*c%*c%*c%*c%*c%*c%*c%*c%d%*c%*c%*c%d%*c%d%*c%d%*c%d",
                              &want.elemNum, &want.elemVal[0], &want.elemVal[1], &want.elemVal[2],
                              &want.elemVal[3]);
    if (n != m || std::memcmp(&got, &want, sizeof got) != 0) std::abort();
  }
  return 0;
}
