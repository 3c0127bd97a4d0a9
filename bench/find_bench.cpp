// The search engine against GNU grep over the same file, line counting on, as the grep command
// scans: a plain pattern against `grep -c -F`, a regular expression with alternation and repetition
// against `grep -c -E`, and a fuzzy pattern against `grep -c -F` of the same literal.
//   zuka_find_bench CORPUS
// zuka searches the file already read into memory; grep reads it itself (from the page cache). Each
// figure is the best of three runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench_util.h"
#include "zkfind/zkfind.h"

namespace {

struct Search {
    const char* what;
    const char* pattern;
    int flags;
    const char* grepMode;
};

const Search kSearches[] = {
    {"plain kana pair (grep -F)", "\x82\xcc\x82\xcd", 0, "-F"},  // のは
    {"plain ASCII (grep -F)", "result->count", 0, "-F"},
    {"regex (grep -E)", "(offset|index)\\[[a-z]+\\]", FIND_REGEX, "-E"},
    {"fuzzy kana pair, kana+width", "\x82\xcc\x82\xcd", FIND_FOLD_KANA | FIND_FOLD_WIDTH, "-F"},  // のは
};

// Scans as the grep command does: search, count the matched line, go on after its line end.
long CountMatchingLines(CZkFind& find, const std::string& text, long* lineNumberSum)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    long lines = 0;
    *lineNumberSum = 0;
    find.m_lineSeparator = '\n';
    find.m_lineCount = 1;
    while (p < end && find.doSearch(p, end, p)) {
        ++lines;
        *lineNumberSum += find.m_lineCount;
        const void* nl = std::memchr(find.m_matchBegin, '\n', static_cast<std::size_t>(end - find.m_matchBegin));
        if (!nl)
            break;
        p = static_cast<const char*>(nl) + 1;
        ++find.m_lineCount;
    }
    return lines;
}

long ReadCount(const char* path)
{
    const std::string out = bench::ReadFile(path);
    return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_find_bench CORPUS\n");
        return 2;
    }
    setenv("LC_ALL", "C", 1);
    const char* corpus = argv[1];
    const std::string text = bench::ReadFile(corpus);
    char outPath[] = "/tmp/zuka-find-bench-XXXXXX";
    const int outFd = mkstemp(outPath);
    if (outFd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    close(outFd);
    std::printf("corpus %s, %.1f MiB\n", corpus, static_cast<double>(text.size()) / (1 << 20));

    for (const Search& search : kSearches) {
        auto find = std::make_unique<CZkFind>();
        if (!find->setup(search.pattern, search.flags)) {
            std::fprintf(stderr, "zuka_find_bench: %s does not compile\n", search.pattern);
            return 1;
        }
        double best = 1e9;
        long lines = 0, numberSum = 0;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            lines = CountMatchingLines(*find, text, &numberSum);
            const double seconds = bench::Seconds(start);
            if (seconds < best)
                best = seconds;
        }
        const bench::RunResult grep = bench::BestOf(3, {"grep", "-c", search.grepMode, "-e", search.pattern, corpus}, outPath, 1);
        const long grepLines = ReadCount(outPath);
        bench::PrintRatio(search.what, best, grep.seconds, "grep", "s");
        std::printf("%-34s lines zuka %ld, grep %ld\n", "", lines, grepLines);
    }
    unlink(outPath);
    return 0;
}
