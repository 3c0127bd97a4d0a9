// A telnet session of the real application whose host sends numbered lines as fast as the connection
// takes them for a while (60 s unless told): the program's resident memory, sampled every 5 ms by a
// timer of the user-interface thread, its largest and its last, the longest gap between two of that
// timer's firings (how long the window could not answer), and the lines the Output window holds at the
// end against those sent.
//   zuka_telnet_bench [SECONDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "bench_util.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Resident memory in MiB, from /proc/self/status.
double ResidentMiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf", &kib) == 1) break;
    std::fclose(f);
    return kib / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double duration = argc > 1 ? std::atof(argv[1]) : 60;
    char home[] = "/tmp/zuka-telnet-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ZUKA_HOME", home, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);

    AfxInitUi(argc, argv);
    theApp.SetStartArguments({});
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "zuka_telnet_bench: the application did not start\n");
        return 1;
    }
    Pump();
    CMDIChildWnd* child = theApp.GetMainFrame() ? theApp.GetMainFrame()->MDIGetActive() : nullptr;
    CZukaView* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "zuka_telnet_bench: no view\n");
        return 1;
    }
    theApp.m_pOptions->viOptions |= kViOptionAvailable;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 1;
    std::atomic<unsigned long long> sentLines{0}, sentBytes{0};
    std::atomic<bool> hostDone{false};
    std::thread host([&] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
        std::string pending;
        unsigned long long made = 0;
        while (std::chrono::steady_clock::now() < end) {
            while (pending.size() < 16384) {
                char line[80];
                std::snprintf(line, sizeof line, "line %09llu of a host that does not stop sending\r\n", made++);
                pending += line;
            }
            pollfd p{peer, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t w = ::send(peer, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0) break;
            sentBytes += static_cast<unsigned long long>(w);
            std::size_t whole = 0;
            for (ssize_t i = 0; i < w; ++i) whole += pending[static_cast<std::size_t>(i)] == '\n';
            sentLines += whole;
            pending.erase(0, static_cast<std::size_t>(w));
        }
        ::close(peer);
        hostDone = true;
    });

    double longestGap = 0, peak = ResidentMiB();
    const double atStart = peak;
    auto last = std::chrono::steady_clock::now();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        peak = std::max(peak, ResidentMiB());
    });
    int result = 0;
    const std::string command = "telnet 127.0.0.1 " + std::to_string(ntohs(a.sin_port));
    view->ExecuteExCommand(command.c_str(), &result);
    const auto start = std::chrono::steady_clock::now();
    last = start;
    ticker.start();
    // Until the host has stopped and the program has shown all it sent and seen the close.
    while (!(hostDone && theApp.m_telnetConnected == 0 && theApp.m_telnetSocket == nullptr) &&
           bench::Seconds(start) < duration + 120)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = bench::Seconds(start);
    ticker.stop();
    host.join();
    ::close(listener);

    int shown = 0;
    if (theApp.m_pOutputDoc) shown = theApp.m_pOutputDoc->m_lines.GetLineCount();
    std::printf("telnet flood: host sent %.1f MiB, %llu lines in %.0f s; zuka shown and closed after %.1f s\n",
                sentBytes.load() / 1048576.0, sentLines.load(), duration, seconds);
    std::printf("Output window holds %d lines at the end\n", shown);
    std::printf("resident memory: at the start %.0f MiB, peak %.0f MiB (target under 300), at the end %.0f MiB\n",
                atStart, peak, ResidentMiB());
    std::printf("longest event gap during the session: %.0f ms (target 100)\n", longestGap * 1000);

    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}
