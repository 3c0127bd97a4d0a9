// The colouring scan gives each byte of a line the colour of the construct it belongs to, draws the
// tab, control and full-width-space marks over their own cells, and colours a logical line the same
// whichever rows it is cut into and whichever row a paint starts at; the line records store the state it
// leaves at each line end.
#include "zuka/view/paint/colour_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zuka/settings/res_word_set.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/sjis.h"
#include "zuka/text/text_type_rules.h"
#include "zuka/view/layout/columns.h"

namespace {

// Rule colours, apart from the type's colour numbers 1..27 that the test types use as their values.
constexpr COLORREF kReserved = 0x101;    // 'K': the set "C"
constexpr COLORREF kNumber = 0x102;      // 'N': [0-9]+, bold
constexpr COLORREF kFormat = 0x103;      // 'E': %[ds] inside strings
constexpr COLORREF kDirective = 0x104;   // '^': ^#[a-z]+
constexpr COLORREF kLastWord = 0x105;    // '$': end$
constexpr COLORREF kGreedy = 0x106;      // 'Q': q.* inside strings
constexpr COLORREF kPair = 0x107;        // 'Z': z[^z]z
constexpr COLORREF kMention = 0x108;     // 'M': @ and what follows up to a blank
constexpr COLORREF kAttribute = 0x201;   // 'H': href inside tags
constexpr COLORREF kScript = 0x202;      // 'V': the set "JS" inside script blocks
constexpr COLORREF kPhp = 0x203;         // 'P': the set "PHP" inside "<?" blocks
constexpr COLORREF kAsp = 0x204;         // 'A': the set "ASP" inside "<%" blocks

struct CodeColour {
    char code;
    COLORREF colour;
    bool bold;
};

// One letter per byte in the expected strings: what colour the byte is drawn in.
constexpr CodeColour kCodes[] = {
    {'.', kColourText, false},         {'T', kColourHtmlTag, false},     {'B', kColourBlockComment, false},
    {'L', kColourLineComment, false},  {'D', kColourDoubleQuoted, false}, {'S', kColourSingleQuoted, false},
    {'U', kColourLink, false},         {'t', kColourTabMark, false},     {'w', kColourWideSpaceMark, false},
    {'K', kReserved, false},           {'N', kNumber, true},             {'E', kFormat, false},
    {'^', kDirective, false},          {'$', kLastWord, false},          {'Q', kGreedy, false},
    {'H', kAttribute, false},          {'V', kScript, false},            {'P', kPhp, false},
    {'A', kAsp, false},                {'Z', kPair, false},              {'M', kMention, false},
};

std::unique_ptr<CResWordSet> WordSet(std::vector<std::string> words) {
    auto set = std::make_unique<CResWordSet>();
    set->SetWords(std::move(words));
    return set;
}

// The test's file types; colour N has the value N so that a run's colour names its construct.
struct Types {
    CResWordSetMap sets;
    CTypeProp c{"C"};              // C comments, backslash escapes
    CTypeProp cRaw{"Raw"};         // C comments, no escapes
    CTypeProp html{"HTML"};
    CTypeProp plain{"Text"};       // no delimiters; tab and full-width-space marks shown
    CTypeProp blind{"Basic"};      // delimiters with letters, compared without case
    CTypeProp exact{"Basic2"};     // the same, compared exactly
    CTypeProp column1{"Column1"};  // "*" comments only at the line start
    CTypeProp column2{"Column2"};  // "*" comments only at byte 1
    CTypeProp cWords{"CWords"};    // C comments, escapes, reserved words but no regular expressions
    CTypeProp htmlWords{"HTMLWords"};

