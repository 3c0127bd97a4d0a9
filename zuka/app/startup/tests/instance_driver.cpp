// The real application as a process of the instance tests, and the other processes those tests need.
//   zuka_instance_driver [program arguments]
//       the program's start-up and message loop. With ZUKA_DRIVER_REPORT set, SIGTERM writes what the
//       instance has to that file and ends it: "pid", "primary", "reads", "noanswer",
//       "unanswered" (the questions who owns a file that no window answered), "status",
//       "command" lines, then "doc <read-only> <cursor line> <path>" for each document. The waits of
//       the single-instance step come from ZUKA_DRIVER_READS, ZUKA_DRIVER_PAUSE_MS,
//       ZUKA_DRIVER_PROBE_MS and ZUKA_DRIVER_REPLY_MS when set.
//   zuka_instance_driver query HWND PATH
//       asks the window with UM_QUERYFILEOPEN as another instance asks; prints "answer <n>" or "fail".
//   zuka_instance_driver hold-mutex
//       holds "zuka1121_instance" without any window; prints "held", and holds it until killed.
//   zuka_instance_driver stranger SOCKET HWND PATH
//       drops to the user nobody, then hands PATH over as a copy would ("api sent" or "api fail") and
//       writes a UM_HANDOVERFILES request straight to SOCKET ("raw answer <ok>", "raw refused" or
//       "raw unreachable").
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/instance_wire.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/startup/handover_record.h"
#include "zuka/app/startup/instance.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/view/view.h"

namespace {

int g_termPipe[2] = {-1, -1};

void OnTerm(int) {
    const char c = 1;
    ssize_t n = write(g_termPipe[1], &c, 1);
    (void)n;
}

DWORD EnvNumber(const char* name, DWORD fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<DWORD>(std::strtoul(value, nullptr, 10)) : fallback;
}

HWND ParseHandle(const char* text) { return ULongToHandle(static_cast<DWORD>(std::strtoul(text, nullptr, 16))); }

void WriteReport(const std::string& path) {
    std::string out;
    out += "pid " + std::to_string(getpid()) + "\n";
    char frameHandle[16];
    std::snprintf(frameHandle, sizeof frameHandle, "%08x",
                  theApp.m_pMainWnd ? HandleToULong(theApp.m_pMainWnd->GetSafeHwnd()) : 0u);
    out += std::string("frame ") + frameHandle + "\n";
    out += std::string("primary ") + (theApp.m_hInstanceMutex ? "1" : "0") + "\n";
    out += "reads " + std::to_string(theApp.m_handleReads) + "\n";
    out += std::string("noanswer ") + (theApp.m_bPrimaryNoAnswer ? "1" : "0") + "\n";
    out += "unanswered " + std::to_string(g_docManager.m_unansweredQuestions) + "\n";
    CMainFrame* frame = theApp.GetMainFrame();
    out += "status " + (frame ? frame->m_lastStatusText : std::string()) + "\n";
    out += "command " + theApp.m_pendingExCommand + "\n";
    for (CZukaDoc* doc : theApp.Documents()) {
        int line = -1;
        if (CEditorView* first = doc->GetFirstView())
            if (auto* view = dynamic_cast<CZukaView*>(first)) line = view->m_cursor.line;
        // As the view tells it: asked for, or not to be written.
        const bool readOnly = (doc->m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable)) != 0;
        out += std::string("doc ") + (readOnly ? "1" : "0") + " " + std::to_string(line) + " " + doc->GetPathName() + "\n";
    }
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << out;
    std::rename(temporary.c_str(), path.c_str());
}

