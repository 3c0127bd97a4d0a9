// The settings record starts from its tables' defaults on an empty hive, keeps every value exactly through
// the registry and through the settings text, and derives its kinsoku tables and tags-file list.
#include "zuka/settings/app_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "zkutil/tests/oracle.h"
#include "zuka/text/charcode.h"

namespace {

using settingstest::FreshKeyTest;

// The rows as the settings model publishes them, written out here so that a changed table shows up.
struct DwordRow {
    const char* key;
    DWORD defaultValue;
    DWORD mask;
};
constexpr DwordRow kDwordRows[] = {
    {"appOptions", 0x44140908, 0xFFFFFFFF},
    {"viOptions", 0x4C0, 0x800FFFFF},
    {"editOptions", 0x4012, 0x7FFFF},
    {"findOptions", 0x400, 0xF803F7FF},
    {"fazyOptions", 0, 0xFFFFFFFF},
    {"olTextColor", 0xFFFFFFFF, 0xFFFFFFFF},
    {"olBgColor", 0xFFFFFFFF, 0xFFFFFFFF},
};

struct ByteRow {
    const char* key;
    DWORD defaultValue;
};
constexpr ByteRow kByteRows[] = {
    {"lineCursor", 0},
    {"caretType", 0},
    {"viCaretType", 2},
    {"owCaretType", 3},
    {"curPosAtScroll", 0},
    {"findLoop", 0},
    {"dateFormType", 0},
    {"timeFormType", 0},
    {"delayedRdLimit", 2},
    {"autoSaveInterval", 0},
    {"autoBackupInterval", 0},
    {"MRUcount", 10},
    {"MRUdirCount", 10},
    {"backup", 0},
    {"blinkTime", 75},
    {"dumpCodeType", 0},
    {"windowPos", 0},
    {"windowWidth", 0},
    {"windowHeight", 0},
    {"obwdPercent", 25},
    {"insSpace", 0},
    {"sbFontHeightPnt", 13},
    {"tipsFontHeightPnt", 10},
    {"curTillRepeat", 30},
    {"curRepeatInt", 1},
    {"startAccelLine", 15},
    {"accelCurLine", 2},
    {"undoLevel", 0},
    {"grepCharCode", 3},
    {"scrollMargin", 0},
    {"fillCoulmn", 70},
};

struct StringRow {
    const char* key;
    const char* defaultValue;
};
constexpr StringRow kStringRows[] = {
    {"dateFormat", "%y/%m/%d"},
    {"timeFormat", "%H:%M:%S"},
    {"homeDir", ""},
    {"scriptDir", ""},
    {"rwxDirectory", ""},
    {"startupScript", ""},
    {"backupDir", ""},
    {"quoteStr", "> "},
    {"tagjumpErrFmt", ""},
    {"grepExt", "*.cpp;*.c;*.h"},
    {"grepExtList", "*.cpp;*.c;*.h,*.txt,*.htm,*.h;*.inl,*.java,*.zks,*.*"},
    {"openExt", "*.*"},
    {"saveExt", "*.*"},
    {"sbFontFace", "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */},
    {"tagsFiles", "zktags.tag"},
    {"grepDir", "."},
    {"extHelpFile", ""},
    {"smtpServer", ""},
    {"burasageChras", "\x81\x41\x81\x42\x81\x43\x81\x44,.\xa1\xa4" /* 、。，．,.｡､ */},
    {"gyoutouKinsokuChras", "\x81\x41\x81\x42\x81\x43\x81\x44\x81\x45\x81\x48\x81\x49\x81\x4a\x81\x4b\x81\x52\x81\x53\x81\x54\x81\x55\x81\x58\x81\x5b\x81\x60\x81\x6a\x81\x6e\x81\x70\x81\x76\x81\x78!),.:;?]}\xa1\xa3\xa4\xa5\xb0\xde\xdf\x82\x9f\x82\xa1\x82\xa3\x82\xa5\x82\xa7\x82\xc1\x82\xe1\x82\xe3\x82\xe5\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87" /* 、。，．・？！゛゜ヽヾゝゞ々ー～）］｝」』!),.:;?]}｡｣､･ｰﾞﾟぁぃぅぇぉっゃゅょァィゥェォッャュョ */},
    {"gyoumatsuKinsokuChras", "\x81\x69\x81\x6d\x81\x6f\x81\x75\x81\x77([{\xa2" /* （［｛「『([{｢ */},
};

// A value for every row that differs from its default and tests the edges of its form: bytes up to 255,
// words with bit 31 (masked to what the row keeps), strings with Shift-JIS, blanks and a trail byte 0x5c.
void FillDistinct(CAppOptions& o) {
    int i = 0;
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row, ++i)
        o.*row->field = std::string(row->key) + " \x95\x5c" /* 表 */ "/x" + std::to_string(i);
    i = 0;
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row, ++i)
        o.*row->field = static_cast<BYTE>(255 - i);
    const DWORD words[] = {0x80000000, 0xFFFFFFFF, 0x12345678, 0xF803F7FF, 0x80000001, 0x00C0FFEE, 0xFFFFFFFE};
    i = 0;
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row, ++i)
        o.*row->field = words[i] & row->mask;
    for (int n = 0; n < kRegisteredScriptCount; ++n) {
        o.regscrTitle[n] = "script " + std::to_string(n);
        // Control bytes, backslashes and a trail byte 0x5c are what the one-line form must carry.
        o.regscrBody[n] = "line1\r\n\tx = \"a\\b\" \x83\x5c" /* ソ */ "\x01\n" + std::string(n * 300, 'z');
    }
    o.uuBom = 1;
    o.slashOption = 0;
}

