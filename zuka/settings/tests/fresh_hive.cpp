// The fresh hive of the settings test programs (fresh_hive.h): a temporary ZUKA_HOME for the program's
// run, and an empty settings key for each test.
#include "fresh_hive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/profile.h"
#include "platform/base/registry.h"

namespace settingstest {

namespace {

// Before the first test, the environment points ZUKA_HOME and XDG_RUNTIME_DIR at two folders under
// one temporary root; after the last it closes the hive, then deletes the root. In between, the
// fixture builds a profile key from the suite and test names, so tests sharing the hive do not see
// each other's values. HomePath reads ZUKA_HOME back, so it needs the environment to be set up
// first.
class FreshFolders : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/zuka-settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const std::string home = m_root + "/home", run = m_root + "/run";
        mkdir(home.c_str(), 0700);
        mkdir(run.c_str(), 0700);
        setenv("ZUKA_HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    }
    void TearDown() override {
        RegCloseHive();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::string m_root;
};

// Registration happens during static initialisation, before main can start the tests; gtest takes
// ownership and deletes the object.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FreshFolders);

}  // namespace

void FreshKeyTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string profile =
        std::string("Software\\SettingsTests\\") + info->test_suite_name() + "." + info->name();
    SetProfileKey(profile.c_str());
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, (profile + "\\Settings").c_str(), &m_key), ERROR_SUCCESS);
}

void FreshKeyTest::TearDown() {
    // gtest runs TearDown even after a failed SetUp, when the key may still be null.
    if (m_key) RegCloseKey(m_key);
    SetProfileKey(kDefaultProfileKey);
}

std::string HomePath(const char* name) { return std::string(std::getenv("ZUKA_HOME")) + "/" + name; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace settingstest
