// The input assists on a real view: the text a new line starts with for {lines, cursor, type options},
// the brace line that a closing brace and the new line align with, heading numbers in every style, the
// C indentation tests and the quote-depth count. Cursors are marked in the texts with '|'.
#include <algorithm>
#include <string>
#include <vector>

#include "zuka/text/sjis.h"
#include "zuka/view/assist/heading.h"
#include "zuka/view/layout/head_symbol.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// The type's option word.
constexpr DWORD kAutoIndent = 0x8;
constexpr DWORD kAutoText = 0x10;
// Has an effect only together with a call's hanging flag: with the flag but without this bit,
// "word  rest" gives a bare line feed instead of six blanks.
constexpr DWORD kHangingIndent = 0x200;
// An opened level is then tabStop blanks instead of one tab, so "{" is followed by four blanks
// under the tab stop that Show sets.
constexpr DWORD kSoftTabs = 0x80000000;
// Show clears this mask before it sets a case's own bits, so that a bit the case leaves out is
// really off. A new option bit used in the rows belongs in here too, or it could stay set on the
// type for the cases that follow.
constexpr DWORD kAssistOptions = kAutoIndent | kAutoText | kHangingIndent | kSoftTabs;
// The type's editOption word.
constexpr DWORD kBrace = 0x1;
// Covers both directions: a level opened after a control line such as "if (a)", and the step back
// after the single statement below it.
constexpr DWORD kControl = 0x4;
constexpr DWORD kCaseLabel = 0x8;
// The rows use it for a name before a colon and for lines that start with '#'; case lines have the
// bit above.
constexpr DWORD kLabel = 0x10;

// Cleared along with the assist options, so that a type's own layout settings do not wrap the text
// of a case. A case gets its wrapping through Show's wrapWidth instead.
constexpr DWORD kLayoutOptions = kTypeOptLayout | kTypeOptWrapAtWindow | 0x20000 /* indented rows */ |
                                 kTypeOptLogicalNumbers;

// The switches of GetCursorAutoIndent, in the order of its arguments after the text. The constants
// below fill the fields by position, so moving a field changes what they mean without an error
// from the compiler where the types still fit.
struct Flags {
    bool plain = false, hanging = false, above = false;
    // As the rows expect it: 1 still goes back after a brace-less statement but continues no
    // heading number; 2 applies the closing-brace and label rules but opens no level after a
    // brace.
    int mode = 0;
    // Puts the line feed behind the indentation: "  abc" gives "  \n" instead of "\n  ".
    bool newlineAfter = false;
};
constexpr Flags kNewLine{};
constexpr Flags kPlain{true, false, false, 0, false};
constexpr Flags kPlainHanging{true, true, false, 0, false};
constexpr Flags kHanging{false, true, false, 0, false};
constexpr Flags kAbove{false, false, true, 0, false};
constexpr Flags kAboveHanging{false, true, true, 0, false};
constexpr Flags kMode1{false, false, false, 1, false};
constexpr Flags kMode2{false, false, false, 2, false};
constexpr Flags kAfter{false, false, false, 0, true};

// One case for Indent. The expected text is compared whole, line feed included; the wrapped cases
// leave it empty and compare the result themselves.
struct IndentRow {
    const char* what;
    std::string text;
    DWORD option;
    DWORD editOption;
    Flags flags;
    std::string expected;
};

// Show prepares a view, Indent and BraceIndent turn one call on it into a string, and the tests
// compare those strings. Failures come back as bracketed words, which no real indentation can
// equal, so a broken setup fails the comparison instead of crashing.
class AssistTest : public ViewHarness {
protected:
    // A derived destructor runs before that of its base, so the documents are closed while the
    // harness part of the object is still whole.
    ~AssistTest() override { tmpl->CloseAllDocuments(); }

