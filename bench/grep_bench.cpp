// The grep engine over a generated tree of about 1 GiB in 20,000 files, against GNU grep and ripgrep:
//   zuka_grep_bench CORPUS [OUTDIR [ONLY]]
// First, files without a line end, each alone in a folder: a sparse file of 1 GiB and a written one of
// 256 MiB. zuka greps them in a process of its own (the bench run again with "--one-folder DIR"): the
// grep's time, and the process's peak resident size beside that of the same process grepping an empty
// folder; the target is at most 64 MiB and at most the time of `grep -c` (a process, its start
// included), each the best of kRepeats runs.
// ONLY: run just the searches whose label holds this text (for a profile of one of them).
// The tree is cut from the corpus's lines into OUTDIR/grep-tree (default: the corpus's folder), with a
// mixed-code copy beside it (a third each Shift-JIS, EUC-JP and UTF-8, half of those with a byte-order
// mark; made with iconv) for "detect", and a copy all UTF-8 without marks (iconv) for "UTF-8, detect"
// against the same with the code given; each is made once, only when a row searches it, and kept.
// zuka greps in-process with the calls the grep worker makes (SetUpGrepSearch, then GrepDirectory over
// every name and every subfolder), one thread as the worker is, counting the matching lines as grep -c
// does (no match callback). grep runs as `LC_ALL=C grep -rc` with the pattern in Shift-JIS bytes (for the
// mixed copy: one -e per code); ripgrep as `rg -c -uu -E shift_jis` with the pattern in UTF-8 (it uses
// several threads). One row more has every line numbered and handed to a callback, as a run for the
// Output window does, against `grep -rn`: both write the same "path:line:text" lines to a file (not to
// /dev/null, where grep stops at the first match), zuka's callback formatting them itself. Every search
// is warmed once, then timed kRepeats times, the best time of each side shown (ripgrep, which is no
// target and slow on one core, once). The matching-line counts
// (and the sizes of the numbered outputs) are printed side by side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "zkfind/zkfind.h"
#include "zuka/search/grep.h"

namespace {

constexpr int kTopFolders = 20, kSubFolders = 10, kFilesPerFolder = 100;  // 20,000 files
constexpr size_t kMinFileBytes = 10 * 1024, kMaxFileBytes = 97 * 1024;    // about 1 GiB in all

struct Search {
    const char* what;
    const char* pattern;       // Shift-JIS, for zuka
    int flags;
    const char* grepMode;      // -F or -E
    const char* grepPattern;   // Shift-JIS bytes (C locale)
    const char* rgPattern;     // UTF-8; null: no ripgrep figure
};

// のは / (の|が)[あ-お]
const Search kSearches[] = {
    {"fixed kana pair", "\x82\xcc\x82\xcd", 0, "-F", "\x82\xcc\x82\xcd", "\xe3\x81\xae\xe3\x81\xaf"},
    {"regex (.|.)[range]", "(\x82\xcc|\x82\xaa)[\x82\xa0-\x82\xa8]", FIND_REGEX, "-E",
     "(\x82\xcc|\x82\xaa)\x82[\xa0-\xa8]",
     "(\xe3\x81\xae|\xe3\x81\x8c)[\xe3\x81\x82-\xe3\x81\x8a]"},
    {"fixed ASCII", "return(", 0, "-F", "return(", "return("},
};

// のは with kana and width folding, against the literal.
const Search kFuzzy = {"fuzzy kana+width", "\x82\xcc\x82\xcd", FIND_FOLD_KANA | FIND_FOLD_WIDTH, "-F",
                       "\x82\xcc\x82\xcd", nullptr};

std::string g_outPath;
std::string g_only;

uint64_t g_rng = 0x9E3779B97F4A7C15ull;
uint64_t Next()
{
    g_rng ^= g_rng << 13;
    g_rng ^= g_rng >> 7;
    g_rng ^= g_rng << 17;
    return g_rng;
}

bool MakeDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    std::perror(path.c_str());
    return false;
}

