// The class library's asynchronous stream socket, as the telnet connection uses it: a connect that
// returns at once (the host name resolved without blocking the user-interface thread), and the
// network events delivered as calls of the virtual handlers on the user-interface thread, the thread
// that created the socket.
//
// As with the system's own socket, a read that leaves bytes waiting is followed by another
// OnReceive, and a close by the host is told (OnClose) only after every byte it sent has been offered
// to OnReceive. Error numbers are the system's errno values (ECONNREFUSED, ECONNRESET, ...).
//
// A handler may end its own socket: DeleteLater deletes the object once the handler has returned,
// never inside it, and no event reaches a socket after Close or DeleteLater.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/types.h"

// Socket start-up; the stand-in has nothing to start and always succeeds.
BOOL AfxSocketInit();

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A stream socket for every network event; FALSE when one already exists.
    BOOL Create();
    // Starts connecting; the result comes through OnConnect. FALSE (with GetLastError) only when no
    // socket was created or a connection is already under way.
    BOOL Connect(const char* host, UINT port);
    // Bytes written (all of them are queued), or -1 when not connected.
    int Send(const void* data, int length, int flags = 0);
    // Up to `length` bytes already received; 0 when none waits, -1 when not connected.
    int Receive(void* buffer, int length, int flags = 0);
    // Ends the connection at once; no handler is called for it.
    void Close();
    // Closes the socket and deletes the object after the running handler has returned.
    void DeleteLater();
    // The error number of the last failure (0 none).
    int GetLastError() const { return m_lastError; }
    bool IsConnected() const;

    virtual void OnConnect(int /*error*/) {}
    virtual void OnReceive(int /*error*/) {}
    virtual void OnClose(int /*error*/) {}

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int m_lastError = 0;
    friend struct Impl;
};