    // The marked text in a fresh window of the type, the type's assist options replaced.
    CZukaView* Show(const std::string& marked, DWORD option, DWORD editOption, const std::string& typeName = "Default",
                    int wrapWidth = 0) {
        // The previous case's document goes before the type changes, so no open view meets options
        // it was not opened with. For the same reason a view from an earlier Show must not be used
        // after another call.
        tmpl->CloseAllDocuments();
        CTypeProp* type = Type(typeName);
        // Only the masked bits are replaced and the type's other options stay, whereas editOption
        // below is overwritten as a whole.
        type->option = (type->option & ~(kAssistOptions | kLayoutOptions)) | option;
        type->editOption = editOption;
        // Fixed because the soft-tab row expects exactly four blanks and the cursor column depends
        // on the tab width.
        type->tabStop = 4;
        // Width 0 means no wrapping: the layout bit stays cleared and lineLength is left alone.
        if (wrapWidth) {
            type->option |= kTypeOptLayout;
            type->lineLength = static_cast<DWORD>(wrapWidth);
        }
        const Marked m = Parse(marked);
        // Opened only after all the type settings are made, so that the new view starts out with
        // them.
        Open(m.text, typeName, "assist.txt");
        CZukaView* view = ActiveView();
        // An ASSERT macro returns without a value and cannot stand in a function that returns a
        // pointer, hence the expectation followed by a null return that callers have to check.
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        // If the view used another type, the options set above would have no effect and a case
        // would test something else than it says.
        EXPECT_EQ(view->m_pTypeProp, type);
        // The marker gives a logical position, while the view keeps its cursor as a display
        // position; the two differ as soon as a line wraps. The column is derived from the
        // converted cursor, so this order matters.
        view->m_cursor = view->LogicalToDisplay(m.cursor);
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        return view;
    }

    // Runs one row from its marked text to the produced line start. "  if (a) {|" with the brace
    // rule, for example, comes back as "\n  \t": the two copied blanks and one more level.
    std::string Indent(const IndentRow& row, const std::string& typeName = "Default", int wrapWidth = 0) {
        CZukaView* view = Show(row.text, row.option, row.editOption, typeName, wrapWidth);
        if (!view) return "(no view)";
        // Preset so that a call which never writes its output shows up as a mismatch instead of
        // passing for an empty result.
        std::string out = "(untouched)";
        const Flags& f = row.flags;
        view->GetCursorAutoIndent(out, f.plain, f.hanging, f.above, f.mode, f.newlineAfter);
        return out;
    }

    void RunRows(const std::vector<IndentRow>& rows) {
        // Each row gets its own document through Indent, and an expectation does not end the loop,
        // so one failing row does not hide the rest.
        for (const IndentRow& row : rows) EXPECT_EQ(Indent(row), row.expected) << row.what;
    }

    // GetBraceIndent at the marked cursor: the indent, or "(none)".
    std::string BraceIndent(const std::string& marked, int wrapWidth = 0) {
        // The wrapped case uses a type of its own, so that the line length is not written into the
        // Default type.
        CZukaView* view = Show(marked, kAutoIndent, kBrace, wrapWidth ? "Wrap" : "Default", wrapWidth);
        if (!view) return "(no view)";
        std::string indent = "(untouched)";
        // On failure the output must also be empty. Anything left in it, the preset text included,
        // is reported as "(none, but ...)", which matches no expected value.
        if (!view->GetBraceIndent(indent)) return indent.empty() ? "(none)" : "(none, but " + indent + ")";
        return indent;
    }
};

// Longer than the limit of 255 copied blanks, so 45 of them have to be missing from the result.
const std::string k300Blanks(300, ' ');

// ---- Copied blanks ------------------------------------------------------------------------------------

TEST_F(AssistTest, NewLineCopiesTheBlanksOfItsLine) {
    // For " | abc" the line feed comes bare, because the blank to the right of the cursor moves
    // down with the text anyway; with the newline after, both blanks of the line are copied.
    RunRows({
        {"tabs and blanks", "  \tabc|", kAutoIndent, 0, kNewLine, "\n  \t"},
        {"without auto indent", "  abc|", 0, 0, kNewLine, "\n"},
        {"plain copies the blanks", "  abc|", kAutoIndent, kBrace, kPlain, "\n  "},
        {"plain and hanging copy nothing", "  abc|", kAutoIndent, 0, kPlainHanging, "\n"},
        {"newline after", "  abc|", kAutoIndent, 0, kAfter, "  \n"},
        {"cursor inside the blanks: a bare line feed", " | abc", kAutoIndent, 0, kNewLine, "\n"},
        {"cursor inside the blanks, newline after", " | abc", kAutoIndent, 0, kAfter, "  \n"},
        {"cursor at the end of the blanks", "  |abc", kAutoIndent, 0, kNewLine, "\n  "},
        {"at most 255 blanks", k300Blanks + "x|", kAutoIndent, 0, kNewLine, "\n" + std::string(255, ' ')},
        {"line 0 has no line before it", "  x|\ny", kAutoIndent, kControl, kNewLine, "\n  "},
        {"the last line", "a\n\tb|", kAutoIndent, kControl, kNewLine, "\n\t"},
        {"an empty document", "|", kAutoIndent, kBrace | kControl | kLabel, kNewLine, "\n"},
        {"blank line", "   |", kAutoIndent, 0, kNewLine, "\n   "},
    });
}