    Types() {
        sets.SetAt("C", WordSet({"if", "int", "return", "while"}));
        sets.SetAt("JS", WordSet({"var", "if"}));
        sets.SetAt("PHP", WordSet({"echo"}));
        sets.SetAt("ASP", WordSet({"Response"}));
        for (CTypeProp* t : {&c, &cRaw, &html, &plain, &blind, &exact, &column1, &column2, &cWords, &htmlWords}) {
            for (int n = 1; n <= kTypePropColorCount; ++n)
                t->colors[static_cast<std::size_t>(n - 1)] = static_cast<COLORREF>(n);
            t->tabStop = 4;
        }
        for (CTypeProp* t : {&c, &cRaw}) {
            t->openCmntStr = "/*";
            t->closeCmntStr = "*/";
            t->lineCmntStr = "//";
            t->SetKeywordRuleTexts({"regexp\t^#[a-z]+\t00000104\t0000", "keyword\tC\t00000101\t0000",
                                    "regexp\t[0-9]+\t00000102\t0001", "regexp\t%[ds]\t00000103\t0100",
                                    "regexp\tq.*\t00000106\t0100", "regexp\tend$\t00000105\t0000",
                                    "regexp\tz[^z]z\t00000107\t0000", "regexp\t@[^ ]*\t00000108\t0000"});
        }
        c.option = kTypeOptionBackslashEscape;
        html.option = kTypeOptionHtml | kTypeOptionBackslashEscape;
        html.openCmntStr = "<!--";
        html.closeCmntStr = "-->";
        html.openCmntStrInBlock = "/*";
        html.closeCmntStrInBlock = "*/";
        html.lineCmntStrInBlock = "//";
        html.SetKeywordRuleTexts({"regexp\thref\t00000201\t0200", "keyword\tJS\t00000202\t0300",
                                  "keyword\tPHP\t00000203\t0400", "keyword\tASP\t00000204\t0500"});
        plain.option = kTypeOptTabMarks | kTypeOptWideSpaceMarks;
        for (CTypeProp* t : {&blind, &exact}) {
            t->openCmntStr = "BEGIN";
            t->closeCmntStr = "END";
            t->lineCmntStr = "REM";
        }
        blind.option = kTypeOptionIgnoreCase;
        column1.lineCmntStr = column2.lineCmntStr = "*";
        column1.lineCmntColumn = 1;
        column2.lineCmntColumn = 2;
        cWords.openCmntStr = "/*";
        cWords.closeCmntStr = "*/";
        cWords.lineCmntStr = "//";
        cWords.option = kTypeOptionBackslashEscape;
        cWords.SetKeywordRuleTexts({"keyword\tC\t00000101\t0000"});
        htmlWords.option = html.option;
        htmlWords.openCmntStr = html.openCmntStr;
        htmlWords.closeCmntStr = html.closeCmntStr;
        htmlWords.openCmntStrInBlock = html.openCmntStrInBlock;
        htmlWords.closeCmntStrInBlock = html.closeCmntStrInBlock;
        htmlWords.lineCmntStrInBlock = html.lineCmntStrInBlock;
        htmlWords.SetKeywordRuleTexts({"keyword\tJS\t00000202\t0300", "keyword\tPHP\t00000203\t0400"});
        for (CTypeProp* t : {&c, &cRaw, &html, &cWords, &htmlWords}) t->BindKeywordRuleSets(&sets);
    }
};

const Types& TestTypes() {
    static const Types types;
    return types;
}

char CodeOf(const ColourRun& run) {
    if (run.kind == RunKind::Control) return run.invert && run.colour == kColourText ? 'c' : '?';
    for (const CodeColour& c : kCodes)
        if (c.colour == run.colour && c.bold == run.bold) return c.code;
    return '?';
}

// Records one letter per byte of the logical line; '_' for bytes no run stands for (the line end).
class CByteCodes final : public CColourRunSink {
public:
    explicit CByteCodes(std::size_t size) : codes(size, '_') {}
    void Run(const ColourRun& run) override {
        runs.push_back(run);
        for (int i = 0; i < run.sourceLength; ++i) {
            const std::size_t at = static_cast<std::size_t>(rowStart + run.sourceOffset + i);
            if (at < codes.size()) codes[at] = CodeOf(run);
        }
    }
    std::string codes;
    std::vector<ColourRun> runs;
    int rowStart = 0;
};

// Scans `line` cut into rows at `cuts` (ascending offsets on character boundaries), as a paint carries
// the state from row to row. The states at the row starts go to *rowStates.
std::string Colours(const CTypeProp& type, const std::string& line, const std::vector<int>& cuts,
                    std::uint32_t lineStartState = 0, std::vector<ColourScanState>* rowStates = nullptr,
                    ColourScanState* endState = nullptr) {
    CByteCodes sink(line.size());
    ColourScanState st{lineStartState};
    std::vector<int> starts{0};
    starts.insert(starts.end(), cuts.begin(), cuts.end());
    for (std::size_t r = 0; r < starts.size(); ++r) {
        const int start = starts[r];
        const int end = r + 1 < starts.size() ? starts[r + 1] : static_cast<int>(line.size());
        if (rowStates) rowStates->push_back(st);
        sink.rowStart = start;
        // Continuation rows stand at an indent, as under a bullet.
        ScanLayoutLine(type, st, line.data() + start, end - start, static_cast<int>(line.size()) - start,
                       start == 0 ? 0 : 3, start, &sink);
    }
    if (endState) *endState = st;
    return sink.codes;
}

// Offsets where a row may begin: after each character.
std::vector<int> Boundaries(const std::string& line) {
    std::vector<int> at;
    for (std::size_t i = 0; i < line.size();) {
        i += (IsSjisLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) ? 2 : 1;
        if (i < line.size()) at.push_back(static_cast<int>(i));
    }
    return at;
}

struct ColourCase {
    const CTypeProp Types::*type;
    std::uint32_t startState;  // the line record's state
    std::string_view line;
    const char* expected;
};

// Each line is coloured as expected in one row, cut once at every character boundary, and cut after
// every character.
void ExpectColours(const ColourCase& c) {
    const CTypeProp& type = TestTypes().*c.type;
    const std::string line(c.line);
    SCOPED_TRACE(testing::Message() << type.GetName() << " \"" << line << "\"");
    ASSERT_EQ(line.size(), std::strlen(c.expected));
    EXPECT_EQ(Colours(type, line, {}, c.startState), c.expected);
    const std::vector<int> boundaries = Boundaries(line);
    for (int cut : boundaries) EXPECT_EQ(Colours(type, line, {cut}, c.startState), c.expected) << "cut at " << cut;
    EXPECT_EQ(Colours(type, line, boundaries, c.startState), c.expected) << "one character per row";
}

TEST(ColourScan, ColoursEachConstructOfCText) {
    const ColourCase cases[] = {
        {&Types::c, 0, "int x; // c", "KKK....LLLL"},
        {&Types::c, 0, "a/* b */c", ".BBBBBBB."},
        // A comment ends a word: the keyword after it starts one.
        {&Types::c, 0, "a/**/if", ".BBBBKK"},
        // The opener's star is no closer.
        {&Types::c, 0, "/*/ x", "BBBBB"},
        {&Types::c, kLexBlockComment, "x */ y", "BBBB.."},
        {&Types::c, kLexBlockComment, "no end", "BBBBBB"},
        {&Types::c, 0, "a // b /* c", "..LLLLLLLLL"},
        {&Types::c, 0, "\"a\\\"b\" 'c'", "DDDDDD.SSS"},
        {&Types::cRaw, 0, "\"a\\\"b\"", "DDDD.."},
        {&Types::c, 0, "'it''s'", "SSSSSSS"},
        {&Types::c, 0, "\"/* x */\" y", "DDDDDDDDD.."},
        {&Types::c, 0, "'a\"b' \"c'd\"", "SSSSS.DDDDD"},
        // A quote without a partner later in the line is plain text.
        {&Types::c, 0, "x = \"abc", "........"},
        // The second byte of 表 is a backslash's byte; a backslash takes the whole character after it.
        {&Types::c, 0, "\"\x95\x5c\" x", "DDDD.."},
        {&Types::c, 0, "\"\\\x95\x5c\" x", "DDDDD.."},
        // Keyword rules: words of the set only as whole words, and only at a word start.
        {&Types::c, 0, "if(x) xint int_x return", "KK...............KKKKKK"},
        {&Types::c, 0, "x = 12; y2", "....NN...."},
        {&Types::c, 0, "\"%d\" % 5", "DEED...N"},
        // A match inside a string stops before the closing quote, which still ends the string.
        {&Types::c, 0, "\"a q b\" c", "DDDQQQD.."},
        {&Types::c, 0, "#include <a>", "^^^^^^^^...."},
        {&Types::c, 0, " #define", "........"},
        {&Types::c, 0, "the end", "....$$$"},
        {&Types::c, 0, "the end\r\n", "....$$$__"},
        {&Types::c, 0, "end it", "......"},
        // A URL is tried at a word start, before the comment opener inside it.
        {&Types::c, 0, "see http://a.b/c d", "....UUUUUUUUUUUU.."},
        {&Types::c, 0, "xhttp://a", "......LLL"},
        // Marks keep their colours inside comments and strings, which go on after them.
        {&Types::c, 0, "// a\tb", "LLLLtL"},
        {&Types::c, 0, "\"a\x01" "b\"", "DDcDD"},
        {&Types::c, 0, "/*\x81\x40*/", "BBwwBB"},
        // A mark inside a match is one of its bytes.
        {&Types::c, 0, "z\tz x", "ZtZ.."},
        {&Types::c, 0, "z\x81\x40z x", "ZwwZ.."},
        {&Types::c, 0, "\"\x82\xa0\\\" x\" 1", "DDDDDDDD.N"},
    };
    for (const ColourCase& c : cases) ExpectColours(c);
}

TEST(ColourScan, ColoursHtmlTagsAndEmbeddedBlocks) {
    const ColourCase cases[] = {
        {&Types::html, 0, "<a href=\"x\">t</a>", "TTTHHHHTDDDT.TTTT"},
        {&Types::html, 0, "<p class='c'>", "TTTTTTTTTSSST"},
        {&Types::html, 0, "a < b <1", "........"},
        {&Types::html, 0, "<!-- c --> x", "BBBBBBBBBB.."},
        {&Types::html, kLexBlockComment, "c --> <b>", "BBBBB.TTT"},
        // Outside embedded blocks the in-block delimiters are text.
        {&Types::html, 0, "a // b /* c", "..........."},
        {&Types::html, 0, "<script>var a; /* c */ // d", "TTTTTTTTVVV....BBBBBBB.LLLL"},
        // Inside a script block a '<' compares; the closing tag ends the block.
        {&Types::html, kLexScriptBlock, "if (a<b) x;</script> y", "VV.........TTTTTTTTT.."},
        {&Types::html, kLexScriptBlock | kLexBlockComment, "x */ var", "BBBB.VVV"},
        {&Types::html, kLexScriptBlock, "a // </script>", "..LLLLLLLLLLLL"},
        {&Types::html, kLexScriptBlock, "\"</script>\" var", "DDDDDDDDDDD.VVV"},
        {&Types::html, 0, "<SCRIPT>var</Script>var", "TTTTTTTTVVVTTTTTTTTT..."},
        {&Types::html, 0, "<scripts>var", "TTTTTTTTT..."},
        {&Types::html, 0, "<?php echo 1; ?> <b>", "......PPPP.......TTT"},
        {&Types::html, 0, "<% Response.Write %>", "...AAAAAAAA........."},
        {&Types::html, kLexPercentBlock, "echo Response", ".....AAAAAAAA"},
    };
    for (const ColourCase& c : cases) ExpectColours(c);
}

TEST(ColourScan, ColoursUrlsLinksAndMarks) {
    const ColourCase cases[] = {
        {&Types::plain, 0, "see http://a.b/c?q=1&r d", "....UUUUUUUUUUUUUUUUUU.."},
        {&Types::plain, 0, "<mailto:a@b.c>", ".UUUUUUUUUUUU."},
        {&Types::plain, 0, "xhttp://a", "........."},
        {&Types::plain, 0, "http:/a", "......."},
        {&Types::plain, 0, "[[]] [[ a]]", ".....UUUUUU"},
        {&Types::plain, 0, "[[a]b]]]", "UUUUUUU."},
        {&Types::plain, 0, "[[a\"b]] [[a", "..........."},
        {&Types::plain, 0, "[[\x88\x9f]]" /* 亜 */, "UUUUUU"},
        {&Types::plain, 0, "[[a\tb]]", "...t..."},
        {&Types::plain, 0, "a\tb\x1b" "c\x81\x40" "d", ".t.c.ww."},
        // Bytes after a lead byte are its character, however they look.
        {&Types::plain, 0, "\x88\x81\x40", "..."},
    };
    for (const ColourCase& c : cases) ExpectColours(c);
}

TEST(ColourScan, CommentDelimitersFollowTheCaseOptionAndTheColumn) {
    const ColourCase cases[] = {
        {&Types::blind, 0, "x rem y", "..LLLLL"},
        {&Types::exact, 0, "x rem y", "......."},
        {&Types::blind, 0, "begin a End b", "BBBBBBBBBBB.."},
        {&Types::exact, 0, "begin a End b", "............."},
        {&Types::exact, 0, "BEGIN a END b", "BBBBBBBBBBB.."},
        // The column counts bytes from the start of the logical line, whatever row they stand in.
        {&Types::column1, 0, "*x", "LL"},
        {&Types::column1, 0, "abcde*f", "......."},
        {&Types::column1, 0, " *", ".."},
        {&Types::column2, 0, "\t*x", "tLL"},
        {&Types::column2, 0, "**", ".L"},
    };
    for (const ColourCase& c : cases) ExpectColours(c);
}

// Rows of one logical line each get what the row before left open.
TEST(ColourScan, ContinuedConstructsKeepTheirColourInTheNextRow) {
    struct SplitCase {
        std::string_view line;
        std::vector<int> cuts;
        const char* expected;
    };
    const SplitCase cases[] = {
        // A single-quoted string stays single-quoted: its closing quote is still '\''.
        {"x = 'ab \"cd' y", {7}, "....SSSSSSSS.."},
        {"x = \"ab 'cd\" y", {7}, "....DDDDDDDD.."},
        // A reserved word needs its end: "int" at a row's end is part of "integer".
        {"integer int", {3, 10}, "........KKK"},
        // The anchors stand for the logical line, not the row.
        {"ab #if", {3}, "....KK"},
        {"the end x", {7}, "........."},
        {"\"a\\\"b\"", {3}, "DDDDDD"},
        {"/* c */ if", {1, 6}, "BBBBBBB.KK"},
        {"http://a.b/c d", {4, 9}, "UUUUUUUUUUUU.."},
    };
    const CTypeProp& type = TestTypes().c;
    for (const SplitCase& c : cases) {
        const std::string line(c.line);
        SCOPED_TRACE(line);
        EXPECT_EQ(Colours(type, line, c.cuts), c.expected);
        EXPECT_EQ(Colours(type, line, {}), c.expected);
    }
}

struct RunShape {
    int startColumn;
    int endColumn;
    std::string_view text;
    COLORREF colour;
    bool bold;
    bool invert;
    RunKind kind;
};

std::vector<RunShape> Shapes(const std::vector<ColourRun>& runs) {
    std::vector<RunShape> shapes;
    for (const ColourRun& r : runs)
        shapes.push_back({r.startColumn, r.endColumn, {r.text, static_cast<std::size_t>(r.length)}, r.colour, r.bold,
                          r.invert, r.kind});
    return shapes;
}

void ExpectRuns(const CTypeProp& type, const std::string& line, int startColumn, const std::vector<RunShape>& expected,
                int endColumn) {
    SCOPED_TRACE(line);
    CByteCodes sink(line.size());
    ColourScanState st;
    EXPECT_EQ(ScanLayoutLine(type, st, line.data(), static_cast<int>(line.size()), static_cast<int>(line.size()),
                             startColumn, 0, &sink),
              endColumn);
    const std::vector<RunShape> got = Shapes(sink.runs);
    std::string listing;
    for (const RunShape& r : got)
        listing += std::to_string(r.startColumn) + "-" + std::to_string(r.endColumn) + " \"" + std::string(r.text) +
                   "\" colour " + std::to_string(r.colour) + (r.bold ? " bold" : "") + "\n";
    ASSERT_EQ(got.size(), expected.size()) << listing;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].startColumn, expected[i].startColumn);
        EXPECT_EQ(got[i].endColumn, expected[i].endColumn);
        EXPECT_EQ(got[i].text, expected[i].text);
        EXPECT_EQ(got[i].colour, expected[i].colour);
        EXPECT_EQ(got[i].bold, expected[i].bold);
        EXPECT_EQ(got[i].invert, expected[i].invert);
        EXPECT_EQ(got[i].kind, expected[i].kind);
    }
}