void ExpectSameTableFields(const CAppOptions& a, const CAppOptions& b) {
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row)
        EXPECT_EQ(a.*row->field, b.*row->field) << row->key;
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row)
        EXPECT_EQ(a.*row->field, b.*row->field) << row->key;
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row)
        EXPECT_EQ(a.*row->field, b.*row->field) << row->key;
    for (int n = 0; n < kRegisteredScriptCount; ++n) {
        EXPECT_EQ(a.regscrTitle[n], b.regscrTitle[n]) << n;
        EXPECT_EQ(a.regscrBody[n], b.regscrBody[n]) << n;
    }
}

void SetDword(HKEY key, const char* name, DWORD value) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
}

TEST(AppOptionTables, HoldTheRowsInTheirOrder) {
    ASSERT_EQ(std::size(kDwordRows), static_cast<std::size_t>(kAppOptionDwordCount));
    ASSERT_EQ(std::size(kByteRows), static_cast<std::size_t>(kAppOptionByteCount));
    ASSERT_EQ(std::size(kStringRows), static_cast<std::size_t>(kAppOptionStringCount));
    for (int i = 0; i < kAppOptionDwordCount; ++i) {
        EXPECT_STREQ(g_appOptionDwordDefs[i].key, kDwordRows[i].key);
        EXPECT_EQ(g_appOptionDwordDefs[i].mask, kDwordRows[i].mask) << kDwordRows[i].key;
    }
    for (int i = 0; i < kAppOptionByteCount; ++i) EXPECT_STREQ(g_appOptionByteDefs[i].key, kByteRows[i].key);
    for (int i = 0; i < kAppOptionStringCount; ++i) EXPECT_STREQ(g_appOptionStringDefs[i].key, kStringRows[i].key);
    EXPECT_EQ(g_appOptionDwordDefs[kAppOptionDwordCount].key, nullptr);
    EXPECT_EQ(g_appOptionByteDefs[kAppOptionByteCount].key, nullptr);
    EXPECT_EQ(g_appOptionStringDefs[kAppOptionStringCount].key, nullptr);
}

