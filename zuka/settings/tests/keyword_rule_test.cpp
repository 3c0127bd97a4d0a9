// Colouring rules: every field of the text form read and written back, what is no rule, where a pattern
// may match, and the comma lists and their look-ups.
#include "zuka/settings/keyword_rule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zuka/settings/res_word_set.h"

namespace {

// One text form and the field values Parse must make of it. The last number of the text holds two
// bytes: the high one goes to posClass and the low one to flags, so "0103" gives posClass 1 and
// flags 3.
struct ParseCase {
    const char* text;
    BYTE isRegexp;
    const char* field;  // set name or pattern
    COLORREF colour;
    BYTE posClass;
    BYTE flags;
};

TEST(KeywordRule, ParsesEveryFieldOfTheTextForm) {
    // The expected values also show how numbers fail: "zz" is no hexadecimal colour, so the valid
    // "0101" behind it is dropped too and colour, posClass and flags all stay 0.
    const ParseCase cases[] = {
        {"regexp\tfoo\t00ff0000\t0002", 1, "foo", 0x00ff0000, 0, KWRULE_IGNORE_CASE},
        {"keyword\t\t000000ff\t0001", 0, "", 0x000000ff, 0, KWRULE_BOLD},
        {"k\t\t", 0, "", 0, 0, 0},
        {"keyword\tC\t000000ff\t0103", 0, "C", 0x000000ff, 1, KWRULE_BOLD | KWRULE_IGNORE_CASE},
        // Anything but a leading 'k' is a regular expression.
        {"x\t[a-z]+\tffffffff\tff03", 1, "[a-z]+", 0xffffffff, 255, 3},
        // Without the second number both numbers are 0.
        {"keyword\tC\t000000ff", 0, "C", 0, 0, 0},
        {"keyword\tC\tzz\t0101", 0, "C", 0, 0, 0},
        {"keyword\t\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */ "\t00123456\t0600", 0,
         "\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */, 0x00123456, 6, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CKeywordRule rule;
        ASSERT_TRUE(rule.Parse(c.text));
        EXPECT_EQ(rule.isRegexp, c.isRegexp);
        // A rule fills only one of its two strings, chosen by isRegexp; the other must be empty.
        EXPECT_EQ(c.isRegexp ? rule.pattern : rule.setName, c.field);
        EXPECT_EQ(c.isRegexp ? rule.setName : rule.pattern, "");
        EXPECT_EQ(rule.color, c.colour);
        EXPECT_EQ(rule.posClass, c.posClass);
        EXPECT_EQ(rule.flags, c.flags);
        // Parse was given no set map here, so even a rule that names a set stays unbound.
        EXPECT_EQ(rule.boundSet, nullptr);
    }
}

TEST(KeywordRule, TextFormRoundTrips) {
    // These texts are in the exact shape Format writes: the words spelled out, eight and four
    // lower-case digits. A shorter form such as "0" is also accepted, but it comes back padded and
    // would not compare equal.
    const char* const texts[] = {
        "regexp\tfoo\t00ff0000\t0002",
        "keyword\tC\t000000ff\t0103",
        "keyword\t\t00000000\t0000",
        "regexp\t^#[a-z]+\tffffffff\tff03",
        "keyword\t\x95\x5c" /* 表 */ "\t0000ff00\t0501",
    };
    for (const char* text : texts) {
        CKeywordRule rule;
        ASSERT_TRUE(rule.Parse(text)) << text;
        std::string formatted;
        rule.Format(formatted);
        EXPECT_EQ(formatted, text);
        // A copy is the same rule.
        CKeywordRule copy(rule);
        // The string still holds the first result, so this also shows that Format replaces its
        // contents and does not append.
        copy.Format(formatted);
        EXPECT_EQ(formatted, text);
    }
}

TEST(KeywordRule, TextsWithoutTwoTabsAreNoRule) {
    CKeywordRule rule;
    ASSERT_TRUE(rule.Parse("regexp\tfoo\t00ff0000\t0002"));
    // The last text has only one tab; spaces do not separate fields.
    for (const char* bad : {"", "keyword", "keyword\tC", "regexp\tfoo 00ff0000 0002"}) {
        EXPECT_FALSE(rule.Parse(bad)) << bad;
        EXPECT_EQ(rule.pattern, "foo");  // unchanged
        EXPECT_EQ(rule.color, 0x00ff0000u);
    }
    CKeywordRuleList list;
    EXPECT_FALSE(list.AddFromText("keyword\tC"));
    // SetTexts drops the bad text and carries on with the next one, so three texts leave two rules
    // in their old order.
    list.SetTexts({"keyword\tC\t000000ff\t0000", "bad", "regexp\tx\t0\t0"});
    std::vector<std::string> texts;
    list.GetTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"keyword\tC\t000000ff\t0000", "regexp\tx\t00000000\t0000"}));
}

