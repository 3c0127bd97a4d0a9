// Messages between running instances (instance.h): the slot an instance claims, the listening socket and
// its thread that checks each peer and each request before a window of this instance sees it, and the
// sending side that hands a message to another instance and waits for its answer within the time-out.
#include "platform/base/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/instance_wire.h"
#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/base/window_internal.h"
#include "zkutil/zkutil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kLastSlot = 255;
constexpr DWORD kSerialMask = 0xFFFFFF;
// Serials are reserved in the slot file a block at a time, so that a crashed instance's successor in
// the slot still starts past every handle it gave out.
constexpr DWORD kSerialBlock = 4096;

struct Instance {
    std::mutex m;
    std::atomic<unsigned> slot{0};
    bool tried = false;
    int slotFd = -1;
    int listenFd = -1;
    int stopFd = -1;
    std::thread listener;
    std::string socketPath;
    DWORD serial = 0;       // the slot's counter of handed-out serials
    DWORD reservedEnd = 0;  // the counter value written to the slot file
    DWORD localSerial = 0;  // handles of slot 0, when no slot could be had

    ~Instance() { stop(); }

    void stop();
};

Instance& instance() {
    static Instance inst;
    return inst;
}

bool writeCounter(int fd, DWORD value) {
    return pwrite(fd, &value, sizeof value, 0) == static_cast<ssize_t>(sizeof value);
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd, pid_t* pid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.uid != geteuid())
        return false;
    if (pid) *pid = cred.pid;
    return true;
}

// Connections one peer process may hold open while it has not finished writing its request: a
// process sends one message at a time from each thread, and a peer that opens more only ties up
// descriptors.
constexpr size_t kPendingPerPeer = 16;

// A descriptor kept free for the moment the process has no other: with none left, a waiting
// connection can neither be accepted nor refused, the listener stays readable and poll would return
// at once for ever. With this one given back, the connection is accepted and closed at once.
int openSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

void answer(int fd, bool ok, LRESULT result) {
    base_wire::Answer a{base_wire::kAnswerMagic, ok ? 1u : 0u, static_cast<std::int64_t>(result)};
    send(fd, &a, sizeof a, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

// Acts on one complete request; takes the descriptor over.
void handleRequest(int fd, const base_wire::Request& req, unsigned slot) {
    HWND hwnd = ULongToHandle(req.hwnd);
    if (req.magic != base_wire::kRequestMagic || SlotOfWindow(hwnd) != slot || !CrossesInstances(req.message)) {
        close(fd);  // not ours, or not a plain-value message: ignored without an answer
        return;
    }
    WPARAM w = static_cast<WPARAM>(req.wParam);
    LPARAM l = static_cast<LPARAM>(req.lParam);
    switch (req.kind) {
    case base_wire::kIsWindow:
        answer(fd, base_internal::isLocalLiveWindow(hwnd), 0);
        break;
    case base_wire::kPost:
        answer(fd, base_internal::postLocal(hwnd, req.message, w, l), 0);
        break;
    case base_wire::kSend:
        if (!base_internal::queueForeignSend(hwnd, req.message, w, l,
                                             [fd](bool ok, LRESULT result) { answer(fd, ok, result); }))
            answer(fd, false, 0);
        break;
    default:
        close(fd);
        break;
    }
}

struct PendingPeer {
    int fd;
    pid_t pid;
    size_t got;
    base_wire::Request req;
    Clock::time_point deadline;
};

// Accepts peers and reads their requests without ever waiting on a window's thread: a send is queued
// for the owner, who writes the answer when it has run it.
void listenLoop(int listenFd, int stopFd, unsigned slot) {
    std::vector<PendingPeer> peers;
    int spare = openSpare();
    // Without even the spare, the listener is left out of the poll until a peer's descriptor is
    // closed, or for a short while (another thread may close one of its own).
    bool paused = false;
    Clock::time_point pausedUntil;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (paused && now >= pausedUntil) paused = false;
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {paused ? -1 : listenFd, POLLIN, 0}};
        int timeout = -1;
        if (paused)
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(pausedUntil - now).count() + 1);
        for (const PendingPeer& p : peers) {
            fds.push_back({p.fd, POLLIN, 0});
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count() + 1;
            int t = static_cast<int>(std::max<long long>(0, ms));
            if (timeout < 0 || t < timeout) timeout = t;
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        now = Clock::now();
        std::vector<PendingPeer> next;
        for (size_t i = 0; i < peers.size(); ++i) {
            PendingPeer p = peers[i];
            if (fds[i + 2].revents) {
                ssize_t n = read(p.fd, reinterpret_cast<char*>(&p.req) + p.got, sizeof p.req - p.got);
                if (n > 0) p.got += static_cast<size_t>(n);
                if (p.got == sizeof p.req) {
                    handleRequest(p.fd, p.req, slot);
                    continue;
                }
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    close(p.fd);
                    continue;
                }
            }
            if (now >= p.deadline) {
                close(p.fd);
                continue;
            }
            next.push_back(p);
        }
        if (next.size() < peers.size()) paused = false;
        peers.swap(next);
        if (fds[1].revents) {
            for (;;) {
                int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if ((errno == EMFILE || errno == ENFILE) && spare >= 0) {
                        // Out of descriptors: the spare makes room to take the connection and drop it.
                        close(spare);
                        fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                        if (fd >= 0) close(fd);
                        spare = openSpare();
                        if (fd >= 0) continue;
                    }
                    if (errno == EMFILE || errno == ENFILE) {
                        paused = true;
                        pausedUntil = Clock::now() + std::chrono::milliseconds(50);
                    }
                    break;
                }
                pid_t pid = 0;
                if (!peerIsThisUser(fd, &pid) ||
                    std::count_if(peers.begin(), peers.end(), [pid](const PendingPeer& p) { return p.pid == pid; }) >=
                        static_cast<std::ptrdiff_t>(kPendingPerPeer)) {
                    close(fd);
                    continue;
                }
                DWORD ms = Timeouts().instanceRequestMs.load();
                peers.push_back({fd, pid, 0, {}, Clock::now() + std::chrono::milliseconds(ms)});
            }
        }
    }
    for (const PendingPeer& p : peers) close(p.fd);
    if (spare >= 0) close(spare);
}