// ---- Braces and control statements --------------------------------------------------------------------

TEST_F(AssistTest, BracesAndControlStatementsOpenALevel) {
    // The two rules are switched separately, and rows with just the other bit set show that
    // neither stands in for the other. Going back reads the line above: for "  if (a)\n    b;" the
    // result has the two blanks of the if, not the four of its statement. When the line above ends
    // in '{', the four blanks stay.
    RunRows({
        {"after {", "  if (a) {|", kAutoIndent, kBrace, kNewLine, "\n  \t"},
        {"after { and a // comment", "  x = {  // c|", kAutoIndent, kBrace, kNewLine, "\n  \t"},
        {"after { and a /* comment", "  x = { /* c */|", kAutoIndent, kBrace, kNewLine, "\n  \t"},
        {"soft tabs: tabStop blanks", "{|", kAutoIndent | kSoftTabs, kBrace, kNewLine, "\n    "},
        {"brace rule off", "  x = {|", kAutoIndent, kControl, kNewLine, "\n  "},
        {"only the text up to the cursor counts", "  if (a) {| x", kAutoIndent, kBrace, kNewLine, "\n  \t"},
        {"{ later on the line does not count", "  x| = {", kAutoIndent, kBrace, kNewLine, "\n  "},
        // ボ: its second byte is the code of '{'
        {"a double-byte character is no brace", "  \x83\x7b|", kAutoIndent, kBrace, kNewLine, "\n  "},
        {"after if (...)", "  if (a)|", kAutoIndent, kControl, kNewLine, "\n  \t"},
        {"after if (...);", "  if (a);|", kAutoIndent, kControl, kNewLine, "\n  "},
        {"after else", "  else|", kAutoIndent, kControl, kNewLine, "\n  \t"},
        {"after } else", "  } else|", kAutoIndent, kControl, kNewLine, "\n  \t"},
        {"after while (...) with a comment", "  while (a) // loop|", kAutoIndent, kControl, kNewLine, "\n  \t"},
        {"after a statement ending in ,", "  for (a,|", kAutoIndent, kControl, kNewLine, "\n  "},
        {"ifx is no keyword", "  ifx|", kAutoIndent, kControl, kNewLine, "\n  "},
        {"control rule off", "  if (a)|", kAutoIndent, kBrace, kNewLine, "\n  "},
        {"newline after", "  {|", kAutoIndent, kBrace, kAfter, "  \t\n"},
        {"mode 2 opens no level", "  {|", kAutoIndent, kBrace, kMode2, "\n  "},
        {"plain opens no level", "  {|", kAutoIndent, kBrace, kPlain, "\n  "},
        // After a brace-less control statement's single statement, back to the statement's indentation.
        {"back after if", "  if (a)\n    b;|", kAutoIndent, kControl, kNewLine, "\n  "},
        {"back after else", "\telse\n\t\tb;|", kAutoIndent, kControl, kNewLine, "\n\t"},
        {"back, newline after", "  if (a)\n    b;|", kAutoIndent, kControl, kAfter, "  \n"},
        {"a block is no single statement", "  if (a) {\n    b;|", kAutoIndent, kControl, kNewLine, "\n    "},
        {"a } line stays", "  if (a)\n    }|", kAutoIndent, kControl, kNewLine, "\n    "},
        {"mode 1 goes back too", "  if (a)\n    b;|", kAutoIndent, kControl, kMode1, "\n  "},
        {"mode 1 stops after the blanks", "  x;|", kAutoIndent | kAutoText, 0, kMode1, "\n  "},
    });
}

