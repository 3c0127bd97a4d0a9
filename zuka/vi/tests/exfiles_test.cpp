// Substitute and global, the file commands and the file-name macros through the real view of the
// running application. Vim judges what both editors do (:s, :g, :v on ASCII texts); real files in a
// folder of the test's own show the file commands; /bin/sh judges the macros' shell form.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/ui/input/placement.h"
#include "platform/ui/window/uitypes.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/recent_files.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/search/search.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_files.h"
#include "zuka/vi/vi.h"

using namespace apptest;

namespace {

class ExFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("vi-exfiles");
        s_startPath = s_folder + "/start.txt";
        WriteFile(s_startPath, "start\n");
        s_started = StartApp({s_startPath});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_EQ(chdir(s_folder.c_str()), 0);
        m_view = FocusView();
        ASSERT_NE(m_view, nullptr);
        theApp.m_pOptions->viOptions = kViOptionAvailable;
        theApp.m_pOptions->editOptions = 0x2;
        theApp.m_pOptions->findOptions = kFindOptionRegex;
        theApp.m_pOptions->rwxDirectory = s_folder;
        if (CTypeProp* type = m_view->m_pTypeProp) {
            type->option &= ~(kTypeOptAutoIndent | kTypeOptSoftTabs | kTypeOptLayout);
            type->tabStop = 8;
        }
        theApp.m_state |= kViStateCommandMode;
        m_view->GetDocument()->m_file.m_protect = 0;
        for (std::string& reg : theApp.m_settings.yankText) reg.clear();
        theApp.m_vi.m_viLastSubstCmd.clear();
        LastExPattern().clear();
        ExState().lastReplacement.clear();
        theApp.m_previousFile.clear();
    }
    void TearDown() override {
        // Documents a test opened go; the start document stays, unmodified.
        for (CZukaDoc* doc : theApp.Documents()) {
            if (doc == theApp.m_pOutputDoc) continue;
            doc->SetModifiedFlag(FALSE);
            if (doc->GetPathName() != s_startPath) doc->OnCloseDocument();
        }
        Pump();
    }

    void Load(const std::string& text, int line = 0) {
        CZukaDoc* doc = m_view->GetDocument();
        doc->m_file.m_lineEnd = 1;
        m_view->ClearSelection();
        m_view->m_cursor = DisplayPos{0, 0};
        const int last = m_view->m_displayLineCount - 1;
        m_view->DeleteRange(DisplayPos{0, 0}, DisplayPos{last, m_view->GetDisplayLineLengthNoEol(last)}, 0, 0);
        m_view->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        doc->m_undo.TruncateAt(0);
        m_view->m_cursor = DisplayPos{line, 0};
        doc->m_lines.AndMarkBits(0);
    }
    static std::string TextOf(CZukaDoc* doc) {
        std::string out;
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) out += doc->m_lines.GetLineText(i);
        std::erase(out, '\r');
        return out;
    }
    std::string Text() const { return TextOf(m_view->GetDocument()); }
    ExExit Run(const std::string& line, int* result = nullptr) {
        ExExit exit = ExExit::kSuccess;
        int ignored = 0;
        Frame()->m_lastStatusText.clear();
        m_view->ExecuteExCommand(line.c_str(), result ? result : &ignored, &exit);
        return exit;
    }
    std::string Status() const { return Frame()->m_lastStatusText; }
    static std::string OutputText() {
        CZukaView* output = theApp.GetOutputView();
        return output ? TextOf(output->GetDocument()) : std::string();
    }
    void BackToStart() {
        if (CZukaDoc* doc = theApp.FindDocument(s_startPath.c_str())) {
            for (CViewObserver* observer : doc->GetViews())
                if (auto* view = dynamic_cast<CZukaView*>(observer)) view->GetParentFrame()->ActivateFrame();
        }
        Pump();
        m_view = FocusView();
    }

    // Vim over the same text with the cursor on line 1: the buffer, the cursor line and register a.
    struct VimResult {
        std::string text;
        int cursorLine = 0;
        std::string registerA;
    };
    static VimResult RunVim(const std::string& text, const std::vector<std::string>& commands) {
        const std::string file = s_folder + "/vim.txt", info = s_folder + "/vim.info";
        WriteFile(file, text);
        std::remove(info.c_str());
        std::vector<std::string> argv = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es"};
        auto add = [&](const std::string& c) {
            argv.push_back("-c");
            argv.push_back(c);
        };
        add("set shiftwidth=8 tabstop=8 noexpandtab noautoindent nojoinspaces");
        add("1");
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
        if (nl != std::string::npos && lines.size() > nl + 1) r.registerA = lines.substr(nl + 1, lines.size() - nl - 2);
        return r;
    }

    CZukaView* m_view = nullptr;
    static inline std::string s_folder, s_startPath;
    static inline bool s_started = false;
};

// Texts of words, some lines with the pattern's words twice, an empty line and a last line without x.
const std::vector<std::string> kTexts = {
    "ax foo\nbar a\nxx a a x\n\nfoo bar\nlast\n",
    "a\nx\nx\nb\nx\nc\n",
    "one two one\nab ab ab\nx ab\nnone\n",
};

struct OracleCase {
    std::string zuka;  // the command lines, separated by ';' (no command here holds one)
    std::string vim;   // Vim's lines for the same work; empty: the same lines
    DWORD findOptions = kFindOptionRegex;
    bool sameCursor = true;  // false where the cursor follows a rule of zuka's own (named in the row)
};

std::vector<std::string> Lines(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = joined.find(';', start);
        out.push_back(joined.substr(start, semi - start));
        if (semi == std::string::npos) return out;
        start = semi + 1;
    }
}

constexpr DWORD kEscapes = kFindOptionRegex | kFindOptionReplaceEscapes | kFindOptionViGroups;

// The fuzz tests' choices, the same on every run unless ZUKA_EX_FUZZ_SEED names another seed.
class FuzzChoices {
public:
    FuzzChoices() {
        const char* env = std::getenv("ZUKA_EX_FUZZ_SEED");
        seed = env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 5u;
        m_rng.seed(seed);
    }
    unsigned seed;
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    std::string OneOf(std::initializer_list<const char*> items) {
        return items.begin()[Pick(static_cast<int>(items.size()))];
    }

private:
    std::mt19937 m_rng;
};

}  // namespace

// ---- Substitute and global against Vim -----------------------------------------------------------------