bool WriteFile(const std::string& path, const char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string FileName(int top, int sub, int file)
{
    char name[64];
    std::snprintf(name, sizeof name, "d%02d/s%02d/f%03d.txt", top, sub, file);
    return name;
}

bool MakeFolders(const std::string& root)
{
    if (!MakeDir(root))
        return false;
    char name[32];
    for (int top = 0; top < kTopFolders; ++top) {
        std::snprintf(name, sizeof name, "/d%02d", top);
        if (!MakeDir(root + name))
            return false;
        for (int sub = 0; sub < kSubFolders; ++sub) {
            std::snprintf(name, sizeof name, "/d%02d/s%02d", top, sub);
            if (!MakeDir(root + name))
                return false;
        }
    }
    return true;
}

// Each file a run of whole corpus lines from a random line start, wrapping at the corpus's end.
bool MakeTree(const std::string& corpus, const std::string& root)
{
    if (Exists(root + ".done"))
        return true;
    std::printf("making %s ...\n", root.c_str());
    std::fflush(stdout);
    if (!MakeFolders(root))
        return false;
    std::vector<size_t> lineStarts{0};
    for (size_t i = 0; i < corpus.size(); ++i)
        if (corpus[i] == '\n' && i + 1 < corpus.size())
            lineStarts.push_back(i + 1);
    std::string text;
    uint64_t total = 0;
    for (int top = 0; top < kTopFolders; ++top)
        for (int sub = 0; sub < kSubFolders; ++sub)
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const size_t want = kMinFileBytes + Next() % (kMaxFileBytes - kMinFileBytes);
                size_t line = Next() % lineStarts.size();
                text.clear();
                while (text.size() < want) {
                    const size_t begin = lineStarts[line];
                    const size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] : corpus.size();
                    text.append(corpus, begin, end - begin);
                    if (text.back() != '\n')
                        text += '\n';
                    line = (line + 1) % lineStarts.size();
                }
                if (!WriteFile(root + "/" + FileName(top, sub, file), text.data(), text.size()))
                    return false;
                total += text.size();
            }
    std::printf("  %d files, %.2f GiB\n", kTopFolders * kSubFolders * kFilesPerFolder,
                static_cast<double>(total) / (1 << 30));
    return WriteFile(root + ".done", "", 0);
}

// The mixed copy: file n kept in Shift-JIS (a hard link), or made EUC-JP or UTF-8 by iconv; every other
// UTF-8 file begins with a byte-order mark. Characters EUC-JP lacks are dropped (-c).
bool MakeMixedTree(const std::string& root, const std::string& mixed)
{
    if (Exists(mixed + ".done"))
        return true;
    std::printf("making %s with iconv ...\n", mixed.c_str());
    std::fflush(stdout);
    if (!MakeFolders(mixed))
        return false;
    int n = 0;
    for (int top = 0; top < kTopFolders; ++top)
        for (int sub = 0; sub < kSubFolders; ++sub)
            for (int file = 0; file < kFilesPerFolder; ++file, ++n) {
                const std::string name = FileName(top, sub, file);
                const std::string from = root + "/" + name, to = mixed + "/" + name;
                unlink(to.c_str());
                if (n % 3 == 0) {
                    if (link(from.c_str(), to.c_str()) != 0) {
                        std::perror(to.c_str());
                        return false;
                    }
                    continue;
                }
                const bool euc = n % 3 == 1;
                const bench::RunResult r = bench::Run(
                    {"iconv", "-c", "-f", "CP932", "-t", euc ? "EUC-JP" : "UTF-8", from}, to.c_str());
                if (r.status != 0 && !(euc && r.status == 1)) {
                    std::fprintf(stderr, "iconv failed on %s (%d)\n", from.c_str(), r.status);
                    return false;
                }
                if (!euc && n % 6 == 2) {
                    std::string body = bench::ReadFile(to.c_str());
                    body.insert(0, "\xef\xbb\xbf");
                    if (!WriteFile(to, body.data(), body.size()))
                        return false;
                }
            }
    return WriteFile(mixed + ".done", "", 0);
}

