// Starting programs. A program starts from an argument vector, without a shell, so blanks, quotes and
// '$' in an argument reach it literally. Only where running the user's own shell command is the job
// does /bin/sh -c run it, with its output captured to a file. Arguments, paths and the command are
// Shift-JIS and cross to UTF-8 at this boundary; one that cannot cross is refused with a message.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

inline constexpr DWORD STILL_ACTIVE = 259;

struct ProcessOptions {
    std::string workFolder;  // empty: the current folder
    std::string inputPath;   // the child's standard input; empty: /dev/null
    std::string outputPath;  // created or truncated for its standard output; empty: ours
    bool errorToOutput = false;  // standard error goes where standard output goes
};

// args[0] names the program: a path, or a name looked up in PATH. The process handle (for
// WaitForSingleObject, GetExitCodeProcess, TerminateProcess, CloseHandle), or null with a message.
HANDLE StartProcess(const std::vector<std::string>& args, const ProcessOptions& options = {},
                    std::string* error = nullptr);
// STILL_ACTIVE while it runs; afterwards its exit status (128 + the signal for a killed one).
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Kills the process and the processes it started in its group.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

struct ShellCommand {
    std::string command;     // the user's command line
    std::string inputPath;   // a Shift-JIS text file fed to the command as UTF-8; empty: none
    std::string outputPath;  // receives standard output and standard error, in Shift-JIS
};
struct ShellResult {
    DWORD exitCode = 0;
    unsigned outputStatus = 0;  // ZK_CONV_* bits of converting the output
};
// Runs the command through /bin/sh -c and waits for it, at most the time given (INFINITE: without
// bound; a command still running then is killed and the call fails). False with a message when it
// cannot be started, the files cannot be written, or the time ran out.
bool RunShellCommand(const ShellCommand& command, DWORD timeoutMs, ShellResult& result,
                     std::string* error = nullptr);