TEST(ColourScan, MarksTakeTheirCellsAndTextRunsJoin) {
    const Types& t = TestTypes();
    // Shown marks: ">" to the next tab stop, the letter of a control byte inverted, the box.
    ExpectRuns(t.plain, "ab\tc\x81\x40\x01\x95\x5c" " d\r\n", 2,
               {{2, 4, "ab", kColourText, false, false, RunKind::Text},
                {4, 8, ">", kColourTabMark, false, false, RunKind::TabMark},
                {8, 9, "c", kColourText, false, false, RunKind::Text},
                {9, 11, "\x81\xa0", kColourWideSpaceMark, false, false, RunKind::WideSpaceMark},
                {11, 12, "A", kColourText, false, true, RunKind::Control},
                {12, 16, "\x95\x5c d", kColourText, false, false, RunKind::Text}},
               16);
    // Hidden marks are blanks in the mark colours.
    CTypeProp hidden("Hidden");
    hidden.colors = t.plain.colors;
    hidden.tabStop = 8;
    ExpectRuns(hidden, "\t\x81\x40\x1b", 0,
               {{0, 8, " ", kColourTabMark, false, false, RunKind::TabMark},
                {8, 10, "  ", kColourWideSpaceMark, false, false, RunKind::WideSpaceMark},
                {10, 11, "[", kColourText, false, true, RunKind::Control}},
               11);
    // Tab positions of their own; past the last one a tab takes one column.
    hidden.tabStop = kTabStopExplicit;
    hidden.SetTabPositions("6,10");
    ExpectRuns(hidden, "a\tb\tc\td", 0,
               {{0, 1, "a", kColourText, false, false, RunKind::Text},
                {1, 5, " ", kColourTabMark, false, false, RunKind::TabMark},
                {5, 6, "b", kColourText, false, false, RunKind::Text},
                {6, 9, " ", kColourTabMark, false, false, RunKind::TabMark},
                {9, 10, "c", kColourText, false, false, RunKind::Text},
                {10, 11, " ", kColourTabMark, false, false, RunKind::TabMark},
                {11, 12, "d", kColourText, false, false, RunKind::Text}},
               12);
    // A bold match is a run of its own; the text around it joins across constructs of one colour.
    ExpectRuns(t.c, "a 12 b", 0,
               {{0, 2, "a ", kColourText, false, false, RunKind::Text},
                {2, 4, "12", kNumber, true, false, RunKind::Text},
                {4, 6, " b", kColourText, false, false, RunKind::Text}},
               6);
    ExpectRuns(t.c, "", 0, {}, 0);
    ExpectRuns(t.c, "\r\n", 5, {}, 5);
}