// ---- The closing-brace and label rules ----------------------------------------------------------------

TEST_F(AssistTest, ClosingBraceAndLabelRules) {
    // A label often stands further left than the code around it, so its own blanks are a poor
    // guide. The result is what a line after the nearest usable line above would get: below "  {"
    // a "  case 1:" yields "\n  \t" with the brace rule on. If there is no such line, the label's
    // own blanks are kept.
    RunRows({
        {"above a } line: the line before it", "  if (a) {\n    x;\n\t|}", kAutoIndent, kBrace, kAbove,
         "\n    "},
        {"mode 2 at a } line: the line before it", "\t{\n    x;\n\t}|", kAutoIndent, kBrace, kMode2, "\n    "},
        {"without the brace rule the } line's own", "  {\n    x;\n\t}|", kAutoIndent, 0, kMode2, "\n\t"},
        {"case: as a line after the line before", "  {\n    x;\n  case 1:|", kAutoIndent, kCaseLabel, kNewLine,
         "\n    "},
        {"a label skips empty lines", "  {\n    x;\n\npublic:|", kAutoIndent, kLabel, kNewLine, "\n    "},
        {"a label with a comment", "  {\n    x;\nend: // out|", kAutoIndent, kLabel, kNewLine, "\n    "},
        {"a label line takes braces into account", "  {\n  case 1:|", kAutoIndent, kBrace | kCaseLabel, kNewLine,
         "\n  \t"},
        {"a directive", "  int a;\n#define X|", kAutoIndent, kLabel, kNewLine, "\n  "},
        {"directives over directives", "  x;\n#if A\n#define B\n#endif|", kAutoIndent, kLabel, kNewLine, "\n  "},
        {"mode 2 applies the label rule", "    x;\n  y:|", kAutoIndent, kLabel, kMode2, "\n    "},
        {"a label on line 0 keeps its blanks", "  x:|", kAutoIndent, kLabel, kNewLine, "\n  "},
        {"nothing non-empty above", "\n  case 1:|", kAutoIndent, kCaseLabel, kNewLine, "\n  "},
        {"nothing non-empty above, newline after", "\n  case 1:|", kAutoIndent, kCaseLabel, kAfter, "  \n"},
        {"label rule off", "    x;\n  y:|", kAutoIndent, kBrace | kControl, kNewLine, "\n  "},
        {"a::b: is no label", "    x;\n  a::b:|", kAutoIndent, kLabel, kNewLine, "\n  "},
    });
}

// A file of directives makes the label rule walk every line above: it must neither recurse that deep
// nor take long.
TEST_F(AssistTest, LabelRuleWalksUpThousandsOfLines) {
    // The one line with a usable indentation is the first. Its two blanks are reached only after
    // all 100000 directive lines have been passed, the cursor's own among them.
    std::string text = "  x;";
    for (int i = 0; i < 100000; ++i) text += "\n#d";
    CZukaView* view = Show(text + "|", kAutoIndent, kLabel);
    ASSERT_NE(view, nullptr);
    std::string out;
    view->GetCursorAutoIndent(out, false, false, false, 0, false);
    EXPECT_EQ(out, "\n  ");
}

// ---- Bullets and heading numbers ----------------------------------------------------------------------

