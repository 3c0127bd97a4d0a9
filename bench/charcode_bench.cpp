// Converting a Shift-JIS file to UTF-8: zuka's converter against `iconv -f CP932 -t UTF-8`.
//   zuka_charcode_bench CORPUS
// Both read the file and write the UTF-8 to /dev/null; each figure is the best of three runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_util.h"
#include "zuka/text/charcode.h"

namespace {

// Reads the file in pieces that end on a line end, so no character is split, and converts each.
double ConvertFile(const char* path, std::size_t* outBytes)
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
        SjisToUtf8(piece);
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_charcode_bench CORPUS\n");
        return 2;
    }
    double best = 0;
    std::size_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
        const double t = ConvertFile(argv[1], &bytes);
        if (i == 0 || t < best)
            best = t;
    }
    const bench::RunResult iconv = bench::BestOf(3, {"iconv", "-f", "CP932", "-t", "UTF-8", argv[1]});
    std::printf("Shift-JIS to UTF-8 (%zu bytes out)\n", bytes);
    bench::PrintRatio("convert to UTF-8", best, iconv.seconds, "iconv", "s");
    return 0;
}