// The UTF-8 copy: every file made UTF-8 by iconv, without a byte-order mark, so that detection must
// read the bytes to know the code.
bool MakeUtf8Tree(const std::string& root, const std::string& utf8)
{
    if (Exists(utf8 + ".done"))
        return true;
    std::printf("making %s with iconv ...\n", utf8.c_str());
    std::fflush(stdout);
    if (!MakeFolders(utf8))
        return false;
    for (int top = 0; top < kTopFolders; ++top)
        for (int sub = 0; sub < kSubFolders; ++sub)
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::string name = FileName(top, sub, file);
                const bench::RunResult r =
                    bench::Run({"iconv", "-c", "-f", "CP932", "-t", "UTF-8", root + "/" + name}, (utf8 + "/" + name).c_str());
                if (r.status != 0 && r.status != 1) {
                    std::fprintf(stderr, "iconv failed on %s (%d)\n", name.c_str(), r.status);
                    return false;
                }
            }
    return WriteFile(utf8 + ".done", "", 0);
}

// Whether a row of this label runs (ONLY).
bool Wanted(const std::string& label)
{
    return g_only.empty() || label.find(g_only) != std::string::npos;
}

// The sum of the counts of `grep -c` / `rg -c` output lines ("path:count").
long SumCounts(const char* path)
{
    const std::string out = bench::ReadFile(path);
    long sum = 0;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const size_t colon = out.rfind(':', end);
        const size_t number = colon != std::string::npos && colon >= start ? colon + 1 : start;
        sum += std::strtol(out.c_str() + number, nullptr, 10);
        start = end + 1;
    }
    return sum;
}

constexpr int kRepeats = 3;  // timed runs of each side, after one to warm

bool g_numbered = false;  // the lines numbered and reported, or only counted

// The numbered run's output, as grep -n writes it: "path:line:text" and LF, written to a file in pieces.
struct NumberedOutput {
    int fd = -1;
    std::string pending;
    long long bytes = 0;
    void Flush()
    {
        if (fd >= 0 && !pending.empty() && write(fd, pending.data(), pending.size()) != static_cast<ssize_t>(pending.size()))
            std::perror("zuka_grep_bench: output");
        bytes += static_cast<long long>(pending.size());
        pending.clear();
    }
};
NumberedOutput g_numberedOutput;

void WriteMatch(const char* path, int line, const char* start, const char* end)
{
    std::string& out = g_numberedOutput.pending;
    char number[16];
    const int digits = std::snprintf(number, sizeof number, ":%d:", line);
    out.append(path).append(number, static_cast<size_t>(digits)).append(start, static_cast<size_t>(end - start));
    out += '\n';
    if (out.size() >= 64 * 1024)
        g_numberedOutput.Flush();
}

