// A file-type record starts from its tables' defaults, keeps every value exactly through its registry
// subkey and its text form, derives its font, outline pattern and tab positions, refuses names that would
// reach another key, and survives damaged text.
#include "zuka/settings/type_prop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"

namespace {

using settingstest::FreshKeyTest;

// The record's values by name, as its text form gives them.
std::map<std::string, std::string> TextValues(const CTypeProp& record) {
    std::string text;
    record.FormatText(text);
    CSettingsTextReader reader(text);
    std::map<std::string, std::string> values;
    // The values stay as written, with escapes not decoded: the script body test below finds
    // "a\\x09b" under its name, not a real tab. Tests that need the decoded value read the text
    // back into a record instead.
    ReadSectionValues(reader, values, false);
    return values;
}

// Numbers are read as signed 64-bit and then cut to 32 bits, so both spellings of a high word
// compare equal: "-2096954621" and "2198012675" each give 0x83030303. A 32-bit strtol would clamp
// the second. Text without digits gives 0, so a row expecting 0 does not prove that a number was
// there.
DWORD AsU32(const std::string& text) { return static_cast<DWORD>(std::strtoll(text.c_str(), nullptr, 10)); }

// Name as it stands in the text form, paired with the value as an unsigned 32-bit word. Byte
// fields and colours use the same row type, since the comparison takes place after AsU32.
struct NumberRow {
    const char* name;
    DWORD value;
};
struct TextRow {
    const char* name;
    const char* value;
};

// The defaults a record has after SetDefaults, written out here so that a changed table shows up.
constexpr NumberRow kDefaultNumbers[] = {
    {"option", 0x28123e1b}, {"olOption", 0}, {"prtOption", 0x134}, {"editOption", 0}, {"lineLength", 80},
    {"lineCmntColumn", 0}, {"charCode", 0}, {"lineNumWidth", 6}, {"fontHeightPnt", 12}, {"fontWidthPnt", 6},
    {"lineSpace", 0}, {"lineHeight", 12}, {"tabStop", 4}, {"keisenType", 0}, {"fs_lc_cc", 1},
    {"printFontSize", 10}, {"printLineSpace", 10}, {"printLineCount", 60}, {"printCharCount", 80},
    {"printHeadLines", 2}, {"printFootLines", 2}, {"printCenterMargin", 2}, {"printTopMargin", 2},
    {"printBottomMargin", 0}, {"printLeftMargin", 2}, {"printRightMargin", 2}, {"blsSpaceCount", 1},
    {"seqnumIndent", 0}, {"kinsoku", 1}, {"maxLineLength", 1}, {"olIconType", 0},
    {"color1", 0x01000000}, {"color2", 0x01000000}, {"color3", 0x0100000a}, {"color4", 0x01000008},
    {"color5", 0x01000009}, {"color6", 0x01000002}, {"color7", 0x01000009}, {"color8", 0x01000004},
    {"color9", 0x01000004}, {"color10", 0x01000009}, {"color11", 0x01000005}, {"color12", 0x01000005},
    {"color13", 0x01000002}, {"color14", 0x0100000d}, {"color15", 0x0100000d}, {"color16", 0x01000000},
    {"color17", 0x01000002}, {"color18", 0x01000010}, {"color19", 0x01000008}, {"color20", 0x01000008},
    {"color21", 0x01000008}, {"color22", 0x01000008}, {"color23", 0x01000005}, {"color24", 0x00c0c0c0},
    {"color25", 0}, {"color26", 0}, {"color27", 0},
};
// The bytes are Shift_JIS, written as escapes so that the encoding of the source file cannot alter
// them. The blank between the two words also ends the escape before it; a hexadecimal digit in
// that place would be taken into the escape.
constexpr const char* kGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */;
// Holds the string rows plus tabpos, which is derived from the tab positions and has no row in the
// string table. A new string row needs an entry here, or the count in the first test no longer
// agrees.
constexpr TextRow kDefaultTexts[] = {
    {"olRegexpPat", ""}, {"openCmntStr", ""}, {"closeCmntStr", ""}, {"lineCmntStr", ""}, {"lineCmntStr2", ""},
    {"openCmntStrInBlock", ""}, {"closeCmntStrInBlock", ""}, {"lineCmntStrInBlock", ""},
    {"jFontFace", kGothic}, {"eFontFace", kGothic},
    {"print_jFontFace", "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */}, {"print_eFontFace", "Courier New"},
    {"blsString", "\x81\x45,\x81\x9b,\x81\x9c,\x81\x9d,\x81\x9e,\x81\x9f,\x81\xa0,\x81\xa1,\x81\xa2,\x81\xa3,"
                  "\x81\xa4,\x81\xa5,\x81\xa6,\x81\x99,\x81\x9a" /* ・,○,●,◎,◇,◆,□,■,△,▲,▽,▼,※,☆,★ */},
    {"numPrefix", "\x91\xe6,\x81\x98,\x81\x69,(,\x81\x79,\x81\x6d,[,\x81\x9b,\x81\x9c,\x81\x9d,\x81\x9e,\x81\x9f,"
                  "\x81\xa0,\x81\xa1" /* 第,§,（,(,【,［,[,○,●,◎,◇,◆,□,■ */},
    {"numSuffix", "\x95\x94,\x8f\xcd,\x90\xdf,\x81\x6a,),\x81\x7a,\x81\x6e,]" /* 部,章,節,）,),】,］,] */},
    {"keyWords", "[\x83\x6f\x83\x4f] ,[\x96\xe2\x91\xe8] ,[ToDo] ,[\x8e\x64\x97\x6c] ,[\x97\x76\x96\x5d] "
                 /* [バグ] ,[問題] ,[ToDo] ,[仕様] ,[要望] */},
    {"printHeader", " &f &rpage &p (&d &t) "}, {"printFooter", ""}, {"rwSetName", ""}, {"rwSetName2", ""},
    {"rwSetName3", ""}, {"scriptAtNew", ""}, {"scriptAtOpen", ""}, {"scriptAtSave", ""}, {"boudaryString1", ""},
    {"boudaryString2", ""}, {"tabpos", ""},
};

// What a subkey without any value gives: masked words 0, the byte rows' own defaults with the size fixes,
// colours 0 but the ruler's, the string rows' defaults.
constexpr NumberRow kMissingNumbers[] = {
    {"option", 0}, {"olOption", 0}, {"prtOption", 0}, {"editOption", 0}, {"lineLength", 0},
    {"lineCmntColumn", 0}, {"charCode", 0}, {"lineNumWidth", 0}, {"fontHeightPnt", 10}, {"fontWidthPnt", 5},
    {"lineSpace", 0}, {"lineHeight", 10}, {"tabStop", 0}, {"keisenType", 0}, {"fs_lc_cc", 1},
    {"printFontSize", 10}, {"printLineSpace", 0}, {"printLineCount", 0}, {"printCharCount", 80},
    {"printHeadLines", 0}, {"printFootLines", 0}, {"printCenterMargin", 2}, {"printTopMargin", 0},
    {"printBottomMargin", 0}, {"printLeftMargin", 0}, {"printRightMargin", 0}, {"blsSpaceCount", 0},
    {"seqnumIndent", 0}, {"kinsoku", 0}, {"maxLineLength", 0}, {"olIconType", 0}, {"color1", 0}, {"color23", 0},
    {"color24", 0x00c0c0c0}, {"color25", 0}, {"color27", 0},
};
constexpr TextRow kMissingTexts[] = {
    {"openCmntStrInBlock", "/*"}, {"closeCmntStrInBlock", "*/"}, {"lineCmntStrInBlock", "//"},
    {"print_jFontFace", ""}, {"blsString", ""}, {"printHeader", ""}, {"jFontFace", kGothic},
};

// Goes through the text form rather than the fields, so a row left out of FormatText fails here as
// well. It has to return void because ASSERT_NE leaves the function with a plain return; that ends
// only this helper, and the calling test goes on.
void ExpectValues(const CTypeProp& record, const NumberRow* numbers, std::size_t numberCount, const TextRow* texts,
                  std::size_t textCount) {
    const auto values = TextValues(record);
    for (std::size_t i = 0; i < numberCount; ++i) {
        auto it = values.find(numbers[i].name);
        // Stops before the iterator is dereferenced, which would be undefined for a name that is
        // not found.
        ASSERT_NE(it, values.end()) << numbers[i].name;
        EXPECT_EQ(AsU32(it->second), numbers[i].value) << numbers[i].name;
    }
    for (std::size_t i = 0; i < textCount; ++i) {
        auto it = values.find(texts[i].name);
        ASSERT_NE(it, values.end()) << texts[i].name;
        EXPECT_EQ(it->second, texts[i].value) << texts[i].name;
    }
}

TEST(TypePropTables, RowsAreThoseTheStoredFormsUse) {
    EXPECT_EQ(std::size(kDefaultNumbers) + std::size(kDefaultTexts) - 1,  // tabpos is no row
              static_cast<std::size_t>(kTypePropDwordCount + kTypePropByteCount + kTypePropColorCount +
                                       kTypePropStringCount));
    // A null name closes the number, byte and string tables. Loops such as those in FillEveryField
    // run until they meet it, so the count constants and the closing rows must move together when
    // a row is added.
    EXPECT_EQ(g_typePropDwordDefs[kTypePropDwordCount].name, nullptr);
    EXPECT_EQ(g_typePropByteDefs[kTypePropByteCount].name, nullptr);
    EXPECT_EQ(g_typePropStringDefs[kTypePropStringCount].name, nullptr);
    // The icon family is stored last although its field comes earlier.
    EXPECT_STREQ(g_typePropByteDefs[kTypePropByteCount - 1].name, "olIconType");
    constexpr DWORD kMasks[] = {0xffffffff, 0xf8001fff, 0x3ff, 0x1f, 0xffffffff, 0xffffffff};
    // The masks are compared by position, so the order of the rows counts too. A wider mask would
    // let through bits that the text test below expects to be cut off, such as prtOption 4095
    // becoming 1023.
    for (int i = 0; i < kTypePropDwordCount; ++i) EXPECT_EQ(g_typePropDwordDefs[i].mask, kMasks[i]) << i;
}

TEST_F(FreshKeyTest, SetDefaultsGivesEveryDefault) {
    CTypeProp record("Default");
    record.SetDefaults();
    ExpectValues(record, kDefaultNumbers, std::size(kDefaultNumbers), kDefaultTexts, std::size(kDefaultTexts));
}

TEST_F(FreshKeyTest, EmptySubkeyGivesTheReadersDefaults) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKey(key(), "empty", &sub), ERROR_SUCCESS);
    // Closing at once leaves a subkey that exists but holds no value. That differs from the absent
    // subkey further down, for which the load returns false.
    RegCloseKey(sub);
    CTypeProp record("empty");
    ASSERT_TRUE(record.LoadFromRegistry("empty"));
    ExpectValues(record, kMissingNumbers, std::size(kMissingNumbers), kMissingTexts, std::size(kMissingTexts));
    EXPECT_EQ(record.GetKeywordRules().GetCount(), 0u);
    EXPECT_FALSE(record.LoadFromRegistry("absent"));

