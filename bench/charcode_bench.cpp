// Converting a Shift-JIS file to UTF-8 and its UTF-8 form back: zuka's converters against
// `iconv -f CP932 -t UTF-8` and `iconv -f UTF-8 -t CP932` of the same bytes.
//   zuka_charcode_bench CORPUS        (writes CORPUS.utf8 next to it once)
// Both read the file and write what they convert to /dev/null; each figure is the best of three runs,
// their median beside it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "zuka/text/charcode.h"

namespace {

using Conversion = unsigned (*)(std::string&);

// Reads the file in pieces that end on a line end, so no character is split, and converts each.
double ConvertFile(const char* path, Conversion convert, std::size_t* outBytes)
{
    const auto start = std::chrono::steady_clock::now();
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "zuka_charcode_bench: %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    constexpr std::size_t kChunk = 1 << 20;
    std::string carry, piece;
    std::string buffer(kChunk, '\0');
    *outBytes = 0;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror(path);
            std::exit(1);
        }
        piece.swap(carry);
        piece.append(buffer.data(), static_cast<std::size_t>(n));
        carry.clear();
        if (n > 0) {
            const std::size_t lastEnd = piece.rfind('\n');
            if (lastEnd == std::string::npos) {
                carry.swap(piece);
                continue;
            }
            carry.assign(piece, lastEnd + 1, std::string::npos);
            piece.resize(lastEnd + 1);
        }
        convert(piece);
        *outBytes += piece.size();
        if (!piece.empty() && write(out, piece.data(), piece.size()) < 0) {
            std::perror("/dev/null");
            std::exit(1);
        }
        if (n == 0)
            break;
    }
    close(in);
    close(out);
    return bench::Seconds(start);
}

// The best of three conversions of the file against the best of three runs of iconv on it.
void Compare(const char* what, const char* path, Conversion convert, const char* from, const char* to)
{
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 3; ++i)
        times.push_back(ConvertFile(path, convert, &bytes));
    const bench::RunResult iconv = bench::BestOf(3, {"iconv", "-f", from, "-t", to, path});
    std::printf("%s to %s (%zu bytes out)\n", from, to, bytes);
    bench::PrintRatio(what, *std::min_element(times.begin(), times.end()), iconv.seconds, "iconv", "s");
    bench::PrintRatio("  median of the runs", bench::Median(times), iconv.medianSeconds, "iconv", "s");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_charcode_bench CORPUS\n");
        return 2;
    }
    const std::string utf8 = std::string(argv[1]) + ".utf8";
    if (access(utf8.c_str(), R_OK) != 0 &&
        bench::Run({"iconv", "-f", "CP932", "-t", "UTF-8", argv[1]}, utf8.c_str()).status != 0) {
        std::fprintf(stderr, "zuka_charcode_bench: cannot make %s\n", utf8.c_str());
        unlink(utf8.c_str());
        return 1;
    }
    Compare("convert to UTF-8", argv[1], SjisToUtf8, "CP932", "UTF-8");
    Compare("convert to Shift-JIS", utf8.c_str(), Utf8ToSjis, "UTF-8", "CP932");
    return 0;
}
