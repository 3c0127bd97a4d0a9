// The asynchronous socket against a loopback listener of the system's own sockets: a send larger than
// the socket takes at once arrives whole, a host's last bytes are all offered before its close is
// told, and a name without an address, a refused port and a socket closed while connecting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/ui/socket/async_socket.h"

namespace {

// Runs the loop until `done` holds; the bound only keeps a broken socket from hanging the test.
// `bound` is for waits; a test that moves many bytes through the loop gives it room for the work
// itself, which the sanitizers slow several times over.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A listener on a free loopback port; the connection it accepted, non-blocking.
class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (m_peer >= 0) close(m_peer);
        close(m_fd);
    }
    UINT Port() const { return m_port; }
    int Peer() {
        if (m_peer < 0) EXPECT_TRUE(PumpUntil([&] { return (m_peer = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0; }));
        return m_peer;
    }
    // Reads until `count` bytes came, running the loop meanwhile (the client writes from it).
    std::string Read(size_t count) {
        std::string got;
        char buffer[65536];
        EXPECT_TRUE(PumpUntil([&] {
            for (ssize_t n; (n = recv(Peer(), buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<size_t>(n));
            return got.size() >= count;
        })) << got.size();
        return got;
    }
    void Write(const std::string& bytes) { ASSERT_EQ(send(Peer(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    void Close() {
        close(Peer());
        m_peer = -1;
    }

private:
    int m_fd = -1, m_peer = -1;
    UINT m_port = 0;
};

// Records what it was told; reads `chunk` bytes a call, so that bytes are left waiting between calls.
class Recorder : public CAsyncSocket {
public:
    explicit Recorder(int chunk = 4096) : m_chunk(chunk) {}
    void OnConnect(int error) override { connects.push_back(error); }
    void OnReceive(int) override {
        std::vector<char> buffer(static_cast<size_t>(m_chunk));
        const int n = Receive(buffer.data(), m_chunk);
        if (n > 0) received.append(buffer.data(), static_cast<size_t>(n));
        ++receives;
    }
    void OnClose(int error) override {
        closes.push_back(error);
        receivedAtClose = received;
    }
    std::vector<int> connects, closes;
    std::string received, receivedAtClose;
    int receives = 0;

private:
    int m_chunk;
};

TEST(AsyncSocketTest, ALargeSendArrivesWholeAndTheHostsLastBytesComeBeforeItsClose) {
    Listener host;
    Recorder client(3);
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
    host.Peer();
    ASSERT_TRUE(PumpUntil([&] { return !client.connects.empty(); }));
    EXPECT_EQ(client.connects, std::vector<int>{0});
    EXPECT_TRUE(client.IsConnected());

    // Far more than the socket's buffers hold: the rest is written as the host reads.
    std::string big(4 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(client.Send(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    EXPECT_EQ(host.Read(big.size()), big);

    const std::string last = "the last bytes before the close";
    host.Write(last);
    host.Close();
    ASSERT_TRUE(PumpUntil([&] { return !client.closes.empty(); }));
    EXPECT_EQ(client.closes, std::vector<int>{0});
    EXPECT_EQ(client.receivedAtClose, last) << "every byte offered before the close";
    EXPECT_GE(client.receives, static_cast<int>(last.size() / 3));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.Send("x", 1), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);
}

TEST(AsyncSocketTest, ANameWithoutAnAddressAndARefusedPortAreToldThroughOnConnect) {
    UINT closedPort = 0;
    {
        Listener gone;
        closedPort = gone.Port();
    }
    struct Case {
        const char* host;
        UINT port;
        int error;
    };
    const Case cases[] = {
        {"127.0.0.1", closedPort, ECONNREFUSED},
        {"no-such-host.invalid", 23, EHOSTUNREACH},
        {"", 23, EHOSTUNREACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Recorder client;
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect(c.host, c.port));
        EXPECT_FALSE(client.Connect(c.host, c.port)) << "one connect at a time";
        EXPECT_EQ(client.GetLastError(), EALREADY);
        ASSERT_TRUE(PumpUntil([&] { return !client.connects.empty(); }));
        EXPECT_EQ(client.connects, std::vector<int>{c.error});
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(AsyncSocketTest, ASocketClosedWhileConnectingHearsNothingAndCanBeMadeAgain) {
    Listener host;
    Recorder client;
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
    client.Close();
    // The lookup's answer and the connect come and go unheard.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(client.connects.empty());

    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
    ASSERT_TRUE(PumpUntil([&] { return !client.connects.empty(); }));
    EXPECT_EQ(client.connects, std::vector<int>{0});
    client.Close();
}


// The bytes of a flood at offset i: a pattern whose every 4 KiB block differs, so a lost, doubled or
// reordered piece shows.
char FloodByte(size_t i) { return static_cast<char>(i * 13 + i / 4096); }

size_t ProcNumber(const char* path, int field) {
    std::ifstream in(path);
    size_t value = 0;
    for (int i = 0; i <= field && in >> value; ++i) {
    }
    return value;
}

size_t ResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

TEST(AsyncSocketTest, AHostThatSendsFasterThanTheHandlerTakesIsHeldBackAndLosesNothing) {
    Listener host;
    Recorder client(0);  // its handler takes nothing; the test takes the bytes itself
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
    const int peer = host.Peer();
    ASSERT_TRUE(PumpUntil([&] { return !client.connects.empty(); }));
    ASSERT_EQ(client.connects, std::vector<int>{0});

    // Far more than the socket's buffers and our bound together; a handler that takes nothing.
    const size_t total = size_t{64} << 20;
    const size_t rssBefore = ResidentBytes();
    size_t sent = 0, received = 0, mismatches = 0;
    char chunk[65536];
    auto sendSome = [&] {
        bool moved = false;
        while (sent < total) {
            const size_t n = std::min(sizeof chunk, total - sent);
            for (size_t i = 0; i < n; ++i) chunk[i] = FloodByte(sent + i);
            const ssize_t w = send(peer, chunk, n, MSG_NOSIGNAL);
            if (w <= 0) break;
            sent += static_cast<size_t>(w);
            moved = true;
        }
        return moved;
    };
    // The host is held back once it can send nothing through many turns of the loop in a row.
    int stuck = 0;
    ASSERT_TRUE(PumpUntil([&] {
        stuck = sendSome() ? 0 : stuck + 1;
        return sent == total || stuck >= 50;
    }));
    const size_t kernelBuffers = ProcNumber("/proc/sys/net/ipv4/tcp_rmem", 2) + ProcNumber("/proc/sys/net/ipv4/tcp_wmem", 2);
    EXPECT_LT(sent, total) << "the client took everything the host sent";
    EXPECT_LE(sent, (size_t{320} << 10) + kernelBuffers);
    EXPECT_LT(ResidentBytes(), rssBefore + (size_t{16} << 20)) << "resident memory grew with the flood";

    // Taken now, the rest follows in order, none lost.
    char buffer[8192];
    ASSERT_TRUE(PumpUntil([&] {
        sendSome();
        for (int n; (n = client.Receive(buffer, sizeof buffer)) > 0;) {
            for (int i = 0; i < n; ++i) mismatches += buffer[i] != FloodByte(received + static_cast<size_t>(i));
            received += static_cast<size_t>(n);
        }
        return received == total;
    }, std::chrono::seconds(180))) << received << " of " << total;
    EXPECT_EQ(mismatches, 0u);
    client.Close();
}

}  // namespace
