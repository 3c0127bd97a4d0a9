// Starting programs (process.h): a program from its argument vector, its exit code and its end, and the
// user's shell command through /bin/sh with its text converted from Shift-JIS on the way in and back on
// the way out.
#include "platform/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/handles_internal.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Collects the status of a child whose handle is gone, now when it has ended, else on a thread that
// waits for that one child alone (never for "any child", which would steal other waiters' statuses).
void reapWhenItEnds(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != 0) return;  // collected, or not ours to collect
    try {
        std::thread([pid] {
            int st = 0;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the zombie stays until we exit, as it would have without this.
    }
}

class ProcessObject : public base_internal::KernelObject {
public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) {
        m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd >= 0) fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
    }
    ~ProcessObject() override {
        if (m_pidfd >= 0) close(m_pidfd);
        // A program let go (the desktop's opener, a started copy) is still our child: someone must
        // collect its status, or it stays a zombie for as long as we run.
        if (!m_done) reapWhenItEnds(m_pid);
    }

    DWORD Wait(DWORD timeoutMs) override {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
        int pause = 1;
        for (;;) {
            if (reap()) return WAIT_OBJECT_0;
            int ms = -1;
            if (timeoutMs != INFINITE) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return WAIT_TIMEOUT;
                ms = static_cast<int>(std::min<long long>(left, 1 << 30));
            }
            if (m_pidfd >= 0) {
                pollfd p{m_pidfd, POLLIN, 0};
                poll(&p, 1, ms);
            } else {
                // Without a process descriptor: look again after a short pause.
                std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? pause : std::min(ms, pause)));
                pause = std::min(pause * 2, 20);
            }
        }
    }

    bool exitCode(DWORD& code) {
        if (!reap()) {
            code = STILL_ACTIVE;
            return true;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        code = m_exitCode;
        return true;
    }

    // The signal that ended it, 0 while it runs or when it exited.
    int endSignal() {
        if (!reap()) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signal;
    }

    bool terminate(UINT code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done) return false;
        m_terminateCode = code;
        m_terminated = true;
        kill(-m_pid, SIGKILL);  // the child leads its own group, so this reaches what it started
        kill(m_pid, SIGKILL);
        return true;
    }

    pid_t pid() const { return m_pid; }

private:
    bool reap() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done) return true;
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == 0) return false;
        m_done = true;
        if (r < 0)
            m_exitCode = 255;
        else if (m_terminated)
            m_exitCode = m_terminateCode;
        else if (WIFEXITED(status))
            m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else
            m_exitCode = 128 + static_cast<DWORD>(WTERMSIG(status));
        if (r > 0 && WIFSIGNALED(status)) m_signal = WTERMSIG(status);
        return true;
    }

    pid_t m_pid;
    int m_pidfd = -1;
    std::mutex m_mutex;
    bool m_done = false;
    bool m_terminated = false;
    UINT m_terminateCode = 0;
    DWORD m_exitCode = 0;
    int m_signal = 0;
};

std::shared_ptr<ProcessObject> processOf(HANDLE h) {
    return std::dynamic_pointer_cast<ProcessObject>(base_internal::lookupObject(h));
}

// A spawn with the paths already in the OS form; inputFd and outputFd, when not -1, stand in for the
// input and the output path.
HANDLE spawnOs(const std::vector<std::string>& args, const std::string& workFolder, const std::string& input,
               const std::string& output, bool errorToOutput, std::string* error, int inputFd = -1,
               int outputFd = -1, bool detach = false) {
    if (args.empty() || args[0].empty()) {
        if (error) *error = SjisText("起動するプログラムがありません。");
        return nullptr;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    else if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errorToOutput) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session makes the child the leader of its own group as well, so the group is killed alike.
    posix_spawnattr_setflags(&attr, (detach ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    if (!detach) posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    pid_t pid = 0;
    bool hasSlash = args[0].find('/') != std::string::npos;
    int rc = hasSlash ? posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ)
                      : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) {
            std::string name;
            zk::utf8ToSjis(args[0].data(), args[0].size(), name);
            *error = name + SjisText(" を起動できません。") + " (" + strerrorname_np(rc) + ")";
        }
        return nullptr;
    }
    return base_internal::registerObject(std::make_shared<ProcessObject>(pid));
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The pieces a command's files are converted in: a text of many megabytes never sits in memory whole,
// once or twice over, as fresh memory costs more than the conversion.
constexpr size_t kConvertPiece = size_t{1} << 20;

