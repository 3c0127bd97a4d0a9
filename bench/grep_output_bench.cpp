// The ex command "grep" into the Output window of the real application, against GNU grep writing the same
// hits to a file: a tree of 400 files cut from the first 38 MiB of the corpus, searched for "begin;"
// (about 8,000 matching lines). zuka's figure runs from the command to the painted window (the run's progress
// dialog, its worker, the Output window's appends and the paint after them); GNU grep's is
// `LC_ALL=C grep -rn 'begin;' TREE > FILE`. The first :grep makes the Output window and is shown alone,
// against one grep run right before it, as the pairs have it: both find the tree as its writing left it,
// each is one run (a best of several grep runs beside zuka's one would weigh against zuka). Then RUNS
// pairs (default 5) alternate grep and zuka, the Output window emptied before each of zuka's runs, and
// the ratio of each pair is printed with their minimum and median. While zuka's runs last, a
// timer of the user-interface thread fires every 5 ms: the longest gap between two of its firings is how
// long the window could not answer. The processor time of each side (both of zuka's threads, grep's
// process) is set side by side too, a figure the load of other programs on the machine moves less. The
// lines the Output window took are counted against grep's.
//   zuka_grep_output_bench CORPUS [RUNS]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "bench_util.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/paint/deferred_paint.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

constexpr const char* kPattern = "begin;";

void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The user and system seconds this process has used, all its threads.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int CountLines(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++n) {
        at = text.find('\n', at);
        if (at == std::string::npos) break;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_grep_output_bench CORPUS [RUNS]\n");
        return 2;
    }
    char home[] = "/tmp/zuka-grep-output-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ZUKA_HOME", home, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);
    const std::string corpus = bench::ReadFile(argv[1]);
    const std::string tree = std::string(home) + "/tree";
    std::system(("mkdir -p " + tree).c_str());
    constexpr std::size_t kTreeBytes = 38u << 20;
    constexpr int kFiles = 400;
    std::size_t at = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::size_t end = std::min(corpus.size(), kTreeBytes * (i + 1) / kFiles);
        end = corpus.find('\n', end);
        end = end == std::string::npos ? corpus.size() : end + 1;
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.txt", i);
        FILE* f = std::fopen((tree + name).c_str(), "wb");
        if (!f) return 1;
        std::fwrite(corpus.data() + at, 1, end - at, f);
        std::fclose(f);
        at = end;
    }
    const int hits = CountLines(corpus.substr(0, at), kPattern);

    const std::string grepOut = std::string(home) + "/grep-out.txt";
    // GNU grep in the C locale, as the pairs below run it; its own environment only, so that the
    // application started here keeps the user's locale.
    auto grepRun = [&] {
        setenv("LC_ALL", "C", 1);
        const bench::RunResult peer = bench::Run({"grep", "-rn", kPattern, tree}, grepOut.c_str());
        unsetenv("LC_ALL");
        return peer;
    };

    AfxInitUi(argc, argv);
    theApp.SetStartArguments({});
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "zuka_grep_output_bench: the application did not start\n");
        return 1;
    }
    Pump();
    CMDIChildWnd* child = theApp.GetMainFrame() ? theApp.GetMainFrame()->MDIGetActive() : nullptr;
    CZukaView* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "zuka_grep_output_bench: no view\n");
        return 1;
    }
    theApp.m_pOptions->viOptions |= kViOptionAvailable;

    double longestGap = 0;
    auto last = std::chrono::steady_clock::now();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    const std::string command = std::string("grep ") + kPattern + " " + tree + " *.txt";
    // One :grep from the command to the painted window, the ticker running.
    double zukaCpu = 0;
    auto zukaRun = [&] {
        int result = 0;
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        last = start;
        ticker.start();
        view->ExecuteExCommand(command.c_str(), &result);
        Pump();
        const double seconds = bench::Seconds(start);
        ticker.stop();
        zukaCpu = CpuSeconds() - cpuBefore;
        return seconds;
    };
    const bench::RunResult grep = grepRun();
    const double first = zukaRun();
    CZukaView* output = theApp.GetOutputView();
    if (!output) {
        std::fprintf(stderr, "zuka_grep_output_bench: no Output window\n");
        return 1;
    }
    int shown = 0;
    for (int i = 0; i < output->GetDocument()->m_lines.GetLineCount(); ++i)
        if (output->GetDocument()->m_lines.GetLineText(i).find(kPattern) != std::string_view::npos) ++shown;
    std::printf("matching lines: grep's file %d, zuka's Output window %d (its header line among them)\n", hits, shown);
    bench::PrintRatio(":grep, the Output window made", first, grep.seconds, "grep -rn", "s");

    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<double> zukaTimes, grepTimes, ratios, cpuRatios;
    const unsigned paintsBefore = PaintCountOf(output);
    for (int i = 0; i < runs; ++i) {
        const bench::RunResult peer = grepRun();
        grepTimes.push_back(peer.seconds);
        output->ClearContents(false);
        Pump();
        zukaTimes.push_back(zukaRun());
        ratios.push_back(zukaTimes.back() / grepTimes.back());
        cpuRatios.push_back(peer.cpuSeconds > 0 ? zukaCpu / peer.cpuSeconds : 0);
        std::printf("  pair %d: zuka %.3f s (cpu %.3f), grep -rn %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)\n", i + 1,
                    zukaTimes.back(), zukaCpu, grepTimes.back(), peer.cpuSeconds, ratios.back(), cpuRatios.back());
    }
    bench::PrintRatio(":grep to the Output window (min)", *std::min_element(zukaTimes.begin(), zukaTimes.end()),
                      *std::min_element(grepTimes.begin(), grepTimes.end()), "grep -rn", "s");
    std::printf("ratio of the pairs: min %.2f, median %.2f (target 1.5); of their processor time (both threads of "
                "zuka's): min %.2f, median %.2f\n",
                *std::min_element(ratios.begin(), ratios.end()), bench::Median(ratios),
                *std::min_element(cpuRatios.begin(), cpuRatios.end()), bench::Median(cpuRatios));
    std::printf("the Output window was painted %.1f times a run\n",
                static_cast<double>(PaintCountOf(output) - paintsBefore) / runs);
    std::printf("longest event gap during the runs: %.0f ms (target 100)\n", longestGap * 1000);

    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}
