// The ex interpreter through the real view of the running application: lines run with
// ExecuteExCommand and typed after ":" as a user types them; Vim judges the ranges and the line
// commands it shares, tables cover the rest.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/osboundary.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/frame_ex.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/vi.h"

using namespace apptest;

namespace {

// One application serves the whole suite. SetUp puts the shared settings back before a test, Load
// gives the document its text and cursor, Run executes one line, and Text and Status read back
// what the line did. RunVim and RunVimEach give the same commands to a real Vim, whose results
// serve as the expected values.
class ExTest : public ::testing::Test {
protected:
    // The application starts once, on a file of the suite's own folder. The result goes into
    // s_started rather than an assertion here; SetUp asserts on it, so a failed start stops the
    // tests before their bodies run.
    static void SetUpTestSuite() {
        s_folder = TestFolder("vi-ex");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() { StopApp(); }

    // Tests change the application's own option records and mostly leave them so; whatever a test
    // relies on has to be set here. A failed ASSERT in SetUp keeps the test body from running, so
    // the bodies can use m_view without a null check.
    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_view = FocusView();
        ASSERT_NE(m_view, nullptr);
        theApp.m_pOptions->viOptions = kViOptionAvailable;
        theApp.m_pOptions->editOptions = 0x2;
        theApp.m_pOptions->rwxDirectory = s_folder;  // saving the settings asks for none
        // With layout off, display rows and text lines have the same numbers, which lets the tests
        // compare m_cursor.line with a line number of the text. The tab stop of 8 is also what
        // SetAllListsEveryOptionThatIsNoAlias expects in its first listing.
        if (CTypeProp* type = m_view->m_pTypeProp) {
            type->option &= ~(kTypeOptAutoIndent | kTypeOptSoftTabs | kTypeOptLayout);
            type->tabStop = 8;
        }
        // The tests that type ":" as a key need the view in command mode, where the colon opens a
        // command line instead of going into the text.
        theApp.m_state |= kViStateCommandMode;
        // The test of the protected document ends with the bit still set. Cleared here, it cannot
        // make the next test's edits be refused.
        m_view->GetDocument()->m_file.m_protect = 0;
        for (std::string& reg : theApp.m_settings.yankText) reg.clear();
    }

    // Replaces the whole text and puts the cursor on `line`, counted from 0. The cursor goes to
    // the start first because the insertion happens at the cursor, and to its final place after
    // it. Registers are not touched, so a test that compares them over several loads clears them
    // itself.
    void Load(const std::string& text, int line = 0) {
        CZukaDoc* doc = m_view->GetDocument();
        doc->m_file.m_lineEnd = 1;
        m_view->m_cursor = DisplayPos{0, 0};
        const int last = m_view->m_displayLineCount - 1;
        m_view->DeleteRange(DisplayPos{0, 0}, DisplayPos{last, m_view->GetDisplayLineLengthNoEol(last)}, 0, 0);
        m_view->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        doc->m_undo.TruncateAt(0);
        m_view->m_cursor = DisplayPos{line, 0};
        // A line of -1 stands for a mark that is not set. Marks are cleared last, after the edits
        // above, so a test that needs mark a must set it after calling Load.
        for (int i = 0; i < CLineList::kMarkCount; ++i) doc->m_lines.SetMark(i, TextPos{-1, 0});
    }
    // GetLineText gives a line with its line end, so joining the lines gives the whole document.
    // Carriage returns are dropped, which makes "a\r\n" compare equal to "a\n". Working byte by
    // byte is enough, as 0x0D cannot be the second byte of a Shift-JIS character.
    std::string Text() const {
        std::string out;
        CZukaDoc* doc = m_view->GetDocument();
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) out += doc->m_lines.GetLineText(i);
        std::string clean;
        for (const char c : out)
            if (c != '\r') clean.push_back(c);
        return clean;
    }
    // Runs one line without its colon and returns how it ended. The status text is emptied first,
    // so what Status() gives afterwards was written by this line, and an empty status means that
    // it showed no message.
    ExExit Run(const std::string& line) {
        ExExit exit = ExExit::kSuccess;
        int result = 0;
        Frame()->m_lastStatusText.clear();
        m_view->ExecuteExCommand(line.c_str(), &result, &exit);
        return exit;
    }
    std::string Status() const { return Frame()->m_lastStatusText; }

    // Vim on the same text: the cursor on line `cursor` (1-based), mark a on line `markA`, the
    // commands, then the buffer and the cursor line as Vim leaves them.
    struct VimResult {
        std::string text;
        int cursorLine = 0;
        // RunVim fills this from register a, RunVimEach from the unnamed register. In both a
        // linewise text keeps its final line end, as zuka's yankText does, so the two can be
        // compared directly.
        std::string registerA;
    };
    // Vim accepts at most ten -c arguments. The mark, the cursor, the writefile and the wq take
    // four of them, which leaves six for the commands of one call. For long lists of commands
    // there is RunVimEach.
    static VimResult RunVim(const std::string& text, int cursor, int markA, const std::vector<std::string>& commands) {
        const std::string file = s_folder + "/vim.txt", info = s_folder + "/vim.info";
        WriteFile(file, text);
        // If Vim failed to run, the file of an earlier call would otherwise be read as this call's
        // result.
        std::remove(info.c_str());
        // No vimrc and no viminfo are read, so neither the user's settings nor registers from
        // earlier sessions change the outcome. -n does without a swap file, -N turns Vi
        // compatibility off, and -es runs silently without a screen.
        std::vector<std::string> argv = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es"};
        auto add = [&](const std::string& c) {
            argv.push_back("-c");
            argv.push_back(c);
        };
        add(std::to_string(markA) + "mark a");
        add(std::to_string(cursor));
        // With "silent!" a command that fails does not stop those after it, just as the tests run
        // the next line whatever the last one returned.
        for (const std::string& c : commands) add("silent! " + c);
        add("call writefile([line('.')] + split(getreg('a'), \"\\n\", 1), '" + info + "')");
        add("wq");
        argv.push_back(file);
        RunProcess(argv, EnvironmentWithout({}));
        VimResult r;
        r.text = ReadFile(file);
        const std::string lines = ReadFile(info);
        r.cursorLine = std::atoi(lines.c_str());
        const std::size_t nl = lines.find('\n');
        // The register's lines follow, split at its line ends (an empty last item for a final one).
        if (nl != std::string::npos && lines.size() > nl + 1) r.registerA = lines.substr(nl + 1, lines.size() - nl - 2);
        return r;
    }

