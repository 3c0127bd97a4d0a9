// The lexical states the line list stores at each line start: block comments, embedded blocks of HTML
// types, the types' options and rules, and the rescan after an edit that stops where the states agree.
#include <gtest/gtest.h>

#include "text_doubles.h"

namespace {

struct StateFixture : ListFixture {
    FakeRules rules = FakeRules::C();
    StateFixture() { owner.rules = &rules; }

    std::vector<int> States() const
    {
        std::vector<int> states;
        for (int i = 0; i < list.GetLineCount(); ++i)
            states.push_back(list.GetLineNode(i)->GetState());
        return states;
    }
};

struct StateCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> states;
};

void ExpectStates(StateFixture& f, const StateCase& c)
{
    f.list.RemoveAll();
    for (const std::string& line : c.lines)
        f.list.AppendLine(line);
    f.list.UpdateAllLineStates();
    EXPECT_EQ(f.States(), c.states) << c.name;
}

TEST(LineStates, BlockCommentsWithCDelimiters)
{
    const StateCase cases[] = {
        {"comment over lines", {"a\n", "/* x\n", "b\n", "c */ d\n", "e"}, {0, 0, 8, 8, 0}},
        // The opener's bytes are one token: its star is no closer's.
        {"opener and closer share a star", {"/*/\n", "x"}, {0, 8}},
        {"empty comment", {"/**/\n", "x"}, {0, 0}},
        {"line comment hides an opener", {"// /* x\n", "y"}, {0, 0}},
        {"string hides an opener", {"\"/*\"\n", "y"}, {0, 0}},
        {"lone quote is no string", {"\"/*\n", "y"}, {0, 8}},
        {"closed and reopened", {"/* a */ /* b\n", "c"}, {0, 8}},
        {"closer in a later line's string still closes", {"/*\n", "\"*/\"\n", "x"}, {0, 8, 0}},
        {"mixed line ends", {"/*\r\n", "a\r\n", "*/\r\n", "b"}, {0, 8, 8, 0}},
    };
    for (const StateCase& c : cases) {
        StateFixture f;
        ExpectStates(f, c);
    }
}

// How the type's options and rules decide what the scan sees; each case starts from C delimiters. The
// states are those a paint of the lines finds, line by line.
TEST(LineStates, TypeOptionsAndRulesChangeWhatTheScanSees)
{
    struct RulesCase {
        const char* name;
        void (*setup)(FakeRules&);
        std::vector<std::string> lines;
        std::vector<int> states;
    };
    const auto escapes = [](FakeRules& r) { r.option = kTypeOptionBackslashEscape; };
    const auto basic = [](FakeRules& r) {
        r.openCmnt = "BEGIN";
        r.closeCmnt = "END";
        r.lineCmnt = "";
    };
    const auto basicWithoutCase = [](FakeRules& r) {
        r.openCmnt = "BEGIN";
        r.closeCmnt = "END";
        r.lineCmnt = "";
        r.option = kTypeOptionIgnoreCase;
    };
    const auto braces = [](FakeRules& r) {
        r.option = kTypeOptionHtml;
        r.openInBlock = "{";
        r.closeInBlock = "}";
    };
    const RulesCase cases[] = {
        {"no escapes", [](FakeRules&) {}, {"\"\\\"/*\"\n", "x"}, {0, 8}},
        {"an escaped quote stays in the string", escapes, {"\"\\\"/*\"\n", "x"}, {0, 0}},
        // 表 is 0x95 0x5C: the backslash takes the whole character, so the next quote ends the string.
        {"a backslash escapes a whole character", escapes, {"\"\\\x95\x5c\" /*\n", "x"}, {0, 8}},
        {"exact delimiters", basic, {"begin x END\n", "y"}, {0, 0}},
        {"exact opener", basic, {"BEGIN x end\n", "y"}, {0, 8}},
        {"opener without case", basicWithoutCase, {"begin x END\n", "y"}, {0, 0}},
        {"closer without case too", basicWithoutCase, {"begin x end\n", "y"}, {0, 0}},
        {"column 1: a line comment only at the line start", [](FakeRules& r) { r.lineCmntColumn = 1; },
         {"x // /* y\n", "w"}, {0, 8}},
        {"column 1 at the start", [](FakeRules& r) { r.lineCmntColumn = 1; }, {"// /* y\n", "w"}, {0, 0}},
        {"column 2: only at byte 1", [](FakeRules& r) { r.lineCmntColumn = 2; }, {" // /* x\n", "// /* y\n", "z"},
         {0, 0, 8}},
        // ァ is 0x83 0x40: its second byte is '@', which starts no delimiter.
        {"trail byte", [](FakeRules& r) { r.openCmnt = "@@"; r.closeCmnt = "!!"; }, {"\x83\x40@ x\n", "y"}, {0, 0}},
        // In-block delimiters take their own length, not two bytes.
        {"one-byte in-block opener", braces, {"<?\n", "{} x\n", "y"}, {0, 0x1000, 0x1000}},
        {"one-byte in-block closer", braces, {"<?\n", "{ a}{ b\n", "y"}, {0, 0x1000, 0x1008}},
        {"three-byte in-block opener",
         [](FakeRules& r) { r.option = kTypeOptionHtml; r.openInBlock = "(**"; r.closeInBlock = "*)"; },
         {"<? (**) x\n", "y"}, {0, 0x1008}},
        // A keyword rule, a URL or a tag takes its bytes whole.
        {"keyword hides an opener", [](FakeRules& r) { r.keywords = {"#x/*"}; }, {"#x/* a\n", "y"}, {0, 0}},
        {"URL hides an opener", [](FakeRules&) {}, {"see http://a/*b\n", "y"}, {0, 0}},
        {"URL only at a word start", [](FakeRules& r) { r.lineCmnt = ""; }, {"xhttp://a/*\n", "y"}, {0, 8}},
        {"tag hides an embedded start", [](FakeRules& r) { r.option = kTypeOptionHtml; }, {"<a <?\n", "y"}, {0, 0}},
        {"line end is not part of the line", [](FakeRules& r) { r.closeCmnt = "*/\r"; }, {"/*\n", "*/\r\n", "y"},
         {0, 8, 8}},
    };
    for (const RulesCase& c : cases) {
        StateFixture f;
        c.setup(f.rules);
        ExpectStates(f, {c.name, c.lines, c.states});
    }
}

