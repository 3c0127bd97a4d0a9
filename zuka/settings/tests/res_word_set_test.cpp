// Reserved-word sets: the file names of sets, the longest-word look-up and the trees rebuilt after each
// change, and the ".rwx" files read and written byte for byte, missing or refused.
#include "zuka/settings/res_word_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "settings_samples.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/keyword_rule.h"

namespace {

using settingstest::FreshKeyTest;
using settingstest::HomePath;
using settingstest::ReadFile;
using settingstest::WriteFile;

// A fresh folder in the test hive for the set files of one test.
std::string MakeFolder(const char* name) {
    const std::string dir = HomePath(name);
    std::filesystem::remove_all(dir);
    mkdir(dir.c_str(), 0700);
    return dir;
}

int Found(CResWordSet& set, const char* text, bool ignoreCase) {
    int length = -1;
    return set.Match(text, length, ignoreCase) ? length : 0;
}

void SetString(HKEY key, const char* name, const std::string& value) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

std::string QueryString(HKEY key, const char* name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return "(missing)";
    return buffer;
}

TEST(ResWordSetFileName, EscapesTheReservedCharactersOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"C/C++", "C%2FC++.rwx"},
        {"%/:,;*?\"<>|\\", "%25%2F%3A%2C%3B%2A%3F%22%3C%3E%7C%5C.rwx"},
        {"\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */, "\x97\x5c\x96\xf1\x8c\xea.rwx"},
        {"\x95\x5c|" /* 表| */, "\x95\x5c%7C.rwx"},  // the trail byte 0x5c is no backslash
        {"..", "...rwx"},
        {" java", " java.rwx"},
    };
    for (const auto& [name, expected] : cases) {
        std::string fileName;
        ASSERT_TRUE(SetNameToFileName(name, fileName)) << name;
        EXPECT_EQ(fileName, expected);
    }
    std::string fileName;
    EXPECT_TRUE(SetNameToFileName(std::string(255, 'a'), fileName));  // 259 bytes and the NUL
    EXPECT_EQ(fileName.size(), 259u);
}

TEST(ResWordSetFileName, RefusesNamesThatCannotNameAFileInTheFolder) {
    const std::string refused[] = {"", "a\nb", std::string("a\0b", 3), "\x1b[0m", "del\x7f",
                                   "\x82" /* a lead byte alone */, "\x82\x20", std::string(256, 'a')};
    for (const std::string& name : refused) {
        std::string fileName = "untouched";
        EXPECT_FALSE(SetNameToFileName(name, fileName)) << name;
        EXPECT_EQ(fileName, "untouched");
    }
}