TEST_F(AssistTest, BulletsAndHeadingsContinue) {
    // Both bits are needed for a number or bullet to continue. A hanging line replaces the heading
    // by blanks of the same width: "1.2  text" has three characters and two blanks, so five blanks
    // follow. A double-byte bullet counts as two: two blanks, the bullet and two blanks make six.
    const DWORD text = kAutoIndent | kAutoText;
    RunRows({
        {"the next number", "1.2 text|", text, 0, kNewLine, "\n1.3 "},
        {"indented", "  1.2 text|", text, 0, kNewLine, "\n  1.3 "},
        {"hanging: blanks as wide", "1.2 text|", text, 0, kHanging, "\n    "},
        {"above counts down", "1.2 text|", text, 0, kAbove, "\n1.1 "},
        {"above and hanging", "1.2  text|", text, 0, kAboveHanging, "\n     "},
        {"above does not go below 0", "0. x|", text, 0, kAbove, "\n0. "},
        {"zero-padded", "007. x|", text, 0, kNewLine, "\n008. "},
        {"a trailing separator alone", "3.|", text, 0, kNewLine, "\n4."},
        {"newline after", "1.2 x|", text, 0, kAfter, "1.3 \n"},
        // 第3章 abc
        {"prefix and suffix", "\x91\xe6\x33\x8f\xcd abc|", text, 0, kNewLine, "\n\x91\xe6\x34\x8f\xcd "},
        {"in brackets", "(9) x|", text, 0, kNewLine, "\n(10) "},
        // １．２ x
        {"full-width digits", "\x82\x50\x81\x44\x82\x51 x|", text, 0, kNewLine, "\n\x82\x50\x81\x44\x82\x52 "},
        // ① x, Ⅳ x, 三 x
        {"circled", "\x87\x40 x|", text, 0, kNewLine, "\n\x87\x41 "},
        {"Roman", "\x87\x57 x|", text, 0, kNewLine, "\n\x87\x58 "},
        {"kanji", "\x8e\x4f x|", text, 0, kNewLine, "\n\x8e\x6c "},
        {"a letter with a suffix", "a) x|", text, 0, kNewLine, "\nb) "},
        {"a lone small Roman numeral is a word", "ii x|", text, 0, kNewLine, "\n"},
        {"a lone capital is a word", "A cat|", text, 0, kNewLine, "\n"},
        {"1st is no heading", "1st x|", text, 0, kNewLine, "\n"},
        {"the cursor before the heading's end", "1|. abc", text, 0, kNewLine, "\n"},
        // ・item, ○ item
        {"a bullet", "\x81\x45item|", text, 0, kNewLine, "\n\x81\x45"},
        {"a bullet and its blanks", "  \x81\x9b  item|", text, 0, kNewLine, "\n  \x81\x9b  "},
        {"a bullet, hanging", "  \x81\x9b  item|", text, 0, kHanging, "\n      "},
        {"auto text off", "1.2 text|", kAutoIndent, 0, kNewLine, "\n"},
        {"plain: no number", "1.2 text|", text, 0, kPlain, "\n"},
        {"mode 1: no number", "1.2 text|", text, 0, kMode1, "\n"},
        {"not at offset 0", "|1.2 text", text, 0, kNewLine, "\n"},
    });
}

TEST_F(AssistTest, HangingIndentAlignsWithTheSecondWord) {
    // The first word is replaced by as many blanks and the gap behind it is kept as it is: "word
    // rest" gives 4 + 2 = 6 blanks, and "  ab\tcd" gives four blanks and the tab. Without a second
    // word only the line's own blanks remain.
    const DWORD hanging = kAutoIndent | kHangingIndent;
    RunRows({
        {"after the first word", "word  rest|", hanging, 0, kHanging, "\n      "},
        {"with a tab, indented", "  ab\tcd|", hanging, 0, kHanging, "\n    \t"},
        {"one word only", "  word|", hanging, 0, kHanging, "\n  "},
        {"the option off", "word  rest|", kAutoIndent, 0, kHanging, "\n"},
    });
}

// In layout mode the rules read the logical line that holds the cursor's row.
TEST_F(AssistTest, WrappedLinesAreReadWhole) {
    // Wrapped at 10 columns, the brace lands on a later row than the two leading blanks, so the
    // expected result needs both the start and the end of the logical line.
    const IndentRow brace{"a wrapped line ending in {", "  if (aaaaaaaaaaaaaaaa) {|", kAutoIndent, kBrace, kNewLine, ""};
    EXPECT_EQ(Indent(brace, "Wrap", 10), "\n  \t");
    ASSERT_NE(ActiveView(), nullptr);
    // Guards the case itself: had the line not wrapped, the result above would be the same and
    // would prove nothing about rows.
    EXPECT_GT(ActiveView()->m_cursor.line, 0) << "the cursor stands on a continuation row";
    // Here the number stands on the first row and the cursor on a later one, so reading the
    // cursor's row alone would find no heading.
    const IndentRow heading{"a wrapped heading", "1.2 aaaaaaaaaaaaaaaaaaaaa|", kAutoIndent | kAutoText, 0, kNewLine,
                            ""};
    EXPECT_EQ(Indent(heading, "Wrap", 10), "\n1.3 ");
}

