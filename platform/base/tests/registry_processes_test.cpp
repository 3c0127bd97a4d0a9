// Eight instances writing to the hive at once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "test_support.h"

namespace {

TEST(RegistryProcesses, EightWritersLoseNothingTearNothingAndSeeNoLockError) {
    constexpr int kWriters = 8, kEach = 1000;
    std::vector<std::unique_ptr<testsupport::Helper>> writers;
    for (int id = 0; id < kWriters; ++id)
        writers.push_back(std::make_unique<testsupport::Helper>(
            REGISTRY_HELPER, std::vector<std::string>{"write", std::to_string(id), std::to_string(kEach)}));
    for (auto& w : writers) w->WriteLine("go");
    for (auto& w : writers) EXPECT_EQ(w->ReadLine(), "done 0");

    int present = 0;
    for (int k = 0; k < 8; ++k) {
        std::string keyName = "Software\\ZukaWorks\\zuka12\\Shared\\k" + std::to_string(k);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        for (int id = 0; id < kWriters; ++id) {
            for (int i = k; i < kEach; i += 8) {
                std::string name = "p" + std::to_string(id) + "v" + std::to_string(i);
                std::string value = std::to_string(id) + "-" + std::to_string(i) + "-" + std::string(40, 'a' + i % 26);
                char data[128] = {};
                DWORD size = sizeof data;
                if (RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size) ==
                        ERROR_SUCCESS &&
                    value == data)
                    ++present;
            }
        }
        RegCloseKey(key);
    }
    EXPECT_EQ(present, kWriters * kEach);
}

}  // namespace

namespace {

std::string ReadValue(const char* keyName, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
    char data[128] = {};
    DWORD size = sizeof data;
    const LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data) : "(missing)";
}

}  // namespace

// The reads of a read scope share one snapshot; a write inside it still succeeds when another
// instance committed meanwhile, and from the write on every read sees the hive as it is.
TEST(RegistryProcesses, AReadScopeSharesOneSnapshotUntilItsFirstWrite) {
    const char* keyName = "Software\\ZukaWorks\\zuka12\\Shared\\k0";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, keyName, &key), ERROR_SUCCESS);
    const std::string mine = "mine";
    ASSERT_EQ(RegSetValueEx(key, "mine", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine.c_str()), 5), ERROR_SUCCESS);
    {
        CRegReadScope reads;
        EXPECT_EQ(ReadValue(keyName, "mine"), "mine");
        // An existing key opens through RegCreateKey without ending the scope.
        HKEY again = nullptr;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, keyName, &again), ERROR_SUCCESS);
        RegCloseKey(again);
        testsupport::Helper other(REGISTRY_HELPER, {"write", "77", "1"});
        other.WriteLine("go");
        ASSERT_EQ(other.ReadLine(), "done 0");
        EXPECT_EQ(ReadValue(keyName, "p77v0"), "(missing)") << "the scope's snapshot";
        const std::string later = "later";
        EXPECT_EQ(RegSetValueEx(key, "later", 0, REG_SZ, reinterpret_cast<const BYTE*>(later.c_str()), 6),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadValue(keyName, "p77v0").substr(0, 5), "77-0-") << "the write ended the scope";
    }
    EXPECT_EQ(ReadValue(keyName, "later"), "later");
    RegCloseKey(key);
}

// A section read once is opened again from what the process remembers of its path, yet what another
// instance does shows at the next read: a missing section made, a section deleted and made anew, and
// another key made in between that may take the deleted section's id.
TEST(RegistryProcesses, ARememberedSectionShowsAnotherInstancesMakingAndReplacingIt) {
    for (int read = 0; read < 2; ++read)
        EXPECT_EQ(GetProfileString("Remembered", "v", "(default)"), "(default)");
    const std::string values[] = {"first", "second", "third"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        testsupport::Helper other(REGISTRY_HELPER, {"replace", "Software\\ZukaWorks\\zuka12\\Remembered",
                                                    "Software\\ZukaWorks\\zuka12\\Taker" + value, value});
        ASSERT_EQ(other.ReadLine(), "replaced 0");
        for (int read = 0; read < 2; ++read)
            EXPECT_EQ(GetProfileString("Remembered", "v", "(default)"), value);
        const std::string taker = "Taker" + value;
        EXPECT_EQ(GetProfileString(taker.c_str(), "v", "(default)"), "(default)");
    }
}
