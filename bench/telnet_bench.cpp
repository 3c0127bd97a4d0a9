// A telnet session of the real application whose host sends numbered lines as fast as the connection
// takes them for a while (60 s unless told): the program's resident memory, sampled every 5 ms by a
// timer of the user-interface thread, its largest and its last, the longest gap between two of that
// timer's firings (how long the window could not answer), and the lines the Output window holds at the
// end against those sent.
//   zuka_telnet_bench [SECONDS]
// With --controls the host sends 4 MiB of lines that grow under terminal controls (a Backspace and the
// character again, ESC[5D ESC[K and five characters anew) and closes: the time from the connection to
// the close shown, against the system's telnet client writing the same session to /dev/null.
//   zuka_telnet_bench --controls
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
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

// Events posted while one pass runs may wait for the next, so three passes let short chains of
// posted work finish.
void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Resident memory in MiB, from /proc/self/status.
double ResidentMiB() {
    // Gives 0 when the file can't be opened or has no VmRSS line. The kernel states the figure in
    // kB, hence the division by 1024.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf", &kib) == 1) break;
    std::fclose(f);
    return kib / 1024;
}

// The --controls session's bytes.
std::string ControlsFlood() {
    std::string data;
    // The size is tested only between lines, so the data ends with a whole line and runs slightly
    // past 4 MiB.
    for (int line = 0; data.size() < (std::size_t{4} << 20); ++line) {
        data += "line " + std::to_string(line) + ": ";
        for (int k = 1; k <= 80; ++k) {
            const char c = static_cast<char>('a' + (line + k) % 26);
            data += c;
            // The Backspace steps onto the character just written and the same character
            // overwrites it, so the line's text and length stay as they were.
            if (k % 4 == 0) data += std::string("\x08") + c;
            // At k = 10 the cursor goes back five columns, the rest is erased and five copies of c
            // are written: the line is ten letters long again. After k = 80 it holds 80 letters,
            // though about 216 bytes were sent for them.
            if (k % 10 == 0) data += "\x1b[5D\x1b[K" + std::string(5, c);
        }
        data += "\r\n";
    }
    return data;
}