TEST(ColourScan, OverstrikeWritesOverThePreviousCell) {
    CTypeProp type("Overstrike");
    type.colors = TestTypes().plain.colors;
    type.option = kTypeOptOverstrike;
    // "a", BS, "a" is one emphasised cell; "_", BS, "x" underlines; 表, BS steps back two columns.
    ExpectRuns(type, "a\ba_\bx\x95\x5c\b\x95\x5c", 0,
               {{0, 1, "a", kColourText, false, false, RunKind::Text},
                {0, 1, "a", kColourText, true, false, RunKind::Text},
                {1, 2, "_", kColourText, false, false, RunKind::Text},
                {1, 4, "x\x95\x5c", kColourText, false, false, RunKind::Text},
                {2, 4, "\x95\x5c", kColourText, true, false, RunKind::Text}},
               4);
    // At the start of a row a backspace is a control character.
    ExpectRuns(type, "\bx", 0,
               {{0, 1, "H", kColourText, false, true, RunKind::Control},
                {1, 2, "x", kColourText, false, false, RunKind::Text}},
               2);
    // Without the option it is one everywhere.
    type.option = 0;
    ExpectRuns(type, "a\b", 0,
               {{0, 1, "a", kColourText, false, false, RunKind::Text},
                {1, 2, "H", kColourText, false, true, RunKind::Control}},
               2);
}