class AppOptionsTest : public FreshKeyTest {};

TEST_F(AppOptionsTest, EmptyHiveGivesEveryDefault) {
    CScriptedHooks hooks;
    hooks.SetSysColor(COLOR_WINDOWTEXT, RGB(1, 2, 3));
    hooks.SetSysColor(COLOR_WINDOW, RGB(250, 251, 252));
    CAppOptions o;
    ASSERT_TRUE(o.LoadFromRegistry(key()));
    for (int i = 0; i < kAppOptionStringCount; ++i)
        EXPECT_EQ(o.*g_appOptionStringDefs[i].field, kStringRows[i].defaultValue) << kStringRows[i].key;
    for (int i = 0; i < kAppOptionByteCount; ++i)
        EXPECT_EQ(o.*g_appOptionByteDefs[i].field, kByteRows[i].defaultValue) << kByteRows[i].key;
    for (int i = 0; i < kAppOptionDwordCount; ++i) {
        const DWORD value = o.*g_appOptionDwordDefs[i].field;
        // An unset colour means the system's colour, which is what the record holds once loaded.
        if (std::strcmp(kDwordRows[i].key, "olTextColor") == 0)
            EXPECT_EQ(value, RGB(1, 2, 3));
        else if (std::strcmp(kDwordRows[i].key, "olBgColor") == 0)
            EXPECT_EQ(value, RGB(250, 251, 252));
        else
            EXPECT_EQ(value, kDwordRows[i].defaultValue) << kDwordRows[i].key;
    }
    for (int n = 0; n < kRegisteredScriptCount; ++n) EXPECT_TRUE(o.regscrTitle[n].empty() && o.regscrBody[n].empty());
    EXPECT_EQ(o.uuBom, 0);
    EXPECT_EQ(o.slashOption, 1);
    EXPECT_EQ(o.tagFileList, std::vector<std::string>{"zktags.tag"});
    EXPECT_EQ(o.GetKinsokuClass("\x81\x42" /* 。 */), KINSOKU_HANG | KINSOKU_NOT_AT_START);
}

TEST_F(AppOptionsTest, GrepDetectsTheCodeOnAFreshProfileAndAStoredCodeIsKept) {
    CAppOptions o;
    o.LoadFromRegistry(key());
    EXPECT_EQ(o.grepCharCode, 3) << "自動";
    SetDword(key(), "grepCharCode", 0);
    o.LoadFromRegistry(key());
    EXPECT_EQ(o.grepCharCode, 0) << "a profile that chose Shift-JIS keeps it";
}

TEST_F(AppOptionsTest, NarrowScreenTurnsOnHalfWidthMenusOnlyWithoutStoredFlags) {
    CScriptedHooks hooks;
    hooks.SetSystemMetric(SM_CXSCREEN, 640);
    CAppOptions o;
    o.LoadFromRegistry(key());
    EXPECT_EQ(o.appOptions, 0x44140909u);
    SetDword(key(), "appOptions", 0x44140908);
    o.LoadFromRegistry(key());
    EXPECT_EQ(o.appOptions, 0x44140908u);
}