// Where a piece of Shift-JIS may end: after its last line break, which no character spans, else after
// its last whole character (a lead byte at its end may pair with the next byte), so that the pieces
// convert to the bytes of the whole. 0 when nothing can go yet.
size_t sjisPieceEnd(const char* data, size_t size) {
    if (const void* nl = memrchr(data, '\n', size)) return static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
    size_t i = 0;
    while (i < size) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (!isDBCSLeadByte(b)) {
            ++i;
        } else if (i + 1 == size) {
            break;
        } else {
            i += isDBCSSecondByte(static_cast<unsigned char>(data[i + 1])) ? 2 : 1;
        }
    }
    return i;
}

// The Shift-JIS file `in` as UTF-8 into `out`, piece by piece.
bool convertSjisToUtf8(int in, int out) {
    std::unique_ptr<char[]> buffer(new char[kConvertPiece]);
    std::string utf8;
    size_t held = 0;
    for (;;) {
        const ssize_t n = read(in, buffer.get() + held, kConvertPiece - held);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        const size_t have = held + static_cast<size_t>(n);
        const size_t cut = n == 0 ? have : sjisPieceEnd(buffer.get(), have);
        if (cut > 0) {
            zk::sjisToUtf8(buffer.get(), cut, utf8);
            if (!writeAll(out, utf8)) return false;
        }
        if (n == 0) return true;
        std::memmove(buffer.get(), buffer.get() + cut, have - cut);
        held = have - cut;
    }
}

}  // namespace

