// The asynchronous socket over Qt Network. Qt's socket signals arrive on the thread that owns the
// socket; every handler of ours is called from a queued call of its own instead of inside a signal, so
// a handler may close its socket or ask for its deletion without pulling the Qt socket from under a
// signal still being emitted.
#include "platform/ui/async_socket.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpSocket>

#include <cerrno>

namespace {

int ErrnoOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;  // no address for the name
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return EOPNOTSUPP;
    default: return EIO;
    }
}

// Runs fn on the user-interface loop after the current handler has returned.
template <class F>
void Later(F fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace

BOOL AfxSocketInit() { return TRUE; }

// The state the queued calls share with the socket object: they find the owner gone (null) once the
// socket was closed, deleted or marked for deletion.
struct CAsyncSocket::Impl {
    struct Shared {
        CAsyncSocket* owner = nullptr;
        QTcpSocket* socket = nullptr;
        bool connected = false;       // the connect succeeded
        bool connectTold = false;     // OnConnect was called or is queued
        bool closePending = false;    // the host closed; OnClose after the bytes still waiting
        bool deliveryQueued = false;
        int closeError = 0;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    static void QueueDelivery(const std::shared_ptr<Shared>& s) {
        if (s->deliveryQueued) return;
        s->deliveryQueued = true;
        Later([s] { Deliver(s); });
    }

    // One round of receive and close events, as the system delivers FD_READ again while bytes wait.
    static void Deliver(const std::shared_ptr<Shared>& s) {
        s->deliveryQueued = false;
        if (!s->owner || !s->socket) return;
        const qint64 before = s->socket->bytesAvailable();
        if (before > 0) {
            s->owner->OnReceive(0);
            if (!s->owner || !s->socket) return;
            const qint64 after = s->socket->bytesAvailable();
            if (after > 0 && after < before) {
                QueueDelivery(s);
                return;
            }
            // A handler that read nothing waits for new bytes; a pending close is still told.
        }
        if (s->closePending && s->owner) {
            s->closePending = false;
            s->connected = false;
            CAsyncSocket* owner = s->owner;
            owner->m_lastError = s->closeError;
            owner->OnClose(s->closeError);
        }
    }

    static void Release(const std::shared_ptr<Shared>& s) {
        s->owner = nullptr;
        if (QTcpSocket* socket = s->socket) {
            s->socket = nullptr;
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->abort();
            socket->deleteLater();
        }
    }
};

CAsyncSocket::CAsyncSocket() : m_impl(std::make_unique<Impl>()) {}

CAsyncSocket::~CAsyncSocket() { Impl::Release(m_impl->shared); }

BOOL CAsyncSocket::Create() {
    auto s = m_impl->shared;
    if (s->socket) {
        m_lastError = EISCONN;
        return FALSE;
    }
    s->owner = this;
    s->socket = new QTcpSocket();
    QTcpSocket* socket = s->socket;
    QObject::connect(socket, &QTcpSocket::connected, socket, [s] {
        s->connected = true;
        if (s->connectTold) return;
        s->connectTold = true;
        Later([s] {
            if (s->owner) s->owner->OnConnect(0);
            // Bytes that came with the connection are offered after it.
            if (s->owner && s->socket && s->socket->bytesAvailable() > 0) Impl::QueueDelivery(s);
        });
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [s] {
        if (s->connectTold) Impl::QueueDelivery(s);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [s](QAbstractSocket::SocketError error) {
        const int code = ErrnoOf(error);
        if (!s->connected) {
            if (s->connectTold) return;
            s->connectTold = true;
            Later([s, code] {
                if (!s->owner) return;
                s->owner->m_lastError = code;
                s->owner->OnConnect(code);
            });
            return;
        }
        // An orderly close is told as one, a reset with its number; disconnected follows either way.
        s->closeError = error == QAbstractSocket::RemoteHostClosedError ? 0 : code;
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [s] {
        if (!s->connected) return;
        s->closePending = true;
        Impl::QueueDelivery(s);
    });
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* host, UINT port) {
    auto& s = m_impl->shared;
    if (!s->socket || s->socket->state() != QAbstractSocket::UnconnectedState || s->connectTold) {
        m_lastError = s->socket ? EALREADY : ENOTSOCK;
        return FALSE;
    }
    // The name is looked up by Qt in the background; the result arrives as an event.
    s->socket->connectToHost(QString::fromUtf8(host ? host : ""), static_cast<quint16>(port));
    return TRUE;
}

int CAsyncSocket::Send(const void* data, int length, int /*flags*/) {
    auto& s = m_impl->shared;
    if (!s->socket || s->socket->state() != QAbstractSocket::ConnectedState) {
        m_lastError = ENOTCONN;
        return -1;
    }
    if (length <= 0) return 0;
    const qint64 n = s->socket->write(static_cast<const char*>(data), length);
    if (n < 0) {
        m_lastError = ErrnoOf(s->socket->error());
        return -1;
    }
    return static_cast<int>(n);
}

int CAsyncSocket::Receive(void* buffer, int length, int /*flags*/) {
    auto& s = m_impl->shared;
    if (!s->socket) {
        m_lastError = ENOTCONN;
        return -1;
    }
    if (length <= 0) return 0;
    const qint64 n = s->socket->read(static_cast<char*>(buffer), length);
    return n < 0 ? 0 : static_cast<int>(n);
}

bool CAsyncSocket::IsConnected() const {
    const auto& s = m_impl->shared;
    return s->socket && s->socket->state() == QAbstractSocket::ConnectedState;
}

void CAsyncSocket::Close() { Impl::Release(m_impl->shared); }

void CAsyncSocket::DeleteLater() {
    Close();
    Later([this] { delete this; });
}