    // A damaged rule count is read as far as rules can reasonably go, not four thousand million times.
    ASSERT_EQ(RegOpenKey(key(), "empty", &sub), ERROR_SUCCESS);
    // The count promises 4294967295 rules while only kwSet2 exists. The result of one rule shows
    // that the registry reader passes over missing numbers, unlike the text reader, which stops at
    // the first gap in colorEx lines.
    const DWORD count = 0xFFFFFFFF;
    RegSetValueEx(sub, "nKwSet", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    const char rule[] = "keyword\tC\t000000ff\t0103";
    // sizeof includes the closing NUL, which REG_SZ data is expected to carry.
    RegSetValueEx(sub, "kwSet2", 0, REG_SZ, reinterpret_cast<const BYTE*>(rule), sizeof rule);
    RegCloseKey(sub);
    ASSERT_TRUE(record.LoadFromRegistry("empty"));
    EXPECT_EQ(record.GetKeywordRules().GetCount(), 1u);
}

// A record whose every stored value differs from its default, with words of 2^31 and above, strings far
// past 1,024 bytes, control characters in the registered scripts and two colouring rules.
void FillEveryField(CTypeProp& r) {
    int i = 0;
    // The top bit makes the words negative when written as signed numbers, and i + 3 makes the
    // rows differ. Row 0 gives 0x83030303, the value two tests below look for; row 3 gives
    // 0x86060606 & 0x1f = 6. Without the mask, the readers would drop bits and the round trip
    // would not compare equal.
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row, ++i)
        r.*row->field = (0x80000000u | (0x01010101u * static_cast<DWORD>(i + 3))) & row->mask;
    // The pattern is compiled only while this bit is set, and the round trip and copy tests need a
    // compiled pattern.
    r.olOption |= TYPE_OL_REGEXP;
    i = 0;
    // With 25 byte rows the values run from 200 to 224, so they differ from one another and fit in
    // a BYTE.
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row, ++i)
        r.*row->field = static_cast<BYTE>(200 + i);
    // Reading derives the width as half the height, and the line height as spacing plus height.
    // The record must hold those results beforehand, or its text would differ after a round trip.
    // Spacing and height are both 200 or more here, so their sum passes 255 and the cast keeps the
    // low byte, for example 204 + 202 = 406 becoming 150.
    r.fontWidthPnt = static_cast<BYTE>(r.fontHeightPnt / 2);
    r.lineHeight = static_cast<BYTE>(r.lineSpace + r.fontHeightPnt);
    i = 0;
    // The second byte of the two-byte character is 0x5C, the code of a backslash, so code that
    // escapes byte by byte would damage it. The length grows by 90 for each row, up to 25 * 90 =
    // 2250 fill characters in the last.
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row, ++i)
        r.*row->field = std::string(row->name) + " \x83\x5c" /* ソ */ + std::string(static_cast<std::size_t>(i) * 90, 'x');
    // Replaces the text the loop above put there, so that the record has a plain pattern which
    // compiles. The closing blank belongs to the pattern and has to survive both stored forms.
    r.olRegexpPat = "^#+ ";
    // Colour 0 takes the word with all bits set, which reads as -1 when signed; the others are
    // 0x80000001 and up, so two exchanged colours would show.
    for (int n = 0; n < kTypePropColorCount; ++n) r.colors[n] = n == 0 ? 0xFFFFFFFF : 0x80000000u + n;
    for (int n = 0; n < kShortTextCount; ++n) {
        r.shortText[n] = "short " + std::to_string(n);
        r.shortTextSel[n] = "sel \\ " + std::to_string(n);
    }
    for (int n = 0; n < kRegisteredScriptCount; ++n) {
        r.regscrTitle[n] = "title " + std::to_string(n);
        // Mixes line ends, a tab, quotes, a real backslash, a trail byte 0x5C and the control
        // character 0x01. Bodies grow by 300 characters, so body 9 has 2700 fill characters and
        // tests the reading of long values.
        r.regscrBody[n] = "line1\r\n\tx = \"a\\b\" \x83\x5c" /* ソ */ "\x01\n" + std::string(n * 300, 'z');
    }
    r.SetTabPositions("4, +4, 16");
    r.SetKeywordRuleTexts({"keyword\tC\t000000ff\t0103", "regexp\tfoo\t00ff0000\t0002"});
}