bool startLocked(Instance& inst, std::string* error) {
    std::string folder;
    if (!RuntimeFolder(folder, error)) return false;
    int slotFd = -1;
    unsigned slot = 0;
    for (unsigned s = 1; s <= kLastSlot; ++s) {
        std::string path = folder + "/instance-" + std::to_string(s) + ".lock";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            slotFd = fd;
            slot = s;
            break;
        }
        close(fd);
    }
    if (slot == 0) {
        if (error) *error = SjisText("同時に動いている Zuka が多すぎます。");
        return false;
    }
    DWORD counter = 0;
    if (pread(slotFd, &counter, sizeof counter, 0) != static_cast<ssize_t>(sizeof counter)) counter = 0;
    std::string sockPath = folder + "/instance-" + std::to_string(slot) + ".sock";
    sockaddr_un addr;
    int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int sfd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ok = fillAddress(sockPath, addr) && lfd >= 0 && sfd >= 0 && writeCounter(slotFd, counter + kSerialBlock);
    if (ok) {
        unlink(sockPath.c_str());  // a crashed predecessor's; the slot lock says it is gone
        ok = bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(lfd, 64) == 0;
    }
    if (!ok) {
        if (error) *error = SjisText("他の Zuka との通信路を作成できません。") + " (" + strerrorname_np(errno) + ")";
        if (lfd >= 0) close(lfd);
        if (sfd >= 0) close(sfd);
        close(slotFd);
        return false;
    }
    inst.slotFd = slotFd;
    inst.listenFd = lfd;
    inst.stopFd = sfd;
    inst.socketPath = sockPath;
    inst.serial = counter;
    inst.reservedEnd = counter + kSerialBlock;
    inst.listener = std::thread(listenLoop, lfd, sfd, slot);
    inst.slot.store(slot);
    return true;
}

void Instance::stop() {
    std::lock_guard<std::mutex> lock(m);
    tried = false;
    if (slot.load() == 0) return;
    std::uint64_t one = 1;
    ssize_t n = write(stopFd, &one, sizeof one);
    (void)n;
    listener.join();
    close(listenFd);
    close(stopFd);
    unlink(socketPath.c_str());
    writeCounter(slotFd, serial);
    close(slotFd);  // releases the slot
    slot.store(0);
    listenFd = stopFd = slotFd = -1;
}

