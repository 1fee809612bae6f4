#include "convert.h"

#include "deck.h"
#include "dyna3d_deck.h"
#include "grid_deck.h"
#include "mesh_lines.h"

namespace tetdeck {
namespace {

// line.contains(keyword), first asking whether the line starts with it, as
// the lines of a run do; only a line that does not is searched.
template <std::size_t N>
bool holds(const deck::LineReader& line, const char (&keyword)[N]) {
  const char* text = line.text();
  std::size_t i = 0;
  while (i < N - 1 && text[i] == keyword[i]) ++i;
  return i == N - 1 || line.contains(keyword);
}

}  // namespace

Conversion convertMesh(FILE* in, FILE* fout, int materialVal) {
  Conversion result;
  deck::LineReader line(in);

  switch (deck::seekBlock(line, "*node")) {
    case deck::Seek::noLine:
      result.ending = Ending::noFirstLine;
      return result;
    case deck::Seek::ended:
      result.ending = Ending::noNodes;
      return result;
    case deck::Seek::found:
      break;
  }

  // Cards are gathered into large blocks behind the header already on fout.
  griddeck::RecordSink sink(fout);
  CardWriter cards(materialVal);
  NodeValues node;
  while (holds(line, "*node")) {
    if (scanNodeLine(line.text(), node) < kNodeLineValues) ++result.shortLines;
    sink.done(cards.node(sink.room(), node.nodeNum, node.nodeCord));
    ++result.nodeCards;
    if (!line.next()) {
      result.ending = Ending::afterNodes;
      return result;
    }
  }

  // The line that ended the node run is the first one examined here.
  while (!holds(line, "*tetra")) {
    if (!line.next()) {
      result.ending = Ending::noTetra;
      return result;
    }
  }

  TetraValues tetra;
  while (holds(line, "*tetra")) {
    if (scanTetraLine(line.text(), tetra) < kTetraLineValues) ++result.shortLines;
    sink.done(cards.element(sink.room(), tetra.elemNum, tetra.elemVal));
    ++result.elementCards;
    if (!line.next()) {
      result.ending = Ending::afterTetra;
      return result;
    }
  }
  result.ending = Ending::finished;
  return result;
}

int statusOf(Ending ending) {
  switch (ending) {
    case Ending::finished: return 0;
    case Ending::noFirstLine: return -3;
    case Ending::noNodes: return -4;
    case Ending::afterNodes: return -5;
    case Ending::noTetra: return -6;
    case Ending::afterTetra: return -7;
  }
  return -7;
}

}  // namespace tetdeck
