// Opening a file as a document does (code detection, line split, decoding into a line list), against
// Vim opening the same file: the Shift-JIS corpus and its UTF-8 form. Time and peak resident memory
// of each, both measured as separate processes. Then the whole program's peak resident memory: the
// editor program started on the file as a user starts it (fresh configuration and runtime folders,
// default settings, so that a large file is read in the background after its first lines), up to the
// moment it reports the document fully read (ZUKA_EXIT_AFTER_FIRST_PAINT=read), three runs.
//   zuka_open_bench CORPUS                compare (writes CORPUS.utf8 next to it once)
//   zuka_open_bench --open FILE           (the measured child: read the file whole, exit)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/text/line_list.h"

namespace {

int OpenWhole(const char* path)
{
    CDocServices services;
    CDocFileState state;
    CLineList lines;
    FileReadSettings settings;  // detection, no delayed reading: the whole file now
    const FileReadResult read = ReadFile(path, lines, state, settings, services);
    if (read.result != kReadComplete) {
        std::fprintf(stderr, "zuka_open_bench: %s was not read whole (%d)\n", path, read.result);
        return 1;
    }
    return lines.GetLineCount() > 0 ? 0 : 1;
}

double FileMiB(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0;
}

constexpr int kProgramRuns = 3;

// The whole program's peak resident size in KiB for each run, read when it said the document is fully
// read; empty when the program is not built or did not say so.
std::vector<long> ProgramPeaks(const std::string& path)
{
    std::vector<long> peaks;
#ifdef ZUKA_PROGRAM
    for (int i = 0; i < kProgramRuns; ++i) {
        const bench::LineTimes t = bench::TimeLines({ZUKA_PROGRAM, path}, {"zuka: fully read of"});
        if (t.status != 0 || t.seconds[0] == 0) {
            std::fprintf(stderr, "zuka_open_bench: the program did not report %s fully read (%d)\n", path.c_str(),
                         t.status);
            return {};
        }
        // Gone before its peak could be read: the peak of its whole run, which ended right after.
        peaks.push_back(t.peakKiB[0] != 0 ? t.peakKiB[0] : t.lifePeakKiB);
    }
#else
    (void)path;
#endif
    return peaks;
}

void Compare(const char* self, const std::string& path, const char* vimCode)
{
    const bench::RunResult zuka = bench::BestOf(3, {self, "--open", path});
    const bench::RunResult vim = bench::BestOf(
        3, {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", std::string("set enc=cp932 fencs=") + vimCode,
            "-c", "q!", path});
    if (zuka.status != 0)
        std::printf("zuka failed to open %s\n", path.c_str());
    const double mib = FileMiB(path);
    std::printf("Opening %.1f MiB of %s\n", mib, vimCode);
    bench::PrintRatio("open", zuka.seconds, vim.seconds, "vim", "s");
    bench::PrintRatio("open, median of the runs", zuka.medianSeconds, vim.medianSeconds, "vim", "s");
    bench::PrintRatio("reader alone: peak memory", zuka.peakKiB / 1024.0, vim.peakKiB / 1024.0, "vim", "MiB");
    std::printf("%-34s %.2f\n", "reader alone: peak / file size", zuka.peakKiB / 1024.0 / mib);
    const std::vector<long> peaks = ProgramPeaks(path);
    if (peaks.empty())
        return;
    // The largest of the runs is the figure: a peak is what the machine must have.
    const long worst = *std::max_element(peaks.begin(), peaks.end());
    bench::PrintRatio("whole program: peak memory", worst / 1024.0, vim.peakKiB / 1024.0, "vim", "MiB");
    std::printf("%-34s", "  runs");
    for (const long kib : peaks)
        std::printf(" %.1f", kib / 1024.0);
    std::printf(" MiB (vim %.1f MiB = %.2f x the file)\n", vim.peakKiB / 1024.0, vim.peakKiB / 1024.0 / mib);
    std::printf("%-34s %.2f (target at most 1.50)\n", "whole program: peak / file size", worst / 1024.0 / mib);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return OpenWhole(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_open_bench CORPUS\n");
        return 2;
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = '\0';

    const std::string corpus = argv[1];
    const std::string utf8 = corpus + ".utf8";
    if (access(utf8.c_str(), R_OK) != 0 &&
        bench::Run({"iconv", "-f", "CP932", "-t", "UTF-8", corpus}, utf8.c_str()).status != 0) {
        std::fprintf(stderr, "zuka_open_bench: cannot make %s\n", utf8.c_str());
        unlink(utf8.c_str());
        return 1;
    }
    // The program's runs start as a user's every later start does: a first run writes what a first
    // start writes.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char home[] = "/tmp/zuka-open-bench-home-XXXXXX";
    char runtime[] = "/tmp/zuka-open-bench-run-XXXXXX";
    if (!mkdtemp(home) || !mkdtemp(runtime)) {
        std::fprintf(stderr, "zuka_open_bench: no temporary folder\n");
        return 1;
    }
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("ZUKA_EXIT_AFTER_FIRST_PAINT", "read", 1);
#ifdef ZUKA_PROGRAM
    bench::TimeLines({ZUKA_PROGRAM, corpus}, {});
    // What the program holds of its own, beside any document: the same start on a one-line file.
    const std::string small = std::string(runtime) + "/one-line.txt";
    if (FILE* f = std::fopen(small.c_str(), "we")) {
        std::fputs("one line\n", f);
        std::fclose(f);
        const std::vector<long> base = ProgramPeaks(small);
        if (!base.empty())
            std::printf("%-34s %.1f MiB\n", "whole program on a one-line file",
                        *std::max_element(base.begin(), base.end()) / 1024.0);
        unlink(small.c_str());
    }
#endif
    Compare(self, corpus, "cp932");
    Compare(self, utf8, "utf-8");
    return 0;
}