// Words that are prefixes of one another, words ending in a non-word character, and Shift-JIS words,
// one with the trail byte 0x5c and one whose trail byte is an ASCII letter.
CResWordSet& SampleSet() {
    static CResWordSet set;
    set.SetWords({"if", "int", "interface", "=>", "\x97\x5c\x96\xf1" /* 予約 */,
                  "\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */, "\x95\x5c" /* 表 */, "\x83\x41" /* ア */, "If", ""});
    return set;
}

TEST(ResWordSet, LooksUpTheLongestWordThatEndsAtAWordBoundary) {
    struct Case {
        const char* text;
        int exact;  // match length with case, 0 for none
        int blind;  // without case
    };
    const Case cases[] = {
        {"if(", 2, 2},
        {"IF(", 0, 2},
        {"If x", 2, 2},
        {"interface x", 9, 9},
        {"Interface", 0, 9},
        {"int x", 3, 3},
        {"INT x", 0, 3},
        {"into", 0, 0},
        {"interfaces", 0, 0},  // neither interface nor int ends at a boundary
        {"int_x", 0, 0},
        {"int", 3, 3},
        {"in", 0, 0},
        {"=>x", 2, 2},
        {"\x97\x5c\x96\xf1\x8c\xea\x82\xc5" /* 予約語で */, 6, 6},
        {"\x97\x5c\x96\xf1\x82\xc5" /* 予約で */, 4, 4},
        {"\x97\x5c\x96\xf1" /* 予約 */, 4, 4},
        {"\x97\x5c" /* 予 */, 0, 0},
        {"\x95\x5c\x8e\xa6" /* 表示 */, 2, 2},
        {"\x83\x41x" /* アx: its trail byte is no letter */, 2, 2},
        {"\x83\x61" /* ヂ: never folded to ア */, 0, 0},
        {"", 0, 0},
    };
    CResWordSet& set = SampleSet();
    for (const Case& c : cases) {
        EXPECT_EQ(Found(set, c.text, false), c.exact) << c.text;
        EXPECT_EQ(Found(set, c.text, true), c.blind) << c.text;
    }
    // A bounded text ends at its size, whatever follows in memory.
    int length = 0;
    ASSERT_TRUE(set.Match("interface", 3, length, false));
    EXPECT_EQ(length, 3);
    EXPECT_FALSE(set.Match("interface", 2, length, false));
}

TEST(ResWordSet, TreesAreRebuiltAfterEveryChangeOfTheWords) {
    CResWordSet set;
    set.SetWords({"alpha"});
    EXPECT_EQ(Found(set, "alpha", false), 5);
    EXPECT_EQ(Found(set, "ALPHA", true), 5);

    set.SetWords({"beta"});
    EXPECT_EQ(Found(set, "alpha", false), 0);
    EXPECT_EQ(Found(set, "ALPHA", true), 0);
    EXPECT_EQ(Found(set, "beta", false), 4);

    CResWordSet other;
    other.SetWords({"gamma"});
    set.CopyWords(other);
    EXPECT_EQ(Found(set, "beta", false), 0);
    EXPECT_EQ(Found(set, "GAMMA", true), 5);

    CSettingsTextReader reader("delta\n");
    set.ReadWords(reader);
    EXPECT_EQ(Found(set, "gamma", false), 0);
    EXPECT_EQ(Found(set, "DELTA", true), 5);

    CResWordSet empty;
    EXPECT_EQ(Found(empty, "x", false), 0);
}

TEST(ResWordSet, ReadsWordsUpToTheNextSection) {
    CSettingsTextReader reader(
        "; comment\r\n<ignore case>\r\n\r\nfoo\r\n/ also a comment\r\n two words \r\n<ignore case> \r\n"
        "[typeprop C]\r\nnot a word\r\n");
    CResWordSet set;
    set.ReadWords(reader);
    EXPECT_EQ(set.Words(), (std::vector<std::string>{"foo", " two words ", "<ignore case> "}));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "[typeprop C]");

    std::string section;
    set.WriteWords(section, "C");
    EXPECT_EQ(section, "[reswords C]\nfoo\n two words \n<ignore case> \n\n");
    section.clear();
    set.WriteWords(section);
    EXPECT_EQ(section, "foo\n two words \n<ignore case> \n\n");
}

class ResWordFileTest : public FreshKeyTest {};

TEST_F(ResWordFileTest, SetFilesRoundTripByteForByte) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-roundtrip");
    CResWordSet set;
    set.SetWords({"if", " else ", "\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */, "\x95\x5c" /* 表 */, "a\tb"});
    ASSERT_TRUE(WriteSetFile(dir, "C/C++", set));
    const std::string first = ReadFile(dir + "/C%2FC++.rwx");
    EXPECT_EQ(first, "if\r\n else \r\n\x97\x5c\x96\xf1\x8c\xea\r\n\x95\x5c\r\na\tb\r\n\r\n");

    CResWordSetMap sets;
    ASSERT_TRUE(sets.LoadSetFile(dir + "/", "C/C++"));
    ASSERT_NE(sets.Lookup("C/C++"), nullptr);
    EXPECT_EQ(sets.Lookup("C/C++")->Words(), set.Words());
    ASSERT_TRUE(WriteSetFile(dir, "copy", *sets.Lookup("C/C++")));
    EXPECT_EQ(ReadFile(dir + "/copy.rwx"), first);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(ResWordFileTest, FilesWithLowerCaseEscapesAreFound) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-lower");
    WriteFile(dir + "/c%2fc++.rwx", "int\r\n");
    CResWordSetMap sets;
    ASSERT_TRUE(sets.LoadSetFile(dir, "c/c++"));
    EXPECT_EQ(sets.Lookup("c/c++")->Words(), std::vector<std::string>{"int"});
}

TEST_F(ResWordFileTest, AMissingFileLeavesTheSetInUse) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-missing");
    CResWordSetMap sets;
    auto kept = std::make_unique<CResWordSet>();
    kept->SetWords({"kept"});
    CResWordSet* keptSet = kept.get();
    sets.SetAt("C", std::move(kept));
    EXPECT_FALSE(sets.LoadSetFile(dir, "C"));
    EXPECT_EQ(sets.Lookup("C"), keptSet);
    ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_EQ(hooks.MessageBoxes()[0].text, "can't open '" + dir + "/C.rwx'");

    // A folder that cannot take the file: the set stays in memory.
    EXPECT_FALSE(WriteSetFile(dir + "/no/such/folder", "C", *keptSet));
    ASSERT_EQ(hooks.MessageBoxes().size(), 2u);
    EXPECT_EQ(hooks.MessageBoxes()[1].text, "can't write '" + dir + "/no/such/folder/C.rwx' (No such file or directory)");
}

TEST_F(ResWordFileTest, RefusedSetNamesNeverMakeAFile) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-refused");
    CResWordSet set;
    set.SetWords({"x"});
    EXPECT_FALSE(WriteSetFile(dir, "a\nb", set));
    CResWordSetMap sets;
    EXPECT_FALSE(sets.LoadSetFile(dir, "\x01"));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    ASSERT_EQ(hooks.MessageBoxes().size(), 2u);
    EXPECT_NE(hooks.MessageBoxes()[0].text.find("a\\x0ab"), std::string::npos);  // shown on one line

    // From a settings file: the section is passed over and the next one is left for its reader.
    CAppOptions options;
    CSettingsTextReader reader("bad\n\n[reswords ok]\ngood\n\n");
    options.ReadResWordSection(reader, "a\tb");
    EXPECT_TRUE(options.resWordSets.IsEmpty());
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "[reswords ok]");
    options.ReadResWordSection(reader, "ok");
    ASSERT_NE(options.resWordSets.Lookup("ok"), nullptr);
    EXPECT_EQ(options.resWordSets.Lookup("ok")->Words(), std::vector<std::string>{"good"});
    EXPECT_EQ(hooks.MessageBoxes().size(), 3u);
}

