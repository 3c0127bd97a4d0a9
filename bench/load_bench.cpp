// Reading a file into a line list and reading every line back by number, against Vim opening the same
// file. Time and peak resident memory of each, both measured as separate processes.
//   zuka_load_bench CORPUS            compare
//   zuka_load_bench --load CORPUS     (the measured child: load, read back, exit)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bench_util.h"
#include "zuka/text/line_list.h"

namespace {

// The reader's own work: pieces read with `read`, split at LF, each line appended with its line end.
int LoadAndReadBack(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    CLineList lines;
    lines.RemoveAll();
    constexpr std::size_t kChunk = 1 << 20;
    std::string buffer(kChunk, '\0');
    std::string partial;
    std::size_t fileBytes = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror(path);
            return 1;
        }
        if (n == 0)
            break;
        fileBytes += static_cast<std::size_t>(n);
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = chunk.find('\n', start);
            if (lf == std::string_view::npos)
                break;
            if (partial.empty()) {
                lines.AppendLine(chunk.substr(start, lf + 1 - start));
            } else {
                partial.append(chunk.substr(start, lf + 1 - start));
                lines.AppendLine(partial);
                partial.clear();
            }
            start = lf + 1;
        }
        partial.append(chunk.substr(start));
    }
    close(fd);
    lines.AppendLine(partial);  // the last line, without a line end

    std::size_t total = 0;
    const int count = lines.GetLineCount();
    for (int i = 0; i < count; ++i)
        total += lines.GetLineText(i).size();
    if (total != fileBytes) {
        std::fprintf(stderr, "zuka_load_bench: read back %zu bytes of %zu\n", total, fileBytes);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return LoadAndReadBack(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_load_bench CORPUS\n");
        return 2;
    }
    struct stat st {};
    if (stat(argv[1], &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = '\0';

    const bench::RunResult zuka = bench::BestOf(3, {self, "--load", argv[1]});
    const bench::RunResult vim = bench::BestOf(
        3, {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", "set enc=cp932 fencs=cp932", "-c",
            "q!", argv[1]});
    const double fileMiB = static_cast<double>(st.st_size) / (1 << 20);
    std::printf("Loading %.1f MiB into a line list and reading every line back\n", fileMiB);
    bench::PrintRatio("load and read back", zuka.seconds, vim.seconds, "vim", "s");
    bench::PrintRatio("peak resident memory", zuka.peakKiB / 1024.0, vim.peakKiB / 1024.0, "vim", "MiB");
    std::printf("%-34s %.2f (target at most 1.50)\n", "zuka peak memory / file size", zuka.peakKiB / 1024.0 / fileMiB);
    return 0;
}