TEST_F(ExFilesTest, SubstituteAndGlobalAgreeWithVim) {
    const std::vector<OracleCase> cases = {
        {"%s/a/b/", ""},
        {"%s/a/b/g", ""},
        {"2,3s/a/-/g", ""},
        {"%s/a//g", ""},
        {"%s/ab/[&]/g", "", kEscapes},
        {"%s/\\(a\\)\\(b\\)/\\2\\1/g", "", kEscapes},
        {"3;s/a/X/g", ""},
        {"%s/a/b/;&", "%s/a/b/;%&"},              // "&" runs the stored line, range included
        {"1s/a/b/;2;sg", "1s/a/b/;2;&g"},         // sg: the last substitution again with g
        {"%s/a/x/;%s//y/g", ""},                  // an empty pattern is the last one
        {"g/x/d", ""},
        {"v/x/d", ""},
        {"g!/x/d", ""},
        {"g/x/s/a/b/", "", kFindOptionRegex, false},  // the one substitution leaves the cursor at its last replacement, or where it was
        {"g/x/s/a/b/g", "", kFindOptionRegex, false},
        {"v/x/s/a/-/g", "", kFindOptionRegex, false},
        {"g/x/m0", "", kFindOptionRegex, false},  // move and copy leave the cursor after the text they put
        {"g/x/t$", "", kFindOptionRegex, false},
        {"g/x/>", ""},
        {"g/x/>;g/x/<", ""},
        {"g/x/j", ""},
        {"g/x/y A", ""},
        {"2,4g/a/d", ""},
    };
    // The fixed texts, then texts made of the patterns' words in a seeded order (the same every run).
    std::vector<std::string> texts = kTexts;
    std::mt19937 pick(21);
    const char* const words[] = {"a", "x", "ab", "b", "foo", "xx", "bar"};
    for (int t = 0; t < 3; ++t) {
        std::string text;
        for (int line = 0, lines = 5 + static_cast<int>(pick() % 5); line < lines; ++line) {
            for (int w = 0, n = static_cast<int>(pick() % 5); w < n; ++w)
                text += std::string(w ? " " : "") + words[pick() % std::size(words)];
            text += "\n";
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        for (const OracleCase& c : cases) {
            theApp.m_pOptions->findOptions = c.findOptions;
            Load(text, 0);
            for (std::string& reg : theApp.m_settings.yankText) reg.clear();
            const std::vector<std::string> zukaLines = Lines(c.zuka);
            const std::vector<std::string> vimLines = Lines(c.vim.empty() ? c.zuka : c.vim);
            for (const std::string& line : zukaLines) Run(line);
            const VimResult vim = RunVim(text, vimLines);
            EXPECT_EQ(Text(), vim.text) << "text: " << text << " command: " << c.zuka;
            EXPECT_EQ(theApp.m_settings.yankText[1], vim.registerA) << "text: " << text << " command: " << c.zuka;
            if (c.sameCursor)
                EXPECT_EQ(m_view->ExCurrentLine(), vim.cursorLine) << "text: " << text << " command: " << c.zuka;
        }
    }
    theApp.m_pOptions->findOptions = kFindOptionRegex;
}

// The printed lines of g/x/p are the lines GNU grep finds.
TEST_F(ExFilesTest, GlobalPrintListsTheLinesGrepFinds) {
    const std::string text = "ax foo\nbar a\nxx a a x\n\nfoo bar\nlast x\n";
    WriteFile(s_folder + "/grep.txt", text);
    Load(text, 0);
    CZukaView* source = m_view;
    const std::string before = OutputText();
    EXPECT_EQ(Run("g/x/p"), ExExit::kSuccess);
    const ProcessResult grep = RunProcess({"grep", "x", s_folder + "/grep.txt"}, EnvironmentWithout({}));
    ASSERT_EQ(grep.status, 0);
    const std::string shown = OutputText();
    ASSERT_GE(shown.size(), before.size());
    EXPECT_EQ(shown.substr(before.size()), grep.output);
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
}

// The lines :g and :v print are the lines Vim prints in its silent mode (which shows an empty line as
// one blank).
TEST_F(ExFilesTest, GlobalPrintShowsTheLinesVimPrints) {
    const std::string text = "ax foo\nbar a\nxx a a x\n\nfoo bar\nlast x\nfoo\n";
    const std::string file = s_folder + "/gprint.txt";
    WriteFile(file, text);
    for (const char* command : {"g/x/p", "v/x/p", "g!/a/p", "2,5g/a/p", "g/^foo/p", "g/x$/p", "v/./p", "g/zzz/p"}) {
        Load(text, 0);
        CZukaView* source = m_view;
        const std::string before = OutputText();
        Run(command);
        const std::string shown = OutputText();
        ASSERT_GE(shown.size(), before.size()) << command;
        const ProcessResult vim = RunProcess({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "-c", command,
                                              "-c", "q!", file}, EnvironmentWithout({}));
        std::string printed = vim.output;
        for (std::size_t at = 0; (at = printed.find(" \n", at)) != std::string::npos;)
            if (at == 0 || printed[at - 1] == '\n') printed.erase(at, 1);
            else at += 2;
        // Vim's "Pattern not found" for a loop without lines; the Output window gets nothing.
        if (printed.find("Pattern not found") != std::string::npos) printed.clear();
        EXPECT_EQ(shown.substr(before.size()), printed) << command;
        source->GetParentFrame()->ActivateFrame();
        m_view = FocusView();
    }
}

// ---- What Vim does not share ---------------------------------------------------------------------------

TEST_F(ExFilesTest, SubstituteFlagsCountsAndSpecialPatterns) {
    struct Case {
        std::string text, command, expected;
        DWORD findOptions = kFindOptionRegex;
    };
    const std::vector<Case> cases = {
        {"aaa\n", "s/a/b/", "baa\n"},
        {"aaa\n", "s/a/b/g", "bbb\n"},
        {"aaa\n", "s/a/b/2", "aba\n"},
        {"aaa\n", "s/a/b/2g", "abb\n"},
        {"aaa\n", "s/a/b/12", "aaa\n"},  // two count digits: a syntax error
        {"aaa\n", "s/a/b", "baa\n"},     // the closing delimiter may be left out
        {"a\nb\n", "%s/^/> /", "> a\n> b\n"},
        {"a\nb\n", "%s/$/;/", "a;\nb;\n"},
        {"a,b\n", "s/,/\\n/", "a\nb\n", kFindOptionRegex | kFindOptionReplaceEscapes},
        {"x\n", "s/x/a\\nb\\nc/", "a\nb\nc\n", kFindOptionRegex | kFindOptionReplaceEscapes},
        // Empty matches step over a double-byte character whole: あ stays one character.
        {"\x82\xa0\x82\xa2\n", "s/x*/-/g", "-\x82\xa0-\x82\xa2-\n"},
        {"\x82\xa0\x82\xa2\n", "s/x*/-/g", "-\x82\xa0-\x82\xa2-\n", kFindOptionRegex | kFindOptionVerboseSubst},
        {"aaa\n", "s/a/b/2g", "abb\n", kFindOptionRegex | kFindOptionVerboseSubst},
    };
    for (const Case& c : cases) {
        theApp.m_pOptions->findOptions = c.findOptions;
        Load(c.text, 0);
        Run(c.command);
        EXPECT_EQ(Text(), c.expected) << c.command;
    }
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    Load("aaa\n", 0);
    EXPECT_EQ(Run("s/a/b/12"), ExExit::kError);
    EXPECT_NE(Status().find(":[x,y]s/<pat>/<rep>/[2-9][g][c]"), std::string::npos);
    LastExPattern().clear();
    theApp.m_vi.m_viLastSubstCmd.clear();
    EXPECT_EQ(Run("s"), ExExit::kError);  // nothing to repeat yet
    EXPECT_EQ(Status(), "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42 :[x,y]s/<pat>/<rep>/[2-9][g][c]");
    EXPECT_EQ(Run("&"), ExExit::kError);
    EXPECT_EQ(Status(), "\x88\xc8\x91O\x82\xc9 :s \x83R\x83}\x83\x93\x83h\x82\xaa\x8e\xc0\x8ds\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42");
}

// The quick form (the one the replace dialog runs), the verbose form and the confirmed one answered
// "y" every time are one loop: each leaves the same text and reports the same count.
TEST_F(ExFilesTest, SubstituteLeavesTheSameTextQuickVerboseAndConfirmed) {
    struct Case {
        std::string text, command, expected;
        int count;
        DWORD findOptions = kFindOptionRegex;
    };
    const std::vector<Case> cases = {
        {"a a\nb a\n", "%s/a/X/g", "X X\nb X\n", 3},
        {"aaa\naaa\n", "%s/a/b/2", "aba\naba\n", 2},
        {"aaa\naaa\n", "%s/a/b/2g", "abb\nabb\n", 4},
        // Lines a replacement adds move the range's end: line 2 stays out of "1s".
        {"a,b,c\nd,e\n", "1s/,/\\n/g", "a\nb\nc\nd,e\n", 2, kEscapes},
        {"a,b\nc,d\n", "%s/,/\\n/g", "a\nb\nc\nd\n", 2, kEscapes},
        {"ab ab\n", "%s/ab/[&]/g", "[ab] [ab]\n", 2, kEscapes},
        // Under :g and :v with another pattern, only the lines it chose are tried.
        {"x a\ny a\nx a\n", "g/x/s/a/b/g", "x b\ny a\nx b\n", 2},
        {"x a\ny a\nx a\n", "v/x/s/a/b/g", "x a\ny b\nx a\n", 1},
        // An empty match right where a replacement ended is the same place again.
        {"ab\n", "s/b*/-/g", "-a-\n", 2},
        {"\x82\xa0\x82\xa2\n", "s/x*/-/g", "-\x82\xa0-\x82\xa2-\n", 3},  // あい: each one character
        {"a\n\n", "%s/x*/-/", "-a\n-\n", 2},
    };
    for (const Case& c : cases) {
        std::string status[3];
        for (int form = 0; form < 3; ++form) {
            theApp.m_pOptions->findOptions = c.findOptions | (form == 1 ? kFindOptionVerboseSubst : 0);
            Load(c.text, 0);
            if (form == 2)
                for (int i = 0; i < 16; ++i) PostMessage(m_view->GetSafeHwnd(), WM_KEYDOWN, 'Y', 0);
            Run(form == 2 ? c.command + "c" : c.command);
            MSG msg;
            while (PeekMessage(&msg, m_view->GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}
            EXPECT_EQ(Text(), c.expected) << c.command << " form " << form;
            status[form] = Status().substr(0, Status().find(" ("));  // the count, without the time
        }
        // N 箇所を置換しました。
        const std::string report = std::to_string(c.count) + " \x89\xd3\x8f\x8a\x82\xf0\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
        for (const std::string& each : status) EXPECT_EQ(each, report) << c.command;
    }
    theApp.m_pOptions->findOptions = kFindOptionRegex;
}

TEST_F(ExFilesTest, ConfirmedSubstitutionFollowsTheKeysQueuedInTheView) {
    struct Case {
        std::vector<WPARAM> keys;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{'Y', 'Y', 'Y', 'Y'}, "b b\nb b\n"},
        {{'N', VK_RETURN, VK_SPACE, 'Y'}, "a b\na b\n"},
        {{'Y', VK_ESCAPE}, "b a\na a\n"},                 // Esc ends it, what was replaced stays
        {{'Q', 'Y', 'X', 'N', 'N', 'N'}, "b a\na a\n"},   // other keys are taken and ignored
    };
    for (const Case& c : cases) {
        Load("a a\na a\n", 0);
        for (const WPARAM key : c.keys) PostMessage(m_view->GetSafeHwnd(), WM_KEYDOWN, key, 0);
        Run("%s/a/b/gc");
        EXPECT_EQ(Text(), c.expected);
        MSG msg;
        while (PeekMessage(&msg, m_view->GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}
        // The replacements undo as one step.
        m_view->Undo();
        EXPECT_EQ(Text(), "a a\na a\n");
    }
}

TEST_F(ExFilesTest, GlobalRulesMessagesAndUndo) {
    Load("a x\nb\nc x\nd x\n", 0);
    EXPECT_EQ(Run("g/x/d"), ExExit::kSuccess);
    EXPECT_EQ(Status(), "3 lines deleted.");
    EXPECT_EQ(Text(), "b\n");
    m_view->Undo();
    EXPECT_EQ(Text(), "a x\nb\nc x\nd x\n");
    EXPECT_EQ(Run("g/zzz/d"), ExExit::kSuccess);
    EXPECT_EQ(Status(), "no matched.");

    // A report does not end the loop: every matching line is shifted, and undo takes all back at once.
    Load("x1\ny\nx2\nx3\n", 0);
    Run("g/x/>");
    EXPECT_EQ(Text(), "\tx1\ny\n\tx2\n\tx3\n");
    m_view->Undo();
    EXPECT_EQ(Text(), "x1\ny\nx2\nx3\n");

    // A queued Space stops the loop as Esc does.
    Load("x1\nx2\nx3\n", 0);
    PostMessage(m_view->GetSafeHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    Run("g/x/>");
    EXPECT_EQ(Text(), "\tx1\nx2\nx3\n");
    // Bits left from a loop that ended early do not let the next one act outside its range.
    Load("x1\nx2\nx3\nx4\n", 0);
    PostMessage(m_view->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    Run("g/x/>");
    EXPECT_EQ(Text(), "\tx1\nx2\nx3\nx4\n");  // Esc stopped it after the first line
    Run("3,4g/x/<");
    Run("3,4g/x/>");
    EXPECT_EQ(Text(), "\tx1\nx2\n\tx3\n\tx4\n");  // line 2's stale bit is not acted on

    struct Case {
        std::string command, message;
    };
    const std::vector<Case> errors = {
        {"g", "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42:(g|v)/regexp/ex-command"},
        {"g/x", "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"},
        {"g/x/", "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42:(g|v)/regexp/ex-command"},
    };
    for (const Case& c : errors) {
        Load("x\n", 0);
        EXPECT_EQ(Run(c.command), ExExit::kError) << c.command;
        EXPECT_EQ(Status(), c.message) << c.command;
    }
    Load("x\n", 0);
    Run("g/x/g/x/d");
    EXPECT_EQ(Text(), "x\n");
    EXPECT_EQ(Status(), "(g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5 (g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    Run("g/x/gsubst/x/y/");
    EXPECT_EQ(Text(), "x\n");
    Run("g/x/q");
    EXPECT_EQ(Text(), "x\n");
    EXPECT_EQ(theApp.FindDocument(s_startPath.c_str()), m_view->GetDocument());
}

TEST_F(ExFilesTest, SubstituteRefusesADocumentThatMayNotBeEdited) {
    Load("a\n", 0);
    theApp.m_pOptions->editOptions |= kEditOptionReadOnlyNoEdit;
    Run("s/a/a/");  // a substitution to repeat, made before the protection
    m_view->GetDocument()->m_file.m_protect = kProtectReadOnlyRequest;
    for (const char* command : {"s/a/b/", "sg", "sgc", "&", "g/a/s/a/b/", "gsubst/a/b/"}) {
        PostMessage(m_view->GetSafeHwnd(), WM_KEYDOWN, 'Y', 0);
        Run(command);
        EXPECT_EQ(Text(), "a\n") << command;
    }
    MSG msg;
    while (PeekMessage(&msg, m_view->GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}
    // From another document, gsubst passes over the protected one and says so in the Output window.
    CZukaDoc* guarded = m_view->GetDocument();
    const std::string other = s_folder + "/other.txt";
    WriteFile(other, "a a\n");
    ASSERT_NE(theApp.OpenDocumentFile(other.c_str()), nullptr);
    m_view = FocusView();
    ASSERT_EQ(m_view->GetDocument()->GetPathName(), other);
    EXPECT_EQ(Run("gsubst/a/b/g"), ExExit::kSuccess);
    EXPECT_EQ(Text(), "b b\n");
    EXPECT_EQ(TextOf(guarded), "a\n");
    EXPECT_NE(OutputText().find("'" + s_startPath + "': \x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57\x8b\xd6\x8e\x7e\x82\xc5\x82\xb7\x81\x42\n"), std::string::npos);
    guarded->m_file.m_protect = 0;
    theApp.m_pOptions->editOptions = 0x2;
    BackToStart();
}

// ---- File-name macros ----------------------------------------------------------------------------------

TEST_F(ExFilesTest, FileMacrosExpandAsTheTableSays) {
    CZukaDoc* doc = m_view->GetDocument();
    const std::string saved = doc->GetPathName();
    theApp.m_pOptions->homeDir = "/h/me";
    theApp.m_pOptions->scriptDir = "/s/zs";
    theApp.m_previousFile = "/p/prev.h";
    struct Case {
        std::string path, text, expected;
    };
    const std::vector<Case> cases = {
        {"/home/u/src/a b.c", "%", "/home/u/src/a b.c"},
        {"/home/u/src/a b.c", "x%%y", "x%y"},
        {"/home/u/src/a b.c", "#", "/p/prev.h"},
        {"/home/u/src/a b.c", "##", "#"},
        {"/home/u/src/a b.c", "&f", "a b.c"},
        {"/home/u/src/a b.c", "&n", "a b"},
        {"/home/u/src/a b.c", "&e", "c"},
        {"/home/u/src/a b.c", "&d", "/home/u/src"},
        {"/r.c", "&d", "/"},
        {"/home/u/src/a b.c", "[&v]", "[]"},
        {"/home/u/src/a b.c", "&p", "/home/u/src/a b.c"},
        {"/home/u/src/a b.c", "&.", "/home/u/src/a b."},
        {"/home/u/src/a b.c", "&c", "/home/u/src/a b.cpp"},
        {"/home/u/src/a b.c", "&h", "/home/u/src/a b.h"},
        {"/home/u/src/a b.c", "a&", "a&"},
        {"/home/u/src/a b.c", "&z", "z"},
        {"/home/u/src/a b.c", "~/x", "/h/me/x"},
        {"/home/u/src/a b.c", "~", "/h/me"},
        {"/home/u/src/a b.c", "~zs/y", "/s/zs/y"},
        {"/home/u/src/a b.c", "~noalias/z", "noalias/z"},
        {"/home/u/src/a b.c", "a~b ~/c", "a~b /h/me/c"},
        {"/home/u/src/a b.c", "~x.y", "~x.y"},
        {"/home/u/src/a b.c", "\"%\"", "/home/u/src/a b.c"},
        {"/home/u/$x'y\".c", "%", "/home/u/$x'y\".c"},
    };
    for (const Case& c : cases) {
        doc->SetPathName(c.path.c_str(), FALSE);
        std::string out, error;
        EXPECT_TRUE(m_view->ExpandFileMacros(&out, c.text.c_str(), &error)) << c.text;
        EXPECT_EQ(out, c.expected) << c.path << " " << c.text;
    }
    struct Failure {
        std::string path, text;
        const char* message;
    };
    doc->SetPathName("", FALSE);
    std::string out, error;
    EXPECT_FALSE(m_view->ExpandFileMacros(&out, "%", &error));
    EXPECT_EQ(error, "\x8c\xbb\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x9d\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    theApp.m_previousFile.clear();
    EXPECT_FALSE(m_view->ExpandFileMacros(&out, "#", &error));
    theApp.m_pOptions->homeDir.clear();
    EXPECT_FALSE(m_view->ExpandFileMacros(&out, "~/a", &error));
    EXPECT_EQ(error, "\x83\x7a\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    doc->SetPathName(saved.c_str(), FALSE);
    theApp.m_pOptions->scriptDir.clear();
}

// Each expansion reaches /bin/sh as one literal argument, whatever the name holds.
TEST_F(ExFilesTest, ShellFormGivesEachExpansionAsOneArgument) {
    CZukaDoc* doc = m_view->GetDocument();
    const std::string saved = doc->GetPathName();
    const std::vector<std::string> names = {
        "/t/a b.txt", "/t/it's.txt", "/t/$HOME.txt", "/t/`id`.txt", "/t/;rm -rf x", "/t/-n.txt",
        "/t/\"q\".txt", "/t/\x93\xfa\x96\x7b\x8c\xea.txt" /* 日本語 */, "/t/a\\b.txt",
    };
    for (const std::string& name : names) {
        doc->SetPathName(name.c_str(), FALSE);
        // Bare, in double quotes of their own, and inside the user's single and double quotes.
        for (const char* text : {"printf '<%%s>\\n' % &f", "printf '<%%s>\\n' \"%\" \"&f\"",
                                 "printf '<%%s>\\n' '%' 'x'&f", "printf '<%%s>\\n' \"%\"\"\" \"x&f\""}) {
            std::string line, error;
            ASSERT_TRUE(m_view->ExpandFileMacros(&line, text, &error, true));
            std::string osLine, osName, osFile;
            ASSERT_TRUE(SjisToOs(line, osLine));
            ASSERT_TRUE(SjisToOs(name, osName));
            ASSERT_TRUE(SjisToOs(name.substr(3), osFile));
            const ProcessResult r = RunProcess({"/bin/sh", "-c", osLine}, EnvironmentWithout({}));
            const std::string x = std::string(text).find('x') != std::string::npos ? "x" : "";
            EXPECT_EQ(r.output, "<" + osName + ">\n<" + x + osFile + ">\n") << line;
        }
    }
    doc->SetPathName(saved.c_str(), FALSE);
}

// ---- Files in a folder of the test's own ----------------------------------------------------------------

TEST_F(ExFilesTest, WriteRangesAppendAndTheOverwriteQuestion) {
    const std::string dir = s_folder + "/w";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Load("one\ntwo\nthree\nfour\n", 0);
    m_view->SetModified(true);
    struct Case {
        std::string command, file, expected, report;
    };
    const std::vector<Case> cases = {
        {"w " + dir + "/all.txt", dir + "/all.txt", "one\ntwo\nthree\nfour\n", "written 4 lines."},
        {"2,3w " + dir + "/part.txt", dir + "/part.txt", "two\nthree\n", "written 2 lines."},
        {"3w " + dir + "/one.txt", dir + "/one.txt", "three\n", "written 1 line."},
        {"1,2w >> " + dir + "/part.txt", dir + "/part.txt", "two\nthree\none\ntwo\n", "append 2 lines."},
        {"4w>>" + dir + "/part.txt", dir + "/part.txt", "two\nthree\none\ntwo\nfour\n", "append 1 lines."},
        {"$write >> " + dir + "/new.txt", dir + "/new.txt", "four\n", "append 1 lines."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.command), ExExit::kReport) << c.command;
        EXPECT_EQ(Status(), c.report) << c.command;
        EXPECT_EQ(ReadFile(c.file), c.expected) << c.command;
    }
    // Without a name the document's own file is written; a part of the text leaves the document
    // modified, since its file no longer holds all of it.
    EXPECT_EQ(Run("2,3w"), ExExit::kReport);
    EXPECT_EQ(ReadFile(s_startPath), "two\nthree\n");
    EXPECT_TRUE(m_view->GetDocument()->IsModified());
    EXPECT_EQ(Run("w"), ExExit::kReport);
    EXPECT_EQ(Status(), "written 4 lines.");
    EXPECT_EQ(ReadFile(s_startPath), "one\ntwo\nthree\nfour\n");
    EXPECT_FALSE(m_view->GetDocument()->IsModified());
    m_view->SetModified(true);
    // A copy leaves the document's own file and state alone.
    EXPECT_EQ(m_view->GetDocument()->GetPathName(), s_startPath);
    EXPECT_TRUE(m_view->GetDocument()->IsModified());
    EXPECT_EQ(theApp.m_previousFile, dir + "/new.txt");

    // An existing file is overwritten only after Yes, or with "!".
    for (const int answer : {IDNO, IDCANCEL, IDYES}) {
        WriteFile(dir + "/old.txt", "old\n");
        MessageBoxScript boxes([answer](const std::string&, UINT) { return answer; });
        Run("1w " + dir + "/old.txt");
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42\n\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48");
        EXPECT_EQ(ReadFile(dir + "/old.txt"), answer == IDYES ? "one\n" : "old\n");
    }
    {
        WriteFile(dir + "/old.txt", "old\n");
        MessageBoxScript boxes([](const std::string&, UINT) { return IDNO; });
        Run("2w! " + dir + "/old.txt");
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(ReadFile(dir + "/old.txt"), "two\n");
    }
    // A read-only file is refused with the writer's message and keeps its bytes.
    {
        WriteFile(dir + "/ro.txt", "ro\n");
        chmod((dir + "/ro.txt").c_str(), 0444);
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_EQ(Run("w! " + dir + "/ro.txt"), ExExit::kError);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(dir + "/ro.txt"), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(ReadFile(dir + "/ro.txt"), "ro\n");
    }
    EXPECT_EQ(Run("w >>"), ExExit::kError);
    EXPECT_EQ(Status(), "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42");
    EXPECT_EQ(Run(">>"), ExExit::kError);  // a doubled shift is no command
}

// While the file is still being read in the background, no write of its lines goes to disk: not over
// the file itself, with or without a range, nor to another name.
TEST_F(ExFilesTest, WriteIsRefusedWhileTheFileIsStillBeingRead) {
    const std::string copy = s_folder + "/reading-copy.txt";
    CZukaDoc* doc = m_view->GetDocument();
    Load("one\ntwo\n", 0);
    ASSERT_EQ(Run("w"), ExExit::kReport);
    const std::string saved = ReadFile(s_startPath);
    m_view->SetModified(true);
    doc->m_delayState.store(kDelayReading);
    for (const std::string& command : {std::string("w"), std::string("1w"), "w " + copy, "2w! " + s_startPath}) {
        std::remove(copy.c_str());
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_EQ(Run(command), ExExit::kError) << command;
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"'" + s_startPath +
                  "'\x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86\x82\xcc\x82\xbd\x82\xdf\x95\xdb"
                  "\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* は読み込み中のため保存できません。 */})
            << command;
        EXPECT_EQ(ReadFile(s_startPath), saved) << command;
        EXPECT_FALSE(std::filesystem::exists(copy)) << command;
    }
    doc->m_delayState.store(kDelayNone);
}

// Names with blanks, quotes, '$', ';', a leading '-' and Japanese characters reach the file system as
// they are, never through a shell.
TEST_F(ExFilesTest, NamesReachTheFileSystemByteForByte) {
    const std::string dir = s_folder + "/names";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Load("text\n", 0);
    struct Case {
        std::string typed, sjisName;
    };
    const std::vector<Case> cases = {
        {"\"a b.txt\"", "a b.txt"},
        {"it's.txt", "it's.txt"},
        {"q\"x\".txt", "q\"x\".txt"},
        {"$HOME.txt", "$HOME.txt"},
        {"`id`.txt", "`id`.txt"},
        {"a;rm -rf b", "a;rm -rf b"},
        {"-n.txt", "-n.txt"},
        {"\x93\xfa\x96\x7b.txt", "\x93\xfa\x96\x7b.txt"},  // 日本.txt
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run("w " + c.typed), ExExit::kReport) << c.typed << ": " << Status();
        std::string os;
        ASSERT_TRUE(SjisToOs(c.sjisName, os));
        EXPECT_EQ(ReadFile(dir + "/" + os), "text\n") << c.typed;
    }
    // Nothing else was made (no shell ran a part of a name).
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, static_cast<int>(cases.size()));
    // :r and :cd take the names as they are, too.
    Load("x\n", 0);
    Run("r a;rm -rf b");
    EXPECT_EQ(Text(), "x\ntext\n");
    std::filesystem::create_directories(dir + "/$d ir");
    EXPECT_EQ(Run("cd \"$d ir\""), ExExit::kSuccess);
    EXPECT_EQ(CurrentDirectorySjis(), dir + "/$d ir");
    EXPECT_EQ(Run("cd /nonexistent/dir"), ExExit::kError);
    EXPECT_EQ(Status(), "\x96\xb3\x8c\xf8\x82\xc8\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81\x42");
    EXPECT_EQ(CurrentDirectorySjis(), dir + "/$d ir");
    std::vector<std::string> files;
    std::string error;
    EXPECT_FALSE(ExpandFileArguments(&files, std::string(5000, 'n').c_str(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ExFilesTest, EditOpensWildcardsAndNewFiles) {
    const std::string dir = s_folder + "/e";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WriteFile(dir + "/a1.txt", "a1\n");
    WriteFile(dir + "/a2.txt", "a2\n");
    WriteFile(dir + "/b.log", "b\n");
    EXPECT_EQ(Run("e a*.txt"), ExExit::kSuccess);
    EXPECT_NE(theApp.FindDocument((dir + "/a1.txt").c_str()), nullptr);
    EXPECT_NE(theApp.FindDocument((dir + "/a2.txt").c_str()), nullptr);
    EXPECT_EQ(theApp.FindDocument((dir + "/b.log").c_str()), nullptr);
    EXPECT_EQ(theApp.m_previousFile, s_startPath);
    BackToStart();
    Run("e *.none");
    EXPECT_EQ(Status(), "'*.none': no such file.");
    BackToStart();
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDNO; });
        Run("e fresh.txt");
        EXPECT_TRUE(boxes.texts.empty());  // created without a question
    }
    EXPECT_EQ(Status(), "'fresh.txt': new file.");
    EXPECT_NE(theApp.FindDocument((dir + "/fresh.txt").c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir + "/fresh.txt"));
    BackToStart();
    // file: the report, then a new name that makes the document modified.
    Run("file");
    EXPECT_EQ(Status(), "fileName = '" + s_startPath + "',  docType = '" + m_view->GetDocument()->m_typeName + "'");
    EXPECT_EQ(Run("2,3file x"), ExExit::kError);
    // A new name: the path as a full one, the type its extension gives (as an opened file of that
    // extension has), among the recent files, and the document modified; nothing written.
    WriteFile(dir + "/page.html", "<p>\n");
    CZukaDoc* page = theApp.OpenDocumentFile((dir + "/page.html").c_str());
    ASSERT_NE(page, nullptr);
    const std::string htmlType = page->m_typeName;
    BackToStart();
    CZukaDoc* doc = m_view->GetDocument();
    const std::string startType = doc->m_typeName;
    ASSERT_NE(htmlType, startType);
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(Run("file renamed.html"), ExExit::kSuccess);
    EXPECT_EQ(doc->GetPathName(), dir + "/renamed.html");
    EXPECT_EQ(doc->m_typeName, htmlType);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(std::filesystem::exists(dir + "/renamed.html"));
    ASSERT_NE(theApp.m_pRecentFileList, nullptr);
    const std::vector<std::string>& recent = theApp.m_pRecentFileList->entries();
    EXPECT_NE(std::find(recent.begin(), recent.end(), dir + "/renamed.html"), recent.end());
    EXPECT_EQ(Run("file " + s_startPath), ExExit::kSuccess);
    EXPECT_EQ(doc->m_typeName, startType);
    doc->SetModifiedFlag(FALSE);
}

TEST_F(ExFilesTest, ReloadReadsInTheCodeAskedAndKeepsTheDocumentWhenTheReadFails) {
    const std::string dir = s_folder + "/reload";
    std::filesystem::create_directories(dir);
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99\n";  // 日本語です
    const std::string sjis = Iconv(utf8, "SHIFT_JIS");
    struct Case {
        const char* code;
        const char* iconvCode;
    };
    const std::vector<Case> cases = {{"e", "EUC-JP"}, {"j", "ISO-2022-JP"}, {"s", "SHIFT_JIS"}, {"m", "SHIFT_JIS"}};
    for (const Case& c : cases) {
        const std::string path = dir + "/" + (std::string(c.code) + "code.txt");
        WriteFile(path, Iconv(utf8, c.iconvCode));
        ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
        m_view = FocusView();
        ASSERT_EQ(m_view->GetDocument()->GetPathName(), path);
        Load("edited\n", 0);
        m_view->SetModified(true);
        EXPECT_EQ(Run(std::string("e! ") + c.code), ExExit::kSuccess) << c.code;
        EXPECT_EQ(Text(), sjis) << c.code;
        EXPECT_FALSE(m_view->GetDocument()->IsModified());
        EXPECT_EQ(Run("e! x"), ExExit::kError);
        EXPECT_EQ(Status(), exmsg::kBadCommand);
    }
    // A vanished file: the document stays, with its text and its modified state.
    const std::string path = dir + "/gone.txt";
    WriteFile(path, "old\n");
    ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
    m_view = FocusView();
    Load("kept\n", 0);
    m_view->SetModified(true);
    std::filesystem::remove(path);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_NE(Run("e!"), ExExit::kSuccess);
    }
    EXPECT_EQ(theApp.FindDocument(path.c_str()), m_view->GetDocument());
    EXPECT_EQ(Text(), "kept\n");
    EXPECT_TRUE(m_view->GetDocument()->IsModified());
}

// Generated ex lines that give a document a private type record (":lset"), change the shared ones
// (":set", ":type", ":settype") and replace the record through a new name, a write under a name, an
// edit of another file and a reload; between them a document with a private record closed each way one
// closes (":q", ":wq", ":x", the File menu's close, the frame's close, a script's close), and "." after
// an operator whose search found nothing or was given up, then keys that would go into a command line.
// After every step each view of every document holds its document's record, never a freed or a former
// one (under ASan a read of a freed record fails the run at once), and the window is there. Seeded
// (ZUKA_EX_FUZZ_SEED chooses another seed) and bounded by a count and a time.
TEST_F(ExFilesTest, TypeRecordsOfViewsFollowTheirDocumentThroughGeneratedExLines) {
    const std::string dir = s_folder + "/typefuzz";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WriteFile(dir + "/f0.txt", "one\ntwo\n");
    DWORD& appOptions = theApp.m_pOptions->appOptions;
    const DWORD savedOptions = appOptions;
    appOptions |= kAppOptionTypeFromNewExtension;
    const auto savedAliases = theApp.m_settingArray.aliases;
    ASSERT_NE(theApp.OpenDocumentFile((dir + "/f0.txt").c_str()), nullptr);
    m_view = FocusView();
    ASSERT_NE(m_view, nullptr);
    FuzzChoices choose;
    const auto pick = [&](int n) { return choose.Pick(n); };
    const auto oneOf = [&](std::initializer_list<const char*> items) { return choose.OneOf(items); };
    const auto name = [&] { return "f" + std::to_string(pick(3)) + oneOf({".txt", ".c", ".html", ""}); };
    MessageBoxScript boxes([](const std::string&, UINT type) { return (type & 0xF) == MB_OK ? IDOK : IDYES; });
    const auto start = std::chrono::steady_clock::now();
    std::string history;
    for (int n = 0; n < 400 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8); ++n) {
        std::string line;
        const int kind = pick(12);
        if (kind == 10) {
            // A document of its own with a private record, closed.
            const std::string path = dir + "/closing" + oneOf({".txt", ".c", ""});
            WriteFile(path, "one\n");
            // The window the ex lines run in is the one they run in again afterwards.
            CFrameWnd* const back = FocusView()->GetParentFrame();
            CZukaDoc* closing = theApp.OpenDocumentFile(path.c_str());
            ASSERT_NE(closing, nullptr);
            // Its own window active, so that the close by command takes it and no other.
            m_view = nullptr;
            for (CViewObserver* observer : closing->GetViews())
                if (auto* view = dynamic_cast<CZukaView*>(observer)) m_view = view;
            ASSERT_NE(m_view, nullptr);
            m_view->GetParentFrame()->ActivateFrame();
            Pump();
            m_view->SetFocus();
            Run("lset ts=" + oneOf({"2", "4"}));
            if (pick(2)) m_view->SetModified(true);
            const int way = pick(7);
            history += ":lset, close " + std::to_string(way) + " | ";
            switch (way) {
                case 0: Run("q!"); break;
                case 1: Run("q"); break;
                case 2: Run("wq"); break;
                case 3: Run("x"); break;
                case 4: Command(kIdFileClose); break;
                case 5: m_view->GetParentFrame()->SendMessage(WM_CLOSE, 0, 0); break;
                default: m_view->SendMessage(UM_CLOSEDOCUMENT, 0, 0); break;
            }
            Pump();
            EXPECT_EQ(theApp.FindDocument(path.c_str()), nullptr) << "seed " << choose.seed << ": " << history;
            back->ActivateFrame();
            Pump();
            continue;
        }
        if (kind == 11) {
            // "." after a failed operator search, then keys typed as a user types them.
            const std::string keys = oneOf({"d/zzz\n", "c/zzz\n\x1b", "d?zzz\n", "d/zz\x1b", "y/zzz\n", "c?zz\x1b"}) +
                                     oneOf({".x", "..", ".:", "./", "3.x"});
            history += "keys " + keys + " | ";
            m_view = FocusView();
            ASSERT_NE(m_view, nullptr);
            theApp.m_state |= kViStateCommandMode;
            for (const char c : keys) {
                if (c == '\n')
                    Press(m_view, Qt::Key_Return);
                else if (c == 27)
                    Press(m_view, Qt::Key_Escape);
                else
                    Type(m_view, std::string(1, c));
            }
            Press(m_view, Qt::Key_Escape);
            Press(m_view, Qt::Key_Escape);
            Pump();
            ASSERT_NE(FocusView(), nullptr) << "seed " << choose.seed << ": " << history;
            EXPECT_LE(theApp.m_cmdLineCaret, theApp.m_cmdLineText.size()) << "seed " << choose.seed << ": " << history;
            continue;
        }
        switch (kind) {
            case 0: line = "lset ts=" + oneOf({"2", "4", "8", "3"}); break;
            case 1: line = "lset " + oneOf({"ai", "noai", "nu", "nonu", "list", "nolist", "ll=50", "ll=0", "ru"}); break;
            case 2: line = "lset type=" + oneOf({"c", "txt", "html", "x.y"}); break;
            case 3: line = oneOf({"set ts=8", "set type=c", "set type=txt", "type=html", "type"}); break;
            case 4: line = "settype " + oneOf({"c=txt", "c=", "html=c", "html="}); break;
            case 5: line = "file " + name(); break;
            case 6: line = oneOf({"w! ", "w "}) + name(); break;
            case 7: line = "w"; break;
            case 8: line = "e " + name(); break;
            default: line = "e!"; break;
        }
        history += ":" + line + " | ";
        m_view = FocusView();
        ASSERT_NE(m_view, nullptr) << "seed " << choose.seed << ": " << history;
        Run(line);
        Pump();
        for (CZukaDoc* doc : theApp.Documents())
            for (CViewObserver* observer : doc->GetViews())
                if (auto* view = dynamic_cast<CZukaView*>(observer)) {
                    ASSERT_EQ(view->m_pTypeProp, doc->GetTypeProp())
                        << "seed " << choose.seed << ": " << history << " in " << doc->GetPathName();
                    if (view->m_pTypeProp) (void)view->IsLayoutMode();
                }
    }
    theApp.m_settingArray.aliases = savedAliases;
    appOptions = savedOptions;
    // The shared records the lines changed are as the other tests expect them.
    for (const char* type : {"txt", "c", "html"}) {
        std::string typeName = type;
        if (CTypeProp* record = theApp.m_settingArray.GetTypeProp(typeName, false)) record->tabStop = 8;
    }
    BackToStart();
}

// Generated shell commands, ":!" ones whose output the Output window's reader gathers and filters
// over a range, with the Output window closed by ":q!" at once, after a key that pauses the reader,
// after a turn of the loop, or not at all. Under ASan a read of a freed Output view fails the run at
// once, and every reader must end. Seeded (ZUKA_EX_FUZZ_SEED) and bounded by a count and a time.
TEST_F(ExFilesTest, ShellCommandsRunWhileTheOutputWindowClosesThroughGeneratedExLines) {
    const std::string path = s_folder + "/shellfuzz.txt";
    WriteFile(path, "b\na\nc\n");
    ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
    m_view = FocusView();
    ASSERT_NE(m_view, nullptr);
    CZukaView* const view = m_view;
    FuzzChoices choose;
    const auto pick = [&](int n) { return choose.Pick(n); };
    const auto oneOf = [&](std::initializer_list<const char*> items) { return choose.OneOf(items); };
    MessageBoxScript boxes([](const std::string&, UINT type) { return (type & 0xF) == MB_OK ? IDOK : IDYES; });
    const auto start = std::chrono::steady_clock::now();
    std::string history;
    for (int n = 0; n < 60 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8); ++n) {
        std::string line;
        switch (pick(5)) {
            case 0: line = "!seq 1 " + std::to_string(1 + pick(5000)); break;
            case 1: line = oneOf({"!echo done", "!true", "!exit 3", "!printf 'x\\ny\\n'", "!sleep 0.1; echo done"}); break;
            case 2: line = oneOf({"%!sort", "1!tr a-z A-Z", "%!sort -r", ".!echo z"}); break;
            case 3: line = oneOf({"set ts=4", "1", "$", "r !echo read"}); break;
            default: line = "!seq 1 " + std::to_string(1 + pick(50)); break;
        }
        const int close = pick(4);
        history += ":" + line + " (" + std::to_string(close) + ") | ";
        m_view = view;
        if (Text().empty()) Load("b\na\nc\n");
        Run(line);
        CZukaView* output = theApp.GetOutputView();
        if (output && close == 1 && theApp.IsShellCommandRunning()) {
            output->QueueInput("x", false);
            ASSERT_TRUE(PumpUntil([&] { return !theApp.IsShellCommandRunning() || output->GetPendingInputLength() == 0; }))
                << "seed " << choose.seed << ": " << history;
        }
        if (close == 2) Pump();
        if ((output = theApp.GetOutputView()) && close != 3) {
            int result = 0;
            output->ExecuteExCommand("q!", &result);
        }
        ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); })) << "seed " << choose.seed << ": " << history;
    }
    m_view = view;
    if (CZukaView* output = theApp.GetOutputView()) output->GetDocument()->OnCloseDocument();
    Pump();
}