    // Vim over many commands in one run: for each, the text afresh, mark a on line `markA`, the cursor
    // on line `cursor`, the unnamed register empty, the command; then the buffer, the cursor line and
    // the unnamed register as Vim leaves them.
    static std::vector<VimResult> RunVimEach(const std::string& text, int cursor, int markA,
                                             const std::vector<std::string>& commands) {
        // One Vim process works through the whole list, since starting one for each of some two
        // hundred ranges would be slow. The commands go through a file with one command per line,
        // so a command must not contain a line end.
        const std::string textFile = s_folder + "/each.txt", cases = s_folder + "/each.cases",
                          script = s_folder + "/each.vim", out = s_folder + "/each.out";
        WriteFile(textFile, text);
        std::string list;
        for (const std::string& c : commands) list += c + "\n";
        WriteFile(cases, list);
        std::remove(out.c_str());
        // The text is put back before the mark, because deleting the old lines deletes their marks
        // too. A record is the cursor line, a count with the register's pieces, then a count with
        // the buffer's lines; the counts keep empty lines from being lost. A buffer of one empty
        // line is written as no lines. Under "silent!" Vim swaps the ends of a backward range such
        // as 5,3 instead of refusing it.
        WriteFile(script,
                  "let s:text = readfile('" + textFile + "')\n"
                  "let s:out = []\n"
                  "for s:c in readfile('" + cases + "')\n"
                  "  silent! %d _\n"
                  "  call setline(1, s:text)\n"
                  "  exe '" + std::to_string(markA) + "mark a'\n"
                  "  exe '" + std::to_string(cursor) + "'\n"
                  "  call setreg('\"', '')\n"
                  "  exe 'silent! ' . s:c\n"
                  "  let s:reg = split(getreg('\"'), \"\\n\", 1)\n"
                  "  let s:buf = (line('$') == 1 && getline(1) == '') ? [] : getline(1, '$')\n"
                  "  call extend(s:out, [line('.'), len(s:reg)] + s:reg + [len(s:buf)] + s:buf)\n"
                  "endfor\n"
                  "call writefile(s:out, '" + out + "')\n"
                  "qa!\n");
        RunProcess({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "-c", "source " + script},
                   EnvironmentWithout({}));
        std::vector<std::string> lines;
        const std::string all = ReadFile(out);
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t nl = all.find('\n', at);
            lines.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
        std::vector<VimResult> results;
        std::size_t i = 0;
        // Takes the next n lines and moves i past them, with `between` put between two lines but
        // not after the last. The pieces "line2" and "" of a linewise register thus become
        // "line2\n" again. It stops at the end of the output if the record is cut short.
        auto take = [&](std::size_t n, const char* between) {
            std::string joined;
            for (std::size_t k = 0; k < n && i < lines.size(); ++k, ++i) joined += (k ? between : "") + lines[i];
            return joined;
        };
        // For ":3d" on Numbered(12) the record reads 3, 2, "line3 pat", "", 11 and then the eleven
        // remaining lines. The buffer lines get a line end one by one, so a buffer emptied by the
        // command gives an empty text, as Text() does.
        while (i + 1 < lines.size()) {
            VimResult r;
            r.cursorLine = std::atoi(lines[i++].c_str());
            r.registerA = take(static_cast<std::size_t>(std::atoi(lines[i++].c_str())), "\n");
            const std::size_t n = static_cast<std::size_t>(std::atoi(lines[i++].c_str()));
            for (std::size_t k = 0; k < n && i < lines.size(); ++k) r.text += lines[i++] + "\n";
            results.push_back(r);
        }
        return results;
    }

    // Taken anew in SetUp. A test that brings another window to the front has to fetch it again
    // before it goes on.
    CZukaView* m_view = nullptr;
    static inline std::string s_folder;
    static inline bool s_started = false;
};

// The option fields :set changes, kept and put back around a test that changes many of them.
struct SavedOptions {
    explicit SavedOptions(const CAppOptions& o)
        : find(o.findOptions), edit(o.editOptions), vi(o.viOptions), fill(o.fillCoulmn), grepDir(o.grepDir),
          tags(o.tagsFiles) {}
    // Nothing calls this by itself, so a test that changes these fields must call it at its end.
    // SetUp resets the edit and vi words, but not the find options, the fill column, the grep
    // folder or the tags.
    void Restore(CAppOptions& o) const {
        o.findOptions = find;
        o.editOptions = edit;
        o.viOptions = vi;
        o.fillCoulmn = fill;
        o.grepDir = grepDir;
        o.tagsFiles = tags;
        // The split list is derived from tagsFiles, so it has to be built again once the old
        // string is back.
        o.SplitTagsFiles();
    }
    DWORD find, edit, vi;
    BYTE fill;
    std::string grepDir, tags;
};

std::string Numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line" + std::to_string(i) + (i % 3 == 0 ? " pat" : "") + "\n";
    return text;
}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------------

TEST(ExTable, EveryPrefixFindsTheFirstRowInTableOrder) {
    // The table ends at a row without a name. The count takes in row 0, which the loops below pass
    // over by starting at g_exCommands + 1.
    int rows = 0;
    for (const ExCommandDef* row = g_exCommands; row->name; ++row) ++rows;
    EXPECT_EQ(rows, kExCommandRows);
    for (const ExCommandDef* row = g_exCommands + 1; row->name; ++row) {
        const std::string name = row->name;
        // The lookup reads "w>>" as the command write and leaves ">>" to its argument, as the next
        // test shows, so these rows are not found by their own names.
        if (name.find('>') != std::string::npos && name.size() > 1) continue;  // w>>, write>>
        for (std::size_t n = 1; n <= name.size(); ++n) {
            const std::string prefix = name.substr(0, n);
            // Rows whose names begin with these signs are tried with the full name alone; a
            // shorter start of such a name is not judged here.
            if (prefix == "&" || prefix[0] == '<' || prefix[0] == '>') {
                if (n != name.size()) continue;
            }
            const ExCommandDef* expected = nullptr;
            // The expected row comes from a plain search from the top, so the order of the table
            // decides what an abbreviation means. "e" is edit because no earlier row begins with
            // e; a new row put above an old one can take over its short forms, and this search
            // would follow the change without failing.
            for (const ExCommandDef* r = g_exCommands + 1; r->name && !expected; ++r)
                if (std::string(r->name).compare(0, n, prefix) == 0) expected = r;
            const char* p = prefix.c_str();
            bool bang = false;
            std::string word;
            EXPECT_EQ(LookUpExCommand(&p, &bang, &word), expected) << prefix;
        }
    }
}

// Fixes the abbreviations that users rely on, which the test above cannot do because it takes its
// answers from the table itself. The names are case-sensitive: "p" is print and "P" is PRINT.
TEST(ExTable, AbbreviationsAndSpecialWords) {
    struct Row {
        const char* line;
        const char* name;  // null: no row
        bool bang;
        const char* rest;
    };
    const std::vector<Row> rows = {
        {"e", "edit", false, ""},       {"s/a/b/", "substitute", false, "/a/b/"},
        {"se ts", "set", false, "ts"},  {"c", "cc", false, ""},
        {"l", "ls", false, ""},         {"u", "unlock", false, ""},
        {"p", "print", false, ""},      {"P", "PRINT", false, ""},
        {"t 3", "t", false, "3"},       {"ta x", "tag", false, "x"},
        {"w>>f", "write", false, ">>f"}, {"w! >>f", "write", true, ">>f"},
        {"<<", nullptr, false, ""},     {">>", nullptr, false, ""},
        {">", ">", false, ""},          {"&", "&", false, ""},
        {"& x", nullptr, false, "& x"}, {"  q!  x", "quit", true, "x"},
        {"", nullptr, false, ""},       {"zz", nullptr, false, ""},
    };
    // The lookup moves p past blanks, the name, a "!" and the blanks after it: "  q!  x" gives
    // quit with the bang and leaves "x". For a row without a name the remaining text is not
    // compared, but the bang still is.
    for (const Row& row : rows) {
        const char* p = row.line;
        bool bang = false;
        std::string word;
        const ExCommandDef* def = LookUpExCommand(&p, &bang, &word);
        if (row.name) {
            ASSERT_NE(def, nullptr) << row.line;
            EXPECT_STREQ(def->name, row.name) << row.line;
            EXPECT_STREQ(p, row.rest) << row.line;
        } else {
            EXPECT_EQ(def, nullptr) << row.line;
        }
        EXPECT_EQ(bang, row.bang) << row.line;
    }
}