// Positions from outside (scripts, vi counts) outside the text are clamped.
TEST_F(AssistTest, PositionsOutsideTheTextAreClamped) {
    CZukaView* view = Show("  a|\n\tb", kAutoIndent, 0);
    ASSERT_NE(view, nullptr);
    std::string out;
    // Ends up at the end of the last line, whose tab is copied.
    view->GetAutoIndent(99, 5000, out, false, false, false, 0, false);
    EXPECT_EQ(out, "\n\t");
    view->GetAutoIndent(-3, -7, out, false, false, false, 0, false);
    EXPECT_EQ(out, "\n");
}

// ---- The brace line -----------------------------------------------------------------------------------

TEST_F(AssistTest, BraceIndentFindsTheEnclosingBraceLine) {
    // An empty expected string means that a brace was found on a line without indentation;
    // "(none)" means that no brace encloses the cursor. Closing braces on the way up cancel their
    // partners: a quoted '}' therefore uses up the real '{' of "f() {" and leaves none, while a
    // quoted '{' is itself taken as the enclosing one and gives its line's four blanks.
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"the block's line", "  if (a) {\n    x;|\n  }", "  "},
        {"over a nested block", "{\n  if (a) {\n    b;\n  }\n  c|\n}", ""},
        {"inside the nested block", "\t{\n  if (a) {\n    b|", "  "},
        {"a } just typed closes its own block", "  {\n    {\n    }\n    }|", "  "},
        {"a { right before the cursor encloses it", "  if (a) {|}", "  "},
        {"at offset 0 from the line above", "  {\n|}", "  "},
        {"none", "x;\n  y|", "(none)"},
        {"none at the document start", "|x", "(none)"},
        {"a closed block encloses nothing", "{ }\nx|", "(none)"},
        // マ and ボ end in the codes of '}' and '{'
        {"double-byte characters are no braces", "  {\n    \x83\x7d\x83\x7d x|", "  "},
        {"a double-byte character before the cursor", "  {\n\x83\x7b|", "  "},
        // Braces count as bytes, in quotes too, as the bracket jump counts them.
        {"a quoted } counts", "  f() {\n    s = \"}\";\n    x|", "(none)"},
        {"a quoted { counts", "  f() {\n    s = \"{\";\n    x|", "    "},
    };
    for (const Case& c : cases) EXPECT_EQ(BraceIndent(c.text), c.expected) << c.what;
    // In layout mode the line of the brace is read from its first row.
    EXPECT_EQ(BraceIndent("  aaaaaaaaaaaaaaaaaaaa {\n    x|", 10), "  ");
    ASSERT_NE(ActiveView(), nullptr);
    // Looks at the view left open by the wrapped case above and makes sure that it really was in
    // layout mode.
    EXPECT_TRUE(ActiveView()->IsLayoutMode());
}

// ---- Heading numbers ----------------------------------------------------------------------------------

