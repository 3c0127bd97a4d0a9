// The Output window's typed-input buffer: its operations, and a typing thread against a reading one.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zuka/document/typed_input.h"

namespace {

TEST(TypedInputTest, LinesAreTakenOneByOneAndTheRestStays) {
    CTypedInput input;
    std::string line = "unchanged";
    input.Append("ab");
    EXPECT_FALSE(input.ReadLine(&line)) << "no complete line yet";
    EXPECT_EQ(line, "unchanged");
    input.Append("c\n\nde");
    EXPECT_TRUE(input.ReadLine(&line));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(input.ReadLine(&line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(input.ReadLine(&line));
    EXPECT_EQ(input.GetLength(), 2);
    std::string all;
    input.TakeAll(&all);
    EXPECT_EQ(all, "de");
    EXPECT_EQ(input.GetLength(), 0);
}

TEST(TypedInputTest, BackspaceRemovesADoubleByteCharacterWhole) {
    CTypedInput input;
    EXPECT_FALSE(input.RemoveLastChar());
    // "a" then 表 (0x95 0x5C: its second byte is a backslash) then ア (0x83 0x41).
    input.Append("a\x95\x5c\x83\x41");
    EXPECT_TRUE(input.RemoveLastChar());
    EXPECT_EQ(input.GetLength(), 3);
    EXPECT_TRUE(input.RemoveLastChar());
    EXPECT_EQ(input.GetLength(), 1);
    EXPECT_TRUE(input.RemoveLastChar());
    EXPECT_EQ(input.GetLength(), 0);
    input.Append("xy");
    input.Clear();
    EXPECT_EQ(input.GetLength(), 0);
}

// One thread types numbered lines and sometimes takes back a character it typed; another reads lines
// as a script does. Every line arrives once, whole and in order.
TEST(TypedInputTest, AReaderThreadGetsEveryTypedLineWholeAndInOrder) {
    CTypedInput input;
    constexpr int kLines = 3000;
    std::thread typist([&] {
        for (int i = 0; i < kLines; ++i) {
            const std::string text = std::to_string(i);
            for (char c : text) input.Append(std::string_view(&c, 1));
            input.Append("x");
            input.RemoveLastChar();
            input.Append("\n");
        }
    });
    int next = 0;
    std::string line;
    while (next < kLines) {
        if (input.ReadLine(&line)) {
            ASSERT_EQ(line, std::to_string(next));
            ++next;
        } else {
            std::this_thread::yield();
        }
    }
    typist.join();
    EXPECT_EQ(input.GetLength(), 0);
}

}  // namespace