TEST(ExTable, DelimitedTextsAndRegisterNames) {
    const char* p = "a\\/b/rest";
    std::string out;
    EXPECT_TRUE(ScanDelimitedText(&p, '/', &out));
    EXPECT_EQ(out, "a\\/b");
    EXPECT_STREQ(p, "rest");
    // 表 ends in 0x5C, which is its trail byte, not an escape.
    p = "\x95\x5c/x";
    EXPECT_TRUE(ScanDelimitedText(&p, '/', &out));
    EXPECT_EQ(out, "\x95\x5c");
    p = "open";
    EXPECT_FALSE(ScanDelimitedText(&p, '/', &out));
    // The number is the register's index in yankText: a is 1, so c is 3, and index 0 is the
    // unnamed register. A capital letter names the same register and asks for appending. A
    // character that is no letter gives 0.
    bool append = false;
    EXPECT_EQ(ParseRegisterName("c", &append), 3);
    EXPECT_FALSE(append);
    EXPECT_EQ(ParseRegisterName("C", &append), 3);
    EXPECT_TRUE(append);
    EXPECT_EQ(ParseRegisterName("1", &append), 0);
}

// Each line carries an argument that makes no sense. If a command read its argument before asking
// whether the document may be edited, another message would show up in place of kDocNoEdit.
TEST_F(ExTest, EveryEditingRowIsRefusedOnAProtectedDocumentBeforeItsArgument) {
    Load("a\nb\n");
    m_view->GetDocument()->m_file.m_protect = 0x2;
    // The protection bit does not forbid editing alone; it does so together with this option. The
    // assertion below makes sure that both are in force before the rows are tried.
    theApp.m_pOptions->editOptions |= kEditOptionReadOnlyNoEdit;
    ASSERT_FALSE(m_view->CanEdit());
    for (const ExCommandDef* row = g_exCommands + 1; row->name; ++row) {
        if (!(row->flags & kExEdits) || std::string(row->name).find(">>") != std::string::npos) continue;
        // "&" goes without an argument because "& x" matches no row and would give the message for
        // an unknown command. The literal is split after \x01 since b, a and d are hex digits and
        // would be read as part of the escape.
        const std::string line = row->name[0] == '&' ? "&" : std::string(row->name) + " \x01" "bad";
        EXPECT_EQ(Run(line), ExExit::kError) << row->name;
        EXPECT_EQ(Status(), exmsg::kDocNoEdit) << row->name;
    }
    EXPECT_EQ(Text(), "a\nb\n");
}

// ---- Ranges against Vim -------------------------------------------------------------------------------

// Addresses built from every kind of term with and without an offset, and ranges of two of them
// joined by ',' or ';' (a fixed sample of all pairs), run as ":{range}d".
std::vector<std::string> GeneratedAddresses() {
    std::vector<std::string> out;
    for (const char* term : {"", ".", "$", "4", "'a", "/pat/", "?pat?", "0"})
        for (const char* offset : {"", "+2", "-1", "+", "--", "+0"})
            if (*term || *offset) out.push_back(std::string(term) + offset);
    return out;
}

// Where zuka's rules part from Vim's, the row states them: line 0 is refused by every line command
// but read ("行番号が不正です．"), where Vim takes line 1; the range check counts the empty row after the
// final line end, so an end there reaches the last line, where Vim refuses; and a range that fails
// leaves the cursor where it was, where Vim has moved it to an address that came before a ';'. After a
// deletion that took the last line the cursor stands on the new last line, as Vim's does.
TEST_F(ExTest, RangesDeleteAsVimDeletes) {
    const std::string text = Numbered(12);
    // The cursor, the mark and the nearest matches lie on different lines: the cursor on 5, mark a
    // on 8, /pat/ on 6, ?pat? on 3 and the plain number on 4. A term that is mistaken for another
    // therefore deletes the wrong line and shows up.
    constexpr int kLines = 12, kCursor = 5, kMarkA = 8;
    std::vector<std::string> ranges = {
        "",        ".",      "$",       "3",      "'a",       "/pat/",   "?pat?",  "+2",     "-2",
        "%",       "2,5",    "3;+2",    ".,+2",   "/line7/,$", "'a,.",   "1,",     ",5",     "$-3,$",
        ".+1",     "/pat/+1", "?line2?-1", "++",  "--",      "'a;+1",   "2;/pat/", "1,$",    ".,'a",
        "5,3",     "'a,2",    "$;-4",
    };
    const std::vector<std::string> addresses = GeneratedAddresses();
    for (const std::string& a : addresses) ranges.push_back(a);
    std::mt19937 pick(21);  // the same sample every run
    // The standard fixes the numbers mt19937 gives for a seed, and the plain remainder avoids the
    // distributions, which may differ between libraries. The two picks are statements of their
    // own, so their order is fixed too.
    for (int n = 0; n < 150; ++n) {
        const std::string& a = addresses[pick() % addresses.size()];
        const std::string& b = addresses[pick() % addresses.size()];
        ranges.push_back(a + (pick() % 2 ? "," : ";") + b);
    }
    // The range as zuka reads it decides which rule judges the row; Vim runs the row itself, or the
    // range with its end on "$" where the end is the empty row.
    enum class Rule { kVim, kLineZero, kEndOnEmptyRow };
    std::vector<Rule> rules;
    std::vector<std::string> commands;
    for (const std::string& range : ranges) {
        Load(text, kCursor - 1);
        // Slot 1 is mark a, counted like the registers, and a mark's line counts from 0. It is set
        // again after each Load because Load clears the marks.
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{kMarkA - 1, 0});
        int first = 0, last = 0;
        bool error = false;
        const char* p = range.c_str();
        Rule rule = Rule::kVim;
        std::string vimCommand = range + "d";
        // ParseExRange is given the current line and the line count, both 1-based, and moves p
        // past the range. A range it refuses keeps the rule kVim, since Vim is expected to refuse
        // it as well and leave the text alone.
        if (range != "%" && m_view->ParseExRange(&error, &p, &first, &last, kCursor, kLines) && !error) {
            if (first <= 0 || last <= 0) {
                rule = Rule::kLineZero;
            } else if (std::max(first, last) == kLines + 1) {
                // For "4,$+" the parse gives 4 and 13, one past the twelve lines. Vim would refuse
                // that, so it is given "4,$d" instead, which deletes what zuka is expected to
                // delete.
                rule = Rule::kEndOnEmptyRow;
                vimCommand = std::to_string(std::min(first, last)) + ",$d";
            }
        }
        rules.push_back(rule);
        commands.push_back(vimCommand);
    }
    const std::vector<VimResult> vim = RunVimEach(text, kCursor, kMarkA, commands);
    // Results and ranges are paired by index, so a single missing record would judge the later
    // ranges by the wrong answers.
    ASSERT_EQ(vim.size(), commands.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::string line = ranges[i] + "d";
        Load(text, kCursor - 1);
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{kMarkA - 1, 0});
        // RunVimEach empties the unnamed register before each command; without the same here, a
        // range that fails would show the lines of the deletion before it.
        theApp.m_settings.yankText[0].clear();
        const ExExit exit = Run(line);
        if (rules[i] == Rule::kLineZero) {
            EXPECT_EQ(exit, ExExit::kError) << ":" << line;
            EXPECT_EQ(Status(), exmsg::kBadLineRange) << ":" << line;
            EXPECT_EQ(Text(), text) << ":" << line;
            EXPECT_EQ(m_view->ExCurrentLine(), kCursor) << ":" << line;
            EXPECT_EQ(theApp.m_settings.yankText[0], "") << ":" << line;
            continue;
        }
        EXPECT_EQ(Text(), vim[i].text) << ":" << line;
        EXPECT_EQ(theApp.m_settings.yankText[0], vim[i].registerA) << ":" << line;
        // A failing range leaves the cursor where it was; Vim has moved it to the address before a ';'.
        const bool failed = vim[i].text == text && vim[i].registerA.empty();
        const int cursor = failed ? kCursor : vim[i].cursorLine;
        EXPECT_EQ(m_view->ExCurrentLine(), cursor) << ":" << line;
    }
}