TEST(KeywordRule, RegularExpressionsMatchAtThePositionOnly) {
    CKeywordRule rule;
    ASSERT_TRUE(rule.Parse("regexp\t[0-9]+\t000000ff\t0001"));
    ASSERT_TRUE(rule.compiled);
    const std::string line = "x 123 y";
    int length = 0;
    COLORREF colour = 0;
    bool bold = false;
    EXPECT_FALSE(rule.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
    // Match gets a pointer to the position, the bytes left from there, the state and the offset in
    // the line. Pointer, length and offset must move together: here 2 bytes on, 5 of 7 bytes left,
    // offset 2.
    ASSERT_TRUE(rule.Match(line.c_str() + 2, int(line.size() - 2), 0, 2, length, colour, bold));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(colour, 0x000000ffu);
    EXPECT_TRUE(bold);
}

TEST(KeywordRule, LineStartAnchorMatchesOnlyAtOffsetZero) {
    CKeywordRule rule;
    ASSERT_TRUE(rule.Parse("regexp\t^#[a-z]+\t00ff0000\t0000"));
    const std::string line = "#if #x";
    int length = 0;
    COLORREF colour = 0;
    // Preset to true, so that the check below proves Match writes false for a rule without the
    // bold bit.
    bool bold = true;
    ASSERT_TRUE(rule.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
    EXPECT_EQ(length, 3);
    EXPECT_FALSE(bold);
    // The text at the pointer is "#x", which "#[a-z]+" would fit. Only the offset argument, 4,
    // tells the rule that this is not the start of the line.
    EXPECT_FALSE(rule.Match(line.c_str() + 4, 2, 0, 4, length, colour, bold));
}

TEST(KeywordRule, CaseBlindRegularExpressionsAndBadPatterns) {
    CKeywordRule blind, exact, bad, empty;
    ASSERT_TRUE(blind.Parse("regexp\tselect\t0\t0002"));
    ASSERT_TRUE(exact.Parse("regexp\tselect\t0\t0000"));
    // Parse judges the form of the text and not the pattern: an unclosed bracket or an empty
    // pattern still gives a rule, but one with nothing compiled, and Match must answer false for
    // it.
    ASSERT_TRUE(bad.Parse("regexp\t[a-\t0\t0000"));
    ASSERT_TRUE(empty.Parse("regexp\t\t0\t0000"));
    EXPECT_FALSE(bad.compiled);
    EXPECT_FALSE(empty.compiled);
    const std::string line = "SELECT *";
    int length = 0;
    COLORREF colour;
    bool bold;
    EXPECT_TRUE(blind.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
    EXPECT_FALSE(exact.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
    EXPECT_FALSE(bad.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
    EXPECT_FALSE(empty.Match(line.c_str(), int(line.size()), 0, 0, length, colour, bold));
}

TEST(KeywordRule, EachCopyOwnsItsCompiledPattern) {
    auto original = std::make_unique<CKeywordRule>();
    ASSERT_TRUE(original->Parse("regexp\tab+\t0\t0000"));
    CKeywordRule copied(*original);
    CKeywordRule assigned;
    assigned = *original;
    CKeywordRuleList list;
    list.Add(*original);
    // The rule in listCopy has been copied twice, into list and then along with it, so copying a
    // list is tested as well as copying a single rule.
    CKeywordRuleList listCopy = list;
    original.reset();  // a shared automaton would now be freed under the copies
    const std::string line = "abbb";
    int length = 0;
    COLORREF colour;
    bool bold;
    for (const CKeywordRule* rule : {&copied, &assigned, &listCopy.rules()[0]}) {
        ASSERT_TRUE(rule->Match(line.c_str(), 4, 0, 0, length, colour, bold));
        EXPECT_EQ(length, 4);
    }
}

TEST(KeywordRule, PositionClassesFollowTheColouringState) {
    struct Case {
        BYTE posClass;
        DWORD state;
        bool allowed;
    };
    // The state is a set of bits, and the cases combine them: class 2 takes 0x1 alone but not 0x1
    // with 0x10, class 5 refuses 0x4000 with 0x10, and class 6 accepts that same pair.
    const Case cases[] = {
        {0, 0, true},       {0, 0x1, false},     {0, 0x10, false},   {0, 0x1000, false}, {0, 0x4000, false},
        {0, 0x8, true},     {1, 0x10, true},     {1, 0x20 | 0x1, true}, {1, 0, false},   {2, 0x1, true},
        {2, 0x1 | 0x10, false}, {2, 0x2000, false}, {3, 0x2000, true}, {3, 0x2000 | 0x20, false},
        {4, 0x1000, true},  {4, 0x1, false},     {5, 0x4000, true},  {5, 0x4000 | 0x10, false},
        {6, 0x4000 | 0x10, true}, {255, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PositionClassAllows(c.posClass, c.state), c.allowed)
            << int(c.posClass) << " in state " << std::hex << c.state;

    CKeywordRule rule;
    ASSERT_TRUE(rule.Parse("regexp\tx\t0\t0100"));  // only inside strings
    int length;
    COLORREF colour;
    bool bold;
    // The pattern fits the text in both calls; only the state differs, so the result comes from
    // the position class alone.
    EXPECT_FALSE(rule.Match("x", 1, 0, 0, length, colour, bold));
    EXPECT_TRUE(rule.Match("x", 1, 0x10, 0, length, colour, bold));
}

TEST(KeywordRule, WordSetRulesFollowTheirSetByName) {
    CResWordSetMap sets;
    auto words = std::make_unique<CResWordSet>();
    words->SetWords({"int", "interface"});
    // The map takes over the set. A rule's boundSet points to the map's object, so the map must
    // outlive the rules' use of it.
    sets.SetAt("C", std::move(words));

    CKeywordRuleList list;
    ASSERT_TRUE(list.AddFromText("keyword\tC\t000000ff\t0000", &sets));
    ASSERT_TRUE(list.AddFromText("keyword\tJava\t0000ff00\t0000", &sets));  // no such set yet
    ASSERT_TRUE(list.AddFromText("keyword\t\t000000ff\t0001", &sets));
    EXPECT_EQ(list.rules()[0].boundSet, sets.Lookup("C"));
    EXPECT_EQ(list.rules()[1].boundSet, nullptr);
    EXPECT_EQ(list.rules()[2].boundSet, nullptr);

    int length = 0;
    COLORREF colour = 0;
    bool bold = false;
    // Both "int" and "interface" begin this text; the result must be the whole word of 9 bytes and
    // not the 3 of "int".
    ASSERT_TRUE(list.Match("interface x", 11, 0, 0, length, colour, bold));
    EXPECT_EQ(length, 9);
    EXPECT_EQ(colour, 0x000000ffu);
    // The Java rule is in the list but has no set yet, and a rule without a set matches nothing.
    EXPECT_FALSE(list.Match("float x", 7, 0, 0, length, colour, bold));

    // The sets are replaced: rules find the new ones once rebound.
    auto java = std::make_unique<CResWordSet>();
    java->SetWords({"float"});
    sets.SetAt("Java", std::move(java));
    // No Match may come between this call and BindWordSets, because the first rule is still bound
    // to the set that is being removed.
    sets.RemoveKey("C");
    list.BindWordSets(&sets);
    EXPECT_EQ(list.rules()[0].boundSet, nullptr);
    EXPECT_FALSE(list.Match("int x", 5, 0, 0, length, colour, bold));
    ASSERT_TRUE(list.Match("float x", 7, 0, 0, length, colour, bold));
    // This is the colour of the second rule: the list passes over the first, now unbound, and goes
    // on.
    EXPECT_EQ(colour, 0x0000ff00u);

    // The rule's case bit chooses the look-up.
    CKeywordRule blind;
    ASSERT_TRUE(blind.Parse("keyword\tJava\t0\t0002", &sets));
    EXPECT_TRUE(blind.Match("FLOAT", 5, 0, 0, length, colour, bold));
    // Same set and same text as in the call before; the rule in the list has flags 0000 and so
    // compares case.
    EXPECT_FALSE(list.Match("FLOAT", 5, 0, 0, length, colour, bold));
}

TEST(CommaList, CountsItemsAsStored) {
    // A leading comma or a run of commas adds no empty item, but a trailing one counts: ",a" is 1
    // and "a," is 2. In "a\\\\,b" the backslash is itself escaped, so the comma separates again.
    // The second byte of a double-byte character is no escape, even when it is 0x5c.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"a", 1}, {"a,b", 2}, {"a,", 2}, {",a", 1}, {"a,,b", 2}, {"a\\,b", 1}, {"a\\\\,b", 2},
        {"\x95\x5c,a" /* 表 */, 2}, {"\x81\x45,\x81\x9b" /* ・,○ */, 2}, {"1:,a", 1},
    };
    for (const auto& [list, count] : cases) EXPECT_EQ(CountListItems(list), count) << list;
}

TEST(CommaList, ItemsLoseTheirLevelPrefixAndEscapes) {
    struct Case {
        const char* list;
        int n;
        bool found;
        const char* item;
    };
    const Case cases[] = {
        {"1:x,\\,y", 0, true, "x"},
        {"1:x,\\,y", 1, true, ",y"},
        {"1:x,\\,y", 2, false, ""},
        {"a\\\\b", 0, true, "a\\b"},
        {"\x95\x5c,a" /* 表 */, 0, true, "\x95\x5c"},
        {"\x95\x5c,a" /* 表 */, 1, true, "a"},
        {"a,,b", 1, true, "b"},
        {"a\\", 0, true, "a"},  // a backslash at the end escapes nothing
        {"", 0, false, ""},
    };
    for (const Case& c : cases) {
        // Preset so that a look-up that finds nothing is seen to empty the string.
        std::string item = "stale";
        EXPECT_EQ(GetListItem(c.list, c.n, item), c.found) << c.list << " #" << c.n;
        EXPECT_EQ(item, c.item) << c.list << " #" << c.n;
    }
}

TEST(CommaList, FindsTheFirstItemThatBeginsTheText) {
    const std::string bullets =
        "\x81\x45,\x81\x9b,\x81\x9c,\x81\x9d,\x81\x9e,\x81\x9f,\x81\xa0,\x81\xa1,\x81\xa2,\x81\xa3,\x81\xa4,"
        "\x81\xa5,\x81\xa6,\x81\x99,\x81\x9a" /* ・,○,●,◎,◇,◆,□,■,△,▲,▽,▼,※,☆,★ */;
    int length = -1, index = -1, level = -1;
    ASSERT_TRUE(FindListItem(bullets, "\x81\x9b" /* ○ */ " item", length, index, level));
    EXPECT_EQ(length, 2);
    // The index counts from 0, and the length is in bytes, so one double-byte bullet gives 2.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(level, 1);
    EXPECT_FALSE(FindListItem(bullets, "item", length, index, level));
    EXPECT_FALSE(FindListItem("", "a", length, index, level));

    // Stored bytes are compared as stored, escapes included; levels come from the prefix.
    ASSERT_TRUE(FindListItem(",0:#,9:##", "## x", length, index, level));
    EXPECT_EQ(length, 1);  // "#" comes first and begins the text
    // The empty item before the leading comma is not counted, so the first real item has index 0.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(level, 0);
    ASSERT_TRUE(FindListItem("9:##,0:#", "## x", length, index, level));
    EXPECT_EQ(length, 2);
    // The prefix 9 gives level 10, while 0 gives 0 and an item without a prefix has level 1.
    EXPECT_EQ(level, 10);
    ASSERT_TRUE(FindListItem("a,b\\,c", "b\\,c", length, index, level));
    EXPECT_EQ(index, 1);
    // The item is stored as b\,c, and the backslash counts as one of the 4 bytes. GetListItem
    // would return the same item without it.
    EXPECT_EQ(length, 4);
    // A text shorter than the item does not match it.
    EXPECT_FALSE(FindListItem("abc", "ab", length, index, level));
}

}  // namespace
