// The asynchronous socket over the system's own non-blocking sockets, watched by the user-interface
// loop (socket notifiers of Qt's core). The host name is looked up on a thread of its own, whose answer
// comes back to the loop as a queued call; every handler of ours is called from a queued call too,
// never from inside a notifier, so a handler may close its socket or ask for its deletion.
//
// The program links no network library for this: the telnet connection is seldom used, and a
// network library with its own dependencies would be loaded and relocated at every start.
#include "platform/ui/socket/async_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs fn on the user-interface loop after the current handler has returned; callable from any thread.
template <class F>
void Later(F fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// Bytes read from the socket in one turn of the loop at most, so that a fast host cannot hold it.
constexpr size_t kReadChunk = 64 * 1024;
// Bytes received and not yet taken by the handler at most: past it the socket is left unread, so that
// TCP holds a fast host back instead of our memory taking whatever it sends.
constexpr size_t kInboxLimit = 256 * 1024;
// Bytes sent and not yet taken by the host at most: past it the socket is left unread too, so that a
// host that never reads cannot make the answers to what it sends pile up without end.
constexpr size_t kOutboxLimit = 256 * 1024;

// The addresses of a name, as the lookup found them.
struct Address {
    int family = 0;
    sockaddr_storage addr{};
    socklen_t length = 0;
};

// One name's lookup, shared by its thread and the socket: the thread leaves the addresses under the
// lock and wakes the loop through the event descriptor, which lives as long as either holds this.
struct Lookup {
    std::mutex lock;
    bool done = false;
    std::vector<Address> addresses;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Lookup() {
        if (wake >= 0) close(wake);
    }
};

}  // namespace

BOOL AfxSocketInit() { return TRUE; }

// The state the queued calls share with the socket object: they find the owner gone (null) once the
// socket was closed, deleted or marked for deletion.
struct CAsyncSocket::Impl {
    struct Shared {
        CAsyncSocket* owner = nullptr;
        bool created = false;
        bool connecting = false;      // the lookup or a connect is under way
        int fd = -1;
        QSocketNotifier* reading = nullptr;
        QSocketNotifier* writing = nullptr;
        std::vector<Address> candidates;  // addresses not tried yet
        int lastConnectError = 0;
        bool connected = false;       // the connect succeeded and the connection is up
        bool connectTold = false;     // OnConnect was called or is queued
        bool closePending = false;    // the host closed; OnClose after the bytes still waiting
        bool deliveryQueued = false;
        int closeError = 0;
        std::string inbox;        // received; the bytes from inboxStart on are not read yet
        size_t inboxStart = 0;    // taken by Receive, dropped from the front only now and then
        std::string outbox;  // sent, not written to the socket yet
        std::shared_ptr<Lookup> lookup;
        QSocketNotifier* looked = nullptr;  // on the lookup's event descriptor
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    static size_t Waiting(const Shared& s) { return s.inbox.size() - s.inboxStart; }
    // Whether the socket is left unread: the inbox full or the outbox over its limit.
    static bool HeldBack(const Shared& s) { return Waiting(s) >= kInboxLimit || s.outbox.size() >= kOutboxLimit; }
    static void WatchReading(const std::shared_ptr<Shared>& s) {
        if (s->reading && s->fd >= 0) s->reading->setEnabled(!HeldBack(*s));
    }

    static void QueueDelivery(const std::shared_ptr<Shared>& s) {
        if (s->deliveryQueued) return;
        s->deliveryQueued = true;
        Later([s] { Deliver(s); });
    }

    // One round of receive and close events, as the system delivers FD_READ again while bytes wait.
    static void Deliver(const std::shared_ptr<Shared>& s) {
        s->deliveryQueued = false;
        if (!s->owner) return;
        const size_t before = Waiting(*s);
        if (before > 0) {
            s->owner->OnReceive(0);
            if (!s->owner) return;
            const size_t after = Waiting(*s);
            if (after > 0 && after < before) {
                QueueDelivery(s);
                return;
            }
            // A handler that read nothing waits for new bytes; a pending close is still told.
        }
        if (s->closePending && s->owner) {
            s->closePending = false;
            CAsyncSocket* owner = s->owner;
            owner->m_lastError = s->closeError;
            owner->OnClose(s->closeError);
        }
    }

