// What one big yank leaves behind: the application opens the corpus, yanks it whole (":%y", as a user
// does before a paste elsewhere) and ends as a user ends it; then the settings hive's size, and the
// editor program's start to its first paint with that configuration against the same start with a
// fresh configuration (one first start run before, as a user's every later start). The two take
// turns, 9 runs each, medians compared; the target is at most 1.2, the hive at most 2 MB.
//   zuka_registers_bench CORPUS
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_util.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

void Pump() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
}

long long SizeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_registers_bench CORPUS\n");
        return 2;
    }
    char yanked[] = "/tmp/zuka-registers-bench-yanked-XXXXXX";
    char fresh[] = "/tmp/zuka-registers-bench-fresh-XXXXXX";
    char runtime[] = "/tmp/zuka-registers-bench-run-XXXXXX";
    if (!mkdtemp(yanked) || !mkdtemp(fresh) || !mkdtemp(runtime)) return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);

    // The yank, in a run of the application of its own.
    setenv("ZUKA_HOME", yanked, 1);
    long long yankedBytes = 0;
    {
        AfxInitUi(argc, argv);
        theApp.SetStartArguments({argv[1]});
        ZukaApp().noDelayedRead = true;
        if (!theApp.InitInstance()) {
            std::fprintf(stderr, "zuka_registers_bench: the application did not start\n");
            return 1;
        }
        Pump();
        CMDIChildWnd* child = theApp.GetMainFrame() ? theApp.GetMainFrame()->MDIGetActive() : nullptr;
        CZukaView* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
        if (!view) {
            std::fprintf(stderr, "zuka_registers_bench: no view\n");
            return 1;
        }
        theApp.m_pOptions->viOptions |= kViOptionAvailable;
        int result = 0;
        view->ExecuteExCommand("%y", &result);
        yankedBytes = static_cast<long long>(theApp.m_settings.yankText[0].size());
        if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
        Pump();
        theApp.ReleaseResources();
    }
    long long hive = 0;
    for (const char* part : {"/registry.sqlite", "/registry.sqlite-wal", "/registry.sqlite-shm"})
        hive += SizeOf(yanked + std::string(part));

    unsetenv("ZUKA_NO_STARTUP_DIALOGS");
    setenv("ZUKA_EXIT_AFTER_FIRST_PAINT", "1", 1);
    setenv("ZUKA_HOME", fresh, 1);
    bench::Run({ZUKA_PROGRAM, ZUKA_SAMPLE});  // the fresh configuration's first start
    constexpr int kRuns = 9;
    std::vector<double> times[2];
    const char* homes[2] = {yanked, fresh};
    for (int i = 0; i < kRuns; ++i) {
        for (int side = 0; side < 2; ++side) {
            setenv("ZUKA_HOME", homes[side], 1);
            const bench::LineTimes t = bench::TimeLines({ZUKA_PROGRAM, ZUKA_SAMPLE}, {"zuka: first paint of"});
            if (t.status != 0 || t.seconds[0] == 0) {
                std::fprintf(stderr, "zuka_registers_bench: the program did not report its first paint\n");
                return 1;
            }
            times[side].push_back(t.seconds[0]);
        }
    }
    std::printf("the unnamed register held %lld bytes; the hive after the exit: %.2f MB (target at most 2)\n",
                yankedBytes, hive / 1e6);
    bench::PrintRatio("start after :%y of the corpus", bench::Median(times[0]) * 1e3,
                      bench::Median(times[1]) * 1e3, "fresh", "ms");
    std::system((std::string("rm -rf ") + yanked + " " + fresh + " " + runtime).c_str());
    return 0;
}