// One grep as the worker runs it; -1 when the pattern does not compile.
long ZukaGrep(const Search& search, const std::string& dir, BYTE code, double* seconds)
{
    const auto start = std::chrono::steady_clock::now();
    if (g_numbered) {
        g_numberedOutput.fd = open(g_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        g_numberedOutput.bytes = 0;
    }
    if (!SetUpGrepSearch(search.pattern, search.flags, g_numbered ? WriteMatch : nullptr, nullptr)) {
        std::fprintf(stderr, "zuka_grep_bench: %s does not compile: %s\n", search.what, g_patternErrorText.c_str());
        return -1;
    }
    g_grepMasks.assign(1, '*');  // every name
    g_grepRecurse = true;
    g_grepHasDir = true;
    g_grepDir = dir;
    g_grepCharCode = code;
    g_grepHideErrors = true;
    g_grepCancel = false;
    g_grepMatchCount = 0;
    ResetGrepWalk();
    const long count = GrepDirectory(dir);
    g_grepFind.reset();
    if (g_numbered) {
        g_numberedOutput.Flush();
        close(g_numberedOutput.fd);
        g_numberedOutput.fd = -1;
    }
    *seconds = bench::Seconds(start);
    return count;
}

// Warmed once, then the best of kRepeats runs.
long BestZukaGrep(const Search& search, const std::string& dir, BYTE code, double* seconds)
{
    double each = 0;
    long count = ZukaGrep(search, dir, code, &each);
    for (int i = 0; i < kRepeats && count >= 0; ++i) {
        count = ZukaGrep(search, dir, code, &each);
        if (i == 0 || each < *seconds)
            *seconds = each;
    }
    return count;
}

struct Peer {
    double seconds = 0;
    long count = 0;
    long long bytes = 0;  // the size of its output
};

// Warmed once, then the best of `repeats` runs. The count: the sum of the -c counts, or (`numbered`) the
// lines written.
Peer RunPeer(const std::vector<std::string>& argv, bool numbered = false, int repeats = kRepeats)
{
    bench::Run(argv, g_outPath.c_str());
    Peer peer;
    for (int i = 0; i < repeats; ++i) {
        const bench::RunResult r = bench::Run(argv, g_outPath.c_str());
        if (r.status != 0 && r.status != 1)
            std::fprintf(stderr, "zuka_grep_bench: %s exited with %d\n", argv[0].c_str(), r.status);
        if (i == 0 || r.seconds < peer.seconds)
            peer.seconds = r.seconds;
    }
    const std::string out = bench::ReadFile(g_outPath.c_str());
    peer.bytes = static_cast<long long>(out.size());
    if (numbered) {
        for (char c : out)
            peer.count += c == '\n';
    } else {
        peer.count = SumCounts(g_outPath.c_str());
    }
    return peer;
}

bool RunSearch(const Search& search, const std::string& dir, BYTE code, const std::vector<std::string>& grepPatterns,
               bool withRg, const char* label)
{
    const std::string what = std::string(search.what) + label;
    if (!g_only.empty() && what.find(g_only) == std::string::npos)
        return true;
    double zuka = 0;
    const long zukaCount = BestZukaGrep(search, dir, code, &zuka);
    if (zukaCount < 0)
        return false;
    const long long zukaBytes = g_numberedOutput.bytes;
    std::vector<std::string> grepArgv{"grep", g_numbered ? "-rn" : "-rc", search.grepMode};
    for (const std::string& p : grepPatterns) {
        grepArgv.push_back("-e");
        grepArgv.push_back(p);
    }
    grepArgv.push_back(dir);
    const Peer grep = RunPeer(grepArgv, g_numbered);
    bench::PrintRatio(what.c_str(), zuka, grep.seconds, g_numbered ? "grep -n" : "grep", "s");
    Peer rg;
    if (withRg && search.rgPattern) {
        // Its threads share the one core: each run takes many seconds, and one is timed.
        rg = RunPeer({"rg", "-c", "-uu", "-E", "shift_jis", search.grepMode[1] == 'F' ? "-F" : "-e",
                      search.rgPattern, dir},
                     false, 1);
        bench::PrintRatio(what.c_str(), zuka, rg.seconds, "rg", "s");
    }
    std::printf("%-34s lines zuka %ld, grep %ld", "", zukaCount, grep.count);
    if (withRg && search.rgPattern)
        std::printf(", rg %ld", rg.count);
    bool same = zukaCount == grep.count && (!withRg || !search.rgPattern || rg.count == zukaCount);
    if (g_numbered) {
        std::printf("; output zuka %lld bytes, grep %lld", zukaBytes, grep.bytes);
        same = same && zukaBytes == grep.bytes;
    }
    std::printf("%s\n", same ? "" : "   (counts differ)");
    std::fflush(stdout);
    return true;
}

// A Shift-JIS text in another code, by iconv.
std::string Convert(const char* sjis, const char* code)
{
    char inPath[] = "/tmp/zuka-grep-bench-in-XXXXXX";
    const int fd = mkstemp(inPath);
    if (fd < 0)
        return {};
    const bool ok = write(fd, sjis, std::strlen(sjis)) == static_cast<ssize_t>(std::strlen(sjis));
    close(fd);
    std::string out;
    if (ok && bench::Run({"iconv", "-f", "CP932", "-t", code, inPath}, g_outPath.c_str()).status == 0)
        out = bench::ReadFile(g_outPath.c_str());
    unlink(inPath);
    return out;
}

}  // namespace

