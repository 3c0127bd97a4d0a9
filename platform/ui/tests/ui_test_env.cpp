// Every user-interface test program gets fresh configuration and runtime folders, and Qt's application
// object made the way the program makes it, with a locale in the environment that Qt would take.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/instance.h"
#include "platform/ui/window/winapp.h"

namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/zuka-ui-test-XXXXXX";
        signal(SIGPIPE, SIG_IGN);
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        mkdir((m_root + "/home").c_str(), 0700);
        mkdir((m_root + "/run").c_str(), 0700);
        setenv("ZUKA_HOME", (m_root + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        static char name[] = "ui_test";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        AfxInitUi(argc, argv);
    }
    void TearDown() override {
        InstanceShutdown();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::string m_root;
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

// The font library keeps its configuration cache for the process's life on purpose; what it holds
// at exit is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