HANDLE StartProcess(const std::vector<std::string>& args, const ProcessOptions& options, std::string* error) {
    std::vector<std::string> osArgs;
    for (const std::string& a : args) {
        std::string os;
        if (!SjisToOs(a, os, error)) return nullptr;
        osArgs.push_back(std::move(os));
    }
    std::string work, input, output;
    if ((!options.workFolder.empty() && !SjisToOs(options.workFolder, work, error)) ||
        (!options.inputPath.empty() && !SjisToOs(options.inputPath, input, error)) ||
        (!options.outputPath.empty() && !SjisToOs(options.outputPath, output, error)))
        return nullptr;
    return spawnOs(osArgs, work, input, output, options.errorToOutput, error, -1, -1, options.detach);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto p = processOf(process);
    if (!p || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return p->exitCode(*exitCode) ? TRUE : FALSE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto p = processOf(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return p->terminate(exitCode) ? TRUE : FALSE;
}

DWORD GetProcessId(HANDLE process) {
    auto p = processOf(process);
    return p ? static_cast<DWORD>(p->pid()) : 0;
}

CShellRun::~CShellRun() { Release(); }

void CShellRun::Release() {
    if (m_process) {
        DWORD code = 0;
        if (GetExitCodeProcess(m_process, &code) && code == STILL_ACTIVE) {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, INFINITE);
        }
        CloseHandle(m_process);
        m_process = nullptr;
    }
    if (m_outputFd >= 0) close(m_outputFd);
    m_outputFd = -1;
    if (m_inputFd >= 0) close(m_inputFd);
    m_inputFd = -1;
    for (std::string* path : {&m_inputPath, &m_outputPath}) {
        if (!path->empty()) unlink(path->c_str());
        path->clear();
    }
}

bool CShellRun::Start(const ShellCommand& command, std::string* error) {
    Release();
    m_stopped = false;
    m_command = command;
    std::string osCommand;
    if (!SjisToOs(command.command, osCommand, error)) return false;

    // The command reads and writes UTF-8; the system's files are Shift-JIS.
    if (!command.inputPath.empty()) {
        int fd = OpenFile(command.inputPath, O_RDONLY, 0, error);
        if (fd < 0) return false;
        int in = CreateUniqueTempFile("shell-input-", m_inputPath, error);
        if (in < 0) {
            close(fd);
            Release();
            return false;
        }
        // A failure to read and one to write look alike from here; the message names the file made.
        const bool converted = convertSjisToUtf8(fd, in);
        close(fd);
        if (close(in) != 0 || !converted) {
            if (error) *error = SjisText("一時ファイルに書き込めません。");
            Release();
            return false;
        }
    }
    // The pipes' ends are all ours alone (close-on-exec); the command gets the read end of the input
    // pipe as its standard input, and the write end of the output pipe as its standard output and
    // error. Our ends never block: a full or empty pipe is waited for where a stop can end the wait.
    // Larger pipes let both sides work in fewer, longer turns.
    int inputEnds[2] = {-1, -1};
    if (command.inputPipe && command.inputPath.empty()) {
        if (pipe2(inputEnds, O_CLOEXEC) != 0) {
            if (error) *error = SjisText("コマンドの入力を用意できません。") + " (" + strerrorname_np(errno) + ")";
            Release();
            return false;
        }
        (void)fcntl(inputEnds[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(inputEnds[1], F_SETFL, O_NONBLOCK);
        m_inputFd = inputEnds[1];
    }
    int pipeEnds[2] = {-1, -1};
    if (command.outputPipe) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            if (error) *error = SjisText("コマンドの出力を用意できません。") + " (" + strerrorname_np(errno) + ")";
            if (inputEnds[0] >= 0) close(inputEnds[0]);
            Release();
            return false;
        }
        (void)fcntl(pipeEnds[0], F_SETPIPE_SZ, 1 << 20);
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        m_outputFd = pipeEnds[0];
        m_outputEnded = false;
        m_outputLeft = 0;
        m_readsUnlooked = 0;
    } else {
        m_outputFd = CreateUniqueTempFile("shell-output-", m_outputPath, error);
        if (m_outputFd < 0) {
            if (inputEnds[0] >= 0) close(inputEnds[0]);
            Release();
            return false;
        }
    }
    const int inputFd = command.inputFd >= 0 && command.inputPath.empty() && !command.inputPipe ? command.inputFd
                                                                                                : inputEnds[0];
    m_process = spawnOs({"/bin/sh", "-c", osCommand}, std::string(), m_inputPath, m_outputPath, true, error,
                        inputFd, pipeEnds[1]);
    if (inputEnds[0] >= 0) close(inputEnds[0]);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (!m_process) {
        Release();
        return false;
    }
    return true;
}

ptrdiff_t CShellRun::ReadOutput(char* data, size_t size) {
    if (!m_command.outputPipe || m_outputFd < 0) return -1;
    // Once the command has ended, what it wrote is in the pipe: that much is read, and no more of what
    // it left running, which may hold the pipe open and write on. Whether it has ended is looked at
    // before every wait and after every few reads, which a command writing on never lets wait.
    constexpr unsigned kReadsPerLook = 16;
    for (bool look = m_readsUnlooked >= kReadsPerLook;; look = true) {
        if (m_stopped) return 0;
        DWORD code = 0;
        if (look && !m_outputEnded) {
            m_readsUnlooked = 0;
            if (!GetExitCodeProcess(m_process, &code) || code != STILL_ACTIVE) {
                int waiting = 0;
                if (ioctl(m_outputFd, FIONREAD, &waiting) != 0) waiting = 0;
                m_outputEnded = true;
                m_outputLeft = static_cast<size_t>(std::max(waiting, 0));
            }
        }
        if (m_outputEnded) {
            if (m_outputLeft == 0) return 0;
            size = std::min(size, m_outputLeft);
        }
        const ssize_t n = read(m_outputFd, data, size);
        if (n >= 0) {
            if (m_outputEnded)
                m_outputLeft -= static_cast<size_t>(n);
            else
                ++m_readsUnlooked;
            return n;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return -1;
        if (m_outputEnded) return 0;
        if (!look) continue;
        // Nothing yet: waited for, looking now and then whether the command has ended or was stopped.
        pollfd p{m_outputFd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || (p.revents & POLLHUP)) continue;
        // A command that writes a little at a time would wake the reader for each write, and the two
        // would take turns at every few kilobytes: what it writes gathers for a moment first, so that
        // one read takes much.
        int waiting = 0;
        if (ioctl(m_outputFd, FIONREAD, &waiting) == 0 && waiting < (64 << 10)) {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
}

bool CShellRun::WriteInput(const char* data, size_t size) {
    if (m_inputFd < 0) return false;
    // A command that no longer reads would have the write raise SIGPIPE, whose default ends the
    // program: the signal is blocked on this thread while it writes, and one raised is taken back.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool taken = true;
    while (size > 0) {
        if (m_stopped) {
            taken = false;
            break;
        }
        const ssize_t n = write(m_inputFd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) {
            timespec now{};
            while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
            }
            taken = false;
            break;
        }
        if (n == 0 || errno != EAGAIN) {
            taken = false;
            break;
        }
        // The pipe is full: waited for, looking now and then whether the command has ended, as what it
        // left running may hold its input open without reading it.
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process, &code) || code != STILL_ACTIVE) {
            taken = false;
            break;
        }
        pollfd p{m_inputFd, POLLOUT, 0};
        poll(&p, 1, 50);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return taken;
}

void CShellRun::CloseInput() {
    if (m_inputFd >= 0) close(m_inputFd);
    m_inputFd = -1;
}

void CShellRun::Stop() {
    m_stopped = true;
    if (m_process) TerminateProcess(m_process, 1);
}

bool CShellRun::Finish(ShellResult& result, std::string* error) {
    result = ShellResult{};
    if (!m_process) {
        if (error) *error = SjisText("コマンドは起動されていません。");
        return false;
    }
    WaitForSingleObject(m_process, INFINITE);
    GetExitCodeProcess(m_process, &result.exitCode);
    if (auto p = processOf(m_process)) result.signal = p->endSignal();
    result.stopped = m_stopped;
    CloseHandle(m_process);
    m_process = nullptr;
    if (result.stopped || m_command.outputPipe) {
        Release();
        return true;
    }

    if (lseek(m_outputFd, 0, SEEK_SET) != 0) {
        Release();
        if (error) *error = SjisText("コマンドの出力を読めません。");
        return false;
    }
    int fd = OpenFile(m_command.outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600, error);
    if (fd < 0) {
        Release();
        return false;
    }
    // The output converted piece by piece; the decoder keeps a sequence cut between pieces.
    COutputDecoder decoder;
    std::unique_ptr<char[]> buffer(new char[kConvertPiece]);
    bool read = true, written = true;
    for (;;) {
        const ssize_t n = ::read(m_outputFd, buffer.get(), kConvertPiece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            read = n == 0;
            break;
        }
        if (!writeAll(fd, decoder.Feed(buffer.get(), static_cast<size_t>(n)))) {
            written = false;
            break;
        }
    }
    if (read && written) written = writeAll(fd, decoder.Finish());
    result.outputStatus = decoder.Status();
    Release();
    if (close(fd) != 0) written = false;
    if (!read) {
        if (error) *error = SjisText("コマンドの出力を読めません。");
        return false;
    }
    if (!written && error) *error = SjisText("コマンドの出力を書き込めません: ") + m_command.outputPath;
    return written;
}

bool RunShellCommand(const ShellCommand& command, DWORD timeoutMs, ShellResult& result, std::string* error) {
    result = ShellResult{};
    CShellRun run;
    if (!run.Start(command, error)) return false;
    if (WaitForSingleObject(run.Process(), timeoutMs) != WAIT_OBJECT_0) {
        run.Stop();
        run.Finish(result);
        if (error) *error = SjisText("コマンドが時間内に終わらなかったため、止めました。");
        return false;
    }
    return run.Finish(result, error);
}