TEST_F(ResWordFileTest, OptionsLoadAndSaveTheSetsNamedBySetNames) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-options");
    WriteFile(dir + "/c.rwx", "int\r\nif\r\n\r\n");
    WriteFile(dir + "/java.rwx", "class\r\n");
    WriteFile(dir + "/ java.rwx", "blank\r\n");
    SetString(key(), "rwxDirectory", dir);
    SetString(key(), "setNames", "c,java, java");

    CAppOptions options;
    ASSERT_TRUE(options.LoadFromRegistry(key()));
    EXPECT_EQ(options.resWordSets.JoinedNames(), " java,c,java");
    ASSERT_NE(options.resWordSets.Lookup("c"), nullptr);
    EXPECT_EQ(options.resWordSets.Lookup("c")->Words(), (std::vector<std::string>{"int", "if"}));
    EXPECT_EQ(options.resWordSets.Lookup(" java")->Words(), std::vector<std::string>{"blank"});
    EXPECT_TRUE(hooks.FolderPrompts().empty());
    EXPECT_TRUE(hooks.MessageBoxes().empty());

    // The settings text carries the names and the sets.
    std::string text;
    options.WriteSection(text);
    EXPECT_NE(text.find("\nsetNames =  java,c,java\n"), std::string::npos);
    text.clear();
    options.WriteResWordSections(text);
    EXPECT_EQ(text, "[reswords  java]\nblank\n\n[reswords c]\nint\nif\n\n[reswords java]\nclass\n\n");

    // Saving writes every set to its file and the names.
    options.resWordSets.RemoveKey("java");
    auto added = std::make_unique<CResWordSet>();
    added->SetWords({"SELECT"});
    options.resWordSets.SetAt("sql", std::move(added));
    ASSERT_TRUE(options.SaveToRegistry(key()));
    EXPECT_EQ(QueryString(key(), "setNames"), " java,c,sql");
    EXPECT_EQ(ReadFile(dir + "/sql.rwx"), "SELECT\r\n\r\n");
    EXPECT_EQ(ReadFile(dir + "/c.rwx"), "int\r\nif\r\n\r\n");

    CAppOptions reloaded;
    ASSERT_TRUE(reloaded.LoadFromRegistry(key()));
    EXPECT_EQ(reloaded.resWordSets.JoinedNames(), " java,c,sql");
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(ResWordFileTest, WithoutAStoredFolderTheSetsGoToTheConfigurationFolder) {
    CScriptedHooks hooks;
    std::string config;
    ASSERT_TRUE(ConfigFolder(config));
    std::filesystem::remove_all(config + "/rwx");
    CAppOptions options;
    ASSERT_TRUE(options.LoadFromRegistry(key()));
    EXPECT_FALSE(std::filesystem::exists(config + "/rwx")) << "made only when a set is written";
    auto set = std::make_unique<CResWordSet>();
    set->SetWords({"class"});
    options.resWordSets.SetAt("java", std::move(set));
    ASSERT_TRUE(options.SaveToRegistry(key()));
    EXPECT_EQ(QueryString(key(), "setNames"), "java");
    EXPECT_EQ(ReadFile(config + "/rwx/java.rwx"), "class\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists("java.rwx"));
    EXPECT_TRUE(hooks.FolderPrompts().empty());
    EXPECT_TRUE(hooks.MessageBoxes().empty());

    CAppOptions reloaded;
    ASSERT_TRUE(reloaded.LoadFromRegistry(key()));
    ASSERT_NE(reloaded.resWordSets.Lookup("java"), nullptr);
    EXPECT_EQ(reloaded.resWordSets.Lookup("java")->Words(), std::vector<std::string>{"class"});
    std::filesystem::remove_all(config + "/rwx");
}

TEST_F(ResWordFileTest, LongSetNamesAreReadWhole) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-long");
    std::string names;
    for (int i = 0; i < 120; ++i) {  // well over a kilobyte of names
        const std::string name = "set_number_" + std::to_string(i);
        WriteFile(dir + "/" + name + ".rwx", name + "\r\n");
        names += (i ? "," : "") + name;
    }
    ASSERT_GT(names.size(), 1024u);
    SetString(key(), "rwxDirectory", dir);
    SetString(key(), "setNames", names);
    CAppOptions options;
    ASSERT_TRUE(options.LoadFromRegistry(key()));
    EXPECT_EQ(options.resWordSets.GetCount(), 120u);
    ASSERT_NE(options.resWordSets.Lookup("set_number_119"), nullptr);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// The set of the report that lost its words: in the set's file and in a section every word comes back,
// whatever it begins with.
TEST_F(ResWordFileTest, WordsThatLookLikeHeadsOrCommentsReadBack) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-lookalike");
    const std::vector<std::string> words = {"if",   "then", "[[",   "]]", "fi",           ";;",
                                            "//",   "case", "esac", "\\x3b", "<ignore case>", "#if"};
    CResWordSet set;
    set.SetWords(words);
    ASSERT_TRUE(WriteSetFile(dir, "sh", set));
    // The lines a reader would take for something else have their first byte escaped; the others stand
    // as they always did.
    EXPECT_EQ(ReadFile(dir + "/sh.rwx"),
              "if\r\nthen\r\n\\x5b[\r\n]]\r\nfi\r\n\\x3b;\r\n\\x2f/\r\ncase\r\nesac\r\n\\x5cx3b\r\n"
              "\\x3cignore case>\r\n#if\r\n\r\n");
    CResWordSetMap sets;
    ASSERT_TRUE(sets.LoadSetFile(dir, "sh"));
    EXPECT_EQ(sets.Lookup("sh")->Words(), words);

    std::string section;
    set.WriteWords(section, "sh");
    section += "[next]\n";
    CSettingsTextReader reader(section);
    std::string head;
    ASSERT_TRUE(reader.ReadLine(head));
    CResWordSet fromSection;
    fromSection.ReadWords(reader);
    EXPECT_EQ(fromSection.Words(), words);
    ASSERT_TRUE(reader.ReadLine(head));
    EXPECT_EQ(head, "[next]");
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// Files written before the escapes read as they did, and the words an older writer left bare after a
// '[' line are words of the file, not the end of it.
TEST_F(ResWordFileTest, OlderFilesReadAsTheyDid) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-older");
    WriteFile(dir + "/tex.rwx",
              "; TeX\r\n\\begin\r\n\\xdef\r\n\\x3B\r\n\\x41\r\n<ignore case>\r\n[[\r\n\\\r\n/ more\r\n\\end\r\n");
    CResWordSetMap sets;
    ASSERT_TRUE(sets.LoadSetFile(dir, "tex"));
    EXPECT_EQ(sets.Lookup("tex")->Words(),
              (std::vector<std::string>{"\\begin", "\\xdef", "\\x3B", "\\x41", "[[", "\\", "\\end"}));
}

