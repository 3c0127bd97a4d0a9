// What the platform tests share (test_support.h): the environment that gives each test program fresh
// configuration and runtime folders, and the helper process spoken to line by line over its pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/instance.h"
#include "platform/base/registry.h"
#include "test_support.h"

// Gives a test program a private folder tree and runs child processes whose standard input and
// output are pipes. g_env is registered while static objects are constructed, so gtest calls SetUp
// before the first test and TearDown after the last; the path functions are useful only between
// the two. A Helper is driven by WriteLine and ReadLine until Wait or its destructor reaps the
// child. Bytes read beyond the returned line stay in m_buffer for the next ReadLine.
extern char** environ;

namespace testsupport {

namespace {

std::string g_root;

// Every test program gets folders of its own, so that no test sees another's hive, locks or sockets.
class FreshFolders : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/zuka-base-test-XXXXXX";
        // A helper that died must not take the test with it when the test writes to its pipe.
        signal(SIGPIPE, SIG_IGN);
        // mkdtemp writes the chosen name over the X's in place, so the pattern is a writable
        // array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_root = pattern;
        mkdir(ConfigHome().c_str(), 0700);
        mkdir(RuntimeBase().c_str(), 0700);
        setenv("ZUKA_HOME", ConfigHome().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", RuntimeBase().c_str(), 1);
    }
    void TearDown() override {
        // The instance and the hive are closed while their folders still exist; then the tree
        // goes.
        InstanceShutdown();
        RegCloseHive();
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FreshFolders);

}  // namespace

const std::string& TestRoot() { return g_root; }
std::string ConfigHome() { return g_root + "/home"; }
std::string RuntimeBase() { return g_root + "/run"; }

Helper::Helper(const std::string& program, const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0 and 1 leaves close-on-exec off there, so of the pipes the child keeps just these
    // two ends.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    // If the parent kept this write end, ReadLine would never see the end of the helper's output.
    close(fromChild[1]);
    // Stored even when the spawn failed, so that the destructor closes both ends.
    m_in = toChild[1];
    m_out = fromChild[0];
}

Helper::~Helper() {
    if (m_in >= 0) close(m_in);
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_out >= 0) close(m_out);
}

std::string Helper::ReadLine(int timeoutMs) {
    for (;;) {
        size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return {};
        char buf[4096];
        ssize_t n = read(m_out, buf, sizeof buf);
        // At the end of output, text without a final newline stays in m_buffer and is not
        // returned.
        if (n <= 0) return {};
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

void Helper::WriteLine(const std::string& line) {
    std::string l = line + "\n";
    ssize_t n = write(m_in, l.data(), l.size());
    (void)n;
}

void Helper::Kill(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

int Helper::Wait() {
    // The child is reaped once; later calls return the stored status.
    if (!m_waited && m_pid > 0) {
        waitpid(m_pid, &m_status, 0);
        m_waited = true;
    }
    return m_status;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace testsupport