TEST(ColourScan, LineStartKeepsOnlyBlockCommentAndEmbeddedBlockBits) {
    const CTypeProp& type = TestTypes().html;
    ColourScanState st{kLexHtmlTag | kLexDoubleQuoted | kLexInWord | kLexScriptBlock | kLexBlockComment, 1, 3,
                       kPhp, true};
    const std::string line = "a */ b";
    CByteCodes sink(line.size());
    ScanLayoutLine(type, st, line.data(), 6, 6, 0, 0, &sink);
    EXPECT_EQ(sink.codes, "BBBB..");
    EXPECT_EQ(st, (ColourScanState{kLexScriptBlock | kLexInWord, 0, 0, 0, false}));
    // A stored state that was never computed counts as 0.
    ColourScanState unknown{kLexNotComputed};
    ScanLayoutLine(type, unknown, line.data(), 6, 6, 0, 0, nullptr);
    EXPECT_EQ(unknown.state, kLexInWord);
}

TEST(ColourScan, DelimiterTests) {
    const Types& t = TestTypes();
    struct Lookahead {
        std::string_view text;
        bool tag;
        bool doubleQuoted;
        bool singleQuoted;
    };
    const Lookahead looks[] = {
        {"<a", true, false, false},  {"</a", true, false, false}, {"</", false, false, false},
        {"<1", false, false, false}, {"< a", false, false, false}, {"<", false, false, false},
        {"\"\"", false, true, false}, {"\"a", false, false, false}, {"''", false, false, true},
        {"'\"'", false, false, true},
    };
    for (const Lookahead& l : looks) {
        SCOPED_TRACE(l.text);
        const char* end = l.text.data() + l.text.size();
        EXPECT_EQ(IsHtmlTagStart(l.text.data(), l.text.size()), l.tag);
        EXPECT_EQ(IsDoubleQuoted(l.text.data(), end), l.doubleQuoted);
        EXPECT_EQ(IsSingleQuoted(l.text.data(), end), l.singleQuoted);
    }

    struct Span {
        std::string_view text;
        int url;   // length, or -1 for none
        int link;
    };
    const Span spans[] = {
        {"http://a.b/c d", 12, -1}, {"https://x", 9, -1},  {"ftp://h/~u|v", 12, -1}, {"file://c:/x\x82\xa0", 11, -1},
        {"mailto:", 7, -1},         {"HTTP://a", -1, -1},  {"[[]]", -1, -1},         {"[[ ]]", -1, 5},
        {"[[a]]]]", -1, 5},         {"[[a?]]", -1, -1},    {"[[a]", -1, -1},         {"[[\x88", -1, -1},
        {"[[\x83\x5d]]", -1, 6} /* ン: its second byte is ']' */,
    };
    for (const Span& s : spans) {
        SCOPED_TRACE(s.text);
        const char* end = s.text.data() + s.text.size();
        int length = -1;
        EXPECT_EQ(IsUrlAt(s.text.data(), end, length) ? length : -1, s.url);
        length = -1;
        EXPECT_EQ(IsLinkAt(s.text.data(), end, length) ? length : -1, s.link);
    }

    // The full-width space and control bytes, never a pair that straddles a character.
    const std::string controls = "\x88\x81\x40" "ab\x81\x40" "c\x1f";
    const char* end = controls.data() + controls.size();
    EXPECT_EQ(FindControlChar(controls.data(), end), controls.data() + 5);
    EXPECT_EQ(FindControlChar(controls.data() + 7, end), controls.data() + 8);
    EXPECT_EQ(FindControlChar(controls.data(), controls.data() + 5), nullptr);
    const std::string stars = "\x81\x2a*";  // a lead byte and '*' make one character
    EXPECT_EQ(FindSubstring(stars.data(), stars.data() + stars.size(), "*", false), stars.data() + 2);
    EXPECT_EQ(FindSubstring(stars.data(), stars.data() + stars.size(), "", false), nullptr);

    const char* line = "/*";
    EXPECT_TRUE(MatchBlockOpen(t.c, line, 2));
    EXPECT_FALSE(MatchBlockOpen(t.c, line, 1));
    EXPECT_FALSE(MatchBlockOpenInBlock(t.c, line, 2));  // the C type has no in-block delimiters
    EXPECT_TRUE(MatchBlockOpenInBlock(t.html, line, 2));
    EXPECT_TRUE(MatchBlockClose(t.html, "*/", 2, true));
    EXPECT_FALSE(MatchBlockClose(t.html, "*/", 2, false));
    EXPECT_TRUE(MatchLineCommentInBlock(t.html, "//", 2));
    EXPECT_TRUE(MatchLineComment(t.column2, "*", 1, 1));
    EXPECT_FALSE(MatchLineComment(t.column2, "*", 1, 0));
    EXPECT_TRUE(MatchLineComment(t.c, "//", 2, 40));
}