// A bare address goes to its line as Vim goes there; one before the first line goes to line 1, where
// Vim refuses it (the jump takes the nearest line).
TEST_F(ExTest, BareAddressesMoveTheCursorAsVimDoes) {
    const std::string text = Numbered(12);
    std::vector<std::string> ranges = {"3", "$", "'a", "/pat/", "?pat?", "+2", "-2", "/line1/", "1"};
    for (const std::string& a : GeneratedAddresses()) ranges.push_back(a);
    const std::vector<VimResult> vim = RunVimEach(text, 5, 8, ranges);
    ASSERT_EQ(vim.size(), ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        Load(text, 4);
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{7, 0});
        int first = 0, last = 0;
        bool error = false;
        const char* p = ranges[i].c_str();
        const bool beforeFirst = m_view->ParseExRange(&error, &p, &first, &last, 5, 12) && !error && first < 0;
        // Loaded again so that nothing the trial parse may have done to the cursor or the marks
        // reaches the run that is judged.
        Load(text, 4);
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{7, 0});
        Run(ranges[i]);
        EXPECT_EQ(m_view->m_cursor.line + 1, beforeFirst ? 1 : vim[i].cursorLine) << ":" << ranges[i];
        EXPECT_EQ(Text(), text) << ":" << ranges[i];
    }
}

// Where Vim goes to the last address of a bare range, the cursor goes to the first (zuka's rule).
TEST_F(ExTest, BareRangesGoToTheirFirstLine) {
    const std::vector<std::pair<std::string, int>> rows = {{"5,10", 4}, {".;+3", 4}, {"10,3", 2}, {"0", 0}, {"99", 11}};
    for (const auto& [range, line] : rows) {
        Load(Numbered(12), 4);
        EXPECT_EQ(Run(range), ExExit::kSuccess) << range;
        EXPECT_EQ(m_view->m_cursor.line, line) << range;
    }
}

TEST_F(ExTest, CopyMoveYankAndPutAsVim) {
    const std::string text = Numbered(8);
    const std::vector<std::vector<std::string>> scripts = {
        {"2,3t5"}, {"3,5t0"}, {"2,3t$"}, {"4t4"},     {"2,3m0"},  {"2,3m$"},   {"6,7m1"},
        {"3,5m2"}, {"3,5m5"}, {"1m$"},   {"$m0"},     {"2,3y a", "6pu a"},     {"2y a", "3y A", "$pu a"},
        {"2,3d a", "1pu a"}, {"2d a", "2d A", "1pu a"}, {"%y a", "4pu a"},
    };
    for (const std::vector<std::string>& script : scripts) {
        Load(text, 0);
        for (const std::string& line : script) Run(line);
        const VimResult vim = RunVim(text, 1, 1, script);
        std::string shown;
        for (const std::string& line : script) shown += ":" + line + " ";
        EXPECT_EQ(Text(), vim.text) << shown;
        EXPECT_EQ(theApp.m_settings.yankText[1], vim.registerA) << shown;
    }
}

// Goes through the key handling instead of Run. The second line, after the first has been carried
// out, also shows that the view is back in a state where ":" opens a command line. Three lines are
// left by then, so "$" is index 2.
TEST_F(ExTest, TypedColonLinesReachTheInterpreter) {
    Load(Numbered(6), 0);
    Type(m_view, ":2,4d");
    Press(m_view, Qt::Key_Return);
    EXPECT_EQ(Text(), "line1\nline5\nline6 pat\n");
    Type(m_view, ":$");
    Press(m_view, Qt::Key_Return);
    EXPECT_EQ(m_view->m_cursor.line, 2);
}

// A command line holds a character Shift-JIS does not carry both ways in the escaped form of names
// (file names need it); a command whose text is no name takes it as document text does.
TEST_F(ExTest, ACommandWhoseTextIsNoNameTakesEscapedCharactersAsDocumentTextDoes) {
    Load("a b\n", 0);
    std::string accent, wave;
    ASSERT_TRUE(OsToSjis("\xc3\xa9", accent));  // é: no code
    ASSERT_TRUE(OsToSjis("\xe3\x80\x9c", wave));  // 〜: the near code 0x8160
    EXPECT_EQ(Run("s/a/" + accent + "/"), ExExit::kSuccess);
    EXPECT_EQ(Run("s/b/" + wave + "/"), ExExit::kSuccess);
    EXPECT_EQ(Text(), "? \x81\x60\n");
}

// ---- What Vim does not share ----------------------------------------------------------------------------