TEST_F(AppOptionsTest, StoredWordsKeepOnlyTheirValidBits) {
    for (const auto& row : kDwordRows) SetDword(key(), row.key, 0xFFFFFFFF);
    CScriptedHooks hooks;
    hooks.SetSysColor(COLOR_WINDOWTEXT, RGB(9, 9, 9));
    CAppOptions o;
    o.LoadFromRegistry(key());
    EXPECT_EQ(o.appOptions, 0xFFFFFFFFu);
    EXPECT_EQ(o.viOptions, 0x800FFFFFu);
    EXPECT_EQ(o.editOptions, 0x7FFFFu);
    EXPECT_EQ(o.findOptions, 0xF803F7FFu);
    EXPECT_EQ(o.fazyOptions, 0xFFFFFFFFu);
    EXPECT_EQ(o.olTextColor, RGB(9, 9, 9));
    // The system colour is saved as the colour it was at the time.
    o.SaveToRegistry(key());
    DWORD stored = 0, size = sizeof stored;
    ASSERT_EQ(RegQueryValueEx(key(), "olTextColor", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stored, RGB(9, 9, 9));
}

TEST_F(AppOptionsTest, EveryRowRoundTripsThroughTheRegistry) {
    CAppOptions saved;
    FillDistinct(saved);
    // Values far past any fixed read buffer: a long mask list and a long registered script.
    saved.grepExtList = std::string(5000, 'g') + ";*.c";
    saved.regscrBody[9] = std::string(70000, 's') + "\tend";
    ASSERT_TRUE(saved.SaveToRegistry(key()));
    CAppOptions loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry(key()));
    ExpectSameTableFields(saved, loaded);
    EXPECT_EQ(loaded.uuBom, 1);
    EXPECT_EQ(loaded.slashOption, 0);
    EXPECT_EQ(loaded.appOptions, 0x80000000u);
    EXPECT_EQ(loaded.viOptions, 0xFFFFFFFFu & 0x800FFFFF);
}