// The pieces of the random C-like and HTML-like lines.
constexpr std::string_view kCPieces[] = {
    "int", "if", "x", "y1", "_a", "42", " ", "  ", "\t", "/*", "*/", "//", "/", "*", "\"", "\"", "'", "'",
    "\\", "%d", "q", "#if", "end", "http://a.b/c", "[[a b]]", "[[", "]]", "\x95\x5c", "\x82\xa0",
    "\x81\x40", "\x01", "(", ")", ";", "=", "<", ">", "return", "@",
};
constexpr std::string_view kHtmlPieces[] = {
    "<a href=\"x\">", "</a>", "<b>", "<", ">", "<script>", "</script>", "<?php", "?>", "<%", "%>", "<!--",
    "-->", "var", "echo", "Response", "/*", "*/", "//", "'", "\"", "text", " ", "\t", "\x82\xa0", "i<n",
    "href", "=", "\\", "[[x]]",
};

// Fewer than `most` random pieces of the HTML-like or the C-like kind.
std::string RandomPieces(std::mt19937& random, bool html, int most) {
    const std::span<const std::string_view> pieces = html ? std::span<const std::string_view>(kHtmlPieces)
                                                          : std::span<const std::string_view>(kCPieces);
    std::string text;
    for (int i = static_cast<int>(random() % static_cast<unsigned>(most)); i > 0; --i)
        text += pieces[random() % pieces.size()];
    return text;
}

// Random lines of C-like and HTML-like pieces, cut into random rows: every byte keeps the colour it has
// when the line is one row, the line ends in the same state, and the state a paint finds at a row
// (kept with the row, or caught up from the line start) is the state the rows above leave.
TEST(ColourScan, ColoursDoNotDependOnTheRowSplitOrWhereThePaintStarts) {
    static constexpr std::uint32_t kStartStates[] = {0, kLexBlockComment, kLexScriptBlock,
                                                     kLexScriptBlock | kLexBlockComment, kLexQuestionBlock,
                                                     kLexPercentBlock};
    const Types& t = TestTypes();
    const CTypeProp* cTypes[] = {&t.c, &t.cRaw, &t.column2};
    std::mt19937 random(20240615);
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const bool html = iteration % 2 != 0;
        const CTypeProp& type = html ? t.html : *cTypes[iteration / 2 % 3];
        const std::span<const std::string_view> pieces = html ? std::span<const std::string_view>(kHtmlPieces)
                                                              : std::span<const std::string_view>(kCPieces);
        std::string line;
        const int count = static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
        if (random() % 2) line += "\r\n";
        const std::uint32_t start = html ? kStartStates[random() % std::size(kStartStates)]
                                         : kStartStates[random() % 2];
        SCOPED_TRACE(testing::Message() << type.GetName() << " state " << start << " \"" << line << "\"");

        ColourScanState whole;
        const std::string expected = Colours(type, line, {}, start, nullptr, &whole);
        ASSERT_EQ(expected.find('?'), std::string::npos) << expected;

        std::vector<int> cuts;
        for (int at : Boundaries(line))
            if (random() % 4 == 0) cuts.push_back(at);
        std::vector<ColourScanState> rowStates;
        ColourScanState end;
        ASSERT_EQ(Colours(type, line, cuts, start, &rowStates, &end), expected) << cuts.size() << " cuts";
        EXPECT_EQ(end, whole);

        // A scan stopped at a column, without drawing, and gone on from there (as a long line's paint
        // catches up to the window's left edge) colours the rest alike.
        {
            const int length = static_cast<int>(line.size());
            const int stopColumn = static_cast<int>(random() % 40);
            ColourScanState st{start};
            int stopped = -1;
            const int column = ScanLayoutLineTo(type, st, line.data(), length, length, 0, 0, nullptr, stopColumn, stopped);
            ASSERT_GE(stopped, 0);
            CByteCodes sink(line.size());
            sink.rowStart = stopped;
            int rest = -1;
            ScanLayoutLineTo(type, st, line.data() + stopped, length - stopped, length - stopped, column, stopped, &sink,
                             INT_MAX, rest);
            EXPECT_EQ(sink.codes.substr(static_cast<std::size_t>(stopped)), expected.substr(static_cast<std::size_t>(stopped)))
                << "stopped at column " << stopColumn;
            EXPECT_EQ(st, whole);
        }

        // A paint that starts at a row: from the state kept with it, or caught up from the line start.
        for (std::size_t r = 0; r < cuts.size(); ++r) {
            const int at = cuts[r];
            EXPECT_EQ(ColourStateAt(type, start, line.data(), static_cast<int>(line.size()), at), rowStates[r + 1]);
            ColourScanState st = rowStates[r + 1];
            CByteCodes sink(line.size());
            sink.rowStart = at;
            ScanLayoutLine(type, st, line.data() + at, static_cast<int>(line.size()) - at,
                           static_cast<int>(line.size()) - at, 0, at, &sink);
            EXPECT_EQ(sink.codes.substr(static_cast<std::size_t>(at)), expected.substr(static_cast<std::size_t>(at)));
        }
    }
}

