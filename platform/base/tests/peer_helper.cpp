// A second instance for the tests of messages between instances.
//   peer_helper serve             creates a window, prints "hwnd <hex>", then answers every message
//                                 (result wParam + lParam) and prints "got <msg> <wParam> <lParam>";
//                                 stops at "quit" on its input
//   peer_helper send H M W L [ms] sends to handle H; prints "ok <result>" or "fail <error>"
//   peer_helper iswindow H        prints "yes" or "no"
//   peer_helper raw PATH H M [drop]  writes one request straight to the socket PATH, after dropping
//                                 to the user nobody with "drop"; prints "answer <ok> <result>" or
//                                 "refused" when the socket was closed without an answer
//   peer_helper hold PATH N       opens N connections to the socket PATH and writes nothing; prints
//                                 "held <connected>", then "dropped" once the receiver has closed all
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/instance_wire.h"
#include "platform/base/window.h"

namespace {

unsigned long long number(const char* s) { return std::strtoull(s, nullptr, 0); }

int serve() {
    bool quit = false;
    HWND hwnd = CreateWindowHandle([](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        std::printf("got %u %lld %lld\n", msg, static_cast<long long>(w), static_cast<long long>(l));
        std::fflush(stdout);
        return static_cast<LRESULT>(w) + l;
    });
    if (!hwnd) return 1;
    std::printf("hwnd %08x\n", HandleToULong(hwnd));
    std::fflush(stdout);
    std::string input;
    while (!quit) {
        pollfd fds[2] = {{0, POLLIN, 0}, {GetQueueWakeupFd(), POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents) PumpMessages();
        if (fds[0].revents) {
            char buf[256];
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) break;
            input.append(buf, static_cast<size_t>(n));
            if (input.find("quit") != std::string::npos) quit = true;
        }
    }
    DestroyWindowHandle(hwnd);
    return 0;
}

int raw(const char* path, HWND hwnd, UINT message, bool drop) {
    if (drop) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            std::printf("cannot-drop\n");
            return 1;
        }
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("unreachable %s\n", std::strerror(errno));
        return 1;
    }
    base_wire::Request req{base_wire::kRequestMagic, base_wire::kSend, HandleToULong(hwnd), message, 40, 2};
    if (write(fd, &req, sizeof req) != static_cast<ssize_t>(sizeof req)) {
        std::printf("refused\n");
        return 0;
    }
    base_wire::Answer a{};
    size_t got = 0;
    while (got < sizeof a) {
        ssize_t n = read(fd, reinterpret_cast<char*>(&a) + got, sizeof a - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got == sizeof a)
        std::printf("answer %u %lld\n", a.ok, static_cast<long long>(a.result));
    else
        std::printf("refused\n");
    return 0;
}

int hold(const char* path, int count) {
    std::vector<int> fds;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        fds.push_back(fd);
    }
    std::printf("held %zu\n", fds.size());
    std::fflush(stdout);
    while (!fds.empty()) {
        std::vector<pollfd> polled;
        for (int fd : fds) polled.push_back({fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) break;
        std::vector<int> open;
        for (const pollfd& p : polled) {
            char c;
            if (p.revents && read(p.fd, &c, 1) <= 0)
                close(p.fd);
            else
                open.push_back(p.fd);
        }
        fds.swap(open);
    }
    std::printf("dropped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "serve")) return serve();
    if (argc >= 6 && !std::strcmp(argv[1], "send")) {
        if (argc >= 7) Timeouts().instanceReplyMs = static_cast<DWORD>(number(argv[6]));
        DWORD_PTR result = 0;
        HWND hwnd = ULongToHandle(static_cast<DWORD>(number(argv[2])));
        WPARAM w = static_cast<WPARAM>(std::strtoll(argv[4], nullptr, 0));
        LPARAM l = static_cast<LPARAM>(std::strtoll(argv[5], nullptr, 0));
        if (SendMessageTimeout(hwnd, static_cast<UINT>(number(argv[3])), w, l, SMTO_NORMAL, INFINITE, &result))
            std::printf("ok %lld\n", static_cast<long long>(result));
        else
            std::printf("fail %u\n", GetLastError());
        return 0;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "iswindow")) {
        std::printf("%s\n", IsWindow(ULongToHandle(static_cast<DWORD>(number(argv[2])))) ? "yes" : "no");
        return 0;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "raw"))
        return raw(argv[2], ULongToHandle(static_cast<DWORD>(number(argv[3]))), static_cast<UINT>(number(argv[4])),
                   argc >= 6 && !std::strcmp(argv[5], "drop"));
    if (argc >= 4 && !std::strcmp(argv[1], "hold")) return hold(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "peer_helper: unknown mode\n");
    return 2;
}