TEST(LineStates, EmbeddedBlocksOfHtmlTypes)
{
    StateFixture f;
    f.rules.option = kTypeOptionHtml;
    f.rules.openCmnt = "<!--";
    f.rules.closeCmnt = "-->";
    f.rules.lineCmnt = "";
    const StateCase cases[] = {
        {"script block with in-block comments",
         {"<script>\n", "/* a\n", "b */\n", "</script>\n", "<!-- c\n", "d -->\n", "e"},
         {0, 0x2000, 0x2008, 0x2000, 0, 8, 0}},
        {"question block", {"<?php\n", "// ?> hidden by the in-block line comment\n", "?>\n", "x"}, {0, 0x1000, 0x1000, 0}},
        {"percent block closes on the same line", {"<% x %>\n", "y"}, {0, 0}},
        {"tag name must end", {"<scripts>\n", "x"}, {0, 0}},
        {"tag without case", {"<SCRIPT type=x>\n", "</Script>\n", "x"}, {0, 0x2000, 0}},
    };
    for (const StateCase& c : cases)
        ExpectStates(f, c);

    f.rules.option = 0;
    const StateCase off{"without the HTML option", {"<script>\n", "x"}, {0, 0}};
    ExpectStates(f, off);
}

TEST(LineStates, StopsAtTheFirstLineWhoseStateAgrees)
{
    StateFixture f;
    Fill(f.list, {"a\n", "/* x\n", "b\n", "c */\n", "d\n", "e\n", "f"});
    f.list.UpdateAllLineStates();
    ASSERT_EQ(f.States(), (std::vector<int>{0, 0, 8, 8, 0, 0, 0}));
    // A wrong state further down shows whether the scan went past the line that agreed.
    f.list.GetLineNode(6)->SetState(0x8);
    TextPos pos{4, 0};
    f.list.InsertText(&pos, "z");
    EXPECT_EQ(f.list.GetLineNode(4)->GetState(), kLexNotComputed);
    EXPECT_EQ(f.list.UpdateLineStates(4), 5);
    EXPECT_EQ(f.States(), (std::vector<int>{0, 0, 8, 8, 0, 0, 0x8}));
}

