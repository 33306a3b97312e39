// The component core's commands: RunCommand collects a command's standard
// output through the shell pipe it shares with the discovery layer
// (hba/shell_pipe.h, which also holds the bound on what is read), RunShell
// runs a command for its effect. Both write out the program's pending
// console text before the command starts.
#ifndef ZRN_CORE_RUN_COMMAND_H_
#define ZRN_CORE_RUN_COMMAND_H_

#include <cstdio>
#include <string>

#include "hba/shell_pipe.h"

// Runs the command through the shell and returns everything it wrote to
// standard output, newlines included, read in chunks of at most 127 bytes,
// each taken up to its first NUL; its standard error is not captured and its
// exit status is not looked at. "ERROR" when the pipe cannot be opened.
// Reading stops at end of file, at a read error, or once
// kMaxCommandOutputBytes bytes were read; what comes after is not read.
[[nodiscard]] std::string RunCommand(const std::string& command);

// Everything left in the stream as RunCommand reads a command's output:
// chunks of at most 127 bytes, each taken up to its first NUL, up to end of
// file, a read error or kMaxCommandOutputBytes bytes read.
[[nodiscard]] std::string ReadStream(FILE* stream);

// Runs the command through the shell (system) and returns its raw wait
// status; bits 8 to 15 hold the command's exit code.
int RunShell(const std::string& command);

// The exit code in a status from RunShell: bits 8 to 15 when the command
// exited; 128 plus the signal number when a signal ended it (as shells report
// it), so a killed command never reads as a success; 255 for -1, the status
// of a shell that could not be started.
[[nodiscard]] int ToolExitCode(int status);

#endif  // ZRN_CORE_RUN_COMMAND_H_