TEST_F(ExFilesTest, QuitFamilyResultsWithTheQuitOption) {
    const std::string dir = s_folder + "/quit";
    std::filesystem::create_directories(dir);
    theApp.m_pOptions->viOptions = kViOptionAvailable | 0x80;
    struct Case {
        const char* command;
        bool modify;
        std::string saved;  // what the file holds afterwards
    };
    const std::vector<Case> cases = {
        {"q", false, "q\n"}, {"q!", true, "q!\n"}, {"wq", true, "changed\n"}, {"x", true, "changed\n"},
        {"xit", false, "xit\n"}, {"exit", true, "changed\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/f" + std::to_string(n++) + ".txt";
        WriteFile(path, std::string(c.command) + "\n");
        ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
        m_view = FocusView();
        if (c.modify) {
            Load("changed\n", 0);
            m_view->SetModified(true);
        }
        int result = -1;
        EXPECT_EQ(Run(c.command, &result), ExExit::kSuccess) << c.command;
        // Another document remains: the document closed, the program goes on.
        EXPECT_EQ(result, 1) << c.command;
        EXPECT_EQ(theApp.FindDocument(path.c_str()), nullptr) << c.command;
        EXPECT_EQ(ReadFile(path), c.saved) << c.command;
        BackToStart();
    }
    // A save that fails keeps the document open with its text.
    const std::string path = dir + "/ro.txt";
    WriteFile(path, "ro\n");
    ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
    m_view = FocusView();
    Load("changed\n", 0);
    m_view->SetModified(true);
    chmod(path.c_str(), 0444);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDCANCEL; });
        int result = -1;
        EXPECT_NE(Run("wq", &result), ExExit::kSuccess);
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(theApp.FindDocument(path.c_str()), m_view->GetDocument());
    EXPECT_EQ(Text(), "changed\n");
    m_view->GetDocument()->SetModifiedFlag(FALSE);
    // Without the option the result stays 0.
    theApp.m_pOptions->viOptions = kViOptionAvailable;
    int result = -1;
    Run("q", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(theApp.FindDocument(path.c_str()), nullptr);
}