TEST(LineStates, AnEditThatOpensOrClosesACommentRunsOnToItsEnd)
{
    StateFixture f;
    Fill(f.list, {"a\n", "/* x\n", "b\n", "c */\n", "d\n", "e"});
    f.list.UpdateAllLineStates();
    f.list.DeleteText({1, 0}, {1, 2}, nullptr);
    EXPECT_EQ(f.list.UpdateLineStates(1), 4);
    EXPECT_EQ(f.States(), (std::vector<int>{0, 0, 0, 0, 0, 0}));

    TextPos pos{0, 0};
    f.list.InsertText(&pos, "/*");
    EXPECT_EQ(f.list.UpdateLineStates(0), 4);
    EXPECT_EQ(f.States(), (std::vector<int>{0, 8, 8, 8, 0, 0}));
}

TEST(LineStates, WalksBackOverUncomputedLines)
{
    StateFixture f;
    Fill(f.list, {"/*\n", "a\n", "b\n", "c"});
    f.list.UpdateLineStates(3);  // lines 0-2 are not computed: the scan starts at line 0 in state 0
    EXPECT_EQ(f.States(), (std::vector<int>{0, 8, 8, 8}));
    f.list.GetLineNode(2)->SetState(kLexNotComputed);
    f.list.GetLineNode(3)->SetState(kLexNotComputed);
    EXPECT_EQ(f.list.UpdateLineStates(99), 3);  // clamped to the count
    EXPECT_EQ(f.States(), (std::vector<int>{0, 8, 8, 8}));
}

TEST(LineStates, WithoutRulesEveryLineStartsInStateZero)
{
    CLineList list;
    Fill(list, {"/*\n", "x"});
    EXPECT_EQ(list.UpdateAllLineStates(), 1);
    EXPECT_EQ(list.GetLineNode(1)->GetState(), 0);
}

TEST(EmbeddedBlocks, StartAndEndTests)
{
    struct Case {
        const char* text;
        std::uint32_t before;
        bool matched;
        std::uint32_t after;
    };
    const Case starts[] = {
        {"<?php", 0, true, kLexQuestionBlock},     {"<%=", 0, true, kLexPercentBlock},
        {"<script>", 0, true, kLexScriptBlock},    {"<ScRiPt", 0, true, kLexScriptBlock},
        {"<script1", 0, false, 0},                 {"<scrip", 0, false, 0},
        {"<?", kLexPercentBlock, false, kLexPercentBlock},
        {"<", 0, false, 0},                        {"<!--", kLexBlockComment, false, kLexBlockComment},
    };
    for (const Case& c : starts) {
        std::uint32_t state = c.before;
        EXPECT_EQ(CheckEmbeddedStart(c.text, std::char_traits<char>::length(c.text), state), c.matched) << c.text;
        EXPECT_EQ(state, c.after) << c.text;
    }
    const Case ends[] = {
        {"?>", kLexQuestionBlock | kLexBlockComment, true, kLexBlockComment},
        {"%> x", kLexPercentBlock, true, 0},
        {"</SCRIPT>", kLexScriptBlock, true, 0},
        {"</script", kLexScriptBlock, true, 0},
        {"</scripts", kLexScriptBlock, false, kLexScriptBlock},
        {"?", kLexQuestionBlock, false, kLexQuestionBlock},
    };
    for (const Case& c : ends) {
        std::uint32_t state = c.before;
        EXPECT_EQ(CheckEmbeddedEnd(c.text, std::char_traits<char>::length(c.text), state), c.matched) << c.text;
        EXPECT_EQ(state, c.after) << c.text;
    }
}

TEST(Delimiters, CaseBlindComparisonNeverFoldsTrailBytes)
{
    EXPECT_TRUE(DelimiterAt("REM x", 5, "rem", true));
    EXPECT_FALSE(DelimiterAt("REM x", 5, "rem", false));
    EXPECT_FALSE(DelimiterAt("re", 2, "rem", true));
    EXPECT_FALSE(DelimiterAt("x", 1, "", false));
    // 0x8341 (ア) and 0x8361 (ッ) differ only in a trail byte that is an ASCII letter's code.
    EXPECT_FALSE(DelimiterAt("\x83\x61", 2, "\x83\x41", true));
    EXPECT_TRUE(DelimiterAt("\x83\x41", 2, "\x83\x41", true));
    // "@/" appears first across the trail byte of the full-width space; only the second one counts.
    const std::string text = "\x81\x40/ @/" /* 　/ @/ */;
    EXPECT_EQ(FindDelimiter(text.data(), text.data() + text.size(), "@/", false), text.data() + 4);
}

}  // namespace
