// The deck line reader and the block search over arbitrary bytes: every
// piece fits the 1000-character buffer, the pieces give back the file, and
// seekBlock stops exactly where the pieces say it must.
#include <cstdlib>
#include <string>
#include <vector>

#include "deck.h"
#include "fuzz_support.h"

namespace {

const char* const kKeywords[] = {"*NODE", "*ELEMENT_SHELL_THICKNESS", "*NODAL_RESULTS",
                                 "*ELEMENT_SOLID", "*"};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* keyword = kKeywords[data[0] % (sizeof kKeywords / sizeof kKeywords[0])];
  const std::string file = fuzz::textFrom(data, size, 1);

  std::vector<std::string> pieces;
  {
    fuzz::MemInput in(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    deck::LineReader reader(in.get());
    while (reader.next()) {
      const std::string piece = reader.text();
      check(piece.size() < deck::LineReader::kBufferSize);
      check(reader.isComment() == (piece.find('$') != std::string::npos) &&
            reader.isKeyword() == (piece.find('*') != std::string::npos));
      pieces.push_back(piece);
    }
  }
  if (file.find('\0') == std::string::npos) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Only a full buffer or the last piece may stand without its line end.
      if (i + 1 < pieces.size())
        check(pieces[i].back() == '\n' || pieces[i].size() == deck::LineReader::kBufferSize - 1);
      joined += pieces[i];
    }
    check(joined == file);
  }

  fuzz::MemInput in(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  deck::LineReader reader(in.get());
  const deck::Seek seek = deck::seekBlock(reader, keyword);
  std::size_t expected = pieces.size();
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].find(keyword) != std::string::npos) {
      expected = i;
      break;
    }
  if (pieces.empty()) {
    check(seek == deck::Seek::noLine);
  } else if (expected == pieces.size()) {
    check(seek == deck::Seek::ended);
  } else {
    check(seek == deck::Seek::found && pieces[expected] == reader.text());
    // The reader goes on behind the keyword line.
    if (expected + 1 < pieces.size()) check(reader.next() && pieces[expected + 1] == reader.text());
  }
  return 0;
}