TEST_F(FreshKeyTest, EveryRowRoundTripsThroughTheRegistry) {
    CTypeProp original("cpp");
    FillEveryField(original);
    ASSERT_TRUE(original.SaveToRegistry());
    CTypeProp loaded("cpp");
    ASSERT_TRUE(loaded.LoadFromRegistry("cpp"));
    std::string a, b;
    original.FormatText(a);
    loaded.FormatText(b);
    // Comparing the two texts checks all the fields FormatText writes at once. The checks after it
    // name single values, so that an error shared by both texts would still show.
    EXPECT_EQ(a, b);
    EXPECT_EQ(loaded.option, 0x83030303u);
    EXPECT_EQ(loaded.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(loaded.regscrBody[9], original.regscrBody[9]);
    EXPECT_GT(loaded.boudaryString2.size(), 2000u);
    EXPECT_NE(loaded.GetOutlinePattern(), nullptr);
    // Writing the loaded record stores the same bytes again.
    HKEY first = nullptr;
    ASSERT_EQ(RegOpenKey(key(), "cpp", &first), ERROR_SUCCESS);
    std::vector<std::pair<std::string, std::string>> stored[2];
    // Collects names and raw bytes in enumeration order. A value above 8192 bytes would end the
    // loop early with an error, so the strings from FillEveryField must stay below that; the
    // longest have fewer than 3000. Both sizes are set anew in each pass because RegEnumValue
    // overwrites them with the lengths it found.
    auto snapshot = [](HKEY k, std::vector<std::pair<std::string, std::string>>& out) {
        char name[256];
        BYTE data[8192];
        for (DWORD i = 0;; ++i) {
            DWORD nameLength = sizeof name, size = sizeof data, type = 0;
            if (RegEnumValue(k, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
            out.emplace_back(std::string(name, nameLength), std::string(reinterpret_cast<char*>(data), size));
        }
    };
    snapshot(first, stored[0]);
    ASSERT_TRUE(loaded.SaveToRegistry());
    snapshot(first, stored[1]);
    RegCloseKey(first);
    // The sum is 128. 6, 25 and 27 are the word, byte and colour rows, 26 the string rows, and 1 +
    // 2 the rule count with the two rules FillEveryField sets. This fixed total catches a value
    // that is neither saved nor loaded, which comparing two snapshots cannot.
    EXPECT_EQ(stored[0].size(), 6u + 25u + 27u + 1u + 2u + 26u + 20u + 20u + 1u);
    EXPECT_EQ(stored[0], stored[1]);
}

TEST_F(FreshKeyTest, EveryRowRoundTripsThroughTheText) {
    CTypeProp original("cpp");
    FillEveryField(original);
    std::string section;
    ASSERT_TRUE(original.WriteSection(section));
    ASSERT_EQ(section.rfind("[typeprop cpp]\n", 0), 0u);
    EXPECT_EQ(section.substr(section.size() - 2), "\n\n");
    EXPECT_NE(section.find("\noption = -2096954621\n"), std::string::npos);  // 0x83030303
    CTypeProp fromFile("cpp");
    // ReadSection expects the reader to stand behind the section's head, so the first line is cut
    // off before the text is handed over.
    CSettingsTextReader reader(std::string_view(section).substr(section.find('\n') + 1));
    fromFile.ReadSection(reader);
    std::string again;
    fromFile.WriteSection(again);
    EXPECT_EQ(again, section);
    // The clipboard form carries the same lines.
    CTypeProp pasted("cpp");
    std::string text;
    original.FormatText(text);
    // ParseText also saves the record under its name, so this step writes to the registry as well
    // as filling the fields.
    pasted.ParseText(text.c_str());
    std::string pastedText;
    pasted.FormatText(pastedText);
    EXPECT_EQ(pastedText, text);
}

TEST_F(FreshKeyTest, CopyTakesEverythingButTheName) {
    CTypeProp original("cpp");
    FillEveryField(original);
    // Half of the height is at least 100 here, so 9 cannot be mistaken for the derived width.
    original.fontWidthPnt = 9;  // a measured width is not carried over
    CTypeProp copy("private");
    copy.CopyFrom(original);
    EXPECT_EQ(copy.GetName(), "private");
    EXPECT_EQ(copy.fontWidthPnt, original.fontHeightPnt / 2);
    // Levels the one field that is meant to differ, so that the text comparison below covers the
    // rest.
    original.fontWidthPnt = copy.fontWidthPnt;
    std::string a, b;
    original.FormatText(a);
    copy.FormatText(b);
    EXPECT_EQ(a, b);
    ASSERT_NE(copy.GetOutlinePattern(), nullptr);
    // Different pointers show that the copy holds a compiled pattern of its own. A shared one
    // would tie the copy to the lifetime of the original.
    EXPECT_NE(copy.GetOutlinePattern(), original.GetOutlinePattern());
}

TEST_F(FreshKeyTest, TextNumbersAreMaskedAndReadModulo32Bits) {
    struct Case {
        const char* line;
        const char* name;
        DWORD expected;
    };
    const Case cases[] = {
        {"prtOption = 4095", "prtOption", 1023},
        {"editOption = 255", "editOption", 31},
        {"lineLength = 2147483648", "lineLength", 0x80000000u},  // as an unsigned writer gives it
        {"lineLength = -2147483648", "lineLength", 0x80000000u},
        {"lineCmntColumn = 4294967295", "lineCmntColumn", 0xFFFFFFFFu},
        {"olOption = -1", "olOption", 0xf8001fff},
        {"color3 = -1", "color3", 0xFFFFFFFFu},
        {"charCode = 261", "charCode", 5},  // the low byte
    };
    for (const Case& c : cases) {
        CTypeProp record("t");
        record.SetDefaults();
        // The line feed is required, since ParseText drops a last line that has none. Worked
        // results: 4095 & 0x3ff = 1023, 255 & 0x1f = 31, and 261 stored in a byte is 261 - 256 =
        // 5.
        record.ParseText((std::string(c.line) + "\n").c_str());
        EXPECT_EQ(AsU32(TextValues(record).at(c.name)), c.expected) << c.line;
    }
}

TEST_F(FreshKeyTest, FontSizeFallbacksOfTextAndRegistryDiffer) {
    CTypeProp fromText("t");
    fromText.SetDefaults();
    // A height of 0 in the text becomes 4, from which follow the width 4 / 2 = 2 and the line
    // height 3 + 4 = 7. The defaults 6 and 12 set just before are replaced although the text names
    // neither field.
    fromText.ParseText("fontHeightPnt = 0\nlineSpace = 3\n");
    EXPECT_EQ(fromText.fontHeightPnt, 4);
    EXPECT_EQ(fromText.fontWidthPnt, 2);
    EXPECT_EQ(fromText.lineHeight, 7);

    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKey(key(), "old", &sub), ERROR_SUCCESS);
    const DWORD fourteen = 14, seven = 7, space = 2;
    // Only the names without "Pnt" are stored, and the reader falls back on them: height 14, width
    // 7 and line height 2 + 14 = 16. With neither name present the height is 10, as the table for
    // the empty subkey has it.
    RegSetValueEx(sub, "fontHeight", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fourteen), 4);
    RegSetValueEx(sub, "fontWidth", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
    RegSetValueEx(sub, "lineSpace", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&space), 4);
    RegCloseKey(sub);
    CTypeProp old("old");
    ASSERT_TRUE(old.LoadFromRegistry("old"));
    EXPECT_EQ(old.fontHeightPnt, 14);
    EXPECT_EQ(old.fontWidthPnt, 7);
    EXPECT_EQ(old.lineHeight, 16);
}

TEST_F(FreshKeyTest, KeywordRulesComeFromConsecutiveLinesOnly) {
    CTypeProp record("t");
    record.SetDefaults();
    record.SetKeywordRuleTexts({"keyword\tC\t000000ff\t0103"});
    // The text has no rule line at all, and still the rule set before is gone afterwards. Text
    // meant to keep the rules must therefore carry them.
    record.ParseText("tabStop = 8\n");
    EXPECT_EQ(record.GetKeywordRules().GetCount(), 0u);  // always replaced by what the text gives
    // Reading starts at colorEx0 and ends at the missing colorEx1, so the valid rule under
    // colorEx2 is not taken. Writers have to number the rules without gaps.
    record.ParseText("colorEx0 = regexp\tfoo\t00ff0000\t0002\ncolorEx2 = keyword\tC\t000000ff\t0103\n");
    std::vector<std::string> texts;
    record.GetKeywordRuleTexts(texts);
    EXPECT_EQ(texts, std::vector<std::string>{"regexp\tfoo\t00ff0000\t0002"});
}

TEST_F(FreshKeyTest, RegisteredScriptBodiesAreEscapedOnOneLine) {
    CTypeProp record("t");
    record.SetDefaults();
    record.regscrBody[0] = "a\tb\nc\\d";
    const auto values = TextValues(record);
    // Index 0 is stored under number 1. Tab and line feed become \x09 and \x0a, and the backslash
    // is doubled so that it cannot be read as the start of an escape.
    EXPECT_EQ(values.at("regscrBody1"), "a\\x09b\\x0ac\\\\d");
    CTypeProp back("t");
    back.SetDefaults();
    std::string text;
    record.FormatText(text);
    back.ParseText(text.c_str());
    EXPECT_EQ(back.regscrBody[0], record.regscrBody[0]);
}

TEST_F(FreshKeyTest, ValueWithLineEndKeepsTheFileOneValuePerLine) {
    CTypeProp record("t");
    record.SetDefaults();
    record.shortText[0] = "first\r\nsecond\\";
    record.printFooter = "page\nend";
    std::string text;
    record.FormatText(text);
    // The "~" before the name marks a value whose escapes must be decoded. The backslash is
    // doubled here too, because under this mark a single one would start an escape.
    EXPECT_NE(text.find("\n~shortText1 = first\\x0d\\x0asecond\\\\\n"), std::string::npos);
    EXPECT_NE(text.find("\n~printFooter = page\\x0aend\n"), std::string::npos);
    // Every line but the closing one is a "name = value" line.
    CSettingsTextReader lines(text);
    std::string line;
    int plain = 0;
    // The loop ends at the empty closing line. A raw line end in a value would have split it, and
    // its second half would arrive here as a line without " = ".
    while (lines.ReadLine(line) && !line.empty()) {
        EXPECT_NE(line.find(" = "), std::string::npos) << line;
        ++plain;
    }
    // Shows that the empty line was the real end and not a gap left in the middle by an unescaped
    // line end.
    EXPECT_EQ(lines.AtEnd(), true);
    CTypeProp back("t");
    back.SetDefaults();
    CSettingsTextReader reader(text);
    back.ReadSection(reader);
    EXPECT_EQ(back.shortText[0], record.shortText[0]);
    EXPECT_EQ(back.printFooter, record.printFooter);
    // A plain line of the same name is taken when no escaped one is there.
    back.ParseText("printFooter = plain \\x0a\n");
    // Without the "~" the characters \x0a are taken literally, so plain lines that happen to
    // contain backslashes keep their meaning.
    EXPECT_EQ(back.printFooter, "plain \\x0a");
}

TEST_F(FreshKeyTest, ClipboardTextTakesOnlyCompleteLines) {
    CTypeProp record("t");
    record.SetDefaults();
    // The second line has no line feed and counts as cut off: tabStop keeps its default 4, while
    // the complete first line is taken.
    record.ParseText("lineLength = 100\ntabStop = 8");
    EXPECT_EQ(record.lineLength, 100u);
    EXPECT_EQ(record.tabStop, 4);
}

TEST(TypePropTabs, PositionsParseSortAndFormat) {
    struct Case {
        const char* text;
        std::vector<int> columns;
        const char* formatted;
    };
    const Case cases[] = {
        {"4, +4, 16", {3, 7, 15}, "4, 8, 16"},
        {"+3, 2, +2", {1, 3, 3}, "2, 4, 4"},
        {"0 +0", {0, 1}, "1, 2"},  // a number 0 counts as 1
        {"a+5b", {5}, "6"},
        {"99999999999999999999, +99999999999", {2147483646, 2147483646}, "2147483647, 2147483647"},
        {"", {}, ""},
        {"no digits", {}, ""},
    };
    for (const Case& c : cases) {
        CTypeProp record("t");
        // Gives the record an earlier position, so that the texts without digits prove that
        // setting replaces the list instead of leaving it.
        record.SetTabPositions("9");
        record.SetTabPositions(c.text);
        // Columns count from 0, the text from 1. A "+" adds to the number before it in the text,
        // or to 1 at the start, and sorting comes last: "+3, 2, +2" gives 1 + 3 = 4, then 2, then
        // 2 + 2 = 4, which sorts to 2, 4, 4. Duplicates stay. Numbers and sums too large are held
        // at 2147483647.
        EXPECT_EQ(record.GetTabPositions(), c.columns) << c.text;
        std::string out;
        record.FormatTabPositions(out);
        EXPECT_EQ(out, c.formatted) << c.text;
    }
    std::string many;
    for (int i = 1; i <= 300; ++i) many += std::to_string(i) + ",";
    CTypeProp record("t");
    record.SetTabPositions(many);
    // The list keeps the first 255 positions and drops the others, so the last one is 255 in the
    // text and 254 as a column.
    ASSERT_EQ(record.GetTabPositions().size(), 255u);
    EXPECT_EQ(record.GetTabPositions().back(), 254);
}

TEST(TypePropFont, FaceNamesAndHeight) {
    CScriptedHooks hooks;
    CTypeProp record("t");
    record.SetDefaults();
    EXPECT_EQ(record.jFontFace, kGothic);
    EXPECT_EQ(record.eFontFace, kGothic);
    EXPECT_STREQ(record.GetLogFont().lfFaceName, kGothic);
    // Taken from the current screen resolution instead of a fixed number, since other tests may
    // have changed it. SetDefaults has already filled the font; no call to SetupLogFont is needed
    // up to here.
    EXPECT_EQ(record.GetLogFont().lfHeight, 12 * GetScreenLogPixelsY() / 72);
    EXPECT_EQ(record.GetLogFont().lfWeight, FW_NORMAL);
    EXPECT_EQ(record.GetLogFont().lfPitchAndFamily, FIXED_PITCH);

    // lfFaceName has 32 bytes including the closing NUL, so 31 of the 40 characters remain.
    // Changing the field alone does not touch the font; SetupLogFont must follow.
    record.jFontFace = std::string(40, 'f');
    record.SetupLogFont();
    EXPECT_EQ(std::string(record.GetLogFont().lfFaceName), std::string(31, 'f'));
    // A two-byte character across the 31st byte is left out whole.
    record.jFontFace = std::string(30, 'f') + "\x83\x53" /* ゴ */ "x";
    record.SetupLogFont();
    EXPECT_EQ(std::string(record.GetLogFont().lfFaceName), std::string(30, 'f'));

    TEXTMETRIC trueType{};
    // 0x04 is the TrueType bit of tmPitchAndFamily. With it set, 13 * 96 / 72 gives 17 and the
    // height is lowered to the even 16.
    trueType.tmPitchAndFamily = 0x04;
    hooks.SetFontMetrics(trueType);
    SetScreenLogPixelsY(96);
    record.fontHeightPnt = 13;  // 17 pixels, made even
    record.SetupLogFont();
    EXPECT_EQ(record.GetLogFont().lfHeight, 16);
    ASSERT_FALSE(hooks.FontQueries().empty());
}

TEST_F(FreshKeyTest, OutlinePatternThatDoesNotCompileIsSwitchedOff) {
    CScriptedHooks hooks;
    CTypeProp record("t");
    record.SetDefaults();
    record.olRegexpPat = "^(chapter";
    // Bit 0x1 is there to show that a failed compilation clears the pattern's own bit and leaves
    // the others alone.
    record.olOption = TYPE_OL_REGEXP | 0x1;
    record.CompileOutlinePattern();
    EXPECT_EQ(record.GetOutlinePattern(), nullptr);
    EXPECT_EQ(record.olOption, 0x1u);
    ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_FALSE(hooks.MessageBoxes()[0].text.empty());

    record.olRegexpPat = "^chapter";
    record.olOption = TYPE_OL_REGEXP;
    record.CompileOutlinePattern();
    ASSERT_NE(record.GetOutlinePattern(), nullptr);
    // The pattern text is still there, but with the bit cleared compiling again must also drop the
    // pattern compiled before.
    record.olOption = 0;
    record.CompileOutlinePattern();
    EXPECT_EQ(record.GetOutlinePattern(), nullptr);
}

TEST(TypePropLookups, MarginColumnsAndIcons) {
    CTypeProp record("t");
    record.SetDefaults();
    struct Case {
        DWORD option;
        int columns;
    };
    for (const Case& c : {Case{0, 2}, Case{TYPE_OPT_LINE_NUMBERS, 8}, Case{TYPE_OPT_MARK_COLUMN, 3},
                          Case{TYPE_OPT_LINE_NUMBERS | TYPE_OPT_MARK_COLUMN, 9}}) {
        // Two columns are the base. Line numbers add the default lineNumWidth of 6, and the mark
        // column adds 1, so both together give 2 + 6 + 1 = 9.
        record.option = c.option;
        EXPECT_EQ(record.GetLineNumberColumns(), c.columns) << c.option;
    }
    record.prtOption = TYPE_PRT_LINE_NUMBERS;
    EXPECT_EQ(record.GetPrintLineNumberColumns(), 8);

    struct IconCase {
        DWORD option;
        BYTE family;
        bool modified;
        int image, selected;
    };
    // The project option wins over the family: family 1 gives 13 for a modified document, but 10
    // once the option is set. Without it the family changes only the plain image, while the
    // selected one depends on the modified state alone, 9 or 3.
    const IconCase icons[] = {
        {TYPE_OPT_PROJECT, 1, true, 10, 11}, {0, 0, true, 8, 9},  {0, 1, true, 13, 9}, {0, 2, true, 15, 9},
        {0, 0, false, 2, 3},                 {0, 1, false, 12, 3}, {0, 2, false, 14, 3},
    };
    for (const IconCase& c : icons) {
        record.option = c.option;
        record.olIconType = c.family;
        int image = 0, selected = 0;
        record.GetDocumentIcons(c.modified, image, selected);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(selected, c.selected);
    }
    int length = 0, index = 0, level = 0;
    ASSERT_TRUE(record.FindBullet("\x81\x9b" /* ○ */ " item", length, index, level));
    EXPECT_EQ(index, 1);
    // The length counts bytes, so one two-byte character gives 2 and the blank after it is not
    // included. Index 1 is the second entry of the default bullet list.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(record.GetBulletCount(), 15);
}

TEST_F(FreshKeyTest, NameThatIsNoKeyOfItsOwnIsRefused) {
    const char* names[] = {"", " ", "a\\b", "a/b", "x\x01y", "tab\there", "\x83" /* a lead byte alone */};
    for (const char* name : names) {
        // Created anew for each name, so the count of two boxes below, one from SaveToRegistry and
        // one from the save inside ParseText, starts from zero.
        CScriptedHooks hooks;
        CTypeProp record(name);
        record.SetDefaults();
        EXPECT_FALSE(record.SaveToRegistry()) << name;
        record.ParseText("lineLength = 99\n");  // the clipboard form saves at once
        // A refused save does not undo the parsing; the record in memory keeps the new value.
        EXPECT_EQ(record.lineLength, 99u);
        EXPECT_EQ(hooks.MessageBoxes().size(), 2u) << name;
        EXPECT_FALSE(record.LoadFromRegistry(name));
    }
    // Nothing reached the settings key or a key below it.
    char sub[256];
    DWORD length = sizeof sub;
    // Asking for subkey 0 is enough: if there is none, no name created a key, not even a nested
    // one through the backslash.
    EXPECT_EQ(RegEnumKeyEx(key(), 0, sub, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    DWORD size = 0;
    // An empty name would address the settings key itself, so its values could have landed here
    // without any subkey appearing.
    EXPECT_NE(RegQueryValueEx(key(), "lineLength", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // A trail byte 0x5C belongs to its character and is no separator.
    EXPECT_TRUE(IsValidTypeName("\x83\x5c" /* ソ */));
}

TEST_F(FreshKeyTest, DamagedTextNeverBreaksTheRecord) {
    CScriptedHooks hooks;
    CTypeProp source("t");
    FillEveryField(source);
    std::string text;
    source.FormatText(text);
    // The seed is fixed and the generator's raw output is used with %, so the damage is the same
    // in each run and a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        std::string damaged = text;
        const int edits = 1 + static_cast<int>(random() % 40);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which insert and erase accept; only overwriting a
            // byte needs the extra check. The + 1 also keeps the divisor from being 0 once the
            // text has become empty.
            const std::size_t at = random() % (damaged.size() + 1);
            switch (random() % 4) {
            case 0: damaged.insert(at, 1, static_cast<char>(random() % 256)); break;
            case 1: if (at < damaged.size()) damaged[at] = static_cast<char>(random() % 256); break;
            case 2: damaged.erase(at, random() % 64); break;
            // Plants the start of an escape, mostly without valid digits after it, to try the
            // decoder on incomplete input.
            default: damaged.insert(at, "\\x"); break;
            }
        }
        if (round % 3 == 0) damaged.resize(random() % (damaged.size() + 1));  // cut short anywhere
        CTypeProp record("t");
        record.SetDefaults();
        CSettingsTextReader reader(damaged);
        record.ReadSection(reader);
        // Runs on the record ReadSection has just filled, so leftovers of the first reading are
        // part of the test. It sees the text only up to the first NUL, which the random bytes may
        // have put anywhere, while the reader above was given the whole string.
        record.ParseText(damaged.c_str());
        std::string out;
        record.FormatText(out);
        EXPECT_LE(record.GetTabPositions().size(), 255u);
        // A height of 0 must have been replaced by the fallback, whatever the damaged line said.
        EXPECT_NE(record.fontHeightPnt, 0);
    }
}

}  // namespace
