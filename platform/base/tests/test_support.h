// What the platform tests share: fresh configuration and runtime folders for the test program, and a
// helper process started with posix_spawn and talked to over pipes, line by line.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/window.h"

namespace testsupport {

// The folders the test environment made (OS form).
const std::string& TestRoot();
std::string ConfigHome();   // $ZUKA_HOME
std::string RuntimeBase();  // $XDG_RUNTIME_DIR; the runtime folder is RuntimeBase() + "/zuka"

// A bound on waiting for a helper that only guards against a hang; tests wait for its lines.
inline constexpr int kSafetyMs = 60000;

class Helper {
public:
    Helper(const std::string& program, const std::vector<std::string>& args);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The next line the helper printed, without its line end; empty at its end or after the bound.
    std::string ReadLine(int timeoutMs = kSafetyMs);
    void WriteLine(const std::string& line);
    void Kill(int signal);
    // Its exit status as waitpid gives it.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_waited = false;
    int m_status = 0;
};

// A thread that owns one window and pumps its queue until it is stopped.
class WindowThread {
public:
    explicit WindowThread(WindowProcFn proc) {
        std::latch ready(1);
        m_thread = std::thread([this, &ready, proc = std::move(proc)]() mutable {
            m_hwnd = CreateWindowHandle(std::move(proc));
            ready.count_down();
            while (!m_stop.load()) {
                WaitMessageTimeout(INFINITE);
                PumpMessages();
            }
            DestroyWindowHandle(m_hwnd);
        });
        ready.wait();
    }
    ~WindowThread() { Stop(); }
    void Stop() {
        if (!m_thread.joinable()) return;
        m_stop.store(true);
        PostMessage(m_hwnd, WM_NULL, 0, 0);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    HWND m_hwnd = nullptr;
};

// Splits a line at blanks.
std::vector<std::string> Words(const std::string& line);

}  // namespace testsupport
