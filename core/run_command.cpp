#include "core/run_command.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

namespace {

// Takes each chunk into `text` up to its first NUL: a NUL ends its chunk's
// text (the rest of that chunk is lost), not the reading.
ChunkTaker AppendUpToNul(std::string* text) {
  return [text](std::string_view chunk) {
    text->append(chunk.data(), strnlen(chunk.data(), chunk.size()));
    return true;
  };
}

}  // namespace

std::string RunCommand(const std::string& command) {
  std::string output;
  if (ReadCommandOutput(command, AppendUpToNul(&output)) == CommandRead::kNoPipe) return "ERROR";
  return output;
}

std::string ReadStream(FILE* stream) {
  std::string output;
  ReadChunks(stream, AppendUpToNul(&output));
  return output;
}

int RunShell(const std::string& command) {
  FlushConsole();
  return std::system(command.c_str());
}

int ToolExitCode(int status) {
  if (status == -1) return 255;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return (status >> 8) & 0xff;
}
