#include "node_list.h"

#include <cctype>
#include <new>

#include "deck.h"

namespace domeflat {

int NodeList::init(FILE* stream) {
  file = stream;
  count = current = rangeEnd = 0;
  refused = false;
  deck::LineReader reader(file);
  long position = std::ftell(file);
  if (!reader.next()) {
    std::printf("Failed to read first line of fnodes file\n");
    refused = reader.failed();
    return -1;
  }
  int value = 0;
  while (std::sscanf(reader.text(), "%d", &value) != 1) {
    position = std::ftell(file);
    if (!reader.next()) {
      std::printf("Reached end of fnodes file before finding a node\n");
      refused = reader.failed();
      return -2;
    }
  }
  std::fseek(file, position, SEEK_SET);
  return 0;
}

// One white-space separated token of any length, as "%s" reads it.
bool NodeList::readToken(std::string& word) {
  word.clear();
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c)) c = std::fgetc(file);
  while (c != EOF && !std::isspace(c)) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  // A read error is no end of the list: the indexes behind it are unknown.
  if (c == EOF && std::ferror(file) != 0) {
    refused = true;
    return false;
  }
  return !word.empty();
}

int NodeList::next() {
  if (refused) return 0;
  if (current != rangeEnd) {
    ++current;
    ++count;
    return current;
  }
  std::string word;
  do {
    bool got = false;
    try {
      got = readToken(word);
    } catch (const std::bad_alloc&) {
      // A token grows with the file; one that does not fit ends the list.
      std::printf("Not enough memory for an entry of the node list\n");
      refused = true;
    }
    if (!got) {
      // The end keeps rangeEnd: a later call counts on from 1 towards it.
      current = 0;
      if (refused) rangeEnd = 0;
      return 0;
    }
  } while (std::sscanf(word.c_str(), " %d", &current) != 1);
  rangeEnd = current;
  char garbage = 0;
  std::sscanf(word.c_str(), "%d%c%d", &current, &garbage, &rangeEnd);
  if (rangeEnd < current) {
    std::printf("Range %s in the node list runs downward\n", word.c_str());
    current = rangeEnd = 0;
    refused = true;
    return 0;
  }
  ++count;
  return current;
}

WantedNumbers::WantedNumbers(FILE* list, int start)
    : useList_(list != nullptr), start_(start), wanted_(start) {
  if (useList_) {
    list_.init(list);
    wanted_ = static_cast<long long>(list_.next()) + start_ - 1;
  }
}

bool WantedNumbers::advance() {
  if (!useList_) {
    ++wanted_;
    return true;
  }
  wanted_ = static_cast<long long>(list_.next()) + start_ - 1;
  return !list_.refused;
}

}  // namespace domeflat
