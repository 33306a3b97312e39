#include "hba/shell_pipe.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

// The most bytes one chunk holds: what fgets reads into a buffer of 128.
constexpr size_t kChunkBytes = 127;

struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

}  // namespace

void FlushConsole() {
  std::cout.flush();
  std::fflush(stdout);
}

bool ReadChunks(FILE* stream, const ChunkTaker& take) {
  char chunk[kChunkBytes];
  // Read by hand rather than with fgets, so that the bytes taken from the
  // stream are counted even when a chunk holds a NUL.
  size_t consumed = 0;
  while (consumed < kMaxCommandOutputBytes) {
    const size_t room = std::min(kChunkBytes, kMaxCommandOutputBytes - consumed);
    size_t n = 0;
    int c;
    while (n < room && (c = std::getc(stream)) != EOF) {
      chunk[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    // Nothing read: end of file or a read error; stopping on either keeps a
    // failing stream from being read forever.
    if (n == 0) return true;
    consumed += n;
    if (!take(std::string_view(chunk, n))) return false;
  }
  return false;
}

CommandRead ReadCommandOutput(const std::string& command, const ChunkTaker& take) {
  FlushConsole();
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) return CommandRead::kNoPipe;
  return ReadChunks(pipe.get(), take) ? CommandRead::kAtEnd : CommandRead::kCut;
}

std::optional<std::vector<std::string>> ReadCommandLines(const std::string& command) {
  std::vector<std::string> lines;
  // The line being read, built from its chunks (its buffer may hold up to
  // twice its bytes while it grows); each whole line is copied out at its
  // own size, and this buffer serves the next.
  std::string line;
  size_t held = 0;
  const CommandRead read = ReadCommandOutput(command, [&](std::string_view chunk) {
    const size_t cost = chunk.size() + (line.empty() ? kLineBookkeepingBytes : 0);
    if (cost > kMaxCommandOutputBytes - held) return false;
    held += cost;
    line.append(chunk);
    if (line.back() == '\n') {
      lines.emplace_back(line);
      line.clear();
    }
    return true;
  });
  if (read == CommandRead::kNoPipe) return std::nullopt;
  // A last line without a newline is whole only when the output ended there.
  if (read == CommandRead::kAtEnd && !line.empty()) lines.push_back(std::move(line));
  return lines;
}
