// Starting programs from argument vectors, shell commands with captured output, waits, no descriptor
// of ours reaching a started program, and no program let go left a zombie.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/base/window.h"
#include "test_support.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string outputPath(const char* name) { return testsupport::TestRoot() + "/" + name; }

// Runs the helper with its output in a file and returns the output.
std::string runHelper(const std::vector<std::string>& args, DWORD* exitCode = nullptr) {
    std::vector<std::string> argv{SPAWN_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.outputPath = outputPath("helper.out");
    std::string error;
    HANDLE p = StartProcess(argv, options, &error);
    EXPECT_NE(p, nullptr) << error;
    if (!p) return {};
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(p, &code);
    if (exitCode) *exitCode = code;
    CloseHandle(p);
    return slurp(options.outputPath);
}

std::string hexOf(const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

TEST(Process, ArgumentsReachTheProgramLiterally) {
    struct Case {
        std::string sjis;
        std::string utf8;
    };
    const Case kCases[] = {
        {"two words", "two words"},
        {"\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"$HOME `id` $(id) ;|&>", "$HOME `id` $(id) ;|&>"},
        {"back\\slash*?", "back\\slash*?"},
        {"\x93\xfa\x96\x7b\x8c\xea \x83\x74\x83\x40\x83\x43\x83\x8b" /* 日本語 ファイル */,
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab"},
        {"", ""},
    };
    std::vector<std::string> args{"args"};
    std::string expected;
    for (const Case& c : kCases) {
        args.push_back(c.sjis);
        expected += hexOf(c.utf8) + "\n";
    }
    EXPECT_EQ(runHelper(args), expected + "end\n");
}

TEST(Process, AnArgumentThatCannotCrossIsRefusedWithAMessage) {
    std::string error;
    // 0x8790 is a duplicate code: it would come back as 0x81E0, another name.
    EXPECT_EQ(StartProcess({SPAWN_HELPER, "args", "\x87\x90"}, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(StartProcess({"/no/such/program"}, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(Process, WaitsWithAndWithoutATimeOut) {
    DWORD code = 0;
    runHelper({"exit", "3"}, &code);
    EXPECT_EQ(code, 3u);

    HANDLE p = StartProcess({SPAWN_HELPER, "pause"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WaitForSingleObject(p, 10), WAIT_TIMEOUT);
    ASSERT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(p, 9));
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(TerminateProcess(p, 1)) << "it has ended";
    CloseHandle(p);
    EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_FAILED);
}

TEST(Process, AStartedProgramHoldsNoDescriptorOfOurs) {
    // What the test program itself inherited (from ctest, say) is not ours to close.
    std::string inherited = runHelper({"fds"});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12", &key), ERROR_SUCCESS);
    HANDLE mutex = CreateMutex(nullptr, TRUE, "zukaDocMgr_mutex");
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "ZukaScript_source");
    HWND hwnd = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });  // socket, queue
    std::string temp;
    int fd = CreateUniqueTempFile("probe", temp);
    ASSERT_TRUE(mutex && mapping && hwnd && fd >= 0);
    EXPECT_EQ(runHelper({"fds"}), inherited);
    close(fd);
    DestroyWindowHandle(hwnd);
    CloseHandle(mapping);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    RegCloseKey(key);
}

// Its process, its group and its session as /proc tells them: "pid pgrp session".
std::string groupAndSession(bool detach) {
    ProcessOptions options;
    options.outputPath = outputPath("session.out");
    options.detach = detach;
    std::string error;
    HANDLE p = StartProcess({"/bin/sh", "-c", "read -r a b c d e f g < /proc/$$/stat; echo \"$a $e $f\""}, options,
                            &error);
    EXPECT_NE(p, nullptr) << error;
    if (!p) return {};
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    CloseHandle(p);
    return slurp(options.outputPath);
}

TEST(Process, ADetachedProgramHasASessionOfItsOwn) {
    std::istringstream detached(groupAndSession(true));
    long pid = 0, group = 0, session = 0;
    ASSERT_TRUE(detached >> pid >> group >> session);
    EXPECT_EQ(group, pid);
    EXPECT_EQ(session, pid) << "away from our terminal";
    std::istringstream attached(groupAndSession(false));
    ASSERT_TRUE(attached >> pid >> group >> session);
    EXPECT_EQ(group, pid) << "a group of its own, as ever";
    EXPECT_EQ(session, static_cast<long>(getsid(0)));

    // Stopping one still stops its group.
    ProcessOptions options;
    options.detach = true;
    HANDLE p = StartProcess({SPAWN_HELPER, "pause"}, options);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WaitForSingleObject(p, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(p, 9));
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    CloseHandle(p);
}

TEST(Process, AShellCommandRunsThroughShWithItsOutputCapturedInShiftJis) {
    std::string error;
    std::string input;
    int in = CreateFixedTempFile("zukaShell.inp", input, &error);
    ASSERT_GE(in, 0) << error;
    const std::string lines = "\x82\xa4\n\x82\xa0\n" /* う あ */;
    ASSERT_EQ(write(in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(in);
    std::string inputSjis, outputSjis;
    ASSERT_TRUE(OsToSjis(input, inputSjis));
    ASSERT_TRUE(OsToSjis(outputPath("zukaShell.tmp"), outputSjis));

    ShellCommand command;
    command.command = "printf '%s\\n' \x93\xfa\x96\x7b; LC_ALL=C.UTF-8 sort; echo err >&2; exit 4" /* 日本 */;
    command.inputPath = inputSjis;
    command.outputPath = outputSjis;
    ShellResult result;
    ASSERT_TRUE(RunShellCommand(command, INFINITE, result, &error)) << error;
    EXPECT_EQ(result.exitCode, 4u);
    EXPECT_EQ(result.outputStatus, 0u);
    EXPECT_EQ(slurp(outputPath("zukaShell.tmp")), "\x93\xfa\x96\x7b\n\x82\xa0\n\x82\xa4\nerr\n" /* 日本 あ う */);

    // Output no code page 932 character can carry is reported, never dropped silently.
    command = ShellCommand{"printf '\\360\\237\\230\\200'", "", outputSjis};
    ASSERT_TRUE(RunShellCommand(command, INFINITE, result, &error)) << error;
    EXPECT_NE(result.outputStatus & 2u, 0u);
    EXPECT_EQ(slurp(outputPath("zukaShell.tmp")), "?");
}

// A text of several megabytes crosses both ways in pieces: characters cut by a piece's end, in a line
// longer than a piece and in lines after it, arrive whole. The command is given what iconv makes of the
// text, and its output (the same UTF-8 back) returns as the very bytes of the text.
TEST(Process, ALargeTextCrossesBothWaysByteForByte) {
    std::string text = "x";
    for (int i = 0; i < 700000; ++i) text += "\x82\xa0";  // あ, an odd offset so that pairs cross 1 MiB
    text += "\n";
    for (int i = 0; i < 300000; ++i) text += "yz\x93\xfa\x96\x7b\n";  // 日本
    text += "\x81\x60 \xb1\xb2 end";  // ～ and half-width kana, no final line break
    std::string error, inputSjis, outputSjis, copySjis;
    const std::string input = outputPath("large.sjis"), copy = outputPath("large.copy"),
                      expected = outputPath("large.expected");
    {
        std::ofstream out(input, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(std::system(("iconv -f CP932 -t UTF-8 '" + input + "' > '" + expected + "'").c_str()), 0);
    ASSERT_TRUE(OsToSjis(input, inputSjis));
    ASSERT_TRUE(OsToSjis(outputPath("large.out"), outputSjis));
    ASSERT_TRUE(OsToSjis(copy, copySjis));
    ShellCommand command{"tee '" + copySjis + "'", inputSjis, outputSjis};
    ShellResult result;
    ASSERT_TRUE(RunShellCommand(command, INFINITE, result, &error)) << error;
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.outputStatus & 2u, 0u);
    const std::string given = slurp(copy);
    EXPECT_TRUE(given == slurp(expected)) << "the command's input differs from iconv's, " << given.size() << " bytes";
    const std::string back = slurp(outputPath("large.out"));
    EXPECT_TRUE(back == text) << back.size() << " bytes back of " << text.size();
}

// An output pipe is read while the command writes it, several times its capacity, errors among it.
// The reading ends with the command: what it left running may hold the pipe open, quiet or writing on,
// and only what the command had written is read; a stopped command ends it too.
TEST(Process, AnOutputPipeIsReadWhileTheCommandWritesAndEndsWithTheCommand) {
    std::string large;
    for (int i = 0; large.size() < (size_t{6} << 20); ++i) large += "line " + std::to_string(i) + "\n";
    {
        std::ofstream out(outputPath("pipe.in"), std::ios::binary);
        out << large;
    }
    struct Case {
        std::string command;
        std::string output;  // what is read; for "yes", its lines as long as it ran
        bool stop;
    } const cases[] = {
        {"cat '" + outputPath("pipe.in") + "'; echo e >&2; exit 3", large + "e\n", false},
        {"(sleep 30) & echo done", "done\n", false},
        {"yes & sleep 0.2; exit 0", "", false},
        {"echo started; sleep 30", "started\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ShellCommand command;
        ASSERT_TRUE(OsToSjis(c.command, command.command));
        command.outputPipe = true;
        CShellRun run;
        std::string error;
        ASSERT_TRUE(run.Start(command, &error)) << error;
        const pid_t group = static_cast<pid_t>(GetProcessId(run.Process()));
        const auto start = std::chrono::steady_clock::now();
        std::string read;
        char buffer[70000];
        for (std::ptrdiff_t n; (n = run.ReadOutput(buffer, sizeof buffer)) != 0;) {
            ASSERT_GT(n, 0);
            read.append(buffer, static_cast<size_t>(n));
            if (c.stop && read == c.output) run.Stop();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        ShellResult result;
        ASSERT_TRUE(run.Finish(result, &error)) << error;
        kill(-group, SIGKILL);  // what it left running
        EXPECT_EQ(result.stopped, c.stop);
        if (c.command.rfind("yes", 0) == 0) {
            EXPECT_EQ(read.find_first_not_of("y\n"), std::string::npos);
        } else {
            EXPECT_TRUE(read == c.output) << read.size() << " bytes read";
        }
        if (c.command.rfind("cat", 0) == 0) EXPECT_EQ(result.exitCode, 3u);
    }
}

// An input pipe is written while the command reads it, many times its capacity, and its output read
// meanwhile. The writing ends at once, without SIGPIPE (whose default would end this program), when
// the command takes no more: it ended without reading, it closed its input and wrote on, it ended
// leaving a process that holds its input unread, or it was stopped while the pipe was full.
TEST(Process, AnInputPipeIsWrittenWhileTheCommandReadsAndEndsWhenItTakesNoMore) {
    std::string large;
    for (int i = 0; large.size() < (size_t{8} << 20); ++i) large += "input " + std::to_string(i) + "\n";
    struct Case {
        std::string command;
        bool takesAll;
        bool stopAfterOutput;  // stop the command once it has written its output
        std::string output;
    } const cases[] = {
        {"wc -c", true, false, std::to_string(large.size()) + "\n"},
        {"echo quick; exit 2", false, false, "quick\n"},
        {"exec 0<&-; echo closed; exec sleep 30", false, true, "closed\n"},
        {"exec 3<&0; sleep 1000 <&3 & echo left", false, false, "left\n"},
        {"echo started; exec sleep 30", false, true, "started\n"},
    };
    // The test environment ignores SIGPIPE; the program does not.
    const auto before = signal(SIGPIPE, SIG_DFL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ShellCommand command;
        ASSERT_TRUE(OsToSjis(c.command, command.command));
        command.inputPipe = true;
        command.outputPipe = true;
        CShellRun run;
        std::string error;
        ASSERT_TRUE(run.Start(command, &error)) << error;
        const pid_t group = static_cast<pid_t>(GetProcessId(run.Process()));
        bool taken = false;
        std::thread writer([&] {
            taken = run.WriteInput(large.data(), large.size());
            run.CloseInput();
        });
        std::string read;
        char buffer[70000];
        for (std::ptrdiff_t n; (n = run.ReadOutput(buffer, sizeof buffer)) != 0;) {
            ASSERT_GT(n, 0);
            read.append(buffer, static_cast<size_t>(n));
            if (c.stopAfterOutput && read == c.output) run.Stop();
        }
        writer.join();
        ShellResult result;
        ASSERT_TRUE(run.Finish(result, &error)) << error;
        kill(-group, SIGKILL);  // what it left running
        EXPECT_EQ(taken, c.takesAll);
        EXPECT_EQ(read, c.output);
        EXPECT_EQ(result.stopped, c.stopAfterOutput);
    }
    signal(SIGPIPE, before);
}

TEST(Process, AShellCommandOverItsTimeIsStoppedAndFails) {
    std::string error, output;
    ASSERT_TRUE(OsToSjis(outputPath("slow.out"), output));
    ShellResult result;
    EXPECT_FALSE(RunShellCommand({"sleep 60", "", output}, 20, result, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(RunShellCommand({"echo \x87\x90", "", output}, INFINITE, result, &error)) << "a command that cannot cross";
}

// The state letter of our child `pid` in /proc ('Z' for a zombie), 0 once it is no child of ours.
char childState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const size_t close = line.rfind(')');  // the program's name may hold blanks
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    return parent == getpid() ? state : 0;
}

// Waits until the child is collected; false when it is still there after many seconds.
bool collected(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (childState(pid) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Process, AProgramLetGoLeavesNoZombie) {
    enum class When { EndedBeforeClose, EndsAfterClose, KilledAfterClose };
    for (When when : {When::EndedBeforeClose, When::EndsAfterClose, When::KilledAfterClose}) {
        SCOPED_TRACE(static_cast<int>(when));
        // As the desktop opener starts a program: the handle is closed at once.
        HANDLE p = StartProcess({SPAWN_HELPER, when == When::EndsAfterClose ? "exit" : "pause", "0"});
        ASSERT_NE(p, nullptr);
        const pid_t pid = static_cast<pid_t>(GetProcessId(p));
        ASSERT_GT(pid, 0);
        if (when == When::EndedBeforeClose) {
            kill(pid, SIGKILL);
            siginfo_t info{};
            ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
            EXPECT_EQ(childState(pid), 'Z');
        }
        CloseHandle(p);
        if (when == When::KilledAfterClose) kill(pid, SIGKILL);
        EXPECT_TRUE(collected(pid)) << "state " << childState(pid);
    }
}

}  // namespace