// One request to another instance, waiting for its answer while this thread serves its own sends.
bool exchange(HWND hwnd, base_wire::Kind kind, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
              LRESULT* result) {
    if (kind != base_wire::kIsWindow && !CrossesInstances(message)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a pointer means nothing in another process
        return false;
    }
    sockaddr_un addr;
    if (!fillAddress(InstanceSocketPath(SlotOfWindow(hwnd)), addr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, ms));
    };
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        // A full backlog answers EAGAIN; anything else means nobody listens there.
        if (errno != EAGAIN || left() == 0) {
            SetLastError(errno == EAGAIN ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        Sleep(5);
    }
    if (!peerIsThisUser(fd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    base_wire::Request req{base_wire::kRequestMagic, kind, HandleToULong(hwnd), message,
                           static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
    if (send(fd, &req, sizeof req, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof req)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    base_internal::ThreadQueue& q = base_internal::currentQueue();
    base_wire::Answer a{};
    size_t got = 0;
    bool done = false;
    while (!done) {
        int ms = left();
        if (ms == 0) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {base_internal::queueWakeupFd(q), POLLIN, 0}};
        if (poll(fds, 2, ms) < 0 && errno != EINTR) break;
        if (fds[1].revents) {
            base_internal::clearWakeup(q);
            base_internal::serveSends(q);
        }
        if (fds[0].revents) {
            ssize_t n = read(fd, reinterpret_cast<char*>(&a) + got, sizeof a - got);
            if (n > 0) got += static_cast<size_t>(n);
            if (got == sizeof a || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) done = true;
        }
    }
    base_internal::rearmWakeup(q);
    if (got != sizeof a || a.magic != base_wire::kAnswerMagic) {
        SetLastError(done ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
        return false;
    }
    if (!a.ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (result) *result = static_cast<LRESULT>(a.result);
    return true;
}

}  // namespace

bool InstanceStart(std::string* error) {
    Instance& inst = instance();
    std::lock_guard<std::mutex> lock(inst.m);
    if (inst.slot.load() != 0) return true;
    inst.tried = true;
    return startLocked(inst, error);
}

void InstanceShutdown() { instance().stop(); }

unsigned InstanceSlot() { return instance().slot.load(); }

BOOL IsWindowWithin(HWND hwnd, DWORD timeoutMs) {
    if (!hwnd || !base_internal::isForeignHandle(hwnd)) return IsWindow(hwnd);
    const DWORD limit = Timeouts().instanceReplyMs.load();
    return base_internal::foreignIsWindow(hwnd, std::min(timeoutMs, limit)) ? TRUE : FALSE;
}

std::string InstanceSocketPath(unsigned slot) {
    std::string folder;
    if (slot == 0 || slot > kLastSlot || !RuntimeFolder(folder)) return {};
    return folder + "/instance-" + std::to_string(slot) + ".sock";
}

namespace base_internal {

DWORD newHandleValue() {
    Instance& inst = instance();
    std::lock_guard<std::mutex> lock(inst.m);
    if (inst.slot.load() == 0 && !inst.tried) {
        inst.tried = true;
        std::string error;
        if (!startLocked(inst, &error)) {
            std::string shown;
            zk::sjisToUtf8(error.data(), error.size(), shown);
            std::fprintf(stderr, "zuka: %s\n", shown.c_str());
        }
    }
    unsigned slot = inst.slot.load();
    for (;;) {
        DWORD serial;
        if (slot == 0) {
            serial = ++inst.localSerial & kSerialMask;
        } else {
            if (inst.serial == inst.reservedEnd) {
                inst.reservedEnd += kSerialBlock;
                writeCounter(inst.slotFd, inst.reservedEnd);
            }
            serial = inst.serial++ & kSerialMask;
        }
        if (serial != 0 && serial != kSerialMask) return static_cast<DWORD>(slot) << 24 | serial;
    }
}

bool isForeignHandle(HWND hwnd) {
    return SlotOfWindow(hwnd) != instance().slot.load() && !isLocalLiveWindow(hwnd);
}

bool foreignSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    return exchange(hwnd, base_wire::kSend, message, wParam, lParam, timeoutMs, result);
}

bool foreignPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return exchange(hwnd, base_wire::kPost, message, wParam, lParam, Timeouts().instanceReplyMs.load(), nullptr);
}

bool foreignIsWindow(HWND hwnd, DWORD timeoutMs) {
    return exchange(hwnd, base_wire::kIsWindow, WM_NULL, 0, 0, timeoutMs, nullptr);
}

}  // namespace base_internal