// Accepts one connection on the listener, sends data and closes.
void ServeOnce(int listener, const std::string& data) {
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    std::size_t at = 0;
    while (at < data.size()) {
        // A send may take only part of the data, so the loop goes on from what was taken.
        // MSG_NOSIGNAL turns a client that has gone into an error return, where SIGPIPE would end
        // the whole benchmark.
        const ssize_t w = ::send(peer, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (w <= 0) break;
        at += static_cast<std::size_t>(w);
    }
    ::shutdown(peer, SHUT_WR);
    // The client's own bytes are read until it closes. Closing a socket with unread input can
    // reset the connection, and the client could then lose the end of the data.
    char sink[4096];
    while (::recv(peer, sink, sizeof sink, 0) > 0) {
    }
    ::close(peer);
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment, so the bench can also
    // be run in a visible window.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool controls = argc > 1 && std::string(argv[1]) == "--controls";
    const double duration = argc > 1 && !controls ? std::atof(argv[1]) : 60;
    // A writable array, since mkdtemp puts the real name in place of the X's.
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

    // The port in the address stays 0, so the system picks a free one and getsockname reads it
    // back. Because the socket already listens, a client can connect before the host thread
    // reaches its accept.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 1;
    if (controls) {
        const std::string data = ControlsFlood();
        const std::string port = std::to_string(ntohs(a.sin_port));
        // Starts above any real time, so that the first run replaces it; the best of three runs is
        // kept.
        double peer = 1e9;
        for (int run = 0; run < 3; ++run) {
            std::thread host([&] { ServeOnce(listener, data); });
            // The clock starts before the fork, so the client's figure includes starting its
            // process.
            const auto t0 = std::chrono::steady_clock::now();
            // The client's input stays open (a pipe held here), so that only the host's close ends it.
            int input[2];
            if (::pipe(input) != 0) return 1;
            const pid_t child = ::fork();
            if (child == 0) {
                ::dup2(input[0], 0);
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execlp("telnet", "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(input[0]);
            // The client ends after the host's close, so its exit marks the end of the time taken
            // below, before the host thread is joined.
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(input[1]);
            peer = std::min(peer, bench::Seconds(t0));
            host.join();
        }
        double longestGap = 0;
        auto last = std::chrono::steady_clock::now();
        QTimer ticker;
        ticker.setInterval(5);
        // The timer belongs to this thread and fires only when the loop gets to run. If handling
        // received text holds the thread for 80 ms, the next firing sees a gap of at least 80 ms
        // instead of about 5.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        std::thread host([&] { ServeOnce(listener, data); });
        int result = 0;
        // Taken before the command, so its own work counts both in the time and in the first gap.
        const auto start = std::chrono::steady_clock::now();
        last = start;
        ticker.start();
        view->ExecuteExCommand(("telnet 127.0.0.1 " + port).c_str(), &result);
        // Both the connected state and the socket must be gone before the session counts as over;
        // the loop gives up after 600 s.
        while (!(theApp.m_telnetConnected == 0 && theApp.m_telnetSocket == nullptr) && bench::Seconds(start) < 600)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        Pump();
        const double seconds = bench::Seconds(start);
        ticker.stop();
        host.join();
        ::close(listener);
        std::printf("controls flood: %.1f MiB; Output window holds %d lines\n", data.size() / 1048576.0,
                    theApp.m_pOutputDoc ? theApp.m_pOutputDoc->m_lines.GetLineCount() : 0);
        bench::PrintRatio("telnet controls flood", seconds, peer, "telnet > /dev/null", "s");
        std::printf("longest event gap during the session: %.0f ms (target 100)\n", longestGap * 1000);
        // No document stays marked as changed when the windows go down, so there is nothing to
        // save.
        if (theApp.m_pDocTemplate)
            for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
        if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
        Pump();
        theApp.ReleaseResources();
        std::system((std::string("rm -rf ") + home).c_str());
        return 0;
    }
    // Written by the host thread and read by this one, hence atomic.
    std::atomic<unsigned long long> sentLines{0}, sentBytes{0};
    std::atomic<bool> hostDone{false};
    std::thread host([&] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
        std::string pending;
        unsigned long long made = 0;
        while (std::chrono::steady_clock::now() < end) {
            // Each line is 53 bytes, so an empty buffer is filled with 310 lines, 16,430 bytes,
            // the first count to reach 16,384.
            while (pending.size() < 16384) {
                char line[80];
                std::snprintf(line, sizeof line, "line %09llu of a host that does not stop sending\r\n", made++);
                pending += line;
            }
            // The wait is limited to 100 ms so that the end time is noticed even while the program
            // reads nothing and the connection stays full.
            pollfd p{peer, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t w = ::send(peer, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0) break;
            sentBytes += static_cast<unsigned long long>(w);
            // Lines are counted by the line ends actually sent. If 100 bytes go out, one line
            // counts; the second has 47 of its 53 bytes sent and counts once its last 6 follow.
            std::size_t whole = 0;
            for (ssize_t i = 0; i < w; ++i) whole += pending[static_cast<std::size_t>(i)] == '\n';
            sentLines += whole;
            // What was not taken stays at the front, so the next send continues in the middle of
            // the line.
            pending.erase(0, static_cast<std::size_t>(w));
        }
        ::close(peer);
        hostDone = true;
    });

    // The peak starts from the memory in use before the session, so it can't come out below that.
    double longestGap = 0, peak = ResidentMiB();
    const double atStart = peak;
    auto last = std::chrono::steady_clock::now();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        // Sampled on the same thread as the work, so the samples fall between events, not within
        // one.
        peak = std::max(peak, ResidentMiB());
    });
    int result = 0;
    const std::string command = "telnet 127.0.0.1 " + std::to_string(ntohs(a.sin_port));
    view->ExecuteExCommand(command.c_str(), &result);
    // Unlike the controls session, the clock and the timer start after the command has returned,
    // so its own time is in neither figure.
    const auto start = std::chrono::steady_clock::now();
    last = start;
    ticker.start();
    // Until the host has stopped and the program has shown all it sent and seen the close.
    while (!(hostDone && theApp.m_telnetConnected == 0 && theApp.m_telnetSocket == nullptr) &&
           bench::Seconds(start) < duration + 120)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = bench::Seconds(start);
    ticker.stop();
    // Joined before the counters are printed, so they are final.
    host.join();
    ::close(listener);

    int shown = 0;
    // Stays 0 when there is no Output document.
    if (theApp.m_pOutputDoc) shown = theApp.m_pOutputDoc->m_lines.GetLineCount();
    std::printf("telnet flood: host sent %.1f MiB, %llu lines in %.0f s; zuka shown and closed after %.1f s\n",
                sentBytes.load() / 1048576.0, sentLines.load(), duration, seconds);
    std::printf("Output window holds %d lines at the end\n", shown);
    std::printf("resident memory: at the start %.0f MiB, peak %.0f MiB (target under 300), at the end %.0f MiB\n",
                atStart, peak, ResidentMiB());
    std::printf("longest event gap during the session: %.0f ms (target 100)\n", longestGap * 1000);

    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    // The windows go first, then the events this leaves behind are handled, and only then are the
    // application's resources released.
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}
