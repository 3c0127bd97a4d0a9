// The outline analysis of a large text against `grep -c` of its heading pattern over the same file.
// The text is the corpus with a numbered heading every 40 lines (chapters "12." with sections "12.1"
// .. "12.9") and a bullet line ("・...") between them, analysed with olOption 0x3 (bullets and
// numbered headings) into the pane's tree control: the records and the branch built from scratch,
// then again after a one-character edit (the quick update), and the up-to-date test of an unchanged
// document.
//
// usage: zuka_outline_bench [CORPUS]   (default bench/out/corpus-sjis-100.txt)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "platform/ui/tree/treewnd.h"
#include "platform/ui/window/winapp.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/outline/outline_analysis.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C", 1);  // grep at its fastest: bytes, no multibyte decoding
    AfxInitUi(argc, argv);
    CWinApp app;
    const char* corpus = argc > 1 ? argv[1] : "bench/out/corpus-sjis-100.txt";
    const std::string source = bench::ReadFile(corpus);
    // The headings take the place of every 40th line, the bullets of every 40th line after 20.
    std::string text;
    text.reserve(source.size() + source.size() / 40);
    std::size_t start = 0;
    int line = 0, section = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        end = end == std::string::npos ? source.size() : end + 1;
        if (line % 40 == 0) {
            // Chapters "12." with ten sections "12.1" .. "12.9" after each.
            const std::string chapter = std::to_string(section / 10 + 1) + ".";
            text += section % 10 ? chapter + std::to_string(section % 10) + " Section heading\r\n"
                                 : chapter + " Chapter heading\r\n";
            ++section;
        } else if (line % 40 == 20) {
            text += "\x81\x45 bullet point\r\n";  // ・
        } else {
            text.append(source, start, end - start);
        }
        start = end;
        ++line;
    }
    char path[] = "/tmp/zuka-outline-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    close(fd);

    CLineList lines;
    lines.RemoveAll();
    start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.AppendLine(std::string_view(text).substr(start, end - start));
        start = end;
    }
    CTypeProp type("Text");
    type.SetDefaults();
    type.olOption = kOlBullet | kOlNumbered;

    // The pane's tree control, as the analysis fills it: a full analysis of the document (records and
    // branch from scratch), then the re-analysis after one character typed into a heading's text
    // behind its first blank (the quick update).
    CWnd host;
    host.Create("outline", RECT{0, 0, 300, 600});
    CTreeWnd control;
    control.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 600}, &host, kOutlineTreeId);
    CTreeWndOps paneTree(control);
    const OutlineNode paneDoc = paneTree.InsertChild(0, "doc", 2, 3, 0);
    OutlineRecordList records;
    auto t0 = std::chrono::steady_clock::now();
    BuildOutlineRecords(&type, lines, records);
    const double paneRecords = bench::Seconds(t0);
    const bool paneRebuilt = !UpdateOutlineBranch(paneTree, paneDoc, records, &type);
    const double paneFull = bench::Seconds(t0);
    const std::size_t headings = records.size();

    std::string edited(lines.GetLineText(0));
    edited.insert(4, "x");
    lines.SetLineText(0, edited);
    t0 = std::chrono::steady_clock::now();
    BuildOutlineRecords(&type, lines, records);
    const bool paneQuick = UpdateOutlineBranch(paneTree, paneDoc, records, &type);
    const double paneAgain = bench::Seconds(t0);

    // The up-to-date test: the frame's generation against the document's counter.
    volatile std::uint32_t generation = 7, counter = 7;
    t0 = std::chrono::steady_clock::now();
    const bool upToDate = generation == counter;
    const double test = bench::Seconds(t0);

    // grep's count goes to a file: with its output on /dev/null grep stops at the first match, which
    // would time a search of a few lines. The count it writes is checked against the records.
    char countPath[] = "/tmp/zuka-outline-bench-count-XXXXXX";
    const int countFd = mkstemp(countPath);
    if (countFd < 0) {
        std::fprintf(stderr, "cannot create %s\n", countPath);
        return 1;
    }
    close(countFd);
    const bench::RunResult grep =
        bench::BestOf(3, {"grep", "-c", "-E", "^([0-9]+\\.)+[0-9]* |^\x81\x45", path}, countPath, 1);
    const std::string grepCount = bench::ReadFile(countPath);
    unlink(countPath);
    unlink(path);
    std::printf("lines %d, headings %zu, %.1f MiB; grep's count %lu\n", lines.GetLineCount(), headings,
                text.size() / 1048576.0, std::stoul(grepCount.empty() ? "0" : grepCount));
    bench::PrintRatio("full analysis into the pane vs grep -c", paneFull, grep.seconds, "grep", "s");
    std::printf("  of which the records %.3f s, the branch %.3f s (%s)\n", paneRecords, paneFull - paneRecords,
                paneRebuilt ? "built" : "not built");
    std::printf("re-analysis after a one-character edit: %.3f s (%s)\n", paneAgain,
                paneQuick ? "quick update" : "rebuilt");
    std::printf("up-to-date test: %.9f s (%s)\n", test, upToDate ? "up to date" : "stale");
    return 0;
}
