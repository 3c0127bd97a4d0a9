// The ex interpreter through the real view of the running application: lines run with
// ExecuteExCommand and typed after ":" as a user types them; Vim judges the ranges and the line
// commands it shares, tables cover the rest.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zuka/app/app.h"
#include "zuka/app/frame_ex.h"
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

class ExTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("vi-ex");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_view = FocusView();
        ASSERT_NE(m_view, nullptr);
        theApp.m_pOptions->viOptions = kViOptionAvailable;
        theApp.m_pOptions->editOptions = 0x2;
        theApp.m_pOptions->rwxDirectory = s_folder;  // saving the settings asks for none
        if (CTypeProp* type = m_view->m_pTypeProp) {
            type->option &= ~(kTypeOptAutoIndent | kTypeOptSoftTabs | kTypeOptLayout);
            type->tabStop = 8;
        }
        theApp.m_state |= kViStateCommandMode;
        m_view->GetDocument()->m_file.m_protect = 0;
        for (std::string& reg : theApp.m_settings.yankText) reg.clear();
    }

    void Load(const std::string& text, int line = 0) {
        CZukaDoc* doc = m_view->GetDocument();
        doc->m_file.m_lineEnd = 1;
        m_view->m_cursor = TextPos{0, 0};
        const int last = m_view->m_displayLineCount - 1;
        m_view->DeleteRange(TextPos{0, 0}, TextPos{last, m_view->GetDisplayLineLengthNoEol(last)}, 0, 0);
        m_view->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        doc->m_undo.TruncateAt(0);
        m_view->m_cursor = TextPos{line, 0};
        for (int i = 0; i < CLineList::kMarkCount; ++i) doc->m_lines.SetMark(i, TextPos{-1, 0});
    }
    std::string Text() const {
        std::string out;
        CZukaDoc* doc = m_view->GetDocument();
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) out += doc->m_lines.GetLineText(i);
        std::string clean;
        for (const char c : out)
            if (c != '\r') clean.push_back(c);
        return clean;
    }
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
        std::string registerA;
    };
    static VimResult RunVim(const std::string& text, int cursor, int markA, const std::vector<std::string>& commands) {
        const std::string file = s_folder + "/vim.txt", info = s_folder + "/vim.info";
        WriteFile(file, text);
        std::remove(info.c_str());
        std::vector<std::string> argv = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es"};
        auto add = [&](const std::string& c) {
            argv.push_back("-c");
            argv.push_back(c);
        };
        add(std::to_string(markA) + "mark a");
        add(std::to_string(cursor));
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

    CZukaView* m_view = nullptr;
    static inline std::string s_folder;
    static inline bool s_started = false;
};

std::string Numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line" + std::to_string(i) + (i % 3 == 0 ? " pat" : "") + "\n";
    return text;
}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------------

TEST(ExTable, EveryPrefixFindsTheFirstRowInTableOrder) {
    int rows = 0;
    for (const ExCommandDef* row = g_exCommands; row->name; ++row) ++rows;
    EXPECT_EQ(rows, kExCommandRows);
    for (const ExCommandDef* row = g_exCommands + 1; row->name; ++row) {
        const std::string name = row->name;
        if (name.find('>') != std::string::npos && name.size() > 1) continue;  // w>>, write>>
        for (std::size_t n = 1; n <= name.size(); ++n) {
            const std::string prefix = name.substr(0, n);
            if (prefix == "&" || prefix[0] == '<' || prefix[0] == '>') {
                if (n != name.size()) continue;
            }
            const ExCommandDef* expected = nullptr;
            for (const ExCommandDef* r = g_exCommands + 1; r->name && !expected; ++r)
                if (std::string(r->name).compare(0, n, prefix) == 0) expected = r;
            const char* p = prefix.c_str();
            bool bang = false;
            std::string word;
            EXPECT_EQ(LookUpExCommand(&p, &bang, &word), expected) << prefix;
        }
    }
}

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
    bool append = false;
    EXPECT_EQ(ParseRegisterName("c", &append), 3);
    EXPECT_FALSE(append);
    EXPECT_EQ(ParseRegisterName("C", &append), 3);
    EXPECT_TRUE(append);
    EXPECT_EQ(ParseRegisterName("1", &append), 0);
}

TEST_F(ExTest, EveryEditingRowIsRefusedOnAProtectedDocumentBeforeItsArgument) {
    Load("a\nb\n");
    m_view->GetDocument()->m_file.m_protect = 0x2;
    theApp.m_pOptions->editOptions |= kEditOptionReadOnlyNoEdit;
    ASSERT_FALSE(m_view->CanEdit());
    for (const ExCommandDef* row = g_exCommands + 1; row->name; ++row) {
        if (!(row->flags & kExEdits) || std::string(row->name).find(">>") != std::string::npos) continue;
        const std::string line = row->name[0] == '&' ? "&" : std::string(row->name) + " \x01" "bad";
        EXPECT_EQ(Run(line), ExExit::kError) << row->name;
        EXPECT_EQ(Status(), exmsg::kDocNoEdit) << row->name;
    }
    EXPECT_EQ(Text(), "a\nb\n");
}