TEST_F(ExFilesTest, ListsHelpAndClearingTheOutputWindow) {
    CZukaView* source = m_view;
    Run("ofiles");
    EXPECT_NE(OutputText().find("\x81\xa1 \x83\x49\x81\x5b\x83\x76\x83\x93\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x46\n\n"), std::string::npos);
    EXPECT_NE(OutputText().find(s_startPath + "\n"), std::string::npos);
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
    Run("help");
    // The help text beside the program, in Shift-JIS, as the Output window shows it.
    std::string help = ReadFile(theApp.m_programDir + "vihelp.txt");
    ASSERT_FALSE(help.empty());
    EXPECT_NE(OutputText().find(help), std::string::npos);
    EXPECT_EQ(Iconv(ReadFile(theApp.m_programDir + "vihelp.txt").substr(0, 4), "SHIFT_JIS").size() > 0, true);
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
    Run("cls");
    EXPECT_EQ(OutputText(), "");
    source->GetParentFrame()->ActivateFrame();
    m_view = FocusView();
    EXPECT_EQ(Run("hh"), ExExit::kError);
    EXPECT_EQ(Status(), "\x83\x77\x83\x8b\x83\x76\x82\xaa\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x44");
    EXPECT_EQ(Run("pwd"), ExExit::kReport);
    EXPECT_EQ(Status(), s_folder);
}

