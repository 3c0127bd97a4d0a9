// ":%!LC_ALL=C sort" over the large corpus in the real application (offscreen): the lines written for
// the command, the command, its output converted and put in place of the text in one undo step,
// against `LC_ALL=C sort` of the corpus's UTF-8 form into a file, in three rounds of the two, the
// best of each compared. The filter feeds sort through a pipe, which sort handles its own way (in
// runs it sorts and merges rather than in one buffer of the whole), so the same sort fed by `cat`
// through a pipe is the second peer. Then the same command as a shell command whose output goes to
// the Output window, to the end of its reader, in three rounds against the file peer. Each round says
// where the time went: for the filter its lines converted and written into the command's input
// (before it starts), the command (its output read and converted meanwhile), the reading left after
// it, and the replacement of the lines; for the Output window the command, the reading left
// after it, and the reader's walk with the hand-over of the lines to the window. The filtered text is
// checked against sort's own.
//
// usage: zuka_shell_bench [CORPUS]   (default bench/out/corpus-sjis-100.txt; the peers' UTF-8 form of it
// is made in /tmp and removed at the end)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/base/instance.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/app.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

// Processor seconds (user and system) of this process, or of its children waited for, so far.
double ProcessorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::string corpus = argc > 1 ? argv[1] : "bench/out/corpus-sjis-100.txt";
    corpus = std::filesystem::absolute(corpus).string();
    char root[] = "/tmp/zuka-shell-bench-XXXXXX";
    if (!mkdtemp(root)) return 1;
    // The folder and its texts of hundreds of megabytes go however the run ends.
    struct Remove {
        const char* folder;
        ~Remove() { std::filesystem::remove_all(folder); }
    } remove{root};
    const std::string home = std::string(root) + "/home", run = std::string(root) + "/run";
    mkdir(home.c_str(), 0700);
    mkdir(run.c_str(), 0700);
    setenv("ZUKA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The peer: the text the filter gives the command, made here (its UTF-8 form, each line ended by
    // LF alone, as the filter writes it), sorted into a file.
    const std::string utf8 = std::string(root) + "/corpus.utf8";
    const std::string sorted = std::string(root) + "/sorted";
    bench::Run({"/bin/sh", "-c", "iconv -f CP932 -t UTF-8 '" + corpus + "' | sed 's/\\r$//' > " + utf8});
    const std::vector<std::string> peerCommand = {"/bin/sh", "-c", "LC_ALL=C sort " + utf8 + " > " + sorted};
    const std::vector<std::string> pipedPeerCommand = {"/bin/sh", "-c",
                                                       "cat " + utf8 + " | LC_ALL=C sort > " + sorted};

    static char name[] = "zuka_shell_bench";
    static char* args[] = {name, nullptr};
    static int count = 1;
    AfxInitUi(count, args);
    CZukaApp::ShellWaitDelay() = 600000;
    if (!apptest::StartApp({corpus})) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    CZukaView* view = apptest::ActiveView();
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    // The corpus is read in the background; a read over the harness's safety net is waited for again.
    // Idle work starts the delayed read, as the program's own loop does between messages.
    for (LONG idle = 0; doc && doc->m_delayState.load() != kDelayNone; ++idle) {
        apptest::Pump();
        theApp.OnIdle(idle);
    }
    if (!doc) {
        std::fprintf(stderr, "no document\n");
        return 1;
    }
    const int lines = doc->m_lines.GetLineCount();
    std::printf("corpus: %d lines\n", lines);

    // Rounds of the peers and the filter one after the other, the filter undone between them, so that
    // all meet the same load on the machine; the best of each is compared, and the median of the
    // rounds' own ratios.
    constexpr int kRounds = 3;
    constexpr int kFilterRounds = 5;
    double peer = 0, piped = 0, filter = 0;
    std::vector<double> ratios, pipedRatios;
    for (int round = 0; round < kFilterRounds; ++round) {
        const double peerRound = bench::Run(peerCommand).seconds;
        const double pipedRound = bench::Run(pipedPeerCommand).seconds;
        const double ownBefore = ProcessorSeconds(RUSAGE_SELF), childBefore = ProcessorSeconds(RUSAGE_CHILDREN);
        auto start = std::chrono::steady_clock::now();
        view->ExecuteExCommand("%!LC_ALL=C sort", nullptr);
        const double filterRound = bench::Seconds(start);
        const double own = ProcessorSeconds(RUSAGE_SELF) - ownBefore, child = ProcessorSeconds(RUSAGE_CHILDREN) - childBefore;
        const CZukaApp::ShellTimes& t = theApp.m_lastShellTimes;
        std::printf("round %d: lines %d -> %d   :%%!sort %.3f s (convert %.3f, child %.3f, pipe %.3f, replace %.3f, "
                    "rest %.3f; processor: zuka %.3f s, sort %.3f s)   sort %.3f s, cat | sort %.3f s\n",
                    round + 1, lines, doc->m_lines.GetLineCount(), filterRound, t.convert, t.child, t.pipe, t.replace,
                    filterRound - t.convert - t.child - t.pipe - t.replace, own, child, peerRound, pipedRound);
        ratios.push_back(filterRound / peerRound);
        pipedRatios.push_back(filterRound / pipedRound);
        peer = round == 0 ? peerRound : std::min(peer, peerRound);
        piped = round == 0 ? pipedRound : std::min(piped, pipedRound);
        filter = round == 0 ? filterRound : std::min(filter, filterRound);
        if (round + 1 < kFilterRounds && !view->Undo()) {
            std::fprintf(stderr, "the filter did not undo\n");
            return 1;
        }
    }
    // The filtered text is sort's own, in Shift-JIS (iconv's).
    {
        const std::string sortedSjis = sorted + ".sjis";
        bench::Run({"/bin/sh", "-c", "iconv -f UTF-8 -t CP932 " + sorted + " > " + sortedSjis});
        const std::string expected = bench::ReadFile(sortedSjis.c_str());
        std::string text;
        text.reserve(expected.size());
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) {
            const std::string_view line = doc->m_lines.GetLineText(i);
            if (line.empty() && i + 1 == doc->m_lines.GetLineCount()) break;
            text.append(line.data(), static_cast<size_t>(EndWithoutNewline(line) - line.data()));
            text += '\n';
        }
        if (text != expected) {
            std::fprintf(stderr, "the filtered text is not what sort gives (%zu bytes, %zu expected)\n", text.size(),
                         expected.size());
            return 1;
        }
        std::filesystem::remove(sortedSjis);
    }
    bench::PrintRatio(":%!sort (100 MiB)", filter, peer, "sort", "s");
    bench::PrintRatio(":%!sort (100 MiB), piped peer", filter, piped, "cat|sort", "s");
    std::printf(":%%!sort: ratio of each round to its sort: min %.2f median %.2f (target at most 1.30); to its "
                "cat | sort: min %.2f median %.2f\n",
                *std::min_element(ratios.begin(), ratios.end()), bench::Median(ratios),
                *std::min_element(pipedRatios.begin(), pipedRatios.end()), bench::Median(pipedRatios));

    // The Output window's form: the reader thread gathers the output while the window system waits
    // for its message, as the program's own loop waits between events rather than spinning a
    // processor. Against the peer run just before it; the window is emptied between rounds.
    double command = 0, commandPeer = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (CZukaView* output = theApp.GetOutputView()) output->ClearContents(false);
        const double peerBefore = ProcessorSeconds(RUSAGE_CHILDREN);
        const double peerRound = bench::Run(peerCommand).seconds;
        const double peerProcessor = ProcessorSeconds(RUSAGE_CHILDREN) - peerBefore;
        const double ownBefore = ProcessorSeconds(RUSAGE_SELF), childBefore = ProcessorSeconds(RUSAGE_CHILDREN);
        auto start = std::chrono::steady_clock::now();
        theApp.RunShellCommand("LC_ALL=C sort '" + utf8 + "'", nullptr, 0, 0);
        while (theApp.IsShellCommandRunning()) {
            apptest::Pump();
            usleep(1000);
        }
        const double commandRound = bench::Seconds(start);
        const double own = ProcessorSeconds(RUSAGE_SELF) - ownBefore, child = ProcessorSeconds(RUSAGE_CHILDREN) - childBefore;
        apptest::Pump();
        const CZukaApp::ShellTimes& t = theApp.m_lastShellTimes;
        std::printf("round %d: !sort into Output %.3f s (child %.3f, pipe %.3f, reader and window %.3f, rest %.3f; "
                    "processor: zuka %.3f s, sort %.3f s)   sort %.3f s (processor %.3f s)\n",
                    round + 1, commandRound, t.child, t.pipe, t.window, commandRound - t.child - t.pipe - t.window, own,
                    child, peerRound, peerProcessor);
        command = round == 0 ? commandRound : std::min(command, commandRound);
        commandPeer = round == 0 ? peerRound : std::min(commandPeer, peerRound);
    }
    bench::PrintRatio("!sort into Output (100 MiB)", command, commandPeer, "sort", "s");

    apptest::StopApp();
    InstanceShutdown();
    return 0;
}
