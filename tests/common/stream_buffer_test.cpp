// The streams that openOrExit opens hold 64 KiB before the first write call,
// in every mode, and again after a stream at the same address was closed.
#include "stream_buffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "frame.h"
#include "run.h"

namespace {

long sizeOnDisk(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(StreamBuffer, StreamsHold64KiBBeforeTheyWrite) {
  testsupport::TempDir dir;
  const std::string chunk(1000, 'x');
  for (const char* mode : {"wt", "at", "at"}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.file("out.k");
    const long before = sizeOnDisk(path) < 0 ? 0 : sizeOnDisk(path);
    FILE* out = frame::openOrExit(path.c_str(), mode);
    // 65 writes of 1000 bytes: the first 65,000 stay in the buffer (a 4 KiB
    // buffer would have passed most of them on), the 66th fills it.
    for (int i = 0; i < 65; ++i) std::fputs(chunk.c_str(), out);
    EXPECT_EQ(sizeOnDisk(path), before);
    std::fputs(chunk.c_str(), out);
    EXPECT_EQ(sizeOnDisk(path), before + static_cast<long>(frame::kStreamBufferSize));
    std::fclose(out);
    EXPECT_EQ(sizeOnDisk(path), before + 66000);
  }
  EXPECT_EQ(dir.read("out.k").size(), 3u * 66000u);
}

TEST(StreamBuffer, ReadsThrough64KiBBuffers) {
  testsupport::TempDir dir;
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("in.k", text);
  // Two inputs at once and one after another: each reads the file whole.
  for (int round = 0; round < 3; ++round) {
    FILE* a = frame::openOrExit(dir.file("in.k").c_str(), "rt");
    FILE* b = frame::openOrExit(dir.file("in.k").c_str(), "rt");
    std::string gotA, gotB;
    char line[64];
    while (std::fgets(line, sizeof line, a) != nullptr) {
      gotA += line;
      if (std::fgets(line, sizeof line, b) != nullptr) gotB += line;
    }
    std::fclose(b);
    std::fclose(a);
    EXPECT_TRUE(gotA == text);
    EXPECT_TRUE(gotB == text);
  }
}

}  // namespace
