// The crash and memory tests' second process: it saves a text the way the editor does and stops dead
// (SIGKILL) at a chosen moment, or has a chosen system call fail, so that the tests can look at what
// that leaves on disk; and it reads files while its allocations fail or are counted, which would end
// a test process that got it wrong.
//
//   save_helper MODE K TARGET SOURCE FSIZE [FLAG...]
//     MODE    direct or safe (each with a ".bak" backup), or append
//     K       the write, fsync, rename or reservation to act at, counted from 1; 0 for none
//     SOURCE  a file whose bytes are the document's text (Shift-JIS, written unchanged)
//     FSIZE   a file-size limit in bytes, 0 for none; SIGXFSZ is ignored so writes fail instead
//     FLAGs   nobackup   the backup option 0
//             long       long file names: suffixes appended to the whole name
//             fail       the K-th call fails with EIO instead of the process being killed there
//             failfrom   the K-th call and every later one fail with EIO
//             doc        through a document: TARGET is opened, its text replaced by SOURCE's and saved
//             ready=FD   writes 'S' to descriptor FD right before the save and 'E' right after it
//   Prints "calls N", "modified 0|1" (doc) and "message TEXT" for each message (LF written as \n).
//
//   save_helper read OTHER FILE
//     Opens OTHER as a document, then opens FILE in a second one again and again, one of the reader's
//     allocations failing each time (each of its first 64, then each one of 64 KiB or more), until it
//     opens. Each opening must be refused with the message a file too large for memory gets, with
//     nothing read. Prints "refused N" for each round and "intact 1" when OTHER's document kept its
//     text throughout.
//
//   save_helper open FILE
//     Opens FILE as a document, as the user does; prints "message TEXT" for each message, "lines N" and
//     "modified 0|1".
//
//   save_helper peak FILE
//     Reads FILE and prints "estimate E peak P": the reader's guess of the memory the read takes and
//     the most bytes the read had allocated at one moment (through operator new).
// Exit status: 0 done (saved, or the read checks held), 3 the save reported a failure or a read check
// failed, 2 bad arguments.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/osboundary.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_op_seam.h"
#include "zuka/document/file_reader.h"
#include "zuka/document/save.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/text/line_list.h"

// ---- Counting what operator new hands out ----------------------------------------------------------

namespace {

std::atomic<std::size_t> g_liveBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

void* CountedAlloc(std::size_t size, bool nothrow, std::size_t alignment = 0) {
    void* p = alignment ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                        : std::malloc(size ? size : 1);
    if (!p) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    const std::size_t live = g_liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    g_liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size, false); }