// A state that no look-ahead before it read up to the line's end, as the scan says of it, is the same
// state, and every byte before it keeps its colour, when text is added at the end of the line (before
// its line end): such states are what a layout row may keep while received text is appended.
TEST(ColourScan, AStateThatReadsNothingAtTheLineEndStandsWhenTextIsAddedThere) {
    static constexpr std::uint32_t kStartStates[] = {0, kLexBlockComment, kLexScriptBlock, kLexQuestionBlock};
    const Types& t = TestTypes();
    const CTypeProp* types[] = {&t.cWords, &t.htmlWords, &t.plain, &t.c};
    int standing = 0, states = 0;
    const auto check = [&](const CTypeProp& type, std::uint32_t start, const std::string& line, const std::string& added,
                           const std::string& end) {
        SCOPED_TRACE(testing::Message() << type.GetName() << " state " << start << " \"" << line << "\" + \"" << added << "\"");
        const std::vector<int> cuts = Boundaries(line);
        std::vector<ColourScanState> before, after;
        const std::string old = Colours(type, line + end, cuts, start, &before);
        const std::string grown = Colours(type, line + added + end, cuts, start, &after);
        for (std::size_t r = 0; r < cuts.size(); ++r) {
            ++states;
            if (before[r + 1].readToLineEnd) continue;
            ++standing;
            EXPECT_EQ(after[r + 1], before[r + 1]) << "at " << cuts[r];
            EXPECT_EQ(grown.substr(0, static_cast<std::size_t>(cuts[r])), old.substr(0, static_cast<std::size_t>(cuts[r])))
                << "at " << cuts[r];
        }
    };
    // What the added text completes: a string, a link, a URL, a comment opener, a reserved word.
    check(t.cWords, 0, "x = \"abc def", "\"", "");
    check(t.cWords, 0, "see [[abc def", "]]", "\r\n");
    check(t.cWords, 0, "at http://a.b", "/c", "");
    check(t.cWords, 0, "abc def /", "* x", "");
    check(t.cWords, 0, "abc def i", "f", "");
    check(t.htmlWords, 0, "abc def <scrip", "t>", "");
    std::mt19937 random(20261217);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const CTypeProp& type = *types[iteration % std::size(types)];
        const bool html = &type == &t.htmlWords;
        const auto randomText = [&](int most) { return RandomPieces(random, html, most); };
        const std::string line = randomText(14), added = randomText(4) + "a";
        const std::string end = random() % 2 ? "\r\n" : "";
        const std::uint32_t start = html ? kStartStates[random() % std::size(kStartStates)] : kStartStates[random() % 2];
        check(type, start, line, added, end);
    }
    // Most states rest on nothing at the line's end, or the test would show little.
    EXPECT_GT(standing, states / 3) << standing << " of " << states;
}

// A state stands, colours and all, when the line changes at or after the end of what its decisions
// read: text taken out there (a Backspace at the end of a long line) or put in.
TEST(ColourScan, AStateStandsWhenTheLineChangesAfterWhatItRead) {
    static constexpr std::uint32_t kStartStates[] = {0, kLexBlockComment, kLexScriptBlock, kLexQuestionBlock};
    const Types& t = TestTypes();
    const CTypeProp* types[] = {&t.cWords, &t.htmlWords, &t.plain, &t.c};
    int standing = 0, states = 0;
    const auto check = [&](const CTypeProp& type, std::uint32_t start, const std::string& line, std::size_t at,
                           std::size_t taken, const std::string& put, const std::string& end) {
        SCOPED_TRACE(testing::Message() << type.GetName() << " state " << start << " \"" << line << "\" at " << at
                                        << " less " << taken << " plus \"" << put << "\"");
        const std::vector<int> cuts = Boundaries(line);
        std::vector<ColourScanState> before, after;
        const std::string edited = line.substr(0, at) + put + line.substr(at + taken);
        const std::string old = Colours(type, line + end, cuts, start, &before);
        // The edited line cut where the old one was, as far as both have those boundaries.
        std::vector<int> editedCuts;
        for (const int cut : cuts)
            if (static_cast<std::size_t>(cut) <= at) editedCuts.push_back(cut);
        const std::string changed = Colours(type, edited + end, editedCuts, start, &after);
        for (std::size_t r = 0; r < editedCuts.size(); ++r) {
            ++states;
            const ColourScanState& was = before[r + 1];
            if (was.readToLineEnd || static_cast<std::size_t>(was.readUpTo) > at) continue;
            ++standing;
            EXPECT_EQ(after[r + 1], was) << "at " << cuts[r];
            EXPECT_EQ(changed.substr(0, static_cast<std::size_t>(cuts[r])), old.substr(0, static_cast<std::size_t>(cuts[r])))
                << "at " << cuts[r];
        }
    };
    // What the change undoes or makes: a string's closing quote, a link's or a comment's end, a URL's
    // run, a reserved word, a script tag.
    check(t.cWords, 0, "x = \"abc def\" + y", 12, 1, "", "");
    check(t.cWords, 0, "see [[abc def]] now", 13, 2, "", "\r\n");
    check(t.cWords, 0, "at http://a.b/c d", 15, 1, "", "");
    check(t.cWords, 0, "see [[abc def;x]] y", 13, 1, "", "");
    check(t.cWords, 0, "abc /* def */ x", 11, 2, "", "");
    check(t.cWords, 0, "abc def if x", 9, 1, "", "");
    check(t.htmlWords, 0, "abc def <script> x", 10, 3, "", "");
    std::mt19937 random(20261218);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const CTypeProp& type = *types[iteration % std::size(types)];
        const bool html = &type == &t.htmlWords;
        const auto randomText = [&](int most) { return RandomPieces(random, html, most); };
        const std::string line = randomText(16) + "a";
        // The change starts on a character boundary; what it takes may end inside a character.
        const std::vector<int> cuts = Boundaries(line);
        const std::size_t at = cuts.empty() ? line.size() : static_cast<std::size_t>(cuts[random() % cuts.size()]);
        const std::size_t taken = std::min<std::size_t>(random() % 4, line.size() - at);
        const std::string put = random() % 2 ? randomText(3) : "";
        const std::string end = random() % 2 ? "\r\n" : "";
        const std::uint32_t start = html ? kStartStates[random() % std::size(kStartStates)] : kStartStates[random() % 2];
        check(type, start, line, at, taken, put, end);
    }
    EXPECT_GT(standing, states / 4) << standing << " of " << states;
}

