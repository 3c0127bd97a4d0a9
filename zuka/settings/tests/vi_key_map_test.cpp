// The vi key mappings: no left side a prefix of another, left sides no stored form can hold, the
// listing's escapes, and the round trips through the registry in the current and the old form.
#include "zuka/settings/vi_key_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fresh_hive.h"
#include "platform/base/profile.h"
#include "platform/base/testhooks.h"
#include "zuka/settings/app_options.h"

namespace {

using settingstest::FreshKeyTest;

std::map<std::string, std::string> EntriesOf(CViKeyMap& map, const std::map<std::string, std::string>& expected) {
    std::map<std::string, std::string> found;
    for (const auto& [lhs, rhs] : expected) {
        CViKeyMapEntry* entry = nullptr;
        if (map.Lookup(lhs, &entry)) found[lhs] = entry->rhs;
    }
    return found;
}

// Mappings that neither stored form carries as they stand: control characters, carets beside the
// control character 0x1E, a NUL, line ends, two-byte characters whose trail byte is '^' or a control
// escape's letter, invalid lead bytes, and left sides that look like comments or section heads.
const std::map<std::string, std::string> kAwkward = {
    {"dw", "\x1b" "dd"},
    {"q", "^"},
    {"Q", "a^^b\x1e^"},
    {"z", std::string("x\0y", 3)},
    {"Z", "o\nline two\r\n"},
    {"K", "\x81\x5e" /* ／ */ "\x83\x5b" /* ゼ */ "\x81\x1b" "\x81"},
    {"[[", "gg"},
    {";", "n"},
    {"#1", "x"},
    {"/x", "= y = "},
    {"^a", "b"},
    {"\x01", "\x02"},
    {"g\r", "h"},
    {"\x82\xa0" /* あ */, "a"},
};

TEST(ViKeyMap, NoLeftSideIsAPrefixOfAnother) {
    CViKeyMap map;
    ASSERT_TRUE(map.Add("dw", "x"));
    EXPECT_FALSE(map.CanAdd("d"));
    EXPECT_FALSE(map.Add("d", "y"));
    EXPECT_FALSE(map.Add("dwx", "y"));
    EXPECT_TRUE(map.Add("dw", "z"));  // the same left side replaces the mapping
    EXPECT_TRUE(map.Add("x", "y"));
    EXPECT_EQ(map.Count(), 2u);
    CViKeyMapEntry* entry = nullptr;
    ASSERT_TRUE(map.Lookup("dw", &entry));
    EXPECT_EQ(entry->rhs, "z");
    EXPECT_FALSE(map.Lookup("d", &entry));
    EXPECT_TRUE(map.Remove("dw"));
    EXPECT_FALSE(map.Remove("dw"));
    EXPECT_TRUE(map.Add("d", "y"));
}

TEST(ViKeyMap, RefusesLeftSidesNoStoredFormCanHold) {
    // The registry line ends its left side at the first blank and the line at a line feed.
    CViKeyMap map;
    for (const std::string& lhs : {std::string(), std::string("a b"), std::string("a\n"), std::string("a\0b", 3)})
        EXPECT_FALSE(map.Add(lhs, "x")) << lhs;
    EXPECT_EQ(map.Count(), 0u);
}

TEST(ViKeyMap, ListShowsControlCharactersAndCaretsWithEscapes) {
    CViKeyMap map;
    map.Add("dw", "\x1b" "dd");
    map.Add("q", "a^b");
    map.Add("longerthan8", "\x81\x5e" /* ／ */);
    std::string padded, plain;
    map.List(padded, true);
    map.List(plain, false);
    EXPECT_EQ(padded, "dw      ^[dd\nlongerthan8\x81\x5e\nq       a^^b\n");
    EXPECT_EQ(plain, "dw ^[dd\nlongerthan8 \x81\x5e\nq a^^b\n");
}

TEST_F(FreshKeyTest, ViKeyMapRoundTripsThroughTheRegistry) {
    CViKeyMap saved;
    for (const auto& [lhs, rhs] : kAwkward) ASSERT_TRUE(saved.Add(lhs, rhs)) << lhs;
    ASSERT_TRUE(saved.SaveToProfile());
    CViKeyMap loaded;
    loaded.Add("stale", "x");
    loaded.LoadFromProfile();
    EXPECT_EQ(loaded.Count(), kAwkward.size());
    EXPECT_EQ(EntriesOf(loaded, kAwkward), kAwkward);
}

TEST_F(FreshKeyTest, ViKeyMapReadsValuesStoredInTheOldForm) {
    // "^^" was written for both a caret and 0x1E and reads back as 0x1E; '^' before any other character
    // is that character; a line without its "\n" or without a blank is not a mapping.
    WriteProfileString("Settings", "map", "a ^^\nb x^[y\nc ^~^\nnoblank\nd  two blanks\ne last");
    CViKeyMap map;
    map.LoadFromProfile();
    const std::map<std::string, std::string> expected = {
        {"a", "\x1e"}, {"b", "x\x1by"}, {"c", "~^"}, {"d", " two blanks"}};
    EXPECT_EQ(map.Count(), expected.size());
    EXPECT_EQ(EntriesOf(map, expected), expected);
}

TEST(ViKeyMap, RoundTripsThroughTheMapSectionAndLeavesTheNextHead) {
    CViKeyMap saved;
    for (const auto& [lhs, rhs] : kAwkward) ASSERT_TRUE(saved.Add(lhs, rhs)) << lhs;
    std::string text;
    saved.WriteSettings(text);
    text += "[keysetting]\r\n";
    CSettingsTextReader reader{std::string_view(text)};
    CViKeyMap loaded;
    loaded.Add("stale", "x");
    loaded.ReadSettings(reader);
    EXPECT_EQ(loaded.Count(), kAwkward.size());
    EXPECT_EQ(EntriesOf(loaded, kAwkward), kAwkward);
    std::string next;
    ASSERT_TRUE(reader.ReadLine(next));
    EXPECT_EQ(next, "[keysetting]");
}

TEST(ViKeyMap, MapSectionKeepsPlainLinesAndSkipsTheRest) {
    const std::string text =
        "dw = dd\r\n"
        "\r\n"
        "# a comment\n"
        "; another = x\n"
        "/ and = y\n"
        "no separator\n"
        " = starts with it\n"
        "^q = caret left side\n"
        "d = refused, a prefix of dw\n"
        "x = a = b\n"
        "[typeAlias]\n"
        "y = z\n";
    CSettingsTextReader reader{std::string_view(text)};
    CViKeyMap map;
    map.ReadSettings(reader);
    const std::map<std::string, std::string> expected = {{"dw", "dd"}, {"^q", "caret left side"}, {"x", "a = b"}};
    EXPECT_EQ(map.Count(), expected.size());
    EXPECT_EQ(EntriesOf(map, expected), expected);
    std::string next;
    ASSERT_TRUE(reader.ReadLine(next));
    EXPECT_EQ(next, "[typeAlias]");

    std::string written;
    map.WriteSettings(written);
    EXPECT_EQ(written, "^q = caret left side\r\ndw = dd\r\nx = a = b\r\n");
}

}  // namespace