TEST_F(ExTest, MessagesAndExits) {
    struct Row {
        const char* line;
        ExExit exit;
        std::string status;
    };
    // The rows run on six lines with the cursor on the first. Numbers too large for an int must be
    // refused as bad ranges and not wrap round to some valid line. A copy into its own range,
    // "3,5t4", is an error here although Vim allows it, while a backward range such as "5,3d" is
    // accepted. kReport marks a line that worked and has something to tell.
    const std::vector<Row> rows = {
        {"99999999999999d", ExExit::kError, exmsg::kBadLineRange},
        {"1,99999999999999999999d", ExExit::kError, exmsg::kBadLineRange},
        {"'zd", ExExit::kError, exmsg::kBadAddress},
        {"/nowhere/d", ExExit::kError, exmsg::kNoMatch},
        {"/open", ExExit::kError, exmsg::kBadPatternSyntax},
        {"2,3file x", ExExit::kError, exmsg::kNoAddressAllowed},
        {">>", ExExit::kError, exmsg::kBadCommand},
        {"zz", ExExit::kError, exmsg::kBadCommand},
        // ファイル名が取得できませんでした。: no folder comparison listing here
        {"tdiff", ExExit::kError, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
        {"build", ExExit::kError, kNoIdeRunningMessage},  // no IDE runs here
        {"2y", ExExit::kReport, "1 line yanked."},
        {"1,2y", ExExit::kReport, "2 lines yanked."},
        {"2y A", ExExit::kReport, "appended 1 line to the yank buffer."},
        {"3,5m4", ExExit::kError, exmsg::kBadLine},
        {"3,5t4", ExExit::kError, exmsg::kBadLine},
        {"2m", ExExit::kError, exmsg::kBadLine},
        {"k 1", ExExit::kError, "a-z \x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
        {"3k A", ExExit::kReport, "marked as 'a'."},
        {"1,2r x", ExExit::kError, exmsg::kBadLine},
        {"bsort", ExExit::kError, "usage:  b[r]sort \x83\x75\x83\x8d\x83\x62\x83\x4e\x8a\x4a\x8e\x6e\x95\xb6\x8e\x9a\x97\xf1"},
        {"   ", ExExit::kSuccess, ""},
        {"5,3d", ExExit::kSuccess, ""},
    };
    // Some rows change the text or set a mark, so each starts from a fresh load.
    for (const Row& row : rows) {
        Load(Numbered(6), 0);
        EXPECT_EQ(Run(row.line), row.exit) << row.line;
        EXPECT_EQ(Status(), row.status) << row.line;
    }
    // 3k A set mark a on line 3; 'a finds it in upper and lower case.
    Load(Numbered(6), 0);
    Run("3k A");
    Run("'A");
    EXPECT_EQ(m_view->m_cursor.line, 2);
}

TEST_F(ExTest, ReadInsertsAFileAtTheLineAndBeforeTheFirst) {
    const std::string file = s_folder + "/insert.txt";
    WriteFile(file, "new1\nnew2\n");
    struct Row {
        const char* line;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"0r ", "new1\nnew2\na\nb\nc\n"},
        {"2r ", "a\nb\nnew1\nnew2\nc\n"},
        {"$r ", "a\nb\nc\nnew1\nnew2\n"},
        {"r ", "a\nnew1\nnew2\nb\nc\n"},
    };
    for (const Row& row : rows) {
        Load("a\nb\nc\n", 0);
        EXPECT_EQ(Run(row.line + file), ExExit::kSuccess) << row.line;
        EXPECT_EQ(Text(), row.expected) << row.line;
    }
}

// The sorts take their column as the place in each line where the key starts, counted from 1 (0 and
// below: the line start); GNU sort judges, stable, in byte order, over the whole line as one field.
TEST_F(ExTest, SortColumnsAndDirectionsAsGnuSort) {
    // Keys that tie from some columns on, lines shorter than a column, blanks and Shift-JIS bytes.
    const std::string text = "b3 zeta\nA1 beta\nc2 alpha\nb\na3 zeta\n\x93\xfa1 gamma\nB2  beta\nc1 alpha\n";
    const std::string file = s_folder + "/sort.txt";
    WriteFile(file, text);
    struct Case {
        std::string command;
        std::vector<std::string> sortArgs;  // GNU sort's options for the same order
        int first = 1, last = 8;            // the range, 1-based
    };
    const std::vector<Case> cases = {
        {"%sort", {}},
        {"%sort 0", {}},
        {"%sort -3", {}},
        {"%sort 1", {"-k1.1"}},
        {"%sort 2", {"-k1.2"}},
        {"%sort 4", {"-k1.4"}},
        {"%sort 40", {"-k1.40"}},
        {"%rsort", {"-r"}},
        {"%rsort 2", {"-r", "-k1.2"}},
        {"3,6sort 2", {"-k1.2"}, 3, 6},
        {"2,7rsort", {"-r"}, 2, 7},
    };
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl + 1 - at));
        at = nl + 1;
    }
    for (const Case& c : cases) {
        Load(text, 0);
        EXPECT_EQ(Run(c.command), ExExit::kSuccess) << c.command;
        // GNU sort gets the lines of the range alone. The expected text is put together from the
        // untouched lines before it, the sorted ones and the untouched lines after it, so a sort
        // that reaches outside its range fails too.
        std::string range;
        for (int i = c.first; i <= c.last; ++i) range += lines[static_cast<std::size_t>(i - 1)];
        WriteFile(file, range);
        // The separator \x01 does not occur in the text, so the whole line is field 1 and -k1.2
        // counts from the start of the line. -s turns off sort's final comparison of whole lines,
        // which would otherwise order lines with equal keys.
        std::vector<std::string> argv = {"sort", "-s", "-t", "\x01"};
        argv.insert(argv.end(), c.sortArgs.begin(), c.sortArgs.end());
        argv.push_back(file);
        // LC_ALL=C makes sort compare bytes. Under a language locale it would follow that
        // language's rules, and Shift-JIS bytes might not even be valid characters.
        std::vector<std::string> env = EnvironmentWithout({"LANG", "LANGUAGE"});
        env.push_back("LC_ALL=C");
        const ProcessResult sorted = RunProcess(argv, env);
        ASSERT_EQ(sorted.status, 0) << sorted.output;
        std::string expected;
        for (int i = 1; i < c.first; ++i) expected += lines[static_cast<std::size_t>(i - 1)];
        expected += sorted.output;
        for (int i = c.last + 1; i <= static_cast<int>(lines.size()); ++i) expected += lines[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(Text(), expected) << c.command;
    }
}

TEST_F(ExTest, PrintCopiesLinesToTheOutputWindow) {
    Load("alpha\nbeta\ngamma\n", 0);
    CZukaView* source = m_view;
    Run("2,3PRINT");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    std::string shown;
    CZukaDoc* doc = output->GetDocument();
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) shown += doc->m_lines.GetLineText(i);
    std::erase(shown, '\r');
    // Searched for rather than compared as a whole, because the output window keeps text from
    // earlier commands. The numbers in brackets are the lines of the source document, counted from
    // 1.
    EXPECT_NE(shown.find("(2):beta\n(3):gamma\n"), std::string::npos) << shown;
    // The test's own frame is brought to the front before the view is fetched, so that m_view does
    // not end up as the view of the output window.
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
}

// ---- :set ------------------------------------------------------------------------------------------

TEST_F(ExTest, SetOptionsChangeTheRecordsTheyName) {
    Load("a\n");
    CAppOptions& options = *theApp.m_pOptions;
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    // Starts from a value other than SetUp's 8, so that the display below and the change back to 8
    // both show something.
    type->tabStop = 4;
    EXPECT_EQ(Run("set ts"), ExExit::kReport);
    EXPECT_EQ(Status(), "  ts=4");
    EXPECT_EQ(Run("set tabstop=8"), ExExit::kSuccess);
    EXPECT_EQ(type->tabStop, 8);
    struct ErrorRow {
        const char* line;
        std::string status;
    };
    const std::string badArgument = "set \x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";
    // An unknown name, a "no" before an option that takes a value and a word left over after a
    // flag share one message, while a value that is refused has a message belonging to its option.
    const std::vector<ErrorRow> errors = {
        {"set tabstop=3", "tabstop \x82\xcd 2, 4, 8 \x82\xcc\x82\xdd\x97L\x8c\xf8\x82\xc5\x82\xb7\x81\x42"},
        {"set nots", badArgument},
        {"set ai x", badArgument},
        {"set bogus", badArgument},
        {"set ll=0", "\x92l\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42"},
        {"set EOL=XX", ":set EOL=(CRLF|CR|LF|CRCRLF)"},
        {"set charcode=XX", ":set charcode=(SJIS|JIS|EUC|UTF-8|UTF-16)"},
        {"set type=a.b", "\x83^\x83\x43\x83v\x96\xbc\x82\xc9\x95s\x90\xb3\x82\xc8\x95\xb6\x8e\x9a\x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"},
        {"set ~x/y=/", "\x83^\x83\x43\x83v\x96\xbc\x82\xc9\x95s\x90\xb3\x82\xc8\x95\xb6\x8e\x9a\x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"},
        {"set ~x=/no/such/folder", "'/no/such/folder' \x82\xcd\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42"},
    };
    for (const ErrorRow& row : errors) {
        EXPECT_EQ(Run(row.line), ExExit::kError) << row.line;
        EXPECT_EQ(Status(), row.status) << row.line;
    }
    // Flags of each place.
    struct FlagRow {
        const char* name;
        DWORD* word;
        DWORD mask;
    };
    // The pointer names the word that holds the flag and the mask its bits. "list" has three bits,
    // so turning it on must set them all and turning it off must clear them all, which is why the
    // loop compares with the full mask and then with 0.
    const std::vector<FlagRow> flags = {
        {"ignorecase", &options.findOptions, 0x10}, {"ic", &options.findOptions, 0x10},
        {"vs", &options.findOptions, 0x200},        {"viregexp", &options.findOptions, 0x8000},
        {"iclower", &options.findOptions, 0x20000}, {"verbose", &options.viOptions, 0x400},
        {"ri", &options.viOptions, 0x4},            {"telmon", &options.viOptions, 0x80000000},
        {"sm", &options.editOptions, 0x10},         {"ai", &type->option, kTypeOptAutoIndent},
        {"ruler", &type->option, 0x1},              {"list", &type->option, 0x103000},
    };
    for (const FlagRow& row : flags) {
        EXPECT_EQ(Run(std::string("set ") + row.name), ExExit::kSuccess) << row.name;
        EXPECT_EQ(*row.word & row.mask, row.mask) << row.name;
        EXPECT_EQ(Run(std::string("set no") + row.name), ExExit::kSuccess) << row.name;
        EXPECT_EQ(*row.word & row.mask, 0u) << row.name;
    }
    // "set ro" sets just the document's protection bit. CanEdit turns false because this option is
    // on as well, so the two checks after it need both.
    options.editOptions |= kEditOptionReadOnlyNoEdit;
    Run("set ro");
    EXPECT_EQ(m_view->GetDocument()->m_file.m_protect & 0x2, 0x2);
    EXPECT_FALSE(m_view->CanEdit());
    Run("set noro");
    EXPECT_TRUE(m_view->CanEdit());
    // The field is a single byte, so 300 is kept as 44.
    Run("set fc=300");
    EXPECT_EQ(options.fillCoulmn, 300 % 256);
    Run("set nobeep");
    EXPECT_EQ(theApp.m_bBeep, 0);
    Run("set beep");
    EXPECT_EQ(theApp.m_bBeep, 1);
    // Setting a line length also turns layout on and ends wrapping at the window's width;
    // otherwise the new length would have no effect.
    Run("set ll=60");
    EXPECT_EQ(type->lineLength, 60u);
    EXPECT_TRUE(type->option & kTypeOptLayout);
    EXPECT_FALSE(type->option & kTypeOptWrapAtWindow);
    type->option &= ~kTypeOptLayout;
    Run("set grepdir=/tmp/g");
    EXPECT_EQ(options.grepDir, "/tmp/g");
    Run("set ~=" + s_folder);
    EXPECT_EQ(options.homeDir, s_folder);
}

