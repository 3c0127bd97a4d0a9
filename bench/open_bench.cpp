// Opening a file as a document does (code detection, line split, decoding into a line list), against
// Vim opening the same file: the Shift-JIS corpus and its UTF-8 form. Time and peak resident memory
// of each, both measured as separate processes. Then the whole program's peak resident memory: the
// editor program started on the file as a user starts it (fresh configuration and runtime folders,
// default settings, so that a large file is read in the background after its first lines), up to the
// moment it reports the document fully read (ZUKA_EXIT_AFTER_FIRST_PAINT=read), three runs.
// Last, the open of the same text at 10, 100 and 1000 MiB (the corpus cut or repeated), to show how
// the time grows with the file.
//   zuka_open_bench CORPUS [EUC]          compare (writes CORPUS.utf8 next to it once); with EUC, an
//                                         EUC-JP text (a dictionary like SKK-JISYO.L) compared too
//   zuka_open_bench --open FILE           (the measured child: read the file whole, exit)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// `baseKiB`: the whole program's peak on a one-line file (0 when not measured), to tell what the file
// adds to the program from what the program holds of its own.
void Compare(const char* self, const std::string& path, const char* vimCode, long baseKiB)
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
    if (baseKiB > 0)
        std::printf("%-34s %.1f MiB = %.2f x the file, beside %.1f MiB of its own (a one-line file)\n",
                    "  what the file adds", (worst - baseKiB) / 1024.0, (worst - baseKiB) / 1024.0 / mib,
                    baseKiB / 1024.0);
}

// ---- The same open at 10, 100 and 1000 MiB --------------------------------------------------------

constexpr int kScaleRuns = 3;
constexpr int kScaleMiB[] = {10, 100, 1000};

// Writes the bytes of `source` over and over into `target`, `bytes` bytes in all, cut after the last
// line end within, so that every size holds the same mix of lines. Through a small buffer: what this
// process holds counts in the peak of each child it starts, as a child shares its parent's memory
// until it starts its program.
bool WriteScaled(const std::string& source, const std::string& target, std::size_t bytes)
{
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t written = 0, cut = 0;  // cut: just past the last line end written
    off_t at = 0;
    bool ok = in >= 0 && out >= 0;
    while (ok && written < bytes) {
        const ssize_t n = pread(in, buffer.data(), std::min(buffer.size(), bytes - written), at);
        if (n == 0 && at == 0)
            ok = false;  // an empty source never fills the size
        if (n <= 0) {
            at = 0;
            ok = ok && n == 0;
            continue;
        }
        at += n;
        if (const void* lf = memrchr(buffer.data(), '\n', static_cast<std::size_t>(n)))
            cut = written + static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
        ok = write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
        written += static_cast<std::size_t>(n);
    }
    ok = ok && ftruncate(out, static_cast<off_t>(cut)) == 0;
    if (in >= 0)
        close(in);
    if (out >= 0)
        ok = close(out) == 0 && ok;
    return ok;
}

double FileBytes(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
}

// The runs of one program on one file: their wall times in order, the best CPU time, the highest peak.
struct Runs {
    std::vector<double> seconds;
    double cpuSeconds = 0;
    double systemSeconds = 0;  // of the run with the best CPU time
    long peakKiB = 0;

    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const { return bench::Median(seconds); }
};

// The runs back to back, as BestOf makes them; false when one failed.
bool RunTimes(const std::vector<std::string>& argv, Runs& runs)
{
    for (int i = 0; i < kScaleRuns; ++i) {
        const bench::RunResult r = bench::Run(argv);
        if (r.status != 0)
            return false;
        runs.seconds.push_back(r.seconds);
        if (i == 0 || r.cpuSeconds < runs.cpuSeconds) {
            runs.cpuSeconds = r.cpuSeconds;
            runs.systemSeconds = r.systemSeconds;
        }
        runs.peakKiB = std::max(runs.peakKiB, r.peakKiB);
    }
    return true;
}

struct ScaleRow {
    int mib = 0;
    std::string path;
    bool made = false;  // written here, removed at the end
    double bytes = 0;
    Runs zuka, vim;
};

// Growth of a time from one size to the next, per tenfold of bytes: 1.00 is linear.
double PerDecade(double time, double bytes, double previousTime, double previousBytes)
{
    return previousTime > 0 && bytes > 0 ? (time / previousTime) / (bytes / previousBytes) : 0;
}