namespace {

// ---- Global delete over runs of lines ------------------------------------------------------------------

TEST_F(ExFilesTest, GlobalDeleteTakesEachRunOfLinesAndOneUndoBringsThemBack) {
    struct Case {
        std::string text, command, expected;
    };
    const std::vector<Case> cases = {
        {"x1\nx2\na\nx3\nb\nx4\nx5\n", "g/x/d", "a\nb\n"},         // runs at the start, middle and end
        {"a\nx\nx\nx\nb\nc\nx\n", "g/x/d", "a\nb\nc\n"},
        {"x\nx\nx\n", "g/x/d", ""},                                   // every line
        {"a\nx1\nx2\nb\nx3\n", "2,3g/x/d", "a\nb\nx3\n"},             // the range alone
        {"a x\nb\nc x\nd\n", "v/x/d", "a x\nc x\n"},
        {"\x93\xfa\x96\x7b x\n\x8c\xea\n", "g/x/d", "\x8c\xea\n"},    // 日本 x, 語
    };
    for (const Case& c : cases) {
        Load(c.text, 0);
        EXPECT_EQ(Run(c.command), ExExit::kSuccess) << c.command << " on " << c.text;
        EXPECT_EQ(Text(), c.expected) << c.command << " on " << c.text;
        EXPECT_EQ(RunVim(c.text, {c.command}).text, c.expected) << "Vim: " << c.command << " on " << c.text;
        // One step of undo takes every run back, one of redo deletes them again.
        EXPECT_TRUE(m_view->Undo());
        EXPECT_EQ(Text(), c.text) << c.command;
        EXPECT_TRUE(m_view->Redo());
        EXPECT_EQ(Text(), c.expected) << c.command;
    }
    // The last line without a line end: its text goes, and the line before keeps its line end.
    Load("a\nx\nb\nx", 0);
    Run("g/x/d");
    EXPECT_EQ(Text(), "a\nb\n");
    m_view->Undo();
    EXPECT_EQ(Text(), "a\nx\nb\nx");
}

// ---- tdiff and tvdiff: the files of a folder comparison listing ------------------------------------------

// A listing of two columns of `width` bytes, each row marked "* " (differs) or "  " in each column.
struct Listing {
    static constexpr std::size_t kGap = 2;
    std::size_t width = 60;
    std::string text;
    std::string Pad(std::string s) const {
        s.resize(std::max(s.size(), width + kGap), ' ');
        return s;
    }
    void Title(const std::string& a, const std::string& b) { text += Pad("  " + a) + "  " + b + "\n"; }
    void Header() { text += std::string(width, '-') + std::string(kGap, ' ') + std::string(width, '-') + "\n"; }
    void Row(const char* markA, const std::string& a, const char* markB, const std::string& b) {
        text += Pad(markA + a) + markB + b + "\n";
    }
};

TEST_F(ExFilesTest, FolderComparisonRowsGiveBothFoldersAndTheName) {
    Listing l;
    l.Title("/x/left", "/x/right");  // line 0
    l.Header();                      // line 1
    l.Row("* ", "same.txt", "* ", "same.txt");
    l.Row("  ", "quiet.txt", "  ", "quiet.txt");
    l.Row("* ", "one.txt", "* ", "two.txt");
    l.Row("* ", "\x93\xfa\x96\x7b.txt", "* ", "\x93\xfa\x96\x7b.txt");  // 日本.txt
    l.Row("* ", "alone.txt", "", "");
    Load(l.text, 0);
    struct Case {
        int line;
        bool parsed;
        const char* name;
    };
    const Case cases[] = {
        {0, false, ""}, {1, false, ""}, {2, true, "same.txt"}, {3, true, "quiet.txt"},
        {4, false, ""},  // the names differ
        {5, true, "\x93\xfa\x96\x7b.txt"},
        {6, false, ""},  // nothing in the second column
        {7, false, ""},  // past the listing
    };
    for (const Case& c : cases) {
        std::string a = "-", b = "-", name = "-";
        EXPECT_EQ(m_view->ParseDirCompareLine(c.line, &a, &b, &name), c.parsed) << c.line;
        if (!c.parsed) continue;
        EXPECT_EQ(a, "/x/left");
        EXPECT_EQ(b, "/x/right");
        EXPECT_EQ(name, c.name) << c.line;
    }
    // Listings that are not one: the same folder twice, dash runs of different lengths, a short row,
    // a row that does not start with a mark.
    struct Bad {
        const char* what;
        std::string text;
    };
    Listing same, uneven, shortRow, unmarked;
    same.Title("/x/a", "/x/a");
    same.Header();
    same.Row("* ", "f.txt", "* ", "f.txt");
    uneven.Title("/x/a", "/x/b");
    uneven.text += std::string(60, '-') + "  " + std::string(59, '-') + "\n";
    uneven.Row("* ", "f.txt", "* ", "f.txt");
    shortRow.Title("/x/a", "/x/b");
    shortRow.Header();
    shortRow.text += "* tiny\n";
    shortRow.Row("* ", "f.txt", "* ", "f.txt");
    unmarked.Title("/x/a", "/x/b");
    unmarked.Header();
    unmarked.Row("+ ", "f.txt", "* ", "f.txt");
    const std::vector<Bad> bad = {{"same", same.text, }, {"uneven", uneven.text}, {"short", shortRow.text},
                                  {"unmarked", unmarked.text}};
    for (const Bad& c : bad) {
        Load(c.text, 0);
        const int row = m_view->GetDocument()->m_lines.GetLineCount() - 2;  // the last row
        std::string a, b, name;
        EXPECT_FALSE(m_view->ParseDirCompareLine(row, &a, &b, &name)) << c.what;
    }
}

TEST_F(ExFilesTest, ListedDiffOpensBothFilesAndComparesThem) {
    const std::string left = s_folder + "/tdiff-left", right = s_folder + "/tdiff-right";
    std::filesystem::create_directories(left);
    std::filesystem::create_directories(right);
    WriteFile(left + "/f.txt", "a\nb\nc\n");
    WriteFile(right + "/f.txt", "a\nB\nc\n");
    Listing l;
    l.width = std::max(left.size(), right.size()) + 8;
    l.Title(left, right);
    l.Header();
    l.Row("* ", "f.txt", "* ", "f.txt");
    l.Row("* ", "gone.txt", "* ", "other.txt");
    for (const char* command : {"tdiff", "tvdiff"}) {
        Load(l.text, 2);
        CZukaView* listing = m_view;
        EXPECT_EQ(Run(command), ExExit::kSuccess) << command;
        CZukaDoc* a = theApp.FindDocument((left + "/f.txt").c_str());
        CZukaDoc* b = theApp.FindDocument((right + "/f.txt").c_str());
        ASSERT_NE(a, nullptr) << command;
        ASSERT_NE(b, nullptr) << command;
        EXPECT_EQ(b->GetComparePartner(), a) << command;
        for (CZukaDoc* doc : {a, b}) doc->OnCloseDocument();
        Pump();
        listing->GetParentFrame()->ActivateFrame();
        Pump();
        m_view = FocusView();
        ASSERT_EQ(m_view, listing);
    }
    struct Case {
        std::string line;
        int cursor;
        std::string message;
    };
    const std::vector<Case> errors = {
        {"2,3tdiff", 2, exmsg::kBadLine},
        // ファイル名が取得できませんでした。
        {"tdiff", 1, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
        {"tvdiff", 3, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
    };
    for (const Case& c : errors) {
        Load(l.text, c.cursor);
        EXPECT_EQ(Run(c.line), ExExit::kError) << c.line;
        EXPECT_EQ(Status(), c.message) << c.line;
    }
}

// The two compared files' own windows fill the client area, the first folder's left or above, also when
// one of them was open before and another document's window comes between them in the window order.
TEST_F(ExFilesTest, ListedDiffPlacesTheTwoComparedWindowsWhateverWasOpenBefore) {
    const std::string left = s_folder + "/place-left", right = s_folder + "/place-right";
    std::filesystem::create_directories(left);
    std::filesystem::create_directories(right);
    WriteFile(left + "/f.txt", "a\nb\n");
    WriteFile(right + "/f.txt", "a\nc\n");
    WriteFile(s_folder + "/bystander.txt", "x\n");
    Listing l;
    l.width = std::max(left.size(), right.size()) + 8;
    l.Title(left, right);
    l.Header();
    l.Row("* ", "f.txt", "* ", "f.txt");
    HWND client = Frame()->m_hWndMDIClient;
    RECT area{};
    ::GetClientRect(client, &area);
    const int w = area.right, h = area.bottom;
    const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    auto rectOf = [client](CZukaDoc* doc) {
        RECT r{};
        for (CViewObserver* observer : doc->GetViews())
            if (auto* view = dynamic_cast<CZukaView*>(observer)) ::GetWindowRect(view->GetParentFrame()->GetSafeHwnd(), &r);
        POINT lt{r.left, r.top}, rb{r.right, r.bottom};
        ::ScreenToClient(client, &lt);
        ::ScreenToClient(client, &rb);
        return std::vector<int>{lt.x, lt.y, rb.x, rb.y};
    };
    struct Case {
        const char* command;
        const char* openBefore;  // a file opened before the listing's window, or none
        std::vector<int> first, second;
    };
    const std::vector<Case> cases = {
        {"tdiff", nullptr, {0, 0, w / 2, h - fy}, {w / 2, 0, w - fx, h - fy}},
        {"tdiff", "right", {0, 0, w / 2, h - fy}, {w / 2, 0, w - fx, h - fy}},
        {"tvdiff", "left", {0, 0, w - fx, h / 2}, {0, h / 2, w - fx, h}},
        {"tvdiff", "right", {0, 0, w - fx, h / 2}, {0, h / 2, w - fx, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + (c.openBefore ? c.openBefore : "nothing") + " open before");
        ASSERT_NE(theApp.OpenDocumentFile((s_folder + "/bystander.txt").c_str()), nullptr);
        if (c.openBefore)
            ASSERT_NE(theApp.OpenDocumentFile(((c.openBefore[0] == 'l' ? left : right) + "/f.txt").c_str()), nullptr);
        // The listing in a window of its own, opened last.
        const std::string listingPath = s_folder + "/listing.txt";
        WriteFile(listingPath, l.text);
        ASSERT_NE(theApp.OpenDocumentFile(listingPath.c_str()), nullptr);
        Pump();
        m_view = FocusView();
        ASSERT_EQ(m_view->GetDocument()->GetPathName(), listingPath);
        m_view->m_cursor = DisplayPos{2, 0};
        ASSERT_EQ(Run(c.command), ExExit::kSuccess);
        Pump();
        CZukaDoc* a = theApp.FindDocument((left + "/f.txt").c_str());
        CZukaDoc* b = theApp.FindDocument((right + "/f.txt").c_str());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(rectOf(a), c.first);
        EXPECT_EQ(rectOf(b), c.second);
        EXPECT_EQ(b->GetComparePartner(), a);
        EXPECT_EQ(ActiveView()->GetDocument(), a);
        if (c.openBefore && std::string(c.openBefore) == "right") Shot(std::string("ex-") + c.command + "-placed");
        TearDown();
        BackToStart();
    }
}

// ---- The rest of the file commands -----------------------------------------------------------------------

TEST_F(ExFilesTest, DiffComparesWithTheNamedOrPreviousFile) {
    const std::string dir = s_folder + "/diff";
    std::filesystem::create_directories(dir + "/sub");
    WriteFile(dir + "/own.txt", "a\nb\n");
    WriteFile(dir + "/other.txt", "a\nc\n");
    WriteFile(dir + "/sub/own.txt", "x\n");
    ASSERT_NE(theApp.OpenDocumentFile((dir + "/own.txt").c_str()), nullptr);
    m_view = FocusView();
    CZukaDoc* own = m_view->GetDocument();
    EXPECT_EQ(Run("diff " + dir + "/other.txt"), ExExit::kSuccess);
    CZukaDoc* other = theApp.FindDocument((dir + "/other.txt").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(own->GetComparePartner(), other);
    EXPECT_EQ(FocusView()->GetDocument(), own);  // the own window active again
    own->EndCompare();
    // A folder: the file of the same name in it.
    EXPECT_EQ(Run("diff " + dir + "/sub/"), ExExit::kSuccess);
    CZukaDoc* inFolder = theApp.FindDocument((dir + "/sub/own.txt").c_str());
    ASSERT_NE(inFolder, nullptr);
    EXPECT_EQ(own->GetComparePartner(), inFolder);
    own->EndCompare();
    m_view = FocusView();
    // The previous file.
    theApp.m_previousFile = dir + "/other.txt";
    EXPECT_EQ(Run("diff"), ExExit::kSuccess);
    EXPECT_EQ(own->GetComparePartner(), other);
    own->EndCompare();
    m_view = FocusView();
    struct Case {
        const char* line;
        const char* previous;
        std::string message;
    };
    const std::vector<Case> errors = {
        {"diff", "", "no alt name"},
        // 存在しないファイル／ディレクトリです。
        {"diff nowhere.txt", "", "\x91\xb6\x8d\xdd\x82\xb5\x82\xc8\x82\xa2\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x5e\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81\x42"},
    };
    for (const Case& c : errors) {
        theApp.m_previousFile = c.previous;
        EXPECT_EQ(Run(c.line), ExExit::kError) << c.line;
        EXPECT_EQ(Status(), c.message) << c.line;
    }
}

TEST_F(ExFilesTest, EditElsewhereHandsEachNameToANewCopyAsAFile) {
    const std::string marker = s_folder + "/ee-started";
    const std::string program = s_folder + "/fake-copy";
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    theApp.m_newInstanceProgram = program;
    // A name that looks like an option reaches the new copy after "--", as a full path.
    const std::string name = "-ro x.txt";
    WriteFile(s_folder + "/" + name, "x\n");
    std::filesystem::remove(marker);
    EXPECT_EQ(Run("ee " + name), ExExit::kSuccess);
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(marker) && !ReadFile(marker).empty(); }));
    EXPECT_EQ(ReadFile(marker), "-mi\n-igrf\n--\n" + s_folder + "/" + name + "\n");
    EXPECT_EQ(theApp.FindDocument((s_folder + "/" + name).c_str()), nullptr);  // not opened here
    theApp.m_newInstanceProgram.clear();
    EXPECT_EQ(Run("ee! x"), ExExit::kError);
    EXPECT_EQ(Status(), "! \x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42");  // ! は指定できません。
}

TEST_F(ExFilesTest, MenuCommandsForThePreviousFileTheHeaderAndTheCommandLine) {
    const std::string dir = s_folder + "/menu";
    std::filesystem::create_directories(dir);
    for (const char* name : {"p.txt", "m.h", "m.cpp", "u.H", "u.cpp"}) WriteFile(dir + "/" + name, std::string(name) + "\n");
    // 33122: the previous file opened, and the file left becomes the previous one.
    BackToStart();
    theApp.m_previousFile = dir + "/p.txt";
    Command(CZukaApp::kIdPreviousFile);
    Pump();
    EXPECT_NE(theApp.FindDocument((dir + "/p.txt").c_str()), nullptr);
    EXPECT_EQ(theApp.m_previousFile, s_startPath);
    // 33229: x.h and x.cpp in turn; a name in other case is left alone.
    struct Case {
        const char* open;
        const char* opened;  // null: nothing opens
    };
    const Case cases[] = {{"m.h", "m.cpp"}, {"m.cpp", "m.h"}, {"u.H", nullptr}};
    for (const Case& c : cases) {
        TearDown();
        ASSERT_NE(theApp.OpenDocumentFile((dir + "/" + c.open).c_str()), nullptr);
        Pump();
        const std::size_t before = theApp.Documents().size();
        Command(CZukaApp::kIdSwitchHeaderSource);
        Pump();
        if (c.opened) EXPECT_NE(theApp.FindDocument((dir + "/" + c.opened).c_str()), nullptr) << c.open;
        else EXPECT_EQ(theApp.Documents().size(), before) << c.open;
    }
    TearDown();
    BackToStart();
    // 33150 and 33193: the status-bar command line opened with its prefix, once.
    for (const auto& [id, prefix] : {std::pair<UINT, const char*>{CZukaApp::kIdExCommandLine, ":"},
                                     std::pair<UINT, const char*>{CZukaApp::kIdShellCommandLine, ":!"}}) {
        theApp.m_state &= ~kAppStateCmdLine;
        Command(id);
        EXPECT_TRUE(theApp.m_state & kAppStateCmdLine) << prefix;
        EXPECT_EQ(theApp.m_cmdLineText, prefix);
        theApp.CmdLineInsertChar('w');
        Command(id);  // a line already open is left as it is
        EXPECT_EQ(theApp.m_cmdLineText, std::string(prefix) + "w");
        theApp.m_state &= ~(kAppStateCmdLine | kAppStateRestoreIme);
        theApp.m_cmdLineText.clear();
    }
}

// The line Ctrl+: opens is an ex line whether vi is on or off: Enter runs what was typed after the ":",
// never a search for it. A US keyboard types the key as Ctrl+Shift+;, a Japanese one as Ctrl+:.
TEST_F(ExFilesTest, TheLineCtrlColonOpensRunsItsExCommandWithViOnOrOff) {
    BackToStart();
    const std::string copy = s_folder + "/ctrl-colon.txt";
    struct Keyboard {
        const char* name;
        Qt::KeyboardModifiers mods;
    };
    const Keyboard keyboards[] = {{"US", Qt::ControlModifier | Qt::ShiftModifier}, {"Japanese", Qt::ControlModifier}};
    struct Case {
        const char* typed;
        std::string text, file;  // the document's text and the copy's after Enter ("" for no copy)
    };
    const Case cases[] = {{"1d", "two\nthree\n", ""},
                          {"$d", "one\ntwo\n", ""},
                          {"w ctrl-colon.txt", "one\ntwo\nthree\n", "one\ntwo\nthree\n"}};
    for (const bool vi : {false, true})
        for (const Keyboard& keyboard : keyboards)
            for (const Case& c : cases) {
                const std::string row = std::string(vi ? "vi on, " : "vi off, ") + keyboard.name + ", :" + c.typed;
                theApp.m_pOptions->viOptions = vi ? kViOptionAvailable : 0;
                if (vi) theApp.m_state |= kViStateCommandMode;
                else theApp.m_state &= ~kViStateCommandMode;
                std::filesystem::remove(copy);
                Load("one\ntwo\nthree\n", 1);
                Frame()->m_lastStatusText.clear();
                Press(m_view, Qt::Key_Colon, keyboard.mods);
                ASSERT_TRUE(theApp.m_state & kAppStateCmdLine) << row;
                Type(m_view, c.typed);
                EXPECT_EQ(theApp.m_cmdLineText, std::string(":") + c.typed) << row;
                Press(m_view, Qt::Key_Return);
                EXPECT_FALSE(theApp.m_state & kAppStateCmdLine) << row;
                EXPECT_EQ(Text(), c.text) << row << " (" << Status() << ")";
                EXPECT_EQ(std::filesystem::exists(copy) ? ReadFile(copy) : std::string(), c.file) << row;
                EXPECT_EQ(m_view->GetDocument()->GetPathName(), s_startPath) << row;
                EXPECT_EQ(static_cast<bool>(theApp.m_state & kViStateCommandMode), vi) << row;
                const CHistoryList& history = theApp.m_settings.exCommandHistory;
                EXPECT_EQ(history.GetCount() ? history.GetAt(0) : std::string(), c.typed) << row;
            }
    std::filesystem::remove(copy);
}

TEST_F(ExFilesTest, ReloadDetectsTheCodeOfAJisFile) {
    const std::string path = s_folder + "/reload-detect.txt";
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99\n";  // 日本語です
    WriteFile(path, Iconv("ascii\n", "ISO-2022-JP"));
    ASSERT_NE(theApp.OpenDocumentFile(path.c_str()), nullptr);
    m_view = FocusView();
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const BYTE typeCode = type->charCode;
    type->charCode = kCharCodeAuto;  // the file type leaves the code to detection
    // The file changes to JIS text behind the document; e! without a code finds it.
    WriteFile(path, Iconv(utf8, "ISO-2022-JP"));
    EXPECT_EQ(Run("e!"), ExExit::kSuccess);
    m_view = FocusView();
    EXPECT_EQ(m_view->GetDocument()->GetPathName(), path);
    EXPECT_EQ(Text(), Iconv(utf8, "SHIFT_JIS"));
    EXPECT_EQ(m_view->GetDocument()->m_file.m_charCode, kCharCodeJis);
    type->charCode = typeCode;
}

// ---- The quit family's result 2 in a program of its own ------------------------------------------------

TEST(ExQuitProgram, QuittingTheLastDocumentEndsTheProgramCleanly) {
    if (ProgramPath().empty()) GTEST_SKIP() << "the program is not built in this folder";
    // The quit option (vi option 0x80) is on by default; the command runs from the program's command
    // line in its first paint, whose caller must leave the closed view alone after result 2. The
    // sanitised program would report any touch of it.
    for (const char* command : {"q", "q!", "Q"}) {
        ProgramRun run;
        ASSERT_FALSE(run.Root().empty());
        const std::string file = run.Root() + "/only.txt";
        WriteFile(file, "only\n");
        const ProcessResult r = RunProcess({ProgramPath(), file, std::string("-cmd=") + command}, run.Environment(true));
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
        EXPECT_EQ(r.signal, 0) << command;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << command << "\n" << r.output;
        EXPECT_EQ(ReadFile(file), "only\n") << command;
    }
}

}  // namespace