// Every row of the option table in each of its forms: a flag on, off, and refused with "?", a value
// or a blank after it; a value set, shown bare and with "?" under the row's own name, and refused with
// "no", a blank after the name or a value its record cannot take. A refusal leaves the record alone.
TEST_F(ExTest, EveryOptionRowInEveryForm) {
    Load("a\n");
    CAppOptions& options = *theApp.m_pOptions;
    CZukaDoc* doc = m_view->GetDocument();
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    // The "type" row of the table moves the view to another type record, so the name of the first
    // one is kept as the way back.
    const std::string typeName = type->GetName();
    const SavedOptions savedOptions(options);
    const DWORD savedTypeOption = type->option;
    const BYTE savedTab = type->tabStop;
    const DWORD savedLength = type->lineLength;
    const std::uint8_t savedCode = doc->m_file.m_charCode, savedEnd = doc->m_file.m_lineEnd;
    const BYTE savedBeep = theApp.m_bBeep;
    const bool savedMmcp = theApp.m_settings.mmcp;
    const std::string badArgument = "set \x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";
    const std::string badValue = "\x92l\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";  // 値が不正です。
    // Reads m_pTypeProp at the moment of the check rather than keeping the pointer, since "set
    // type" can put another record in its place while the loop runs. The words used by `bits`
    // belong to the application's options and stay where they are.
    auto typeBits = [this](DWORD mask) { return [this, mask] { return (m_view->m_pTypeProp->option & mask) == mask; }; };
    auto bits = [](DWORD* word, DWORD mask) { return [word, mask] { return (*word & mask) == mask; }; };
    // A flag's state in its record, for each name of the table.
    const std::map<std::string, std::function<bool()>> flags = {
        {"number", typeBits(0x2)},          {"nu", typeBits(0x2)},
        {"logicalnumber", typeBits(0x400000)}, {"lnu", typeBits(0x400000)}, {"logicalnu", typeBits(0x400000)},
        {"layout", typeBits(0x10000)},      {"la", typeBits(0x10000)},
        {"list", typeBits(0x103000)},       {"autoindent", typeBits(0x8)}, {"ai", typeBits(0x8)},
        {"autolength", typeBits(0x80)},     {"al", typeBits(0x80)},
        {"ruler", typeBits(0x1)},           {"ru", typeBits(0x1)},
        {"showmatch", bits(&options.editOptions, 0x10)}, {"sm", bits(&options.editOptions, 0x10)},
        {"ignorecase", bits(&options.findOptions, 0x10)}, {"ic", bits(&options.findOptions, 0x10)},
        {"iclower", bits(&options.findOptions, 0x20000)}, {"icl", bits(&options.findOptions, 0x20000)},
        {"verbose", bits(&options.viOptions, 0x400)},
        {"verbosesubst", bits(&options.findOptions, 0x200)}, {"vs", bits(&options.findOptions, 0x200)},
        {"readonly", [doc] { return (doc->m_file.m_protect & 0x2) != 0; }},
        {"ro", [doc] { return (doc->m_file.m_protect & 0x2) != 0; }},
        {"restoreime", bits(&options.viOptions, 0x4)}, {"ri", bits(&options.viOptions, 0x4)},
        {"telmon", bits(&options.viOptions, 0x80000000)},
        {"viregexp", bits(&options.findOptions, 0x8000)}, {"vr", bits(&options.findOptions, 0x8000)},
        {"beep", [] { return theApp.m_bBeep != 0; }},
        {"mmcp", [] { return theApp.m_settings.mmcp; }},
    };
    struct Valued {
        // `value` and `shown` differ where the option changes what it is given, as with the type,
        // set as TEXT and shown as text. `record` is compared before and after a refusal, so its
        // form does not matter as long as it changes with the record. An empty `bad` means that no
        // value is tried as a refused one.
        std::string value, shown;              // set as this, then shown as that
        std::function<std::string()> record;   // the record's own state, as shown
        std::string bad, badMessage;           // a value refused, and its message
    };
    auto number = [](auto get) { return [get] { return std::to_string(get()); }; };
    const Valued charcode{"EUC", "EUC", [doc] { return std::to_string(doc->m_file.m_charCode); }, "UTF8",
                          ":set charcode=(SJIS|JIS|EUC|UTF-8|UTF-16)"};
    const Valued tabstop{"4", "4", number([this] { return m_view->m_pTypeProp->tabStop; }), "3",
                         "tabstop \x82\xcd 2, 4, 8 \x82\xcc\x82\xdd\x97L\x8c\xf8\x82\xc5\x82\xb7\x81\x42"};
    const Valued linelen{"72", "72", number([this] { return m_view->m_pTypeProp->lineLength; }), "0", badValue};
    const Valued fillcolumn{"66", "66", number([&options] { return options.fillCoulmn; }), "0", badValue};
    // The names must match the option table: a row that is in neither map stops the test, so a new
    // option needs an entry here or among the flags. The blank in the grep folder shows that a
    // value runs to the end of the line, and CRLFX that a name of a line end must match as a
    // whole.
    const std::map<std::string, Valued> valued = {
        {"charcode", charcode}, {"cc", charcode},
        {"EOL", {"CR", "CR", [doc] { return std::to_string(doc->m_file.m_lineEnd); }, "CRLFX", ":set EOL=(CRLF|CR|LF|CRCRLF)"}},
        {"tabstop", tabstop}, {"ts", tabstop}, {"linelen", linelen}, {"ll", linelen},
        {"fillcolumn", fillcolumn}, {"fc", fillcolumn},
        {"grepdir", {"/tmp/g d", "/tmp/g d", [&options] { return options.grepDir; }, "", ""}},
        {"tags", {"/t/tags", "/t/tags", [&options] { return options.tagsFiles; }, "", ""}},
        {"type", {"TEXT", "text", [this] { return m_view->m_pTypeProp->GetName(); }, "a.b",
                  "\x83^\x83\x43\x83v\x96\xbc\x82\xc9\x95s\x90\xb3\x82\xc8\x95\xb6\x8e\x9a\x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"}},
    };
    int rows = 0;
    for (const ViSetOptionDef* row = g_viSetOptions; row->name; ++row, ++rows) {
        const std::string name = row->name;
        SCOPED_TRACE(":set " + name);
        if (name == "all") continue;  // the listing has a test of its own
        // Runs a line that has to fail with the given message, and compares the record's state
        // from before and after, so a refusal that has already stored something is caught.
        auto refused = [&](const std::string& line, const std::string& message, const std::function<std::string()>& state) {
            const std::string before = state();
            EXPECT_EQ(Run(line), ExExit::kError) << line;
            EXPECT_EQ(Status(), message) << line;
            EXPECT_EQ(state(), before) << line;
        };
        if (!(row->kind & kSetValued)) {
            const auto it = flags.find(name);
            ASSERT_NE(it, flags.end()) << "no expectation for this row";
            const std::function<bool()>& on = it->second;
            auto shown = [&on] { return std::string(on() ? "on" : "off"); };
            for (const bool wanted : {true, true, false, false}) {  // each twice: the second changes nothing
                EXPECT_EQ(Run("set " + std::string(wanted ? "" : "no") + name), ExExit::kSuccess);
                EXPECT_EQ(on(), wanted);
            }
            for (const char* tail : {"?", "=1", " x"}) refused("set " + name + tail, badArgument, shown);
            refused("set no" + name + "?", badArgument, shown);
            continue;
        }
        const auto it = valued.find(name);
        ASSERT_NE(it, valued.end()) << "no expectation for this row";
        const Valued& v = it->second;
        EXPECT_EQ(Run("set " + name + "=" + v.value), ExExit::kSuccess);
        const std::string record = v.record();
        for (const char* tail : {"", "?"}) {
            EXPECT_EQ(Run("set " + name + tail), ExExit::kReport);
            EXPECT_EQ(Status(), "  " + name + "=" + v.shown);
        }
        refused("set no" + name, badArgument, v.record);
        refused("set no" + name + "=" + v.value, badArgument, v.record);
        refused("set " + name + " " + v.value, badArgument, v.record);
        if (!v.bad.empty()) refused("set " + name + "=" + v.bad, v.badMessage, v.record);
        // The refusals have compared the record around themselves; this also catches a change made
        // while the value was merely being shown.
        EXPECT_EQ(v.record(), record);
    }
    // The row "all" is counted too, since its `continue` still runs the loop's increments.
    EXPECT_EQ(rows, kSetOptionRows);
    // Back to the start document's own settings.
    Run("type=" + typeName);
    // Read again after the command has gone back to the first type, so that the saved values go
    // into the record they came from and not into the one the "type" row chose.
    type = m_view->m_pTypeProp;
    type->option = savedTypeOption;
    type->tabStop = savedTab;
    type->lineLength = savedLength;
    doc->m_file.m_charCode = savedCode;
    doc->m_file.m_lineEnd = savedEnd;
    doc->m_file.m_protect = 0;
    savedOptions.Restore(options);
    theApp.m_bBeep = savedBeep;
    theApp.m_settings.mmcp = savedMmcp;
    m_view->FitLineLengthToWindow();
}

