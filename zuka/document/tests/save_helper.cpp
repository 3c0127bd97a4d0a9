// Saves a text the way the editor does and stops dead (SIGKILL) right before its k-th write, fsync or
// rename, so that the crash test can look at what a crash at that moment leaves on disk.
//
//   save_helper MODE K TARGET SOURCE FSIZE
//     MODE    direct (with a ".bak" backup), safe (with a ".bak" backup) or append
//     K       the call to stop at; 0 runs to the end
//     SOURCE  a file whose bytes are the document's text (Shift-JIS, written unchanged)
//     FSIZE   a file-size limit in bytes, 0 for none; SIGXFSZ is ignored so writes fail instead
// Exit status: 0 saved, 3 the save reported a failure, 2 bad arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/save.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/line_list.h"

namespace {

long g_stopAt = 0;
long g_calls = 0;

void CountCall(FileOp) {
    if (++g_calls == g_stopAt) raise(SIGKILL);
}

class CQuietServices : public CDocServices {
public:
    int ShowMessage(const std::string& text, UINT) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return IDNO;
    }
};

bool ReadWhole(const char* path, std::string& out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    std::string mode = argv[1];
    g_stopAt = std::atol(argv[2]);
    std::string text;
    if (!ReadWhole(argv[4], text)) return 2;
    if (long limit = std::atol(argv[5]); limit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }

    CLineList lines;
    lines.Reset();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.InsertLineBeforeLast(std::string_view(text).substr(start, end - start));
        start = end;
    }
    if (!text.empty() && text.back() != '\n') lines.RemoveLastLine();

    CAppOptions options;
    options.appOptions = mode == "safe" ? kAppOptionSafeSave : 0;
    options.backup = mode == "append" ? 0 : 1;
    CDocFileState file;
    file.m_lineEnd = kNewlineLf;
    CQuietServices services;
    WriteRequest request;
    request.lines = &lines;
    request.file = &file;
    request.options = &options;
    request.services = &services;

    SetFileOpObserver(CountCall);
    bool ok = mode == "append" ? WriteTo(request, argv[3]) : SaveFile(request, argv[3]);
    SetFileOpObserver(nullptr);
    std::printf("%ld\n", g_calls);
    return ok ? 0 : 3;
}