TEST_F(AssistTest, FormatHeadNumberWritesEachStyle) {
    // The width only pads decimal numbers with zeros and never cuts them: 7 at width 3 is "007",
    // 1234 at width 2 stays whole. Styles with a limited set of signs start again after the last
    // one, so circled 21 is the sign for 1 and circled 0 the one for 20. Letters count from 0: 27
    // - 26 = 1 is "b". Small Roman 0 and unknown styles give an empty text.
    struct Case {
        int style, n, width;
        std::string expected;
    } cases[] = {
        {kHeadNumberDecimal, 7, 3, "007"},
        {kHeadNumberDecimal, 12, 0, "12"},
        {kHeadNumberDecimal, -5, 0, "0"},
        {kHeadNumberDecimal, 1234, 2, "1234"},
        {kHeadNumberFullWidth, 12, 0, "\x82\x50\x82\x51"},  // １２
        {kHeadNumberFullWidth, 0, 0, "\x82\x4f"},
        {kHeadNumberCircled, 1, 0, "\x87\x40"},   // ①
        {kHeadNumberCircled, 20, 0, "\x87\x53"},  // ⑳
        {kHeadNumberCircled, 21, 0, "\x87\x40"},
        {kHeadNumberCircled, 0, 0, "\x87\x53"},
        {kHeadNumberRoman, 1, 0, "\x87\x54"},   // Ⅰ
        {kHeadNumberRoman, 10, 0, "\x87\x5d"},  // Ⅹ
        {kHeadNumberRoman, 11, 0, "\x87\x54"},
        {kHeadNumberKanji, 3, 0, "\x8e\x4f"},   // 三
        {kHeadNumberKanji, 10, 0, "\x8f\x5c"},  // 十
        {kHeadNumberKanji, 20, 0, "\x8f\x5c"},
        {kHeadNumberKanji, 11, 0, "\x88\xea"},  // 一
        {kHeadNumberSmallRoman, 4, 0, "iv"},
        {kHeadNumberSmallRoman, 9, 0, "ix"},
        {kHeadNumberSmallRoman, 12, 0, "xii"},
        {kHeadNumberSmallRoman, 20, 0, "xx"},
        {kHeadNumberSmallRoman, 21, 0, "i"},
        {kHeadNumberSmallRoman, 0, 0, ""},
        {kHeadNumberSmallLetter, 2, 0, "c"},
        {kHeadNumberSmallLetter, 27, 0, "b"},
        {kHeadNumberLetter, 0, 0, "A"},
        {kHeadNumberLetter, 25, 0, "Z"},
        {0, 5, 0, ""},
        {9, 5, 0, ""},
    };
    for (const Case& c : cases) {
        // Old content has to be replaced even where the result is empty, as for styles 0 and 9.
        std::string out = "old";
        FormatHeadNumber(out, c.style, c.n, c.width);
        EXPECT_EQ(out, c.expected) << "style " << c.style << ", " << c.n;
        EXPECT_EQ(GetLastHeadNumber().style, c.style);
        // The number is remembered as it was passed, not as it was written: 21 in the circled
        // style stays 21 although the sign for 1 comes out. Negative numbers are remembered as 0.
        EXPECT_EQ(GetLastHeadNumber().number, static_cast<std::uint32_t>(std::max(c.n, 0)));
    }
}

// Every number a style can hold parses back as itself, the letters i, v and x of lettered numbering
// included (the parser reads them by the last formatted number).
TEST_F(AssistTest, FormattedNumbersParseBack) {
    // Both ends are included, and each range stops before its style starts again from the first
    // sign. Circled, Roman and kanji numbers begin at 1 because 0 has no sign of its own, and
    // small Roman 0 would be an empty text.
    struct Range {
        int style, first, last;
    } ranges[] = {
        {kHeadNumberDecimal, 0, 1000},       {kHeadNumberFullWidth, 0, 1000}, {kHeadNumberCircled, 1, 20},
        {kHeadNumberRoman, 1, 10},           {kHeadNumberKanji, 1, 10},       {kHeadNumberSmallRoman, 1, 20},
        {kHeadNumberSmallLetter, 0, 25},     {kHeadNumberLetter, 0, 25},
    };
    for (const Range& r : ranges) {
        for (int n = r.first; n <= r.last; ++n) {
            std::string text;
            // Has to come directly before the parse, since it sets the style by which an ambiguous
            // letter is read: "i" is 1 in small Roman but 8 in small letters, which count from 0.
            FormatHeadNumber(text, r.style, n, 0);
            const char* p = text.data();
            std::uint32_t number = 0;
            std::uint8_t width = 0;
            bool overflow = false;
            EXPECT_EQ(ParseHeadNumber(p, text.data() + text.size(), number, width, overflow), r.style)
                << "style " << r.style << ", " << n;
            EXPECT_EQ(number, static_cast<std::uint32_t>(n)) << "style " << r.style;
            // The parser moves the pointer it is given; ending at the end of the text shows that
            // the whole number was read and not just its first sign.
            EXPECT_EQ(p, text.data() + text.size()) << "style " << r.style << ", " << n;
        }
    }
}

// ---- The text tests -----------------------------------------------------------------------------------