// Random sets, their words beginning with every byte that marks heads, comments and escapes, come back
// equal from their files and from settings sections.
TEST_F(ResWordFileTest, RandomSetsRoundTripThroughTheirFilesAndSections) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-random");
    std::mt19937 random(20260118);
    for (int round = 0; round < 40; ++round) {
        CResWordSet set;
        set.SetWords(settingstest::RandomWords(random));
        ASSERT_TRUE(WriteSetFile(dir, "random", set));
        CResWordSetMap sets;
        ASSERT_TRUE(sets.LoadSetFile(dir, "random"));
        EXPECT_EQ(sets.Lookup("random")->Words(), set.Words()) << round;

        CResWordSetMap map;
        map.SetAt("a", std::make_unique<CResWordSet>());
        map.Lookup("a")->CopyWords(set);
        map.SetAt("b", std::make_unique<CResWordSet>());
        map.Lookup("b")->SetWords({"next"});
        std::string sections;
        map.WriteSections(sections);
        CSettingsTextReader reader(sections);
        CAppOptions options;
        std::string head;
        while (reader.ReadLine(head))
            if (head.size() > 10) options.ReadResWordSection(reader, head.substr(10, head.size() - 11).c_str());
        ASSERT_NE(options.resWordSets.Lookup("a"), nullptr);
        EXPECT_EQ(options.resWordSets.Lookup("a")->Words(), set.Words()) << round;
        ASSERT_NE(options.resWordSets.Lookup("b"), nullptr);
        EXPECT_EQ(options.resWordSets.Lookup("b")->Words(), std::vector<std::string>{"next"});
    }
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// A damaged set file has no bad lines to report: every line is a word, a comment or empty. So every
// word line it still has whole is read, in order.
TEST_F(ResWordFileTest, DamagedSetFilesReadEveryGoodLine) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-damage");
    std::mt19937 random(20260119);
    CResWordSet source;
    std::vector<std::string> words;
    for (int i = 0; i < 4; ++i) {
        const auto more = settingstest::RandomWords(random);
        words.insert(words.end(), more.begin(), more.end());
    }
    source.SetWords(words);
    ASSERT_TRUE(WriteSetFile(dir, "source", source));
    const std::vector<std::string> lines = settingstest::SplitLines(ReadFile(dir + "/source.rwx"));
    ASSERT_EQ(lines.size(), words.size() + 1);
    for (int round = 0; round < 200; ++round) {
        bool lastLineEnd;
        const auto variant =
            settingstest::DamageLines(lines, random, [](const std::string&) { return true; }, lastLineEnd);
        WriteFile(dir + "/damaged.rwx", settingstest::JoinLines(variant, lastLineEnd));
        CResWordSetMap sets;
        ASSERT_TRUE(sets.LoadSetFile(dir, "damaged"));
        const std::vector<std::string>& got = sets.Lookup("damaged")->Words();
        auto next = got.begin();
        for (const auto& line : variant) {
            if (!line.Intact() || static_cast<std::size_t>(line.origin) >= words.size()) continue;
            next = std::find(next, got.end(), words[line.origin]);
            ASSERT_NE(next, got.end()) << round << ": a good line was not read: " << line.text;
            ++next;
        }
    }
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// Damaged files, sections and rule texts: whatever the bytes, reading, matching and writing stay within
// their buffers (the sanitizers would stop the test otherwise) and a set survives a write and a read.
TEST_F(ResWordFileTest, DamagedInputNeverCrashes) {
    CScriptedHooks hooks;
    const std::string dir = MakeFolder("rwx-damaged");
    std::mt19937 random(20261215);
    const std::string alphabet = std::string("ab_[;/<>\r\n\t \\,%:") + std::string("\0\x82\x83\x95\x5c\xa0\x41\xff", 8);
    auto randomText = [&](std::size_t maxSize) {
        std::string text(random() % maxSize, '\0');
        for (char& c : text) c = random() % 4 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        return text;
    };
    const std::string valid = "int\r\ninterface\r\n\x97\x5c\x96\xf1\r\n\r\n[reswords next]\r\nx\r\n";
    for (int round = 0; round < 300; ++round) {
        std::string bytes = round % 3 ? randomText(200) : valid.substr(0, random() % (valid.size() + 1));
        WriteFile(dir + "/damaged.rwx", bytes);
        CResWordSetMap sets;
        ASSERT_TRUE(sets.LoadSetFile(dir, "damaged"));
        CResWordSet& set = *sets.Lookup("damaged");

        // A section of the same bytes ends at the first line that begins with '['; the file has no
        // sections and reads on.
        CSettingsTextReader section(bytes);
        CAppOptions options;
        options.ReadResWordSection(section, "damaged");
        const std::vector<std::string>& sectionWords = options.resWordSets.Lookup("damaged")->Words();
        ASSERT_LE(sectionWords.size(), set.Words().size());
        EXPECT_TRUE(std::equal(sectionWords.begin(), sectionWords.end(), set.Words().begin()));
        if (bytes[0] != '[' && bytes.find("\n[") == std::string::npos) {
            EXPECT_EQ(sectionWords, set.Words());
        }

        for (int probe = 0; probe < 20; ++probe) {
            const std::string text = randomText(12);
            int length = 0;
            for (bool ignoreCase : {false, true})
                if (set.Match(text.data(), text.size(), length, ignoreCase)) {
                    EXPECT_GT(length, 0);
                    EXPECT_LE(static_cast<std::size_t>(length), text.size());
                }
        }
        // Whatever was read as words is written so that it reads back the same.
        ASSERT_TRUE(WriteSetFile(dir, "again", set));
        CResWordSetMap again;
        ASSERT_TRUE(again.LoadSetFile(dir, "again"));
        EXPECT_EQ(again.Lookup("again")->Words(), set.Words());

        CKeywordRule rule;
        const std::string ruleText = randomText(40);
        if (rule.Parse(ruleText, &sets)) {
            int length = 0;
            COLORREF colour;
            bool bold;
            const std::string line = randomText(30);
            rule.Match(line.c_str(), static_cast<int>(line.size()), static_cast<DWORD>(random()), 0, length, colour,
                       bold);
            std::string formatted;
            rule.Format(formatted);
        }
        int itemLength, index, level;
        std::string item;
        CountListItems(ruleText);
        GetListItem(ruleText, static_cast<int>(random() % 5), item);
        FindListItem(ruleText, randomText(8), itemLength, index, level);
    }
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

}  // namespace