// Type settings are shared through one record; lset gives the document a private copy to change. A
// refused value must leave the document on the shared record, without a copy it would then own,
// and a successful one must leave the shared record as it was.
TEST_F(ExTest, FailingLsetKeepsTheSharedRecord) {
    Load("a\n");
    CZukaDoc* doc = m_view->GetDocument();
    CTypeProp* shared = doc->m_pTypeProp;
    ASSERT_FALSE(doc->m_bOwnsTypeProp);
    EXPECT_EQ(Run("lset ts=3"), ExExit::kError);
    EXPECT_EQ(doc->m_pTypeProp, shared);
    EXPECT_EQ(m_view->m_pTypeProp, shared);
    EXPECT_FALSE(doc->m_bOwnsTypeProp);
    const BYTE sharedTab = shared->tabStop;
    EXPECT_EQ(Run("lset ts=2"), ExExit::kSuccess);
    EXPECT_TRUE(doc->m_bOwnsTypeProp);
    EXPECT_NE(doc->m_pTypeProp, shared);
    EXPECT_EQ(doc->m_pTypeProp->tabStop, 2);
    EXPECT_EQ(shared->tabStop, sharedTab);
    // Choosing the type by name drops the private copy. The tests after this one count on the
    // shared record, as the ASSERT at the start of this test does.
    Run("type=" + shared->GetName());  // back to the shared record
    EXPECT_EQ(doc->m_pTypeProp, shared);
}

TEST_F(ExTest, SetAllListsEveryOptionThatIsNoAlias) {
    Load("a\n");
    // Leaves one of the three bits of "list" on. The listing shows such a state as on, although
    // setting the option turns on all three.
    m_view->m_pTypeProp->option = (m_view->m_pTypeProp->option & ~0x103000) | 0x1000;
    CZukaView* source = m_view;
    Run("set all");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    std::string shown;
    CZukaDoc* doc = output->GetDocument();
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) shown += doc->m_lines.GetLineText(i);
    std::erase(shown, '\r');
    // The output window keeps what earlier commands wrote, so the last header marks the start of
    // this listing.
    const std::size_t at = shown.rfind("\n:set all\n");
    ASSERT_NE(at, std::string::npos);
    const std::string listing = shown.substr(at);
    EXPECT_NE(listing.find("\n  list\n"), std::string::npos) << listing;  // one of its bits is enough
    EXPECT_NE(listing.find("\n  tabstop=8\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("\n  ts="), std::string::npos) << listing;
    int lines = 0;
    for (const ViSetOptionDef* row = g_viSetOptions; row->name; ++row)
        if (!(row->kind & kSetAlias)) {
            // A valued option is looked for with its "=", a flag with the line end after its name.
            // The latter matches "  list" as well as "nolist", so the state of the flags does not
            // matter here.
            ++lines;
            EXPECT_NE(listing.find(std::string(row->name) + (row->kind & kSetValued ? "=" : "\n")), std::string::npos)
                << row->name;
        }
    EXPECT_EQ(lines, 26);
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();

    // With every record in a known state the listing is exactly this, in the table's order.
    CAppOptions& options = *theApp.m_pOptions;
    CTypeProp* type = m_view->m_pTypeProp;
    const SavedOptions savedOptions(options);
    const DWORD savedTypeOption = type->option;
    const BYTE savedBeep = theApp.m_bBeep;
    const bool savedMmcp = theApp.m_settings.mmcp;
    CZukaDoc* own = m_view->GetDocument();
    const std::uint8_t savedCode = own->m_file.m_charCode, savedEnd = own->m_file.m_lineEnd;
    own->m_file.m_charCode = kCharCodeEuc;
    own->m_file.m_lineEnd = kNewlineLf;
    own->m_file.m_protect = 0x2;
    // Clears the bits of all flags kept in the type record, then turns on number, one bit of list
    // and autolength. In the expected text these three appear as on and the others with "no".
    type->option = (type->option & ~(0x2 | 0x400000 | 0x10000 | 0x103000 | 0x8 | 0x80 | 0x1)) | 0x2 | 0x2000 | 0x80;
    type->tabStop = 4;
    type->lineLength = 72;
    options.grepDir = "/g d";
    options.tagsFiles = "tags1";
    options.findOptions = 0x10 | 0x8000;
    options.editOptions = 0x2 | 0x10;
    options.viOptions = kViOptionAvailable | 0x400;
    options.fillCoulmn = 66;
    theApp.m_bBeep = 0;
    theApp.m_settings.mmcp = true;
    // A bare "set" writes the same listing as "set all", under the same header.
    Run("set");
    std::string all;
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) all += doc->m_lines.GetLineText(i);
    std::erase(all, '\r');
    // Unless the window has grown, the search below would find the earlier listing again and judge
    // that one.
    ASSERT_GT(all.size(), shown.size());
    all = all.substr(all.rfind("\n:set all\n"));
    // A flag that is on has two blanks where one that is off has "no", so the names line up.
    // Reordering the option table changes this text.
    const std::string expected = "\n:set all\n  charcode=EUC\n  number\n  EOL=LF\nnologicalnumber\nnolayout\n  list\n"
                                 "noautoindent\n  autolength\nnoruler\n  showmatch\n  grepdir=/g d\n  ignorecase\n"
                                 "noiclower\n  verbose\nnoverbosesubst\n  readonly\nnorestoreime\n  tabstop=4\n"
                                 "  tags=tags1\nnotelmon\n  type=" + type->GetName() + "\n  linelen=72\n  viregexp\n"
                                 "  fillcolumn=66\nnobeep\n  mmcp\n";
    // Cut to the expected length, so text that follows the listing in the window is not judged.
    EXPECT_EQ(all.substr(0, expected.size()), expected);
    savedOptions.Restore(options);
    type->option = savedTypeOption;
    type->tabStop = 8;
    theApp.m_bBeep = savedBeep;
    theApp.m_settings.mmcp = savedMmcp;
    own->m_file.m_charCode = savedCode;
    own->m_file.m_lineEnd = savedEnd;
    own->m_file.m_protect = 0;
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
}

