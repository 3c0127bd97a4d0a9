// The script engine against python3 and Lua on three small programs: a doubly recursive fib(30), a
// string grown by 200,000 appends, and a 10,000,000-step arithmetic loop. The editor's engine runs in
// this process as the editor runs it (on a thread of its own, its console a window of this thread);
// its figure is the compile and run. Each peer times its own program from inside and writes the figure
// to a file, so that neither side counts its start: an interpreter's start varies by more than these
// programs take, so a whole run less an empty run says little. Every figure is processor time (the
// engine's thread, python3's process_time, Lua's os.clock, which has no other clock): on a machine
// shared with other work a wall clock counts the time the others had the processor, for one side
// more than for the other. Every program prints its result, and the results must agree. Best of five,
// the sides taking turns.
// Each row prints its ratio to python3 and to Lua with the target the engine is held to.
//   zuka_script_bench [CORPUS]   (bench/run.sh passes its corpus; this benchmark does not use it)
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "zkscript/zkscript.h"

namespace {

constexpr UINT kRunEnded = 0xBF00;

struct Program {
    const char* what;
    const char* zuka;
    const char* python;
    const char* lua;
    // The largest ratio to Lua the engine is held to; 0 for none.
    double luaTarget;
};

const Program kPrograms[] = {
    {"fib(30)",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } console.write(fib(30));",
     "import sys\nsys.setrecursionlimit(10000)\ndef fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
     "print(fib(30), end='')\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end io.write(fib(30))\n",
     1.0},
    {"200,000 appends of \"ab\"",
     "var s = ''; for (var i = 0; i < 200000; i++) s += 'ab'; console.write(s.length());",
     // In a function, as a program would be written: python3 appends to a local in place.
     "def main():\n    s = ''\n    for i in range(200000):\n        s += 'ab'\n    print(len(s), end='')\nmain()\n",
     // Lua strings are immutable: its idiom for growing one is a table joined at the end.
     "local t = {} for i = 1, 200000 do t[#t + 1] = 'ab' end io.write(#table.concat(t))\n", 0},
    {"10,000,000 arithmetic steps",
     "var x = 0; for (var i = 0; i < 10000000; i++) x = (x + i * 3) % 1000003; console.write(x);",
     "def main():\n    x = 0\n    for i in range(10000000):\n        x = (x + i * 3) % 1000003\n    print(x, end='')\nmain()\n",
     "local x = 0 for i = 0, 9999999 do x = (x + i * 3) % 1000003 end io.write(x)\n", 2.0},
};

std::string WriteTemp(const std::string& text, const char* suffix) {
    std::string path = std::string("/tmp/zuka-script-bench-XXXXXX") + suffix;
    const int fd = mkstemps(path.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "zuka_script_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    close(fd);
    return path;
}

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The engine's run of the file: seconds, and its console text after the "name:\n" header.
double RunZuka(const std::string& path, std::string* output) {
    std::string console;
    HWND consoleWnd = CreateWindowHandle([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == UM_APPENDOUTPUT) console += reinterpret_cast<const char*>(wParam);
        return 0;
    });
    HWND frame = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CAtomicFlag abort{0};
    std::atomic<bool> done{false};
    double seconds = 0;
    std::thread script([&] {
        zks_init(&abort, frame, consoleWnd);
        const double begin = ThreadSeconds();
        zks_compile(nullptr, path.c_str(), 0, nullptr, nullptr, nullptr);
        seconds = ThreadSeconds() - begin;
        done = true;
        PostMessage(frame, kRunEnded, 0, 0);
    });
    while (!done) {
        WaitMessageTimeout(60000);
        PumpMessages();
    }
    script.join();
    PumpMessages();
    DestroyWindowHandle(consoleWnd);
    DestroyWindowHandle(frame);
    const std::string header = path + ":\n";
    *output = console.compare(0, header.size(), header) == 0 ? console.substr(header.size()) : console;
    // The outcome line follows the program's own output.
    output->erase(output->find('\n') == std::string::npos ? output->size() : output->find('\n'));
    return seconds;
}

