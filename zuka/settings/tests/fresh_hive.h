// Every settings test program works on a hive of its own: ZUKA_HOME points to a fresh temporary folder
// for the program's run, and each test gets an empty settings key of its own inside that hive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/base/types.h"

namespace settingstest {

// For the test's lifetime, a profile key of its own named after the running test, and its empty
// "Settings" key open.
// A file in the program's temporary hive folder.
std::string HomePath(const char* name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

class FreshKeyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HKEY key() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace settingstest
