// Eight instances writing to the hive at once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