void* operator new[](std::size_t size) { return CountedAlloc(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, true); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
// The text store's large blocks come aligned to 2 MiB.
void* operator new[](std::size_t size, std::align_val_t a) { return CountedAlloc(size, false, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a) { return CountedAlloc(size, false, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }

namespace {

// ---- Saving ------------------------------------------------------------------------------------------

enum class Act { kKill, kFail, kFailFrom };

long g_actAt = 0;
long g_calls = 0;
Act g_act = Act::kKill;

int CountCall(FileOp) {
    ++g_calls;
    if (g_actAt == 0 || g_calls < g_actAt) return 0;
    if (g_act == Act::kKill && g_calls == g_actAt) raise(SIGKILL);
    if (g_act == Act::kFailFrom || (g_act == Act::kFail && g_calls == g_actAt)) return EIO;
    return 0;
}

class CPrintingServices : public CDocServices {
public:
    int ShowMessage(const std::string& text, UINT) override {
        messages.push_back(text);
        std::string line;
        for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        std::printf("message %s\n", line.c_str());
        return IDNO;
    }
    std::vector<std::string> messages;
    std::string tooLarge;  // the refusal the read test expects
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

void Signal(int fd, char c) {
    if (fd >= 0 && write(fd, &c, 1) != 1) std::_Exit(2);
}

std::string Text(const CLineList& lines) {
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) out.append(lines.GetLineText(i));
    return out;
}

// The application state a document needs, as the document tests fill it in.
struct App {
    CAppOptions options;
    CTypePropArray types;
    CPrintingServices services;

    App() {
        CZukaAppState& app = ZukaApp();
        app.options = &options;
        app.types = &types;
        app.services = &services;
        options.delayedRdLimit = 0;
        std::string name = "Default";
        if (CTypeProp* type = types.GetTypeProp(name, false)) type->charCode = kCharCodeAuto;
    }
    ~App() { ZukaApp() = CZukaAppState{}; }
};

int Save(int argc, char** argv) {
    std::string mode = argv[1];
    g_actAt = std::atol(argv[2]);
    const char* target = argv[3];
    std::string text;
    if (!ReadWhole(argv[4], text)) return 2;
    bool backup = mode != "append", viaDocument = false, longNames = false;
    int readyFd = -1;
    for (int i = 6; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "nobackup")
            backup = false;
        else if (flag == "fail")
            g_act = Act::kFail;
        else if (flag == "failfrom")
            g_act = Act::kFailFrom;
        else if (flag == "doc")
            viaDocument = true;
        else if (flag == "long")
            longNames = true;
        else if (flag.rfind("ready=", 0) == 0)
            readyFd = std::atoi(flag.c_str() + 6);
        else
            return 2;
    }
    if (long limit = std::atol(argv[5]); limit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }

    App app;
    app.options.appOptions = (mode == "safe" ? kAppOptionSafeSave : 0) | (longNames ? kAppOptionLongFileNames : 0);
    app.options.backup = backup ? 1 : 0;
    bool ok;
    if (viaDocument) {
        // As the user does it: the file is opened, its whole text replaced, and saved over it.
        CZukaDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(target)) return 2;
        TextPos start{0, 0}, end{doc.m_lines.GetLineCount(), 0}, newEnd{0, 0};
        if (!doc.m_lines.ReplaceText(start, end, &newEnd, text, nullptr)) return 2;
        doc.SetModifiedFlag(TRUE);
        SetFileOpObserver(CountCall);
        Signal(readyFd, 'S');
        ok = doc.OnSaveDocument(target);
        Signal(readyFd, 'E');
        SetFileOpObserver(nullptr);
        std::printf("modified %d\n", doc.IsModified() ? 1 : 0);
    } else {
        CLineList lines;
        lines.Reset();
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            lines.InsertLineBeforeLast(std::string_view(text).substr(start, end - start));
            start = end;
        }
        if (!text.empty() && text.back() != '\n') lines.RemoveLastLine();
        CDocFileState file;
        file.m_lineEnd = kNewlineLf;
        WriteRequest request;
        request.lines = &lines;
        request.file = &file;
        request.options = &app.options;
        request.services = &app.services;
        SetFileOpObserver(CountCall);
        Signal(readyFd, 'S');
        ok = mode == "append" ? WriteTo(request, target) : SaveFile(request, target);
        Signal(readyFd, 'E');
        SetFileOpObserver(nullptr);
    }
    std::printf("calls %ld\n", g_calls);
    return ok ? 0 : 3;
}

// ---- Reading -----------------------------------------------------------------------------------------

long g_failAt = 0;
long g_allocations = 0;
std::size_t g_minBytes = 0;

// Fails the g_failAt-th allocation of at least g_minBytes.
void FailNth(std::size_t bytes) {
    if (bytes >= g_minBytes && ++g_allocations == g_failAt) throw std::bad_alloc();
}

int ReadWhileAllocationsFail(const char* other, const char* path) {
    App app;
    std::string otherText;
    if (!ReadWhole(other, otherText)) return 2;
    CZukaDoc kept;
    kept.m_bAutoDelete = FALSE;
    if (!kept.OnOpenDocument(other) || Text(kept.m_lines) != otherText) return 2;
    // The refusal of the file, as a memory limit below its estimate gives it.
    {
        CLineList lines;
        CDocFileState state;
        FileReadSettings settings;
        settings.memoryLimit = 1;
        CPrintingServices services;
        ReadFile(path, lines, state, settings, services);
        if (services.messages.size() != 1) return 2;
        app.services.tooLarge = services.messages[0];
    }
    bool intact = true;
    // Every one of the first allocations (the guard's piece, the text block, the records, the first
    // lines), then every large one (each further piece of the file read).
    for (const std::size_t minBytes : {std::size_t{0}, std::size_t{64} << 10}) {
        g_minBytes = minBytes;
        long refused = 0;
        for (g_failAt = 1; minBytes != 0 || g_failAt <= 64; ++g_failAt) {
            g_allocations = 0;
            CZukaDoc doc;
            doc.m_bAutoDelete = FALSE;
            app.services.messages.clear();
            SetFileAllocationHook(FailNth);
            const BOOL opened = doc.OnOpenDocument(path);
            SetFileAllocationHook(nullptr);
            intact = intact && Text(kept.m_lines) == otherText && !kept.IsModified();
            if (opened) break;
            if (!Text(doc.m_lines).empty() || app.services.messages.size() != 1 ||
                app.services.messages[0] != app.services.tooLarge) {
                std::printf("allocation %ld of %zu bytes or more: not refused as too large\n", g_failAt, minBytes);
                return 3;
            }
            ++refused;
        }
        std::printf("refused %ld\n", refused);
    }
    std::printf("intact %d\n", intact ? 1 : 0);
    return intact ? 0 : 3;
}

int OpenAsDocument(const char* path) {
    App app;
    CZukaDoc doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(path)) return 3;
    std::printf("lines %d\nmodified %d\n", doc.m_lines.GetLineCount(), doc.IsModified() ? 1 : 0);
    return 0;
}

int MeasurePeak(const char* path) {
    CPrintingServices services;
    CLineList lines;
    CDocFileState state;
    FileReadSettings settings;
    settings.memoryLimit = std::uint64_t{1} << 60;
    // The code conversion builds its tables once, on first use: they are no part of a read's cost.
    std::string os;
    if (!SjisToOs(path, os)) return 2;
    const std::size_t before = g_liveBytes.load();
    g_peakBytes.store(before);
    const FileReadResult read = ReadFile(path, lines, state, settings, services);
    const std::size_t peak = g_peakBytes.load() - before;
    if (read.result != kReadComplete) return 3;
    std::printf("estimate %llu peak %zu\n", static_cast<unsigned long long>(read.memoryEstimate), peak);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) return ReadWhileAllocationsFail(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "peak") == 0) return MeasurePeak(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) return OpenAsDocument(argv[2]);
    if (argc < 6) return 2;
    return Save(argc, argv);
}