TEST_F(ExTest, TypeScriptsAndMappings) {
    Load("a\n");
    EXPECT_EQ(Run("type"), ExExit::kReport);
    EXPECT_EQ(Status(), "type = " + m_view->m_pTypeProp->GetName());
    EXPECT_EQ(Run("type x"), ExExit::kError);
    // An alias is stored under its extension, and an empty type removes it again, which leaves the
    // map without the entry for later tests. An empty extension is refused.
    EXPECT_EQ(Run("settype zzx=text"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_settingArray.aliases["zzx"], "text");
    EXPECT_EQ(Run("settype zzx="), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_settingArray.aliases.count("zzx"), 0u);
    EXPECT_EQ(Run("settype =x"), ExExit::kError);
    EXPECT_EQ(Status(), "usage: settype <ext>=<type>");
    // The scripts count from 1 in slots that count from 0, and the digit 0 stands for the tenth:
    // scr0 goes to index 9 and xscr2 to index 1. scr writes to the application's options, xscr to
    // the type record.
    EXPECT_EQ(Run("scr0 #dd"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_pOptions->regscrBody[9], "#dd");
    EXPECT_EQ(Run("scr3  "), ExExit::kError);
    EXPECT_EQ(Run("xscr2 job.js"), ExExit::kSuccess);
    EXPECT_EQ(m_view->m_pTypeProp->regscrBody[1], "job.js");
    theApp.m_viKeyMap.RemoveAll();
    // A map with no right side is accepted but adds nothing. The count is meaningful because the
    // map has just been emptied.
    EXPECT_EQ(Run("map ab"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_viKeyMap.Count(), 0u);
    EXPECT_EQ(Run("map ab  dd"), ExExit::kSuccess);
    CViKeyMapEntry* entry = nullptr;
    ASSERT_TRUE(theApp.m_viKeyMap.Lookup("ab", &entry));
    EXPECT_EQ(entry->rhs, "dd");
    // "a" is the beginning of "ab", which is mapped already, so after an a the two could not be
    // told apart. It is reported and not treated as an error, like the second unmap below.
    EXPECT_EQ(Run("map a x"), ExExit::kReport);
    EXPECT_EQ(Status(), "ambiguous mapping \x82\xc5\x82\xb7\x81\x42");
    EXPECT_EQ(Run("unmap ab"), ExExit::kSuccess);
    EXPECT_EQ(Run("unmap ab"), ExExit::kReport);
    EXPECT_EQ(Status(), "No such mapping.");
}

// Rows whose work lies in other parts: the file lock, the panes, the yank-register dialog, the script
// runner.
TEST_F(ExTest, LockPanesYankRegistersAndRunReachTheirWork) {
    // Run works on m_view alone, while this test moves between the views of several documents. The
    // exit starts as an error, so a command that does not set it fails the check.
    auto run = [](CZukaView* view, const char* line) {
        ExExit exit = ExExit::kError;
        int result = 0;
        view->ExecuteExCommand(line, &result, &exit);
        return exit;
    };
    WriteFile(s_folder + "/first.txt", "one\n");
    WriteFile(s_folder + "/second.txt", "two\n");
    CZukaDoc* first = theApp.OpenDocumentFile((s_folder + "/first.txt").c_str());
    CZukaDoc* second = theApp.OpenDocumentFile((s_folder + "/second.txt").c_str());
    ASSERT_TRUE(first && second);
    Pump();
    CZukaView* view = ActiveView();
    ASSERT_TRUE(view && view->GetDocument() == second);

    EXPECT_EQ(run(view, "lock"), ExExit::kSuccess);
    // The descriptor is 0 or above while the document holds its lock and negative when it does
    // not.
    EXPECT_GE(second->m_file.m_lockFd, 0);
    EXPECT_EQ(run(view, "lock"), ExExit::kError) << "a second lock is refused with its message";
    EXPECT_FALSE(Status().empty());
    EXPECT_EQ(run(view, "u"), ExExit::kSuccess) << "u is unlock";
    EXPECT_LT(second->m_file.m_lockFd, 0);

    // One pane each: the next and previous document windows.
    EXPECT_EQ(run(view, "npane"), ExExit::kSuccess);
    Pump();
    ASSERT_NE(ActiveView(), nullptr);
    // The suite's start document is open as well, so the test asks only that the window has
    // changed, not which document came next. The step back must then return to the second one.
    EXPECT_NE(ActiveView()->GetDocument(), second);
    EXPECT_EQ(run(ActiveView(), "ppane"), ExExit::kSuccess);
    Pump();
    EXPECT_EQ(ActiveView()->GetDocument(), second);

    int shown = 0;
    // Arranged before the command, because the dialog holds up the call until it is closed. The
    // cancel is posted so that the dialog's own message loop takes it, and the count shows that
    // the dialog did appear.
    WhenModal([&](CDialog* dlg) {
        ++shown;
        dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(run(view, "pyank"), ExExit::kSuccess);
    EXPECT_EQ(shown, 1);

    // A script file with its arguments, then the document's own text.
    WriteFile(s_folder + "/say.zks", "console.writeln(\"said hello\");\n");
    // The output document is looked up at each call, since it may be null until something has been
    // written.
    auto output = [] {
        std::string text;
        if (CZukaDoc* out = theApp.m_pOutputDoc)
            for (int i = 0; i < out->m_lines.GetLineCount(); ++i) text += out->m_lines.GetLineText(i);
        return text;
    };
    EXPECT_EQ(run(view, ("run " + s_folder + "/say.zks hello").c_str()), ExExit::kSuccess);
    // The script's output need not be there when the command returns, so messages are pumped until
    // the text arrives.
    EXPECT_TRUE(PumpUntil([&] { return output().find("said hello") != std::string::npos; })) << output();
    // The documents are closed below, so the test first waits until no script is running any more.
    EXPECT_TRUE(PumpUntil([] { return theApp.m_runningScripts.load() == 0; }));
    // Clearing the modified flag keeps closing from asking whether to save, which would wait for
    // an answer. Both documents are closed so that the next test finds the start document alone
    // again.
    first->SetModifiedFlag(FALSE);
    first->OnCloseDocument();
    second->SetModifiedFlag(FALSE);
    second->OnCloseDocument();
    Pump();
}
