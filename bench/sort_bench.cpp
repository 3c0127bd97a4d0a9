// Line sorting and reversing in the editor view against the system's tools on the same lines. The
// corpus' first 1,000,000 lines (LF ends) are loaded into a view under Qt's offscreen platform; the
// view's SortLines over all of them, its undo record included, is timed against
// `LC_ALL=C sort -s --parallel=1` of the same lines to a file (and the ratio to sort's default threads
// is printed too), and ReverseLines against `tac`. Both results are compared with the tools' outputs.
//   zuka_sort_bench CORPUS
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_util.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/window/winapp.h"
#include "view_bench.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr int kLines = 1000000;

struct Editor {
    CWinApp app;
    bench::ViewWorld world;

    bool Start() { return world.PlainType("Plain") && world.Start(app); }

    CZukaView* Open(const char* path) {
        bench::ViewWorld::OpenAs as;
        as.wholeRead = true;
        return world.Open(path, as);
    }

    void Stop() { world.Stop(app); }
};

// The document's lines, each ended by LF, as the tools write them.
std::string LinesOf(CZukaView* view) {
    const CLineList& lines = view->GetDocument()->m_lines;
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const std::string_view t = lines.GetLineText(i);
        if (t.empty()) continue;  // the empty row after the final line end
        out.append(t.data(), static_cast<std::size_t>(LengthWithoutNewline(t.data(), static_cast<int>(t.size()))));
        out.push_back('\n');
    }
    return out;
}

bool Same(const char* what, const std::string& ours, const char* path) {
    const std::string theirs = bench::ReadFile(path);
    if (ours == theirs) return true;
    std::fprintf(stderr, "zuka_sort_bench: %s differs from the peer's output (%zu and %zu bytes)\n", what, ours.size(),
                 theirs.size());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_sort_bench CORPUS\n");
        return 2;
    }
    AfxInitUi(argc, argv);
    char input[] = "/tmp/zuka-sort-bench-XXXXXX.txt";
    {
        // The lines with LF ends, which both sides then keep.
        const std::string text = bench::ReadFile(argv[1]);
        std::string lines;
        lines.reserve(text.size() / 2);
        std::size_t from = 0;
        for (int line = 0; line < kLines; ++line) {
            const std::size_t nl = text.find('\n', from);
            if (nl == std::string::npos) {
                std::fprintf(stderr, "zuka_sort_bench: the corpus must have %d lines\n", kLines);
                return 1;
            }
            const std::size_t end = nl > from && text[nl - 1] == '\r' ? nl - 1 : nl;
            lines.append(text, from, end - from);
            lines.push_back('\n');
            from = nl + 1;
        }
        const int fd = mkstemps(input, 4);
        if (fd < 0 || write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return 1;
        close(fd);
    }
    const std::string sorted = std::string(input) + ".sorted", reversed = std::string(input) + ".reversed";
    int status = 0;

    Editor ed;
    if (!ed.Start()) {
        std::fprintf(stderr, "zuka_sort_bench: no main frame\n");
        return 1;
    }
    CZukaView* view = ed.Open(input);
    if (!view || view->GetDocument()->m_lines.GetLineCount() < kLines) {
        std::fprintf(stderr, "zuka_sort_bench: the lines did not load\n");
        return 1;
    }

    // One run each: the view's sort with its undo record, then sort with one thread and with its own.
    auto start = std::chrono::steady_clock::now();
    view->SortLines(false, 0, kLines - 1, 0);
    const double zukaSort = bench::Seconds(start);
    const bench::RunResult single =
        bench::Run({"env", "LC_ALL=C", "sort", "-s", "--parallel=1", "-o", sorted, input});
    if (!Same("the sort", LinesOf(view), sorted.c_str())) status = 1;
    const bench::RunResult threads = bench::Run({"env", "LC_ALL=C", "sort", "-s", "-o", sorted, input});
    bench::PrintRatio("SortLines, 1,000,000 lines", zukaSort, single.seconds, "sort -s", "s");
    bench::PrintRatio("SortLines against sort's threads", zukaSort, threads.seconds, "sort", "s");
    {
        // Back to the loaded order through the sort's undo record.
        CZukaDoc* doc = view->GetDocument();
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0;
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
    }

    start = std::chrono::steady_clock::now();
    view->ReverseLines(0, kLines - 1);
    const double zukaReverse = bench::Seconds(start);
    const bench::RunResult tac = bench::Run({"tac", input}, reversed.c_str());
    if (!Same("the reverse", LinesOf(view), reversed.c_str())) status = 1;
    bench::PrintRatio("ReverseLines, 1,000,000 lines", zukaReverse, tac.seconds, "tac", "s");

    ed.Stop();
    std::remove(input);
    std::remove(sorted.c_str());
    std::remove(reversed.c_str());
    return status;
}
