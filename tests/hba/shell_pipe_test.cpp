// The shell pipe every command's output is read through: the bounded chunk
// reader on streams of known content, and ReadCommandLines on real commands,
// up to and past the bound.
#include "hba/shell_pipe.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "hba/sysfs_pci.h"

namespace {

constexpr size_t kBound = kMaxCommandOutputBytes;

// A stream holding `content`, read from its start.
FILE* StreamOf(const std::string& content) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  std::fwrite(content.data(), 1, content.size(), stream);
  std::rewind(stream);
  return stream;
}

// Every chunk ReadChunks hands over, the one declined included.
struct Chunks {
  std::vector<std::string> seen;
  bool at_end = false;
};

// Reads the stream with a taker that declines the chunk numbered
// `decline_at` (counting from 0; never when negative).
Chunks ReadAll(FILE* stream, int decline_at = -1) {
  Chunks chunks;
  chunks.at_end = ReadChunks(stream, [&](std::string_view chunk) {
    chunks.seen.emplace_back(chunk);
    return static_cast<int>(chunks.seen.size()) - 1 != decline_at;
  });
  return chunks;
}

TEST(ReadChunks, ChunksAsFgetsReadsThem) {
  const std::string x127(127, 'x');
  const struct {
    const char* what;
    std::string input;
    int decline_at;
    std::vector<std::string> chunks;
    bool at_end;
  } kCases[] = {
      {"nothing", "", -1, {}, true},
      {"lines", "one\ntwo\n", -1, {"one\n", "two\n"}, true},
      {"last line without a newline", "a\nb", -1, {"a\n", "b"}, true},
      {"a line longer than a chunk",
       std::string(300, 'x') + "\n",
       -1,
       {x127, x127, std::string(46, 'x') + "\n"},
       true},
      {"NUL bytes are passed on",
       std::string("a\0b\n\0", 5),
       -1,
       {std::string("a\0b\n", 4), std::string(1, '\0')},
       true},
      {"the taker declines", "1\n2\n3\n", 1, {"1\n", "2\n"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FILE* stream = StreamOf(c.input);
    ASSERT_NE(stream, nullptr);
    const Chunks read = ReadAll(stream, c.decline_at);
    std::fclose(stream);
    EXPECT_EQ(read.seen, c.chunks);
    EXPECT_EQ(read.at_end, c.at_end);
  }
}

// At most the bound is read, whatever the stream holds: the chunk that
// reaches it ends there (kBound is 8 past a multiple of 127), and a stream
// of exactly the bound is left without its end being seen.
TEST(ReadChunks, ReadsAtMostTheBound) {
  static_assert(kBound % 127 == 8, "the last chunk below is cut to 8 bytes");
  const struct {
    const char* what;
    size_t size;  // of a stream of 'x'; 0 for /dev/zero
    size_t taken, last_chunk;
    bool at_end;
  } kCases[] = {
      {"one byte short", kBound - 1, kBound - 1, 7, true},
      {"exactly the bound", kBound, kBound, 8, false},
      {"one byte past", kBound + 1, kBound, 8, false},
      {"never ends", 0, kBound, 8, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FILE* stream = c.size == 0 ? std::fopen("/dev/zero", "r") : StreamOf(std::string(c.size, 'x'));
    ASSERT_NE(stream, nullptr);
    size_t taken = 0, last = 0;
    const bool at_end = ReadChunks(stream, [&](std::string_view chunk) {
      taken += chunk.size();
      last = chunk.size();
      return true;
    });
    std::fclose(stream);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(last, c.last_chunk);
    EXPECT_EQ(at_end, c.at_end);
  }
}

// Ordinary output comes back as getline gives it: each line whole with its
// newline, NUL bytes kept, a last line without a newline as it is.
TEST(ReadCommandLines, GivesEveryLineWhole) {
  const std::string longLine(300, 'x');
  const struct {
    std::string command;
    std::vector<std::string> lines;
  } kCases[] = {
      {"true", {}},
      {"printf 'one\\ntwo\\n'", {"one\n", "two\n"}},
      {"printf 'no newline'", {"no newline"}},
      {"printf '\\n\\n'", {"\n", "\n"}},
      {"printf '%s\\n' " + longLine, {longLine + "\n"}},
      {"printf 'a\\0b\\nc'", {std::string("a\0b\n", 4), "c"}},
      {"echo out; exit 5", {"out\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    const auto lines = ReadCommandLines(c.command);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, c.lines);
  }
}

// Each line costs its bytes plus kLineBookkeepingBytes; lines of
// kLineBytes cost 128 each, so kFit of them fill the bound exactly.
constexpr size_t kLineBytes = 128 - kLineBookkeepingBytes;
static_assert(kLineBookkeepingBytes < 127, "a line of the tests below holds a character");
constexpr size_t kFit = kBound / 128;
static_assert(kBound % 128 == 0, "kFit lines fill the bound exactly");

// The shell's command for `count` lines of kLineBytes.
std::string FullLines(size_t count) {
  return "yes " + std::string(kLineBytes - 1, 'a') + " | head -n " + std::to_string(count);
}

TEST(ReadCommandLines, StopsBeforeTheLineThatPassesTheBound) {
  const std::string full = std::string(kLineBytes - 1, 'a') + "\n";
  const struct {
    const char* what;
    std::string command;
    size_t count;
    std::string last;
  } kCases[] = {
      {"exactly the bound", FullLines(kFit), kFit, full},
      {"one line past", FullLines(kFit + 1), kFit, full},
      {"one byte past", "{ " + FullLines(kFit) + "; printf x; }", kFit, full},
      {"a line across the bound", "{ " + FullLines(kFit - 1) + "; printf '%0200d\\n' 0; }",
       kFit - 1, full},
      {"a last line without a newline inside it", "{ " + FullLines(kFit - 1) + "; printf tail; }",
       kFit, "tail"},
      {"newlines that never end", "yes ''", kBound / (1 + kLineBookkeepingBytes), "\n"},
      {"one line that never ends", "cat /dev/zero", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto lines = ReadCommandLines(c.command);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size(), c.count);
    if (!lines->empty()) {
      EXPECT_EQ(lines->back(), c.last);
    }
  }
}

// A size from /proc/self/status in KiB ("VmHWM:", the most memory the
// process has held at once since ResetPeakMemory; "VmRSS:", what it holds
// now); 0 when the system does not say.
long StatusKib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == name) {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Output that never ends, as millions of lines or as one, ends at the
// bound's memory: far less than bare strings for 16 MiB of newlines would
// take (over 512 MB), and far less than an unbounded read (all there is).
TEST(ReadCommandLines, OutputThatNeverEndsHoldsTheBoundsMemory) {
  for (const char* command : {"yes ''", "cat /dev/zero"}) {
    SCOPED_TRACE(command);
    // Memory the allocator keeps from earlier tests goes back first, so
    // that what this read takes shows in the peak.
    malloc_trim(0);
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak memory cannot be reset";
    const long before = StatusKib("VmRSS:");
    const auto lines = ReadCommandLines(command);
    ASSERT_TRUE(lines.has_value());
    const long grown = StatusKib("VmHWM:") - before;
    EXPECT_LT(grown, 256 << 10);
  }
}

// No descriptor is left for the pipe: nothing runs, and each reader says so
// in its own way. (A command runs first: under UndefinedBehaviorSanitizer
// the first check of the console stream's type opens a pipe of its own.)
TEST(ReadCommandOutput, PipeThatCannotBeOpened) {
  ASSERT_EQ(ReadCommandLines("echo x"), std::vector<std::string>{"x\n"});
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const struct rlimit none = {0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  bool taken = false;
  const CommandRead read = ReadCommandOutput("echo x", [&](std::string_view) {
    taken = true;
    return true;
  });
  const auto lines = ReadCommandLines("echo x");
  const std::string id = FindSysfsPciId(0, 0x05, 0, 0x1077, 0x015d);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(read, CommandRead::kNoPipe);
  EXPECT_FALSE(taken);
  EXPECT_EQ(lines, std::nullopt);
  EXPECT_EQ(id, "N/A");
}

// Console text written before a pipeline starts is already out when it
// runs: the pipeline reads the file standard output goes to and finds it.
TEST(ReadCommandOutput, PendingConsoleTextIsWrittenBeforeThePipelineRuns) {
  char path[] = "/tmp/zrn_console_XXXXXX";
  const int console = mkstemp(path);
  ASSERT_GE(console, 0);
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(console, 1), 1);
  close(console);
  std::cout << "Performing discovery...";
  const auto lines = ReadCommandLines(std::string("cat ") + path);
  std::cout.flush();
  std::fflush(stdout);
  ASSERT_EQ(dup2(saved, 1), 1);
  close(saved);
  unlink(path);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, std::vector<std::string>{"Performing discovery..."});
}

}  // namespace