// A document's lines as the line list holds them, with the type as their rules.
class CTypedOwner final : public CLineListOwner {
public:
    explicit CTypedOwner(const CTypeProp& type) : m_type(type) {}
    std::uint8_t GetNewlineCode() const override { return kNewlineLf; }
    void BumpEditGeneration() override {}
    const CTextTypeRules* GetTypeRules() const override { return &m_type; }

private:
    const CTypeProp& m_type;
};

// The state the paint leaves at the end of each line, each line coloured from the state the one above
// left (line 0 from 0), masked to what a line start keeps: what the line list must store at the next
// line's start.
std::vector<int> PaintLineStarts(const CTypeProp& type, const CLineList& lines) {
    std::vector<int> starts;
    ColourScanState st;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        starts.push_back(static_cast<int>(st.state & kLexLineStartBits));
        const std::string_view text = lines.GetLineText(i);
        ScanLayoutLine(type, st, text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()), 0, 0,
                       nullptr);
    }
    return starts;
}

std::vector<int> StoredLineStarts(const CLineList& lines) {
    std::vector<int> starts;
    for (int i = 0; i < lines.GetLineCount(); ++i) starts.push_back(lines.GetLineNode(i)->GetState());
    return starts;
}

std::string Listing(const CLineList& lines) {
    std::string listing;
    for (int i = 0; i < lines.GetLineCount(); ++i) listing += "\n  [" + std::string(lines.GetLineText(i)) + "]";
    return listing;
}

// Random multi-line C-like and HTML-like texts: the state the line list stores at each line start, after
// a scan of all lines and after an edit and the scan from the edited line on, is the state the paint
// leaves at the end of the line above.
TEST(ColourScan, LineRecordsStoreTheStateThePaintLeavesAtEachLineEnd) {
    static constexpr std::string_view kLineEnds[] = {"\n", "\r\n", "\r"};
    const Types& t = TestTypes();
    const CTypeProp* cTypes[] = {&t.c, &t.cRaw, &t.column2, &t.blind};
    std::mt19937 random(20240616);
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const bool html = iteration % 2 != 0;
        const CTypeProp& type = html ? t.html : *cTypes[iteration / 2 % std::size(cTypes)];
        const std::span<const std::string_view> pieces = html ? std::span<const std::string_view>(kHtmlPieces)
                                                              : std::span<const std::string_view>(kCPieces);
        const auto randomText = [&](int maxPieces) {
            std::string text;
            const int count = static_cast<int>(random() % static_cast<unsigned>(maxPieces + 1));
            for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
            return text;
        };
        CTypedOwner owner(type);
        CLineList lines;
        lines.SetOwner(&owner);
        lines.RemoveAll();
        const int lineCount = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < lineCount; ++i) {
            std::string line = randomText(8);
            if (i + 1 < lineCount) line += kLineEnds[random() % std::size(kLineEnds)];
            lines.AppendLine(line);
        }
        lines.UpdateAllLineStates();
        SCOPED_TRACE(testing::Message() << type.GetName() << Listing(lines));
        ASSERT_EQ(StoredLineStarts(lines), PaintLineStarts(type, lines));

        // An edit as typing makes it, with a line break now and then, and the scan from its line on.
        const int line = static_cast<int>(random() % static_cast<unsigned>(lines.GetLineCount()));
        const std::string_view text = lines.GetLineText(line);
        const auto usable = static_cast<unsigned>(EndWithoutNewline(text) - text.data() + 1);
        int offset = static_cast<int>(random() % usable);
        if (offset > 0 && GetByteKind(text.data(), offset) == kByteTrail) --offset;
        std::string inserted = randomText(3);
        if (random() % 3 == 0) inserted += "\n" + randomText(3);
        TextPos at{line, offset};
        lines.InsertText(&at, inserted);
        lines.UpdateLineStates(line);
        SCOPED_TRACE(testing::Message() << "after inserting [" << inserted << "] at " << line << ":" << offset
                                        << Listing(lines));
        EXPECT_EQ(StoredLineStarts(lines), PaintLineStarts(type, lines));
    }
}

}  // namespace