TEST_F(AssistTest, LabelAndControlLineTests) {
    // A label is one word, or a case with its value, followed by a single colon and nothing but a
    // comment. Code behind the colon, as in "label: x;", or an expression before it, as in "x = a
    // ? b :", rules it out.
    struct Label {
        std::string text;
        bool label;
    } labels[] = {
        {"case 1:", true},      {"default:", true},     {"public:", true},         {"end: // out", true},
        {"end: /* out */", true}, {"caseX:", true},     {"case 'a':", true},       {"a::b:", false},
        {":", false},           {"", false},            {"x = a ? b :", false},    {"label: x;", false},
        {"\x83\x89\x83\x78\x83\x8b:", false /* ラベル: */},
    };
    for (const Label& l : labels)
        EXPECT_EQ(CZukaView::IsLabelLine(l.text.data(), static_cast<int>(l.text.size())), l.label) << l.text;

    // indentEnd is the offset behind the leading blanks, 1 for "\t} else", and 0 when the test
    // fails. A statement on the same line does not matter, so "while (a) x;" still counts, but a
    // brace at the end does; a brace inside a trailing comment is ignored.
    struct Control {
        std::string text;
        bool braceless;
        int indentEnd;
    } controls[] = {
        {"  if (a)", true, 2},  {"if (a) {", false, 0}, {"\t} else", true, 1},    {"{", false, 0},
        {"{ x;", true, 0},      {"for (;;) // {", true, 0}, {"x = 1;", false, 0}, {"ifdef", false, 0},
        {"while (a) x;", true, 0}, {"do", true, 0},     {"} while (a) }", false, 0}, {"", false, 0},
    };
    for (const Control& c : controls) {
        // A value the test never produces, so that a call that leaves indentEnd unset on failure
        // is noticed.
        int indentEnd = -1;
        EXPECT_EQ(CZukaView::IsBracelessControlLine(c.text.data(), static_cast<int>(c.text.size()), indentEnd),
                  c.braceless)
            << c.text;
        EXPECT_EQ(indentEnd, c.indentEnd) << c.text;
    }

    // The functions take a begin and an end pointer and judge the whole range: "cases" is an
    // identifier but not the keyword, although it starts with it.
    struct Word {
        std::string text;
        bool identifier, caseOrDefault;
    } words[] = {
        {"_a1", true, false}, {"1a", false, false},    {"", false, false},      {"a-b", false, false},
        {"case", true, true}, {"cases", true, false}, {"default", true, true}, {"\x83\x89", false, false},
    };
    for (const Word& w : words) {
        const char* end = w.text.data() + w.text.size();
        EXPECT_EQ(CZukaView::IsIdentifier(w.text.data(), end), w.identifier) << w.text;
        EXPECT_EQ(CZukaView::IsCaseOrDefault(w.text.data(), end), w.caseOrDefault) << w.text;
    }
    // The keyword is also accepted with its colon still in the range. The named string keeps both
    // pointers in the same buffer.
    const std::string caseColon = "case:";
    EXPECT_TRUE(CZukaView::IsCaseOrDefault(caseColon.data(), caseColon.data() + caseColon.size()));
    // Digits are allowed inside a name but not at its start, which is why "_a1" above is an
    // identifier and "1a" is not.
    EXPECT_TRUE(CZukaView::IsAlnumOrUnderscore('9'));
    EXPECT_FALSE(CZukaView::IsAlphaOrUnderscore('9'));
    EXPECT_FALSE(CZukaView::IsAlnumOrUnderscore(0xC1)) << "a half-width kana is no letter";
}

TEST_F(AssistTest, CountRepeatsCountsUnitsBackToBack) {
    // Counting starts at the first byte and stops at the first mismatch: "> >" holds the unit "> "
    // once, because the second '>' lacks its blank, and "x > " holds none. An empty unit has to
    // give 0, since it would match at any position without moving on.
    struct Case {
        std::string text, unit;
        int count;
    } cases[] = {
        {"> > > x", "> ", 3}, {">>x", ">", 2}, {"> >", "> ", 1}, {"x > ", "> ", 0},
        {"", "> ", 0},        {"x", "", 0},    {"ab", "abc", 0}, {"\x81\x84\x81\x84x", "\x81\x84", 2},  // ＞＞x
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZukaView::CountRepeats(c.text.data(), static_cast<int>(c.text.size()), c.unit), c.count)
            << c.text;
}

}  // namespace