// The peak resident size of this process image in KiB (VmHWM: unlike the rusage figure, it does not
// carry over the parent's size from before the exec).
long PeakKiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

// The child of the files without line ends: one fixed-string grep of the folder, as the worker runs it
// (the pattern compiled once before, as the search set-up's first use builds its tables): the count,
// the seconds of the grep and the peak size.
int GrepOneFolder(const std::string& dir)
{
    double seconds = 0;
    ZukaGrep(kSearches[2], "/nonexistent", kGrepDetect, &seconds);
    const long count = ZukaGrep(kSearches[2], dir, kGrepDetect, &seconds);
    std::printf("%ld %.6f %ld\n", count, seconds, PeakKiB());
    return count < 0 ? 1 : 0;
}

struct ChildFigures {
    long count = -1;
    double seconds = 0;
    long peakKiB = 0;
};

ChildFigures RunOneFolder(const char* self, const std::string& dir)
{
    ChildFigures f;
    if (bench::Run({self, "--one-folder", dir}, g_outPath.c_str()).status == 0)
        std::sscanf(bench::ReadFile(g_outPath.c_str()).c_str(), "%ld %lf %ld", &f.count, &f.seconds, &f.peakKiB);
    return f;
}

// A folder holding one file of `size` bytes without a line end: a hole when `sparse`, else 'x' bytes.
bool MakeLineEndlessFile(const std::string& dir, off_t size, bool sparse)
{
    const std::string path = dir + "/one.txt";
    if (!MakeDir(dir))
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size == size)
        return true;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = true;
    if (sparse) {
        ok = ftruncate(fd, size) == 0;
    } else {
        const std::string block(1 << 20, 'x');
        for (off_t written = 0; ok && written < size; written += static_cast<off_t>(block.size()))
            ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    close(fd);
    if (!ok)
        std::perror(path.c_str());
    return ok;
}