// ---- Ranges against Vim -------------------------------------------------------------------------------

TEST_F(ExTest, RangesDeleteAsVimDeletes) {
    const std::string text = Numbered(12);
    const std::vector<std::string> ranges = {
        "",        ".",      "$",       "3",      "'a",       "/pat/",   "?pat?",  "+2",     "-2",
        "%",       "2,5",    "3;+2",    ".,+2",   "/line7/,$", "'a,.",   "1,",     ",5",     "$-3,$",
        ".+1",     "/pat/+1", "?line2?-1", "++",  "--",      "'a;+1",   "2;/pat/", "1,$",    ".,'a",
    };
    for (const std::string& range : ranges) {
        Load(text, 4);
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{7, 0});
        Run(range + "d");
        const VimResult vim = RunVim(text, 5, 8, {range + "d"});
        EXPECT_EQ(Text(), vim.text) << ":" << range << "d";
    }
}

TEST_F(ExTest, BareAddressesMoveTheCursorAsVimDoes) {
    const std::string text = Numbered(12);
    const std::vector<std::string> ranges = {"3", "$", "'a", "/pat/", "?pat?", "+2", "-2", "/line1/", "1"};
    for (const std::string& range : ranges) {
        Load(text, 4);
        m_view->GetDocument()->m_lines.SetMark(1, TextPos{7, 0});
        EXPECT_EQ(Run(range), ExExit::kSuccess) << range;
        const VimResult vim = RunVim(text, 5, 8, {range});
        EXPECT_EQ(m_view->m_cursor.line + 1, vim.cursorLine) << ":" << range;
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

TEST_F(ExTest, TypedColonLinesReachTheInterpreter) {
    Load(Numbered(6), 0);
    Type(m_view, ":2,4d");
    Press(m_view, Qt::Key_Return);
    EXPECT_EQ(Text(), "line1\nline5\nline6 pat\n");
    Type(m_view, ":$");
    Press(m_view, Qt::Key_Return);
    EXPECT_EQ(m_view->m_cursor.line, 2);
}

// ---- What Vim does not share ----------------------------------------------------------------------------

TEST_F(ExTest, MessagesAndExits) {
    struct Row {
        const char* line;
        ExExit exit;
        std::string status;
    };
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
    EXPECT_NE(shown.find("(2):beta\n(3):gamma\n"), std::string::npos) << shown;
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
}

// ---- :set ------------------------------------------------------------------------------------------

TEST_F(ExTest, SetOptionsChangeTheRecordsTheyName) {
    Load("a\n");
    CAppOptions& options = *theApp.m_pOptions;
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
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
    const std::vector<ErrorRow> errors = {
        {"set tabstop=3", "tabstop \x82\xcd 2, 4, 8 \x82\xcc\x82\xdd\x97L\x8c\xf8\x82\xc5\x82\xb7\x81\x42"},
        {"set nots", badArgument},
        {"set ai x", badArgument},
        {"set bogus", badArgument},
        {"set ll=0", "\x92l\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42"},
        {"set EOL=XX", ":set EOL=(CRLF|CR|LF|CRCRLF)"},
        {"set charcode=XX", ":set charcode=(SJIS|JIS|EUC)"},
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
    options.editOptions |= kEditOptionReadOnlyNoEdit;
    Run("set ro");
    EXPECT_EQ(m_view->GetDocument()->m_file.m_protect & 0x2, 0x2);
    EXPECT_FALSE(m_view->CanEdit());
    Run("set noro");
    EXPECT_TRUE(m_view->CanEdit());
    Run("set fc=300");
    EXPECT_EQ(options.fillCoulmn, 300 % 256);
    Run("set nobeep");
    EXPECT_EQ(theApp.m_bBeep, 0);
    Run("set beep");
    EXPECT_EQ(theApp.m_bBeep, 1);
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
    Run("type=" + shared->GetName());  // back to the shared record
    EXPECT_EQ(doc->m_pTypeProp, shared);
}

TEST_F(ExTest, SetAllListsEveryOptionThatIsNoAlias) {
    Load("a\n");
    m_view->m_pTypeProp->option = (m_view->m_pTypeProp->option & ~0x103000) | 0x1000;
    CZukaView* source = m_view;
    Run("set all");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    std::string shown;
    CZukaDoc* doc = output->GetDocument();
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) shown += doc->m_lines.GetLineText(i);
    std::erase(shown, '\r');
    const std::size_t at = shown.rfind("\n:set all\n");
    ASSERT_NE(at, std::string::npos);
    const std::string listing = shown.substr(at);
    EXPECT_NE(listing.find("\n  list\n"), std::string::npos) << listing;  // one of its bits is enough
    EXPECT_NE(listing.find("\n  tabstop=8\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("\n  ts="), std::string::npos) << listing;
    int lines = 0;
    for (const ViSetOptionDef* row = g_viSetOptions; row->name; ++row)
        if (!(row->kind & kSetAlias)) {
            ++lines;
            EXPECT_NE(listing.find(std::string(row->name) + (row->kind & kSetValued ? "=" : "\n")), std::string::npos)
                << row->name;
        }
    EXPECT_EQ(lines, 26);
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
}

TEST_F(ExTest, TypeScriptsAndMappings) {
    Load("a\n");
    EXPECT_EQ(Run("type"), ExExit::kReport);
    EXPECT_EQ(Status(), "type = " + m_view->m_pTypeProp->GetName());
    EXPECT_EQ(Run("type x"), ExExit::kError);
    EXPECT_EQ(Run("settype zzx=text"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_settingArray.aliases["zzx"], "text");
    EXPECT_EQ(Run("settype zzx="), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_settingArray.aliases.count("zzx"), 0u);
    EXPECT_EQ(Run("settype =x"), ExExit::kError);
    EXPECT_EQ(Status(), "usage: settype <ext>=<type>");
    EXPECT_EQ(Run("scr0 #dd"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_pOptions->regscrBody[9], "#dd");
    EXPECT_EQ(Run("scr3  "), ExExit::kError);
    EXPECT_EQ(Run("xscr2 job.js"), ExExit::kSuccess);
    EXPECT_EQ(m_view->m_pTypeProp->regscrBody[1], "job.js");
    theApp.m_viKeyMap.RemoveAll();
    EXPECT_EQ(Run("map ab"), ExExit::kSuccess);
    EXPECT_EQ(theApp.m_viKeyMap.Count(), 0u);
    EXPECT_EQ(Run("map ab  dd"), ExExit::kSuccess);
    CViKeyMapEntry* entry = nullptr;
    ASSERT_TRUE(theApp.m_viKeyMap.Lookup("ab", &entry));
    EXPECT_EQ(entry->rhs, "dd");
    EXPECT_EQ(Run("map a x"), ExExit::kReport);
    EXPECT_EQ(Status(), "ambiguous mapping \x82\xc5\x82\xb7\x81\x42");
    EXPECT_EQ(Run("unmap ab"), ExExit::kSuccess);
    EXPECT_EQ(Run("unmap ab"), ExExit::kReport);
    EXPECT_EQ(Status(), "No such mapping.");
}

// Rows whose work lies in other parts: the file lock, the panes, the yank-register dialog, the script
// runner.
TEST_F(ExTest, LockPanesYankRegistersAndRunReachTheirWork) {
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
    EXPECT_GE(second->m_file.m_lockFd, 0);
    EXPECT_EQ(run(view, "lock"), ExExit::kError) << "a second lock is refused with its message";
    EXPECT_FALSE(Status().empty());
    EXPECT_EQ(run(view, "u"), ExExit::kSuccess) << "u is unlock";
    EXPECT_LT(second->m_file.m_lockFd, 0);

    // One pane each: the next and previous document windows.
    EXPECT_EQ(run(view, "npane"), ExExit::kSuccess);
    Pump();
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_NE(ActiveView()->GetDocument(), second);
    EXPECT_EQ(run(ActiveView(), "ppane"), ExExit::kSuccess);
    Pump();
    EXPECT_EQ(ActiveView()->GetDocument(), second);

    int shown = 0;
    WhenModal([&](CDialog* dlg) {
        ++shown;
        dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(run(view, "pyank"), ExExit::kSuccess);
    EXPECT_EQ(shown, 1);

    // A script file with its arguments, then the document's own text.
    WriteFile(s_folder + "/say.zks", "console.writeln(\"said hello\");\n");
    auto output = [] {
        std::string text;
        if (CZukaDoc* out = theApp.m_pOutputDoc)
            for (int i = 0; i < out->m_lines.GetLineCount(); ++i) text += out->m_lines.GetLineText(i);
        return text;
    };
    EXPECT_EQ(run(view, ("run " + s_folder + "/say.zks hello").c_str()), ExExit::kSuccess);
    EXPECT_TRUE(PumpUntil([&] { return output().find("said hello") != std::string::npos; })) << output();
    EXPECT_TRUE(PumpUntil([] { return theApp.m_runningScripts.load() == 0; }));
    first->SetModifiedFlag(FALSE);
    first->OnCloseDocument();
    second->SetModifiedFlag(FALSE);
    second->OnCloseDocument();
    Pump();
}