TEST_F(AppOptionsTest, EveryRowRoundTripsThroughTheSettingsText) {
    CAppOptions saved;
    FillDistinct(saved);
    std::string text;
    ASSERT_TRUE(saved.WriteSection(text));
    EXPECT_EQ(text.rfind("[appprop]\n", 0), 0u);
    EXPECT_NE(text.find("\nappOptions = 2147483648\n"), std::string::npos);
    EXPECT_NE(text.find("\nlineCursor = 255\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    CSettingsTextReader reader(text);
    std::string head;
    ASSERT_TRUE(reader.ReadLine(head));
    CAppOptions loaded;
    loaded.ReadSection(reader);
    ExpectSameTableFields(saved, loaded);
    std::string again;
    loaded.WriteSection(again);
    EXPECT_EQ(again, text);
}

// A string option holding a line end would split its line and spill the rest into the next option's
// place; it is written as one escaped '~' line instead and reads back whole.
TEST_F(AppOptionsTest, StringOptionWithLineEndsStaysOneLine) {
    CAppOptions saved;
    saved.quoteStr = "> \r\n| ";
    saved.regscrTitle[0] = "two\nlines";
    std::string text;
    ASSERT_TRUE(saved.WriteSection(text));
    EXPECT_NE(text.find("\n~quoteStr = > \\x0d\\x0a| \n"), std::string::npos);
    CSettingsTextReader reader(text);
    std::string head;
    ASSERT_TRUE(reader.ReadLine(head));
    CAppOptions loaded;
    loaded.ReadSection(reader);
    EXPECT_EQ(loaded.quoteStr, saved.quoteStr);
    EXPECT_EQ(loaded.regscrTitle[0], saved.regscrTitle[0]);
    std::string again;
    loaded.WriteSection(again);
    EXPECT_EQ(again, text);
}

TEST_F(AppOptionsTest, SectionReaderSkipsCommentsAndStopsAtTheNextSection) {
    const std::string text =
        "# comment\n"
        "; another\n"
        "\n"
        "quoteStr = >> \r\n"
        "noSeparator\n"
        " = no name\n"
        "backup = 300\n"        // kept to its low byte, as a byte setting is
        "findOptions = -1\n"    // all bits, then masked
        "unknownName = 1\n"
        "setNames = c,java\n"
        "quoteStr = | \n"       // a later line replaces an earlier one
        "[keys]\n"
        "blinkTime = 1\n";
    CSettingsTextReader reader(text);
    CAppOptions o;
    o.blinkTime = 75;
    o.ReadSection(reader);
    EXPECT_EQ(o.quoteStr, "| ");
    EXPECT_EQ(o.backup, 300 & 0xFF);
    EXPECT_EQ(o.findOptions, 0xF803F7FFu);
    EXPECT_EQ(o.blinkTime, 75);
    std::string next;
    ASSERT_TRUE(reader.ReadLine(next));
    EXPECT_EQ(next, "[keys]");
}

TEST_F(AppOptionsTest, DefaultWinRectIsStoredOnlyWhenWhole) {
    auto readRect = [](std::vector<std::int32_t>& rect) {
        HKEY settings = nullptr;
        const std::string path = GetProfileKey() + "\\Settings";
        if (RegOpenKey(HKEY_CURRENT_USER, path.c_str(), &settings) != ERROR_SUCCESS) return false;
        rect.assign(4, 0);
        DWORD size = 16;
        const LONG rc = RegQueryValueEx(settings, "DefaultWinRect", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(rect.data()), &size);
        RegCloseKey(settings);
        return rc == ERROR_SUCCESS && size == 16;
    };
    const std::pair<const char*, bool> cases[] = {
        {"DefaultWinRect = 10 20 30", false}, {"DefaultWinRect = 1 2 x 4", false}, {"DefaultWinRect = ", false}};
    std::vector<std::int32_t> rect;
    for (const auto& [line, stored] : cases) {
        CAppOptions o;
        const std::string text = std::string(line) + "\nquoteStr = q\n";
        CSettingsTextReader reader(text);
        o.ReadSection(reader);
        EXPECT_EQ(readRect(rect), stored) << line;
        EXPECT_EQ(o.quoteStr, "q") << "the rest of the section still applies: " << line;
    }
    CAppOptions o;
    CSettingsTextReader reader("DefaultWinRect = 10 -20 30 40\n");
    o.ReadSection(reader);
    ASSERT_TRUE(readRect(rect));
    // The text gives left, right, top, bottom; the stored record is left, top, right, bottom.
    EXPECT_EQ(rect, (std::vector<std::int32_t>{10, 30, -20, 40}));
}

TEST(AppOptions, DumpListsStringsThenBytesThenWordsInHex) {
    CAppOptions o;
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row) o.*row->field = row->defaultValue;
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row)
        o.*row->field = static_cast<BYTE>(row->defaultValue);
    o.appOptions = 0x80000000;
    std::string dump;
    o.DumpText(dump);
    EXPECT_EQ(dump.rfind("dateFormat = %y/%m/%d\ntimeFormat = %H:%M:%S\nhomeDir = \n", 0), 0u);
    EXPECT_NE(dump.find("\nblinkTime = 0x4b\n"), std::string::npos);
    EXPECT_NE(dump.find("\nappOptions = 0x80000000\n"), std::string::npos);
    EXPECT_LT(dump.find("\ngyoumatsuKinsokuChras = "), dump.find("\nlineCursor = "));
    EXPECT_LT(dump.find("\nfillCoulmn = 0x46\n"), dump.find("\nappOptions = "));
    EXPECT_EQ(dump.find("regscr"), std::string::npos);
    size_t lines = 0;
    for (char c : dump) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<size_t>(kAppOptionStringCount + kAppOptionByteCount + kAppOptionDwordCount));
}

