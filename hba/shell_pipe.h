// The one place that runs a shell command with a read pipe and reads its
// output: the discovery layer's sysfs pipelines (ReadCommandLines) and the
// component core's RunCommand both go through ReadCommandOutput, so every
// command's output is read with the one bound below and the console is
// written out before every command in one place. It lives in this layer
// because the core builds on it and this layer calls nothing in the core.
// It does not capture standard error or look at exit statuses; the core runs
// commands for their effect (system) itself.
#ifndef ZRN_HBA_SHELL_PIPE_H_
#define ZRN_HBA_SHELL_PIPE_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one command's output may take: bytes read, and for output kept as
// lines, bytes plus each line's bookkeeping. find prints a few dozen paths,
// cat two lines, wc one, the Emulex query a line per adapter and a release
// file one line, so 16 MiB is far above any real output; it keeps a command
// that never stops printing (a sysfs file that is /dev/zero, a looping tool)
// from holding the run or its memory. A read holds a small multiple of it at
// most: a text grows by doubling, and while it grows the old buffer and the
// new are held at once.
constexpr size_t kMaxCommandOutputBytes = size_t{16} << 20;

// Writes out the console text the program still buffers, in the C++ stream
// and the C stream alike. Text that waits in the program's buffer would show
// only after the command ends, or never when the run is killed during it (a
// flash tool runs for minutes), so every command is started after this.
void FlushConsole();

// Takes one chunk of a stream; returning false stops the reading.
using ChunkTaker = std::function<bool(std::string_view chunk)>;

// Hands `take` the stream's bytes in chunks as fgets reads them: at most 127
// bytes, ending after a newline where one comes first; NUL bytes are passed
// on like any other. Stops at end of file, at a read error, when `take`
// declines, or once kMaxCommandOutputBytes bytes were read (the chunk that
// reaches the bound ends at it). True when it stopped at end of file or a
// read error, so everything the stream held was taken.
bool ReadChunks(FILE* stream, const ChunkTaker& take);

// How reading a command's output ended.
enum class CommandRead {
  kNoPipe,  // the pipe could not be opened: nothing was read
  kAtEnd,   // the output was read to its end (or to a read error)
  kCut,     // reading stopped at the bound or because the taker declined
};

// Writes out the console, runs the command through the shell with a read
// pipe (popen, "r"), hands its standard output to ReadChunks and closes the
// pipe before returning. Output left when the reading stops is never read:
// closing the pipe ends the writer at its next write with SIGPIPE (the
// commands start with its default disposition), and pclose waits for the
// shell. A writer that ignored the signal would get EPIPE instead; cat,
// grep, wc and find exit on that too, so pclose does not wait on them.
[[nodiscard]] CommandRead ReadCommandOutput(const std::string& command, const ChunkTaker& take);

// What holding one line costs beyond its bytes: its string in the vector,
// as much again of room the vector's growth may leave unused, and the
// allocator's header and rounding on the line's own block. Charged with the
// line's bytes against kMaxCommandOutputBytes, so that output of millions of
// short lines holds no more than output of a few long ones (16 MiB of
// newlines as bare strings would hold over 512 MB).
constexpr size_t kLineBookkeepingBytes = 2 * sizeof(std::string) + 32;

// The command's output lines, each with its newline where the output had
// one; nullopt when the pipe cannot be opened. Lines are taken while their
// bytes plus kLineBookkeepingBytes each stay within kMaxCommandOutputBytes;
// the line that would pass it is not read to its end and neither it nor
// anything after it comes back, so every line returned is whole. The pipe is
// closed before this returns.
[[nodiscard]] std::optional<std::vector<std::string>> ReadCommandLines(const std::string& command);

#endif  // ZRN_HBA_SHELL_PIPE_H_