// The peer's program between a clock read before it and one after it, the difference written to
// `timePath`.
std::string TimedPython(const char* program, const std::string& timePath) {
    return "import time as _zt\n_zt0 = _zt.process_time()\n" + std::string(program) +
           "\nopen('" + timePath + "', 'w').write('%.9f' % (_zt.process_time() - _zt0))\n";
}

std::string TimedLua(const char* program, const std::string& timePath) {
    return "local _zt0 = os.clock()\n" + std::string(program) + "\nlocal _ztf = io.open('" + timePath +
           "', 'w') _ztf:write(string.format('%.9f', os.clock() - _zt0)) _ztf:close()\n";
}

// One run of a peer's program: the time it reports for itself; its output in *output.
double RunPeer(const char* program, const std::string& path, const std::string& timePath, std::string* output) {
    const std::string out = "/tmp/zuka-script-bench-peer.out";
    const bench::RunResult run = bench::Run({program, path}, out.c_str());
    const double t = std::atof(bench::ReadFile(timePath.c_str()).c_str());
    if (run.status != 0 || t <= 0) {
        std::fprintf(stderr, "zuka_script_bench: %s failed on %s\n", program, path.c_str());
        std::exit(1);
    }
    *output = bench::ReadFile(out.c_str());
    unlink(out.c_str());
    unlink(timePath.c_str());
    return t;
}

// The system's python3 where there is one: a version manager's shim in front of it adds a start of its
// own that varies more than the programs take.
const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

bool Have(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main() {
    const bool haveLua = Have("lua5.4");
    if (!haveLua) std::printf("lua5.4 is not installed: its column is left out (bench/run.sh installs it)\n");
    const std::string timePath = "/tmp/zuka-script-bench-peer.time";
    bool agree = true;
    for (const Program& p : kPrograms) {
        const std::string zks = WriteTemp(p.zuka, ".zks"), py = WriteTemp(TimedPython(p.python, timePath), ".py"),
                          lua = WriteTemp(TimedLua(p.lua, timePath), ".lua");
        std::string zukaOut, pyOut, luaOut;
        // The sides take turns, so that a change in the machine's load reaches all of them alike.
        double zuka = 0, python = 0, l = 0;
        for (int i = 0; i < 5; ++i) {
            const double tz = RunZuka(zks, &zukaOut);
            const double tp = RunPeer(Python(), py, timePath, &pyOut);
            const double tl = haveLua ? RunPeer("lua5.4", lua, timePath, &luaOut) : 0;
            if (i == 0 || tz < zuka) zuka = tz;
            if (i == 0 || tp < python) python = tp;
            if (i == 0 || tl < l) l = tl;
        }
        bench::PrintRatio(p.what, zuka * 1e3, python * 1e3, "python3", "ms");
        std::printf("%-34s %.2f (target at most 1.00)\n", "  ratio to python3", zuka / python);
        if (zukaOut != pyOut) {
            std::printf("  results differ: zuka \"%s\", python3 \"%s\"\n", zukaOut.c_str(), pyOut.c_str());
            agree = false;
        }
        if (haveLua) {
            bench::PrintRatio(p.what, zuka * 1e3, l * 1e3, "lua5.4", "ms");
            if (p.luaTarget > 0)
                std::printf("%-34s %.2f (target at most %.2f)\n", "  ratio to lua5.4", zuka / l, p.luaTarget);
            else
                std::printf("%-34s %.2f (no target)\n", "  ratio to lua5.4", zuka / l);
            if (luaOut != pyOut) {
                std::printf("  results differ: lua5.4 \"%s\", python3 \"%s\"\n", luaOut.c_str(), pyOut.c_str());
                agree = false;
            }
        }
        unlink(zks.c_str());
        unlink(py.c_str());
        unlink(lua.c_str());
    }
    return agree ? 0 : 1;
}