    static void StopWatching(const std::shared_ptr<Shared>& s) {
        for (QSocketNotifier** n : {&s->reading, &s->writing}) {
            if (!*n) continue;
            (*n)->setEnabled(false);
            QObject::disconnect(*n, nullptr, nullptr, nullptr);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }

    static void ForgetLookup(const std::shared_ptr<Shared>& s) {
        if (s->looked) {
            s->looked->setEnabled(false);
            QObject::disconnect(s->looked, nullptr, nullptr, nullptr);
            s->looked->deleteLater();
            s->looked = nullptr;
        }
        s->lookup.reset();
    }

    // The lookup's thread has left its answer: the addresses are tried in turn.
    static void Looked(const std::shared_ptr<Shared>& s) {
        std::shared_ptr<Lookup> lookup = s->lookup;
        if (!lookup) return;
        std::vector<Address> addresses;
        {
            std::lock_guard<std::mutex> hold(lookup->lock);
            if (!lookup->done) return;
            addresses = std::move(lookup->addresses);
        }
        ForgetLookup(s);
        if (!s->owner || !s->connecting) return;
        s->candidates = std::move(addresses);
        // No address for the name.
        s->lastConnectError = EHOSTUNREACH;
        TryNext(s);
    }

    static void CloseDescriptor(const std::shared_ptr<Shared>& s) {
        StopWatching(s);
        if (s->fd >= 0) close(s->fd);
        s->fd = -1;
    }

    // The connection ended by the host or by an error: what is still in the inbox is offered first.
    static void HostClosed(const std::shared_ptr<Shared>& s, int error) {
        CloseDescriptor(s);
        s->connected = false;
        s->outbox.clear();
        s->closeError = error;
        s->closePending = true;
        QueueDelivery(s);
    }

    static void TellConnect(const std::shared_ptr<Shared>& s, int error) {
        if (s->connectTold) return;
        s->connectTold = true;
        s->connecting = false;
        Later([s, error] {
            if (!s->owner) return;
            if (error) s->owner->m_lastError = error;
            s->owner->OnConnect(error);
            // Bytes that came with the connection are offered after it.
            if (s->owner && !error && (Waiting(*s) > 0 || s->closePending)) QueueDelivery(s);
        });
    }

    static void OnReadable(const std::shared_ptr<Shared>& s) {
        if (s->fd < 0) return;
        char buffer[4096];
        size_t got = 0;
        while (got < kReadChunk && !HeldBack(*s)) {
            const size_t room = std::min(sizeof buffer, kInboxLimit - Waiting(*s));
            const ssize_t n = recv(s->fd, buffer, room, 0);
            if (n > 0) {
                s->inbox.append(buffer, static_cast<size_t>(n));
                got += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // An orderly close is told as one, a reset with its number.
            HostClosed(s, n == 0 ? 0 : errno);
            return;
        }
        // Full: nothing more is read until the handler has taken some or the host some of the outbox
        // (Receive and Flush watch again).
        WatchReading(s);
        if (got > 0 && s->connectTold) QueueDelivery(s);
    }

    // Writes what the outbox holds until the socket takes no more; watches for room when it is full.
    static void Flush(const std::shared_ptr<Shared>& s) {
        while (s->fd >= 0 && !s->outbox.empty()) {
            const ssize_t n = send(s->fd, s->outbox.data(), s->outbox.size(), MSG_NOSIGNAL);
            if (n > 0) {
                s->outbox.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            HostClosed(s, n < 0 ? errno : EIO);
            return;
        }
        if (s->writing) s->writing->setEnabled(s->fd >= 0 && !s->outbox.empty());
        WatchReading(s);
    }

    // The connection is up: the writable notifier now serves the outbox, the readable one the inbox.
    static void Established(const std::shared_ptr<Shared>& s) {
        s->connected = true;
        s->candidates.clear();
        s->reading = new QSocketNotifier(static_cast<qintptr>(s->fd), QSocketNotifier::Read);
        QObject::connect(s->reading, &QSocketNotifier::activated, s->reading, [s] { OnReadable(s); });
        QObject::disconnect(s->writing, nullptr, nullptr, nullptr);
        QObject::connect(s->writing, &QSocketNotifier::activated, s->writing, [s] { Flush(s); });
        s->writing->setEnabled(!s->outbox.empty());
        TellConnect(s, 0);
    }

    // Connects to the next address found; OnConnect with the last error once none is left.
    static void TryNext(const std::shared_ptr<Shared>& s) {
        while (s->owner && !s->candidates.empty()) {
            const Address a = s->candidates.front();
            s->candidates.erase(s->candidates.begin());
            const int fd = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                s->lastConnectError = errno;
                continue;
            }
            int rc;
            do {
                rc = connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length);
            } while (rc < 0 && errno == EINTR);
            if (rc < 0 && errno != EINPROGRESS) {
                s->lastConnectError = errno;
                close(fd);
                continue;
            }
            s->fd = fd;
            s->writing = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Write);
            if (rc == 0) {
                Established(s);
                return;
            }
            // Writable once the connect has ended, one way or the other.
            QObject::connect(s->writing, &QSocketNotifier::activated, s->writing, [s] {
                int error = 0;
                socklen_t length = sizeof error;
                if (getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                if (error == 0) {
                    Established(s);
                    return;
                }
                s->lastConnectError = error;
                CloseDescriptor(s);
                TryNext(s);
            });
            return;
        }
        if (s->owner) TellConnect(s, s->lastConnectError ? s->lastConnectError : EHOSTUNREACH);
    }

    static void Release(const std::shared_ptr<Shared>& s) {
        s->owner = nullptr;
        s->created = false;
        s->connected = false;
        s->connecting = false;
        s->candidates.clear();
        s->inbox.clear();
        s->inboxStart = 0;
        s->outbox.clear();
        ForgetLookup(s);
        CloseDescriptor(s);
    }
};

CAsyncSocket::CAsyncSocket() : m_impl(std::make_unique<Impl>()) {}

CAsyncSocket::~CAsyncSocket() { Impl::Release(m_impl->shared); }

BOOL CAsyncSocket::Create() {
    if (m_impl->shared->created) {
        m_lastError = EISCONN;
        return FALSE;
    }
    // A state of its own for each socket made: calls still queued for a closed one find theirs ownerless.
    m_impl->shared = std::make_shared<Impl::Shared>();
    m_impl->shared->created = true;
    m_impl->shared->owner = this;
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* host, UINT port) {
    auto s = m_impl->shared;
    if (!s->created || !s->owner || s->connecting || s->fd >= 0 || s->connectTold) {
        m_lastError = s->created && s->owner ? EALREADY : ENOTSOCK;
        return FALSE;
    }
    auto lookup = std::make_shared<Lookup>();
    if (lookup->wake < 0) {
        m_lastError = errno;
        return FALSE;
    }
    s->connecting = true;
    s->lookup = lookup;
    s->looked = new QSocketNotifier(static_cast<qintptr>(lookup->wake), QSocketNotifier::Read);
    QObject::connect(s->looked, &QSocketNotifier::activated, s->looked, [s] {
        // Queued, so that the handlers it leads to never run inside the notifier.
        Later([s] { Impl::Looked(s); });
        if (s->looked) s->looked->setEnabled(false);
    });
    // The name is looked up away from the user-interface thread, which hears of the answer through the
    // lookup's event descriptor; a socket closed meanwhile has let go of the lookup and hears nothing.
    const std::string name = host ? host : "";
    const std::string service = std::to_string(port & 0xFFFF);
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = name.empty() ? EAI_NONAME : getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
        std::vector<Address> addresses;
        for (addrinfo* a = rc == 0 ? found : nullptr; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            Address address;
            address.family = a->ai_family;
            std::memcpy(&address.addr, a->ai_addr, a->ai_addrlen);
            address.length = a->ai_addrlen;
            addresses.push_back(address);
        }
        if (found) freeaddrinfo(found);
        {
            std::lock_guard<std::mutex> hold(lookup->lock);
            lookup->addresses = std::move(addresses);
            lookup->done = true;
        }
        const std::uint64_t one = 1;
        while (write(lookup->wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }).detach();
    return TRUE;
}

int CAsyncSocket::Send(const void* data, int length, int /*flags*/) {
    auto& s = m_impl->shared;
    if (!s->owner || !s->connected || s->fd < 0) {
        m_lastError = ENOTCONN;
        return -1;
    }
    if (length <= 0) return 0;
    s->outbox.append(static_cast<const char*>(data), static_cast<size_t>(length));
    Impl::Flush(s);
    return length;
}

int CAsyncSocket::Receive(void* buffer, int length, int /*flags*/) {
    auto& s = m_impl->shared;
    if (!s->owner) {
        m_lastError = ENOTCONN;
        return -1;
    }
    if (length <= 0) return 0;
    const size_t n = std::min(Impl::Waiting(*s), static_cast<size_t>(length));
    std::memcpy(buffer, s->inbox.data() + s->inboxStart, n);
    s->inboxStart += n;
    // The front is dropped once it is most of the inbox, so a take costs its own bytes, not the rest's.
    if (s->inboxStart == s->inbox.size()) {
        s->inbox.clear();
        s->inboxStart = 0;
    } else if (s->inboxStart >= kReadChunk && s->inboxStart * 2 >= s->inbox.size()) {
        s->inbox.erase(0, s->inboxStart);
        s->inboxStart = 0;
    }
    Impl::WatchReading(s);
    return static_cast<int>(n);
}

bool CAsyncSocket::IsConnected() const {
    const auto& s = m_impl->shared;
    return s->owner && s->connected && s->fd >= 0;
}

void CAsyncSocket::Close() { Impl::Release(m_impl->shared); }

void CAsyncSocket::DeleteLater() {
    Close();
    Later([this] { delete this; });
}