int RunApplication(int argc, char** argv) {
    static int qtArgc;
    qtArgc = argc;
    AfxInitUi(qtArgc, argv);
    InstanceTimeouts().handleReads = EnvNumber("ZUKA_DRIVER_READS", 10);
    InstanceTimeouts().handleReadPauseMs = EnvNumber("ZUKA_DRIVER_PAUSE_MS", 100);
    InstanceTimeouts().probeMs = EnvNumber("ZUKA_DRIVER_PROBE_MS", 500);
    Timeouts().instanceReplyMs = EnvNumber("ZUKA_DRIVER_REPLY_MS", 5000);
    std::vector<std::string> args;
    if (argc > 1 && !ArgumentsToSjis(argc - 1, argv + 1, args)) return 1;
    theApp.SetStartArguments(std::move(args));
    const char* report = std::getenv("ZUKA_DRIVER_REPORT");
    if (report && *report && pipe2(g_termPipe, O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, qApp);
        const std::string path = report;
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [path] {
            WriteReport(path);
            std::_Exit(0);
        });
        signal(SIGTERM, OnTerm);
    }
    if (!theApp.InitInstance()) {
        const int code = theApp.ExitInstance();
        theApp.ReleaseResources();
        return code;
    }
    // Running: the tests find the process by this file.
    if (report && *report) std::ofstream(std::string(report) + ".pid") << getpid() << "\n";
    std::printf("started\n");
    std::fflush(stdout);
    const int code = theApp.Run();
    theApp.ReleaseResources();
    return code;
}

int Query(HWND window, const std::string& path) {
    const std::string record = WriteFileOpenQuery(path);
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(record.size()), kHandOverMappingName);
    if (!mapping) {
        std::printf("fail\n");
        return 0;
    }
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
        std::memcpy(view, record.data(), record.size());
        UnmapViewOfFile(view);
    }
    DWORD_PTR result = 0;
    if (SendMessageTimeout(window, UM_QUERYFILEOPEN, 0, 0, SMTO_NORMAL, 5000, &result))
        std::printf("answer %llu\n", static_cast<unsigned long long>(result));
    else
        std::printf("fail\n");
    CloseHandle(mapping);
    return 0;
}

int HoldMutex() {
    HANDLE mutex = CreateMutex(nullptr, FALSE, kInstanceMutexName);
    std::printf("%s\n", mutex ? "held" : "none");
    std::fflush(stdout);
    // Held until the process is killed.
    for (;;) pause();
}

int Stranger(const char* socketPath, HWND window, const std::string& path) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        std::printf("cannot-drop\n");
        return 1;
    }
    // As a copy hands a file over: a mapping with the record, then the message.
    const std::string record = WriteFileHandOver(path, 0);
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(record.size()), HandOverMappingName(7).c_str());
    DWORD_PTR result = 0;
    const bool sent = mapping && SendMessageTimeout(window, UM_HANDOVERFILES, 7, 0, SMTO_NORMAL, 2000, &result);
    std::printf("api %s\n", sent ? "sent" : "fail");
    if (mapping) CloseHandle(mapping);
    // Straight to the socket, past every check of this side.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath, sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("raw unreachable\n");
        return 0;
    }
    base_wire::Request req{base_wire::kRequestMagic, base_wire::kSend, HandleToULong(window), UM_HANDOVERFILES,
                           static_cast<std::uint64_t>(-1), 0};
    base_wire::Answer answer{};
    size_t got = 0;
    if (write(fd, &req, sizeof req) == static_cast<ssize_t>(sizeof req)) {
        while (got < sizeof answer) {
            const ssize_t n = read(fd, reinterpret_cast<char*>(&answer) + got, sizeof answer - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    if (got == sizeof answer)
        std::printf("raw answer %u\n", answer.ok);
    else
        std::printf("raw refused\n");
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && !std::strcmp(argv[1], "query")) return Query(ParseHandle(argv[2]), argv[3]);
    if (argc >= 2 && !std::strcmp(argv[1], "hold-mutex")) return HoldMutex();
    if (argc >= 5 && !std::strcmp(argv[1], "stranger")) return Stranger(argv[2], ParseHandle(argv[3]), argv[4]);
    return RunApplication(argc, argv);
}

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