int RunLineEndlessFiles(const std::string& outDir, const char* self)
{
    const std::string empty = outDir + "/grep-no-line-end-empty";
    if (!MakeDir(empty))
        return 1;
    const ChildFigures base = RunOneFolder(self, empty);
    int failures = 0;
    const struct {
        const char* what;
        const char* folder;
        off_t size;
        bool sparse;
    } files[] = {
        {"1 GiB sparse, no line end", "/grep-no-line-end-sparse", off_t{1} << 30, true},
        {"256 MiB written, no line end", "/grep-no-line-end-written", off_t{256} << 20, false},
    };
    for (const auto& f : files) {
        const std::string dir = outDir + f.folder;
        if (!MakeLineEndlessFile(dir, f.size, f.sparse))
            return 1;
        RunOneFolder(self, dir);  // warm
        // The best time of kRepeats children, the largest peak of them.
        ChildFigures zuka;
        for (int i = 0; i < kRepeats; ++i) {
            const ChildFigures run = RunOneFolder(self, dir);
            if (i == 0 || run.seconds < zuka.seconds)
                zuka.seconds = run.seconds;
            zuka.count = run.count;
            zuka.peakKiB = std::max(zuka.peakKiB, run.peakKiB);
        }
        const long zukaCount = zuka.count;
        const Peer grep = RunPeer({"grep", "-c", "-F", kSearches[2].grepPattern, dir + "/one.txt"});
        bench::PrintRatio(f.what, zuka.seconds, grep.seconds, "grep -c", "s");
        const double peakMiB = zuka.peakKiB / 1024.0, baseMiB = base.peakKiB / 1024.0;
        std::printf("%-34s peak zuka %.1f MiB (%.1f MiB above an empty folder's %.1f MiB), target 64 MiB%s\n", "",
                    peakMiB, peakMiB - baseMiB, baseMiB, peakMiB - baseMiB <= 64 ? "" : "   (over)");
        std::printf("%-34s lines zuka %ld, grep %ld%s\n", "", zukaCount, grep.count,
                    zukaCount == grep.count ? "" : "   (counts differ)");
        std::fflush(stdout);
        failures += zuka.count < 0;
    }
    return failures;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--one-folder") == 0)
        return GrepOneFolder(argv[2]);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: zuka_grep_bench CORPUS [OUTDIR [ONLY]]\n");
        return 2;
    }
    if (argc == 4)
        g_only = argv[3];
    setenv("LC_ALL", "C", 1);
    const std::string corpusPath = argv[1];
    std::string outDir = argc >= 3 ? argv[2] : corpusPath.substr(0, corpusPath.rfind('/') + 1);
    if (outDir.empty())
        outDir = ".";
    while (outDir.size() > 1 && outDir.back() == '/')
        outDir.pop_back();
    const std::string root = outDir + "/grep-tree", mixed = outDir + "/grep-tree-mixed";
    if (!Exists(root + ".done")) {  // the corpus is read only to make the tree
        const std::string corpus = bench::ReadFile(corpusPath.c_str());
        if (!MakeTree(corpus, root))
            return 1;
    }
    char outPath[] = "/tmp/zuka-grep-bench-XXXXXX";
    const int outFd = mkstemp(outPath);
    if (outFd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    close(outFd);
    g_outPath = outPath;
    // The copies in other codes are made only for the rows that search them.
    const bool mixedRows = Wanted(std::string(kSearches[0].what) + " (detect)") || Wanted(std::string(kSearches[2].what) + " (detect)");
    if (mixedRows && !MakeMixedTree(root, mixed))
        return 1;
    const std::string utf8Tree = outDir + "/grep-tree-utf8";
    const bool utf8Rows = Wanted(std::string(kSearches[0].what) + " (UTF-8, detect)") ||
                          Wanted(std::string(kSearches[2].what) + " (UTF-8, detect)") ||
                          Wanted(std::string(kSearches[0].what) + " (UTF-8, fixed)");
    if (utf8Rows && !MakeUtf8Tree(root, utf8Tree))
        return 1;
    int failures = 0;
    if (g_only.empty() || std::string("no line end").find(g_only) != std::string::npos ||
        g_only.find("line end") != std::string::npos)
        failures += RunLineEndlessFiles(outDir, argv[0]);
    std::printf("tree %s: %d files; zuka one thread, rg its default threads\n", root.c_str(),
                kTopFolders * kSubFolders * kFilesPerFolder);

    for (const Search& search : kSearches)
        failures += !RunSearch(search, root, kGrepSjis, {search.grepPattern}, true, " (Shift-JIS)");
    // "detect" over the mixed copy; grep gets the pattern in each code of the copy.
    for (const Search& search : kSearches) {
        if (search.flags & FIND_REGEX)
            continue;  // a byte regex differs per code; the fixed strings show the detection's cost
        const std::string euc = Convert(search.grepPattern, "EUC-JP"), utf8 = Convert(search.grepPattern, "UTF-8");
        failures += !RunSearch(search, mixed, kGrepDetect, {search.grepPattern, euc, utf8}, false, " (detect)");
    }
    // A tree all UTF-8 without marks: detection must walk every file, as against the code given.
    if (utf8Rows) {
        for (const Search* search : {&kSearches[0], &kSearches[2]}) {
            const std::string pattern = Convert(search->grepPattern, "UTF-8");
            failures += !RunSearch(*search, utf8Tree, kGrepDetect, {pattern}, false, " (UTF-8, detect)");
        }
        failures += !RunSearch(kSearches[0], utf8Tree, kGrepUtf8, {Convert(kSearches[0].grepPattern, "UTF-8")}, false,
                               " (UTF-8, fixed)");
    }
    failures += !RunSearch(kFuzzy, root, kGrepSjis, {kFuzzy.grepPattern}, false, " (Shift-JIS)");
    g_numbered = true;
    failures += !RunSearch(kSearches[2], root, kGrepSjis, {kSearches[2].grepPattern}, false, " (Shift-JIS, numbered)");
    unlink(outPath);
    return failures ? 1 : 0;
}