TEST(AppOptions, KinsokuTablesCarryEveryClassOfEachCharacter) {
    CAppOptions o;
    o.burasageChras = "\x81\x41" /* 、 */ ",";
    o.gyoutouKinsokuChras = ",)\x82\x9f" /* ぁ */;
    o.gyoumatsuKinsokuChras = "(\x81\x69" /* （ */ "\x82";  // a lead byte with no trail byte ends the text
    o.BuildKinsokuTables();
    EXPECT_EQ((*o.kinsokuLeadTables[0x81 - 0x80])[0x41], KINSOKU_HANG);
    EXPECT_EQ(o.kinsokuTable[','], KINSOKU_HANG | KINSOKU_NOT_AT_START);
    EXPECT_EQ(o.GetKinsokuClass(")"), KINSOKU_NOT_AT_START);
    EXPECT_EQ(o.GetKinsokuClass("\x82\x9f" /* ぁ */), KINSOKU_NOT_AT_START);
    EXPECT_EQ(o.GetKinsokuClass("\x81\x69" /* （ */), KINSOKU_NOT_AT_END);
    EXPECT_EQ(o.GetKinsokuClass("("), KINSOKU_NOT_AT_END);
    EXPECT_EQ(o.GetKinsokuClass("a"), 0);
    EXPECT_EQ(o.GetKinsokuClass("\x88\x9f" /* 亜 */), 0);
    EXPECT_EQ(o.kinsokuTable[0x82], 0);
    // Rebuilding starts from nothing: characters taken out of the strings lose their class.
    o.gyoutouKinsokuChras.clear();
    o.BuildKinsokuTables();
    EXPECT_EQ(o.kinsokuTable[','], KINSOKU_HANG);
    EXPECT_EQ(o.kinsokuLeadTables[0x82 - 0x80], nullptr);
}

TEST(AppOptions, TagsFilesSplitAtCommasAfterLeadingBlanks) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {" a.tag, b.tag,", {"a.tag", "b.tag"}},
        {"a,,b", {"a", "", "b"}},
        {"a.tag ", {"a.tag "}},
        {"", {}},
        {"   ", {}},
        {",", {""}},
    };
    for (const auto& [text, names] : cases) {
        CAppOptions o;
        o.tagsFiles = text;
        o.SplitTagsFiles();
        EXPECT_EQ(o.tagFileList, names) << '"' << text << '"';
    }
}

TEST(AppOptions, ControlCharsEscapeToOneLineAndBack) {
    std::string out;
    EscapeControlChars(out, "\t\\\x83\x5c" /* ソ */ "\n");
    EXPECT_EQ(out, "\\x09\\\\\x83\x5c" /* ソ */ "\\x0a");
    const std::pair<std::string, std::string> cases[] = {
        {"a\\x41\\qb", "aAqb"},
        {std::string("a\x01" "b\n"), "ab"},  // bare control bytes are not part of the one-line form
        {"end\\", "end\\"},                  // a backslash at the very end stays
        {"cut\\x4", "cutx4"},                // a "\x" without both digits is never read past the end
        {"cut\\x", "cutx"},
        {"\x83\x5c\\\\" /* ソ */, "\x83\x5c\\" /* ソ */},
    };
    for (auto [text, expected] : cases) {
        UnescapeHex(text);
        EXPECT_EQ(text, expected);
    }
}

TEST_F(AppOptionsTest, TruncatedOrBinarySectionsNeverReadPastTheirText) {
    // Pieces of real lines, cut and mixed with raw bytes: lead bytes without trail bytes, cut-off "\x"
    // escapes, stray brackets. The sanitizers catch any read outside the text.
    const std::string pieces[] = {"regscrBody1 = ", "\\x4", "\\", "\x82", "\xff", "\n", "\r\n", "[", " = ",
                                  "appOptions = 4294967295", "DefaultWinRect = 1 2 3", "backup = -", "\x01", "="};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int n = next() % 24; n > 0; --n)
            text += next() % 3 ? pieces[next() % std::size(pieces)] : std::string(1, static_cast<char>(next()));
        text.resize(next() % (text.size() + 1));
        const std::vector<char> exact(text.begin(), text.end());  // no terminating NUL to lean on
        CSettingsTextReader reader(std::string_view(exact.data(), exact.size()));
        CAppOptions o;
        o.ReadSection(reader);
        std::string body = text;
        UnescapeHex(body);
        EXPECT_LE(body.size(), text.size());
        std::string line;
        while (reader.ReadLine(line)) {
        }
    }
}

