// Starting programs. A program starts from an argument vector, without a shell, so blanks, quotes and
// '$' in an argument reach it literally. Only where running the user's own shell command is the job
// does /bin/sh -c run it, its input and output through files or pipes. Arguments, paths and the command are
// Shift-JIS and cross to UTF-8 at this boundary; one that cannot cross is refused with a message.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/types.h"

inline constexpr DWORD STILL_ACTIVE = 259;

struct ProcessOptions {
    std::string workFolder;  // empty: the current folder
    std::string inputPath;   // the child's standard input; empty: /dev/null
    std::string outputPath;  // created or truncated for its standard output; empty: ours
    bool errorToOutput = false;  // standard error goes where standard output goes
    // A session of its own, away from our terminal: a program that outlives its start (a browser)
    // neither reads nor stops with the terminal the editor was started from.
    bool detach = false;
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
    // In place of inputPath: a pipe written through CShellRun::WriteInput while the command runs, in
    // UTF-8: a filter converts its lines once, as the command takes them, with no file between.
    bool inputPipe = false;
    // In place of both: an open file of the caller's, already in UTF-8, that the command reads as its
    // standard input from the file's offset on (a regular file lets a command size its reading by
    // it, as a sort does to sort in memory rather than through files of its own).
    int inputFd = -1;
    // In place of outputPath: a pipe read through CShellRun::ReadOutput while the command writes it, in
    // UTF-8: the output is converted once, as it comes rather than after the command ends, straight
    // into lines for a document or for the Output window.
    bool outputPipe = false;
};
struct ShellResult {
    DWORD exitCode = 0;
    int signal = 0;             // the signal that ended the command (0: it exited), ours or another's
    bool stopped = false;       // ended by CShellRun::Stop or by running out of time
    unsigned outputStatus = 0;  // ZK_CONV_* bits of converting the output (not with outputPipe)
};

// One shell command split into its start and its finish, so that the caller waits its own way (a loop
// that keeps the windows painted and looks for a stop) and can stop it. Without pipes, the command's
// own files (its UTF-8 input and output) are unique 0600 files made exclusively in the private
// temporary folder and removed when the run ends, however it ends. Not copyable; one thread drives it,
// any thread may wait on Process(), one may write the input pipe and one read the output pipe.
class CShellRun {
public:
    CShellRun() = default;
    // A command still running is killed with its group; the files go.
    ~CShellRun();
    CShellRun(const CShellRun&) = delete;
    CShellRun& operator=(const CShellRun&) = delete;

    // Starts /bin/sh -c with the command; false with a message when the command or its input cannot
    // cross into UTF-8, a file cannot be made or the shell cannot be started.
    bool Start(const ShellCommand& command, std::string* error = nullptr);
    // The running command (WaitForSingleObject); null before a start and after the finish.
    HANDLE Process() const { return m_process; }
    // Kills the command and every process of its group; any thread.
    void Stop();
    // With outputPipe, from one thread until it gives 0, before Finish: up to `size` bytes of the
    // output, waiting for them. 0 at its end: the output closed, the command stopped, or the command
    // ended and what it had written is read (what it left running may hold the output open); -1 when
    // the read failed.
    ptrdiff_t ReadOutput(char* data, size_t size);
    // With inputPipe, from one thread: writes the bytes to the command's input, waiting while the pipe
    // is full. False once the command takes no more: it closed its input or ended (what it left running
    // is not fed), or it was stopped; the rest is then not for it. Never raises SIGPIPE.
    bool WriteInput(const char* data, size_t size);
    // With inputPipe, from the thread that writes: the input ends, and the command reads its end.
    void CloseInput();
    // After the process has ended (it is waited for here otherwise): the status, and the output
    // converted into the command's outputPath (with outputPipe, read before). False with a message
    // when the output cannot be read or written; a stopped command reports stopped and writes nothing.
    bool Finish(ShellResult& result, std::string* error = nullptr);

private:
    void Release();
    ShellCommand m_command;
    HANDLE m_process = nullptr;
    std::string m_inputPath, m_outputPath;  // OS form; removed by Release
    int m_outputFd = -1;  // the output file, or the read end of the output pipe
    int m_inputFd = -1;   // the write end of the input pipe
    bool m_outputEnded = false;  // the command has ended: only m_outputLeft bytes more are read
    size_t m_outputLeft = 0;
    unsigned m_readsUnlooked = 0;  // reads since it was last looked whether the command has ended
    std::atomic<bool> m_stopped{false};
};
// Runs the command through /bin/sh -c and waits for it, at most the time given (INFINITE: without
// bound; a command still running then is killed and the call fails). False with a message when it
// cannot be started, the files cannot be written, or the time ran out.
bool RunShellCommand(const ShellCommand& command, DWORD timeoutMs, ShellResult& result,
                     std::string* error = nullptr);