// Opens the file at each size: zuka's runs, then Vim's, as BestOf has them elsewhere; the best, the
// median and the first run of each (the first finds the memory as the other program left it), their
// ratios, and how zuka's and Vim's times grow from one size to the next.
void Scale(const char* self, const std::string& source, const char* vimCode)
{
    std::printf("Opening %s at 10, 100 and 1000 MiB: best, median and first of %d runs each;\n"
                "  per decade = time(10x) / (10 x time) over the bytes, 1.00 linear\n",
                vimCode, kScaleRuns);
    std::vector<ScaleRow> rows;
    {
        const double sourceBytes = FileBytes(source);
        const std::string folder = source.substr(0, source.rfind('/') + 1);
        for (const int mib : kScaleMiB) {
            const std::size_t want = static_cast<std::size_t>(mib) << 20;
            ScaleRow row;
            row.mib = mib;
            row.path = source;
            if (sourceBytes < 0.99 * static_cast<double>(want) || sourceBytes > static_cast<double>(want)) {
                // Memory for either program with the file's pages cached beside it, and room on disk.
                const std::uint64_t need = std::uint64_t{3} * want;
                const std::uint64_t available = AvailableMemory();
                struct statvfs fs {};
                const std::uint64_t room = statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0
                                               ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize
                                               : 0;
                if (available < need || room < std::uint64_t{2} * want) {
                    std::printf("  %5d MiB: left out, it needs %llu MiB of memory (%llu available) and %llu MiB of "
                                "disk (%llu free)\n",
                                mib, static_cast<unsigned long long>(need >> 20),
                                static_cast<unsigned long long>(available >> 20),
                                static_cast<unsigned long long>((std::uint64_t{2} * want) >> 20),
                                static_cast<unsigned long long>(room >> 20));
                    continue;
                }
                row.path = source + ".scaled-" + std::to_string(mib);
                row.made = true;
                if (!WriteScaled(source, row.path, want)) {
                    std::printf("  %5d MiB: left out, %s could not be written\n", mib, row.path.c_str());
                    unlink(row.path.c_str());
                    continue;
                }
            }
            row.bytes = FileBytes(row.path);
            rows.push_back(std::move(row));
        }
    }
    const ScaleRow* previous = nullptr;
    for (ScaleRow& row : rows) {
        const bool ran =
            RunTimes({self, "--open", row.path}, row.zuka) &&
            RunTimes({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd",
                      std::string("set enc=cp932 fencs=") + vimCode, "-c", "q!", row.path},
                     row.vim);
        if (row.made)
            unlink(row.path.c_str());
        if (!ran) {
            std::printf("  %5d MiB: a run failed\n", row.mib);
            continue;
        }
        const Runs& z = row.zuka;
        const Runs& v = row.vim;
        std::printf("  %7.1f MiB  zuka %7.3f s (median %7.3f, first %7.3f)  vim %7.3f s (median %7.3f, first %7.3f)\n",
                    row.bytes / (1 << 20), z.Best(), z.Median(), z.seconds[0], v.Best(), v.Median(), v.seconds[0]);
        std::printf("  %11s  ratio %.2f (median %.2f, first %.2f)  cpu zuka %.3f s (system %.3f) vim %.3f s "
                    "(system %.3f)  zuka peak/size %.2f\n",
                    "", z.Best() / v.Best(), z.Median() / v.Median(), z.seconds[0] / v.seconds[0], z.cpuSeconds,
                    z.systemSeconds, v.cpuSeconds, v.systemSeconds, z.peakKiB * 1024.0 / row.bytes);
        // Growth is told from one tenfold to the next only, not across a size left out.
        if (previous && row.bytes < 20 * previous->bytes) {
            const Runs& pz = previous->zuka;
            const Runs& pv = previous->vim;
            const double b = row.bytes, pb = previous->bytes;
            std::printf("  %11s  per decade: zuka %.2f (median %.2f, first %.2f, cpu %.2f, user %.2f)  vim %.2f (median "
                        "%.2f, first %.2f, cpu %.2f)\n",
                        "", PerDecade(z.Best(), b, pz.Best(), pb), PerDecade(z.Median(), b, pz.Median(), pb),
                        PerDecade(z.seconds[0], b, pz.seconds[0], pb), PerDecade(z.cpuSeconds, b, pz.cpuSeconds, pb),
                        PerDecade(z.cpuSeconds - z.systemSeconds, b, pz.cpuSeconds - pz.systemSeconds, pb),
                        PerDecade(v.Best(), b, pv.Best(), pb), PerDecade(v.Median(), b, pv.Median(), pb),
                        PerDecade(v.seconds[0], b, pv.seconds[0], pb), PerDecade(v.cpuSeconds, b, pv.cpuSeconds, pb));
        }
        std::fflush(stdout);
        previous = &row;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return OpenWhole(argv[2]);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zuka_open_bench CORPUS [EUC-JP-TEXT]\n");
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
    long baseKiB = 0;
#ifdef ZUKA_PROGRAM
    bench::TimeLines({ZUKA_PROGRAM, corpus}, {});
    // What the program holds of its own, beside any document: the same start on a one-line file.
    const std::string small = std::string(runtime) + "/one-line.txt";
    if (FILE* f = std::fopen(small.c_str(), "we")) {
        std::fputs("one line\n", f);
        std::fclose(f);
        const std::vector<long> base = ProgramPeaks(small);
        if (!base.empty()) {
            baseKiB = *std::max_element(base.begin(), base.end());
            std::printf("%-34s %.1f MiB\n", "whole program on a one-line file", baseKiB / 1024.0);
        }
        unlink(small.c_str());
    }
#endif
    Compare(self, corpus, "cp932", baseKiB);
    Compare(self, utf8, "utf-8", baseKiB);
    if (argc == 3)
        Compare(self, argv[2], "euc-jp", baseKiB);
    Scale(self, corpus, "cp932");
    Scale(self, utf8, "utf-8");
    return 0;
}