TEST_F(AppOptionsTest, RwxDirectoryIsTheConfigurationFoldersUntilAnotherIsStored) {
    CScriptedHooks hooks;
    std::string config;
    ASSERT_TRUE(ConfigFolder(config));
    CAppOptions o;
    std::string dir;
    EXPECT_TRUE(o.GetRwxDirectory(key(), dir));
    EXPECT_EQ(dir, config + "/rwx");
    EXPECT_EQ(o.rwxDirectory, config + "/rwx");
    const std::string stored = "/home/u/rwx";
    ASSERT_EQ(RegSetValueEx(key(), "rwxDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                            static_cast<DWORD>(stored.size() + 1)),
              ERROR_SUCCESS);
    CAppOptions other;
    std::string again;
    EXPECT_TRUE(other.GetRwxDirectory(key(), again));
    EXPECT_EQ(again, "/home/u/rwx");
    EXPECT_TRUE(hooks.FolderPrompts().empty()) << "nobody is asked for a folder";
}

TEST(AppOptions, OptionTestsChangeOnlyTheBitsAsked) {
    CAppOptions o;
    o.appOptions = 0x100;
    CAppOptionTests t(o);
    EXPECT_EQ(t.IsOption(0x140), 0x100u);
    t.SetOption(0x80000000);
    t.ClearOption(0x100);
    t.ToggleOption(0x3);
    EXPECT_EQ(o.appOptions, 0x80000003u);
    t.SetOptionState(FALSE, 0x1);
    t.SetOptionState(TRUE, 0x40000);
    EXPECT_EQ(o.appOptions, 0x80040002u);
}

// A save in JIS encodes with SjisToJis, which asks the registered options for the letter that ends each
// double-byte run: appOptions 0x400 clear, as on a first start, gives ESC ( B, which is what iconv writes;
// set, ESC ( J (JIS-Roman), which iconv reads back to the same text. The last escape is ESC ( B either
// way, and a changed bit counts from the next save on.
TEST_F(AppOptionsTest, JisSavesEndDoubleByteRunsByTheRomanEscapeOption) {
    CAppOptions options;
    options.LoadFromRegistry(key());
    EXPECT_TRUE(options.UseAsciiEscapeInJis()) << "a first start writes ASCII escapes";
    SetCharCodeOptions(&options);
    const std::string sjis = "\x82\xa0" "a(B\x82\xa2" /* あa(Bい */;
    CAppOptionTests tests(options);
    for (bool ascii : {true, false, true}) {
        SCOPED_TRACE(ascii ? "bit clear" : "bit set");
        tests.SetOptionState(!ascii, kAppOptionJisRomanEscape);
        std::string jis = sjis;
        SjisToJis(jis);
        const std::string back = ascii ? "\x1b(B" : "\x1b(J";
        EXPECT_EQ(jis, "\x1b$B\x24\x22" + back + "a(B\x1b$B\x24\x24\x1b(B");
        // Set: iconv writes the same bytes. Clear: iconv reads them back to the same text.
        const zk::oracle::Result iconv =
            ascii ? zk::oracle::runOnInput({"iconv", "-f", "CP932", "-t", "ISO-2022-JP"}, sjis)
                  : zk::oracle::runOnInput({"iconv", "-f", "ISO-2022-JP", "-t", "CP932"}, jis);
        ASSERT_TRUE(iconv.ok()) << iconv.err;
        EXPECT_EQ(iconv.out, ascii ? jis : sjis);
    }
    SetCharCodeOptions(nullptr);
}

TEST(AppOptions, SmallHelpers) {
    std::string s = "x";
    MakeBlanks(s, 3);
    EXPECT_EQ(s, "   ");
    MakeBlanks(s, -1);
    EXPECT_EQ(s, "");
    char* copy = NewStringCopy("\x83\x81\x83\x6a\x83\x85\x81\x5b" /* メニュー */);
    EXPECT_STREQ(copy, "\x83\x81\x83\x6a\x83\x85\x81\x5b");
    delete[] copy;
}

}  // namespace
