// Shell commands and filters in the real application: ex's "!" filters judged against the same tools
// run on the UTF-8 text, the edge cases of the range, the Output window and the reader, statuses and
// failures, filters whose commands read little or much of their input, commands stopped in the wait
// dialog, the external-command dialog's quoting of names, the pipes the text crosses through (no run
// files), and two programs filtering at once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QFileDialog>

#include "platform/base/osboundary.h"
#include "platform/ui/dialogs/dialog.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/external_command_dialog.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/shell/vi_state.h"

using namespace apptest;

namespace {

// "コマンドの終了コード: ", "コマンドを起動できません: ", "シフトJISにない文字を ? にしました。",
// "コマンドを中止しました。", "\n表示は中断されました。\n"
const std::string kExitStatus = "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcc\x8f\x49\x97\xb9\x83\x52\x81\x5b\x83\x68\x3a\x20";
const std::string kCannotStart =
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x3a\x20";
const std::string kUncodable =
    "\x83\x56\x83\x74\x83\x67\x4a\x49\x53\x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xf0\x20\x3f\x20\x82\xc9\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x81\x42";
const std::string kStopped =
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
const std::string kReadingStopped =
    "\n\x95\x5c\x8e\xa6\x82\xcd\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";

// The document's lines, each ended by "\n" whatever its own line end.
std::string DocText(CZukaDoc* doc) {
    std::string text;
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) {
        const std::string_view line = doc->m_lines.GetLineText(i);
        const char* end = EndWithoutNewline(line);
        if (i + 1 == doc->m_lines.GetLineCount() && end == line.data() && line.empty()) break;
        text.append(line.data(), static_cast<size_t>(end - line.data()));
        text += '\n';
    }
    return text;
}

// The text with every LF a CR LF.
std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What the tool makes of the UTF-8 text, in the C locale.
std::string Tool(const std::string& command, const std::string& utf8) {
    std::vector<std::string> env = EnvironmentWithout({"LC_ALL", "LANG"});
    env.push_back("LC_ALL=C");
    const ProcessResult r = RunProcess({"/bin/sh", "-c", command}, env, utf8);
    EXPECT_EQ(r.status, 0) << command << ": " << r.output;
    return r.output;
}

// The lines of a text, each with its "\n".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

std::string Join(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < lines.size(); ++i) text += lines[i];
    return text;
}

// Whether the process runs (a zombie or a missing one does not).
bool Runs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("shell");
        s_started = StartApp({});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        // The wait dialog stays away unless a test asks for it.
        CZukaApp::ShellWaitDelay() = 600000;
        theApp.m_onShellWaitShown = nullptr;
    }
    void TearDown() override {
        ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
        for (const std::string& text : m_boxes.texts) ADD_FAILURE() << "a message box: " << text;
    }

    // A document of the Shift-JIS text in a file of its own, shown in the active window.
    CZukaView* Open(const std::string& name, const std::string& sjis) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, sjis);
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr) << path;
        Pump();
        CZukaView* view = ActiveView();
        EXPECT_TRUE(view && view->GetDocument() == doc);
        return view;
    }
    // The same for a large text, which is read in the background: waits until all of it is read (idle
    // work starts the delayed read, as the program's loop does).
    CZukaView* OpenWhole(const std::string& name, const std::string& sjis) {
        CZukaView* view = Open(name, sjis);
        CZukaDoc* doc = view ? view->GetDocument() : nullptr;
        LONG idle = 0;
        EXPECT_TRUE(doc && PumpUntil([&] {
            theApp.OnIdle(idle++);
            return doc->m_delayState.load() == kDelayNone;
        }));
        return view;
    }
    static void Ex(CZukaView* view, const std::string& line) { view->ExecuteExCommand(line.c_str(), nullptr); }
    static std::string Status() { return Frame()->m_lastStatusText; }
    // Runs a shell command into the Output window and waits for its reader; the text it appended.
    static std::string CommandOutput(const std::string& command) {
        const std::string before = OutputText();
        theApp.RunShellCommand(command, nullptr, 0, 0);
        EXPECT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
        const std::string after = OutputText();
        return after.size() >= before.size() ? after.substr(before.size()) : after;
    }

    static inline std::string s_folder;
    static inline bool s_started = false;
    MessageBoxScript m_boxes{[](const std::string&, UINT) { return IDOK; }};
};

TEST_F(ShellTest, FiltersGiveWhatTheToolGivesOnTheUtf8TextAndOneUndoRestores) {
    struct Case {
        const char* utf8;  // the document, in UTF-8 here and Shift-JIS in its file
        const char* range; // "2,4" or "%"
        size_t first, last;  // the range's lines, 1-based
        const char* tool;
    };
    const Case cases[] = {
        {"e\nd\nc\nb\na\n", "2,4", 2, 4, "LC_ALL=C sort"},
        {"abc \xe6\x97\xa5\xe6\x9c\xac\nxyz \xef\xbd\xb1\n" /* abc 日本 / xyz ｱ */, "%", 1, 2, "LC_ALL=C tr a-z A-Z"},
        {"z\n\xe3\x82\x93\n\xe6\xbc\xa2\xe5\xad\x97\n\xe3\x81\x82\xe3\x81\x84\n\xe3\x82\xab\n" /* z ん 漢字 あい カ */, "2,4",
         2, 4, "LC_ALL=C sort"},
        {"b\na\n\xe8\xa1\xa8\n\xe3\x82\xbd\n" /* b a 表 ソ: trail bytes 0x5c */, "%", 1, 4, "LC_ALL=C sort -r"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string sjis = Iconv(c.utf8, "CP932");
        CZukaView* view = Open("filter" + std::to_string(n++) + ".txt", sjis);
        ASSERT_NE(view, nullptr);
        const std::vector<std::string> lines = Lines(c.utf8);
        const std::string expected = Join(lines, 0, c.first - 1) + Tool(c.tool, Join(lines, c.first - 1, c.last)) +
                                     Join(lines, c.last, lines.size());
        Ex(view, std::string(c.range) + "!" + c.tool);
        EXPECT_EQ(DocText(view->GetDocument()), Iconv(expected, "CP932")) << c.range << "!" << c.tool;
        EXPECT_TRUE(view->Undo());
        EXPECT_EQ(DocText(view->GetDocument()), sjis) << "one undo restores";
    }
}

// The stored bytes of a replace by a command's output, line ends as they stand: every line of the
// output takes the document's line end, as a redo of the step gives it. The removed text is in the
// register and is the last deleted text, joined by LF; one undo gives the document back byte for byte
// and a redo the filtered text again.
TEST_F(ShellTest, AFilterTakesTheDocumentsLineEndsKeepsTheRegisterAndTheUndoSteps) {
    struct Case {
        const char* document;
        const char* command;
        const char* filtered;
        const char* removed;
    };
    const Case cases[] = {
        {"c\r\nb\r\na\r\n", "%!LC_ALL=C sort", "a\r\nb\r\nc\r\n", "c\nb\na\n"},
        {"c\nb\na\n", "%!LC_ALL=C sort", "a\nb\nc\n", "c\nb\na\n"},
        {"c\nb\na", "%!LC_ALL=C sort", "a\nb\nc\n", "c\nb\na"},
        {"q\r\nr\r\ns\r\n", "2!printf 'x\\ry\\n'", "q\r\nx\r\ny\r\ns\r\n", "r\n"},
        {"q\r\n\x82\xa0\r\n\x95\x5c\r\nz", "2,3!LC_ALL=C sort -r", "q\r\n\x95\x5c\r\n\x82\xa0\r\nz",
         "\x82\xa0\n\x95\x5c\n"},
        {"q\r\nr\r\n", "1!printf 'one\\r\\ntwo\\nthree'", "one\r\ntwo\r\nthreer\r\n", "q\n"},
        {"q\nr\n", "1!printf 'one\\ntwo'", "one\ntwor\n", "q\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        CZukaView* view = Open("ends" + std::to_string(n++) + ".txt", c.document);
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        ASSERT_EQ(DocumentText(doc), c.document);
        Ex(view, c.command);
        EXPECT_EQ(DocumentText(doc), c.filtered) << c.command;
        EXPECT_EQ(*theApp.GetCurrentYankRegister(), c.removed) << c.command;
        EXPECT_EQ(view->m_lastDeleted.str(), c.removed) << c.command;
        EXPECT_TRUE(view->Undo());
        EXPECT_EQ(DocumentText(doc), c.document) << "undo of " << c.command;
        EXPECT_TRUE(view->Redo());
        EXPECT_EQ(DocumentText(doc), c.filtered) << "redo of " << c.command;
    }
}

// A stream selection, then "::" in vi command mode puts its line range on the line, and "!sort"
// filters those lines; in layout mode a range of display lines names the logical lines holding them.
TEST_F(ShellTest, ASelectionGoesThroughSortAndLayoutLinesNameTheirLogicalLines) {
    CZukaView* view = Open("selected.txt", "e\nd\nc\nb\na\n");
    ASSERT_NE(view, nullptr);
    FocusView();
    const DWORD state = theApp.m_state;
    theApp.m_state |= kViStateCommandMode;
    DisplayPos a{1, 0}, b{3, 1};
    view->SelectRange(&a, &b, false);
    Type(view, "::");
    std::string line;
    theApp.GetCmdLine(line);
    EXPECT_EQ(line, ":2,4");
    Type(view, "!LC_ALL=C sort");
    Press(view, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
    theApp.m_state = (theApp.m_state & ~kViStateCommandMode) | (state & kViStateCommandMode);
    EXPECT_EQ(DocText(view->GetDocument()), "e\nb\nc\nd\na\n");
    EXPECT_TRUE(view->Undo());
    EXPECT_EQ(DocText(view->GetDocument()), "e\nd\nc\nb\na\n");

    // Lines of 12 bytes wrapped at 10: display lines 2 and 3 lie in logical lines 1 and 2 (1-based),
    // where logical lines 2 and 3 would sort differently.
    const std::string text = "zzzzzzzzzzzz\nyyyyyyyyyyyy\nxxxxxxxxxxxx\n";
    CZukaView* wrapped = Open("layout.txt", text);
    ASSERT_NE(wrapped, nullptr);
    const DWORD option = wrapped->m_pTypeProp->option;
    const int length = wrapped->m_pTypeProp->lineLength;
    wrapped->m_pTypeProp->option |= 0x10000;
    wrapped->m_pTypeProp->option &= ~0x400000u;
    wrapped->m_pTypeProp->lineLength = 10;
    wrapped->ApplyTypeSettings(nullptr, wrapped->GetLayout());
    Pump();
    ASSERT_TRUE(wrapped->IsLayoutMode());
    Ex(wrapped, "2,3!LC_ALL=C sort");
    wrapped->m_pTypeProp->option = option;
    wrapped->m_pTypeProp->lineLength = length;
    wrapped->ApplyTypeSettings(nullptr, wrapped->GetLayout());
    EXPECT_EQ(DocText(wrapped->GetDocument()), "yyyyyyyyyyyy\nzzzzzzzzzzzz\nxxxxxxxxxxxx\n");
}

// Texts of several megabytes go to the command and come back in pieces: a line longer than a piece
// with characters cut at its ends, and many short lines, through a filter and into the Output window.
TEST_F(ShellTest, ALargeTextArrivesWholeThroughAFilterAndInTheOutputWindow) {
    std::string utf8 = "x";
    for (int i = 0; i < 600000; ++i) utf8 += "\xe3\x81\x82";  // あ: 1.2 MB in one line in Shift-JIS
    utf8 += "\n";
    for (int i = 0; i < 20000; ++i)
        utf8 += std::to_string(i * 7919 % 20000) + " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xef\xbd\xb1 abc\n";  // 日本語 ｱ
    const std::string sjis = Iconv(utf8, "CP932");
    CZukaView* view = OpenWhole("large.txt", CrLf(sjis));
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    ASSERT_TRUE(DocText(doc) == sjis) << DocText(doc).size() << " bytes read of " << sjis.size();
    Ex(view, "%!LC_ALL=C sort");
    const std::string sorted = CrLf(Iconv(Tool("LC_ALL=C sort", utf8), "CP932"));
    EXPECT_TRUE(DocumentText(doc) == sorted) << "sorted as sort does, in the document's line ends";
    // The removed lines, joined by LF: in the register and as the last deleted text.
    EXPECT_TRUE(*theApp.GetCurrentYankRegister() == sjis);
    EXPECT_TRUE(view->m_lastDeleted == sjis);
    EXPECT_TRUE(view->Undo());
    EXPECT_TRUE(DocumentText(doc) == CrLf(sjis)) << "the file's bytes again";
    EXPECT_TRUE(view->Redo());
    EXPECT_TRUE(DocumentText(doc) == sorted) << "the filtered bytes again";
    // A command that reads only the start of its input: its output replaces the range.
    Ex(view, "%!head -n 1");
    EXPECT_EQ(DocumentText(doc), sorted.substr(0, sorted.find("\r\n") + 2));
    EXPECT_TRUE(view->Undo());
    EXPECT_TRUE(DocumentText(doc) == sorted);

    // Into the Output window (the command prints the UTF-8 form), its lines with the window's line ends.
    WriteFile(s_folder + "/large.utf8", utf8);
    const std::string added = CommandOutput("cat '" + s_folder + "/large.utf8'");
    const std::string expected = CrLf(sjis + "\n");
    EXPECT_TRUE(EndsWith(added, expected)) << added.size() << " bytes, " << expected.size() << " expected at the end";
}

// An output of several megabytes is read in pieces on several threads: its lines, whatever line
// breaks end them (CR LF, CR CR LF, a lone CR or LF) and however long, arrive in order with the
// document's line end; the document keeps its own character code, as the output is the command's.
TEST_F(ShellTest, ALongOutputWithEveryLineBreakArrivesInOrderAndTheCodeStays) {
    const char* const breaks[] = {"\n", "\r\n", "\r\r\n", "\r"};
    std::string utf8, lines;  // the output, and its lines each ended by LF
    for (int i = 0; i < 200000; ++i) {
        std::string line = std::to_string(i) + " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語
        if (i == 100000) line.append(size_t{3} << 20, 'x');  // across a piece's end
        utf8 += line + breaks[i % 4];
        lines += line + "\n";
    }
    utf8 += "last";
    lines += "last";
    WriteFile(s_folder + "/breaks.utf8", utf8);
    // A document to be saved in UTF-8 (as the document information dialog sets it).
    const std::string document = Iconv("\xe6\x97\xa5\xe6\x9c\xac\r\nb\r\n", "CP932");  // 日本
    CZukaView* view = Open("breaks.txt", document);
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    doc->m_file.m_charCode = kCharCodeUtf8;
    Ex(view, "1!cat '" + s_folder + "/breaks.utf8'");
    const std::string expected = CrLf(Iconv(lines, "CP932")) + "b\r\n";
    EXPECT_TRUE(DocumentText(doc) == expected) << DocumentText(doc).size() << " bytes, " << expected.size()
                                               << " expected";
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeUtf8) << "the document's code stays";
    EXPECT_TRUE(view->Undo());
    EXPECT_EQ(DocumentText(doc), document);
}

// The lines go to the command while its output is read, through pipes smaller than the text: a
// command that writes much more than it has read before reading on, one that reads nothing and
// answers at once, one that fails without reading, and one that ends leaving a process that holds its
// input unread each end with the command, their output in place of the range and the status named.
TEST_F(ShellTest, AFilterEndsWithItsCommandHoweverMuchOfItsInputItReads) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + " \x93\xfa\x96\x7b\x8c\xea\n";  // 日本語
    std::string yes;
    for (int i = 0; i < 1000000; ++i) yes += "y\n";
    const std::string pidFile = s_folder + "/holder.pid";
    struct Case {
        std::string command;
        std::string filtered;
        std::string status;
    } const cases[] = {
        {"yes | head -n 1000000; cat", yes + text, ""},
        {"seq 1 3", "1\n2\n3\n", ""},
        {"echo failed; exit 3", "failed\n", kExitStatus + "3"},
        {"exec 3<&0; sleep 1000 <&3 & echo $! > " + pidFile + "; echo left", "left\n", ""},
    };
    CZukaView* view = OpenWhole("feed.txt", text);
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    for (const Case& c : cases) {
        std::filesystem::remove(pidFile);
        theApp.SetStatusText("");
        theApp.RunShellCommand(c.command, view, 1, 200000);
        EXPECT_TRUE(DocText(doc) == c.filtered) << c.command << ": " << DocText(doc).size() << " bytes";
        EXPECT_EQ(Status(), c.status) << c.command;
        pid_t holder = 0;
        if (std::ifstream(pidFile) >> holder) kill(holder, SIGKILL);
        EXPECT_TRUE(view->Undo());
        EXPECT_TRUE(DocText(doc) == text) << c.command;
    }
}

TEST_F(ShellTest, ARangePastTheEndIsClampedAndAReadInsertsAfterItsLine) {
    CZukaView* view = Open("clamp.txt", "1\n2\n3\n5\n4\n");
    ASSERT_NE(view, nullptr);
    theApp.RunShellCommand("LC_ALL=C sort -r", view, 4, 9);
    EXPECT_EQ(DocText(view->GetDocument()), "1\n2\n3\n5\n4\n") << "lines 4 and 5 sorted backwards";
    theApp.RunShellCommand("LC_ALL=C sort", view, 4, 9);
    EXPECT_EQ(DocText(view->GetDocument()), "1\n2\n3\n4\n5\n");
    theApp.RunShellCommand("sort", view, 0, 0);
    EXPECT_EQ(DocText(view->GetDocument()), "1\n2\n3\n4\n5\n") << "a read of nothing";

    // A read echoes its command to the Output window and puts the output into the document.
    const std::string before = OutputText();
    Ex(view, "2r!printf 'x\\ny\\n'");
    EXPECT_EQ(DocText(view->GetDocument()), "1\n2\nx\ny\n3\n4\n5\n");
    const std::string echoed = OutputText().substr(before.size());
    EXPECT_NE(echoed.find("printf 'x\\ny\\n'"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("x\r\ny"), std::string::npos) << "the output went to the document only";
    EXPECT_TRUE(view->Undo());
    EXPECT_EQ(DocText(view->GetDocument()), "1\n2\n3\n4\n5\n");
    Ex(view, "0r!echo top");
    EXPECT_EQ(DocText(view->GetDocument()), "top\n1\n2\n3\n4\n5\n");
}

TEST_F(ShellTest, AShellCommandAppendsItsLineAndOutputToTheOutputWindow) {
    // Nothing printed: the command, "\n\n" and the final "\n".
    std::string added = CommandOutput("true");
    EXPECT_NE(added.find("true"), std::string::npos);
    EXPECT_EQ(added.find("true") + 4, added.size() - 3 * 2) << "three line ends after it: " << added;
    added = CommandOutput("printf 'a\\nb\\n'; echo err >&2");
    EXPECT_TRUE(EndsWith(added, "a\r\nb\r\nerr\r\n\r\n")) << added;
    // A status is named at the end, too.
    added = CommandOutput("exit 5");
    EXPECT_NE(added.find(kExitStatus + "5"), std::string::npos) << added;
    EXPECT_NE(Status().find(kExitStatus + "5"), std::string::npos);
    // Output without a Shift-JIS code becomes '?', and that is named too.
    added = CommandOutput("printf 'a\\360\\237\\230\\200b\\n'");
    EXPECT_TRUE(EndsWith(added, "a?b\r\n\r\n" + kUncodable + "\r\n")) << added;

    // A second command while the output is being read does nothing.
    theApp.m_bShellBusy.store(true);
    const std::string before = OutputText();
    theApp.RunShellCommand("echo ignored", nullptr, 0, 0);
    EXPECT_EQ(OutputText(), before);
    theApp.m_bShellBusy.store(false);
}

// The output goes in at the end of the Output window's text, whether the window lays its lines out in
// rows or not: its rows afterwards are the ones a fresh layout of the whole text gives, and the cursor
// stands at the end.
TEST_F(ShellTest, TheOutputWindowsRowsFollowTheOutputWithOrWithoutLayout) {
    theApp.ShowOutput(false);
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    CTypeProp* type = output->m_pTypeProp;
    const DWORD option = type->option;
    const int length = type->lineLength;
    for (const bool layout : {false, true}) {
        if (layout) {
            type->option |= 0x10000;
            type->lineLength = 10;
        }
        output->ApplyTypeSettings(nullptr, output->GetLayout());
        Pump();
        ASSERT_EQ(output->IsLayoutMode(), layout);
        const std::string added = CommandOutput("printf 'abcdefghijklmnopqrstuvwxyz\\nq\\nlast'");
        EXPECT_TRUE(EndsWith(added, "abcdefghijklmnopqrstuvwxyz\r\nq\r\nlast\r\n")) << added;
        Pump();
        const int rows = output->m_displayLineCount;
        const DisplayPos cursor = output->m_cursor;
        output->ApplyTypeSettings(nullptr, output->GetLayout());
        EXPECT_EQ(output->m_displayLineCount, rows) << (layout ? "with layout" : "without");
        EXPECT_EQ(cursor.line, rows - 1) << (layout ? "with layout" : "without");
    }
    type->option = option;
    type->lineLength = length;
    output->ApplyTypeSettings(nullptr, output->GetLayout());
}

TEST_F(ShellTest, AKeyTypedDuringTheReadingPausesItAndEscThenStopsIt) {
    theApp.ShowOutput(false);
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    // A key typed before the first line is read: the reader pauses after that line.
    output->QueueInput("x", false);
    const std::string before = OutputText();
    theApp.RunShellCommand("seq 1 3", nullptr, 0, 0);
    ASSERT_TRUE(theApp.IsShellCommandRunning());
    ASSERT_TRUE(PumpUntil([&] { return output->GetPendingInputLength() == 0; }));
    output->QueueInput("\x1b", false);
    ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
    const std::string added = OutputText().substr(before.size());
    std::string stopped;
    for (char c : kReadingStopped + "\n") stopped += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(EndsWith(added, "1\r\n" + stopped)) << added;
    EXPECT_EQ(added.find("2\r\n"), std::string::npos) << added;

    // Another key resumes.
    output->QueueInput("x", false);
    const std::string again = OutputText();
    theApp.RunShellCommand("seq 1 3", nullptr, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return output->GetPendingInputLength() == 0; }));
    output->QueueInput("y", false);
    ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
    EXPECT_TRUE(EndsWith(OutputText().substr(again.size()), "1\r\n2\r\n3\r\n\r\n"));
}

// Closing the Output window while a shell command's output is read: the reader holds no view of it
// (under ASan a read of the freed view fails the run), and a reader paused by a key ends with the window.
TEST_F(ShellTest, ClosingTheOutputWindowWhileACommandRunsLeavesTheReaderNothingFreed) {
    CZukaView* view = Open("bang-close.txt", "text\n");
    ASSERT_NE(view, nullptr);
    // ":q!" in the Output window before the loop has served the reader's text.
    Ex(view, "!sleep 1; echo done");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    Ex(output, "q!");
    EXPECT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
    EXPECT_EQ(theApp.GetOutputView(), nullptr);

    theApp.ShowOutput(false);
    output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    output->QueueInput("x", false);
    theApp.RunShellCommand("seq 1 3", nullptr, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return output->GetPendingInputLength() == 0; }));
    Ex(output, "q!");
    EXPECT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); })) << "the paused reader outlived its window";
    // The next command shows its output in a new window.
    EXPECT_TRUE(EndsWith(CommandOutput("echo again"), "again\r\n\r\n"));
}

// A filter reads the document's own text and saves nothing; a shell command saves the modified files
// first (a build wants them on disk) but asks no name of an untitled document.
TEST_F(ShellTest, AFilterSavesNothingAndAShellCommandSavesOnlyNamedDocuments) {
    const std::string otherPath = s_folder + "/bang-other.txt";
    CZukaView* other = Open("bang-other.txt", "old\n");
    ASSERT_NE(other, nullptr);
    Ex(other, "s/old/new/");
    CZukaDoc* untitled = theApp.CreateNewDocument();
    ASSERT_NE(untitled, nullptr);
    Pump();
    CZukaView* untitledView = ActiveView();
    ASSERT_TRUE(untitledView && untitledView->GetDocument() == untitled);
    Ex(untitledView, "s/^/unnamed/");
    ASSERT_TRUE(untitled->IsModified());
    const std::string sortPath = s_folder + "/bang-sort.txt";
    CZukaView* view = Open("bang-sort.txt", "b\na\n");
    ASSERT_NE(view, nullptr);
    FileDialogDriver dialogs([](QFileDialog* dialog) { dialog->reject(); });

    Ex(view, "%!sort");
    EXPECT_EQ(DocText(view->GetDocument()), "a\nb\n");
    EXPECT_EQ(ReadFile(otherPath), "old\n");
    EXPECT_EQ(ReadFile(sortPath), "b\na\n");
    EXPECT_EQ(dialogs.shown, 0);

    Ex(view, "!true");
    EXPECT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
    EXPECT_EQ(ReadFile(otherPath), "new\n");
    EXPECT_EQ(ReadFile(sortPath), "a\nb\n");
    EXPECT_EQ(dialogs.shown, 0) << "an untitled document asked for its name";
    EXPECT_TRUE(untitled->IsModified());
    untitled->SetModifiedFlag(FALSE);
    untitled->OnCloseDocument();
    Pump();
}

TEST_F(ShellTest, StatusesFailuresAndUncodableOutputOfAFilter) {
    CZukaView* view = Open("status.txt", "a\nb\nc\n");
    ASSERT_NE(view, nullptr);
    // Errors are output too; the status is named.
    // "&&" is the ex line's '&' (a lone '&' starts a file-name macro).
    Ex(view, "1,2!sh -c 'echo e >&&2; exit 3'");
    EXPECT_EQ(DocText(view->GetDocument()), "e\nc\n");
    EXPECT_EQ(Status(), kExitStatus + "3");
    EXPECT_TRUE(view->Undo());
    EXPECT_EQ(DocText(view->GetDocument()), "a\nb\nc\n");
    // Finding nothing empties the range.
    Ex(view, "2!grep zzz");
    EXPECT_EQ(DocText(view->GetDocument()), "a\nc\n");
    EXPECT_TRUE(view->Undo());
    // A command that cannot start keeps the range.
    Ex(view, "1,2!/nonexistent");
    EXPECT_EQ(DocText(view->GetDocument()), "a\nb\nc\n");
    EXPECT_EQ(Status().rfind(kCannotStart, 0), 0u) << Status();
    // One that is killed keeps it too.
    Ex(view, "1,2!kill -9 $$");
    EXPECT_EQ(DocText(view->GetDocument()), "a\nb\nc\n");
    // Output without a Shift-JIS code becomes '?' and is reported.
    Ex(view, "1!printf '\\360\\237\\230\\200\\n'");
    EXPECT_EQ(DocText(view->GetDocument()), "?\nb\nc\n");
    EXPECT_NE(Status().find(kUncodable), std::string::npos) << Status();
}

// What the command printed before it was stopped stays in the Output window, the stop message after it.
TEST_F(ShellTest, ACommandThatNeverEndsIsStoppedInTheWaitDialogWithItsGroup) {
    CZukaView* view = Open("sleep.txt", "keep\nthis\n");
    ASSERT_NE(view, nullptr);
    const std::string pidFile = s_folder + "/sleep.pid";
    const std::string command = "echo printed; sleep 1000 & echo $! > " + pidFile + "; wait";
    CZukaApp::ShellWaitDelay() = 0;
    for (const bool asFilter : {true, false}) {
        std::filesystem::remove(pidFile);
        pid_t sleeper = 0;
        bool shown = false;
        theApp.m_onShellWaitShown = [&](CDialog* dialog) {
            shown = true;
            // The sleeper has started once its number is written.
            for (;;) {
                std::ifstream in(pidFile);
                if (in >> sleeper) break;
                std::this_thread::yield();
            }
            ASSERT_TRUE(Runs(sleeper));
            if (asFilter) {
                Shot("shell_wait_dialog", dialog);
                Press(dialog, VK_ESCAPE);
            } else {
                CWnd* stop = dialog->GetDlgItem(IDCANCEL);
                ASSERT_NE(stop, nullptr);
                Click(stop, 4, 4);
            }
        };
        const std::string before = OutputText();
        if (asFilter)
            theApp.RunShellCommand(command, view, 1, 2);
        else
            theApp.RunShellCommand(command, nullptr, 0, 0);
        EXPECT_TRUE(shown);
        ASSERT_GT(sleeper, 0);
        // The group was killed; the signal reaches the sleeper when it is next scheduled.
        EXPECT_TRUE(PumpUntil([&] { return !Runs(sleeper); })) << "the command's whole group is gone";
        EXPECT_EQ(DocText(view->GetDocument()), "keep\nthis\n");
        EXPECT_EQ(Status(), kStopped);
        if (!asFilter) {
            EXPECT_TRUE(PumpUntil([&] { return !theApp.IsShellCommandRunning(); }));
            EXPECT_EQ(OutputText().substr(before.size()), command + "\r\n\r\nprinted\r\n\r\n" + kStopped + "\r\n");
        }
    }
}

TEST_F(ShellTest, TheExternalCommandDialogRunsItsLineWithEachNameAsOneWord) {
    // The file-name macros' shell form: their own seam where it is built, else this stand-in, which
    // quotes the document's path for the line as the shell form does.
    ExSeams& seams = ExServices();
    const bool ownMacros = !seams.expandFileMacros;
    if (ownMacros)
        seams.expandFileMacros = [](CZukaView* view, const char* text, bool, std::string* out, std::string*) {
            *out = text;
            const size_t at = out->rfind('%');
            out->replace(at, 1, ShellQuoted(view->GetDocument()->GetPathName()));
            return true;
        };
    const char* names[] = {"a b.txt", "$(touch X).txt", "q';touch Y;'.txt", "-n.txt"};
    // What a run that went wrong may have left there would hide a later one's fault.
    for (const std::string& folder : {s_folder, std::filesystem::current_path().string()}) {
        std::filesystem::remove(folder + "/X");
        std::filesystem::remove(folder + "/Y");
    }
    bool shot = false;
    for (const char* name : names) {
        CZukaView* view = Open(name, "text\n");
        ASSERT_NE(view, nullptr);
        const std::string path = view->GetDocument()->GetPathName();
        WhenModal([&](CDialog* dialog) {
            // "%%" is a '%' of the line, "%" alone the document's path.
            dialog->SetDlgItemText(kExtCmdCombo, "printf '<%%s>\\n' %");
            if (!shot) shot = Shot("external_command_dialog", dialog);
            dialog->OnOK();
        });
        const std::string before = OutputText();
        Command(CZukaApp::kIdExternalCommand);
        ASSERT_TRUE(PumpUntil([] { return !theApp.IsShellCommandRunning(); }));
        const std::string added = OutputText().substr(before.size());
        EXPECT_NE(added.find("<" + path + ">\r\n"), std::string::npos) << added;
        EXPECT_EQ(theApp.m_settings.commandHistory.GetAt(0), "printf '<%%s>\\n' %");
    }
    EXPECT_TRUE(shot);
    for (const std::string& folder : {s_folder, std::filesystem::current_path().string()}) {
        EXPECT_FALSE(std::filesystem::exists(folder + "/X"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/Y"));
    }
    if (ownMacros) seams.expandFileMacros = nullptr;

    // OK with an empty line does nothing and adds nothing.
    const int count = theApp.m_settings.commandHistory.GetCount();
    const std::string before = OutputText();
    WhenModal([](CDialog* dialog) {
        dialog->SetDlgItemText(kExtCmdCombo, "");
        dialog->OnOK();
    });
    Command(CZukaApp::kIdExternalCommand);
    EXPECT_EQ(theApp.m_settings.commandHistory.GetCount(), count);
    EXPECT_EQ(OutputText(), before);
}

TEST_F(ShellTest, BrowsingPutsAPathInQuotesFitForItsUse) {
    struct Case {
        UINT command;
        const char* chosen;
        const char* line;
    };
    const Case cases[] = {
        {CZukaApp::kIdExternalCommand, "/x/a b.exe", "'/x/a b.exe'"},
        {CZukaApp::kIdExternalCommand, "/x/it's $(id).exe", "'/x/it'\\''s $(id).exe'"},
        {kIdRunScriptByName, "/s/a b.zks", "\"/s/a b.zks\""},
        {kIdRunScriptByName, "/s/ab.zks", "/s/ab.zks"},
    };
    for (const Case& c : cases) {
        UiHooks hooks = InstallUiHooks(UiHooks{});
        UiHooks saved = hooks;
        std::string title, initialName;
        hooks.fileNamePrompt = [&](HWND, FileNamePrompt& prompt) {
            title = prompt.title;
            initialName = prompt.fileName;
            prompt.fileName = c.chosen;
            return true;
        };
        InstallUiHooks(hooks);
        std::string line;
        bool browseEnabled = false;
        WhenModal([&](CDialog* dialog) {
            browseEnabled = dialog->GetDlgItem(kExtCmdBrowse)->IsWindowEnabled();
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExtCmdBrowse, BN_CLICKED), 0);
            dialog->OnOK();
        });
        EXPECT_EQ(theApp.ExternalCommandDialog(nullptr, c.command, &line), IDOK);
        InstallUiHooks(saved);
        EXPECT_TRUE(browseEnabled);
        EXPECT_EQ(line, c.line) << c.chosen;
        EXPECT_EQ(title, "\x83\x74\x83\x40\x83\x43\x83\x8b\x8e\x77\x92\xe8" /* ファイル指定 */);
        EXPECT_EQ(initialName, c.command == kIdRunScriptByName ? "*.zks" : "*.exe");
    }
    // The vi keys' dialog has nothing to browse.
    bool browseEnabled = true;
    WhenModal([&](CDialog* dialog) {
        browseEnabled = dialog->GetDlgItem(kExtCmdBrowse)->IsWindowEnabled();
        dialog->OnCancel();
    });
    std::string line;
    EXPECT_EQ(theApp.ExternalCommandDialog(nullptr, kIdRunViKeys, &line), IDCANCEL);
    EXPECT_FALSE(browseEnabled);
}

TEST_F(ShellTest, RunsCrossThroughPipesAndMemoryAndNothingUnderTheOldFixedNames) {
    char buffer[4096];
    const DWORD length = GetTempPath(sizeof buffer, buffer);
    ASSERT_GT(length, 0u);
    std::string tempOs;
    ASSERT_TRUE(SjisToOs(std::string(buffer, length), tempOs));
    // Links planted under the old names, in the private and the shared temporary folder.
    const std::string victim = s_folder + "/victim.txt";
    WriteFile(victim, "untouched\n");
    std::vector<std::string> links;
    for (const std::string& folder : {tempOs, std::string("/tmp/")})
        for (const char* name : {"zukaShell.inp", "zukaShell.tmp"}) {
            const std::string link = folder + name;
            std::filesystem::remove(link);
            std::filesystem::create_symlink(victim, link);
            links.push_back(link);
        }
    CZukaView* view = Open("private.txt", "b\na\n");
    ASSERT_NE(view, nullptr);
    // A filter's input is a regular file in memory (a command may size its reading by it), its output
    // and a shell command's output are pipes: nothing of them in the folder, even while they run.
    const std::string listing = s_folder + "/listing.txt", input = s_folder + "/input.txt",
                      output = s_folder + "/output.txt";
    Ex(view, "%!ls -l " + tempOs + " > " + listing + "; readlink /proc/$$/fd/0 > " + input +
                 "; exec 3>&&1; readlink /proc/$$/fd/3 > " + output + "; sort");
    EXPECT_EQ(DocText(view->GetDocument()), "a\nb\n");
    EXPECT_EQ(ReadFile(listing).find("shell-"), std::string::npos) << ReadFile(listing);
    EXPECT_EQ(ReadFile(input).rfind("/memfd:zukaShell.inp", 0), 0u) << ReadFile(input);
    Ex(view, "%![ -f /dev/stdin ] && wc -c");
    EXPECT_EQ(DocText(view->GetDocument()), "4\n");
    EXPECT_EQ(ReadFile(output).rfind("pipe:", 0), 0u) << ReadFile(output);
    const std::string seen = CommandOutput("ls -l " + tempOs + "; readlink /proc/$$/fd/1");
    EXPECT_EQ(seen.find("shell-"), std::string::npos) << seen;
    EXPECT_NE(seen.find("pipe:"), std::string::npos) << seen;
    for (const auto& entry : std::filesystem::directory_iterator(tempOs))
        EXPECT_EQ(entry.path().filename().string().find("shell-"), std::string::npos) << entry.path();
    for (const std::string& link : links) {
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
        std::filesystem::remove(link);
    }
    EXPECT_EQ(ReadFile(victim), "untouched\n");
}

TEST_F(ShellTest, TwoProgramsFilteringAtOnceEachFeedTheirOwnLines) {
    if (ProgramPath().empty()) GTEST_SKIP() << "the program is not built in this folder";
    // Two instances (each its own runtime folder) sharing one configuration and temporary folder.
    ProgramRun runs[2];
    const std::string home = runs[0].Home();
    const char* names[2] = {"A", "B"};
    ProcessResult processes[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        const std::string mine = runs[i].Root() + "/" + names[i], other = runs[1 - i].Root() + "/" + names[1 - i];
        WriteFile(mine + ".txt", std::string("text of ") + names[i] + "\nsecond\n");
        // Each filter waits until the other has started, so that both run at the same time; what it
        // was fed goes to a file of its own. The program, its document changed, then ends by the
        // filter's signal (an exit would ask about saving).
        const std::string filter = "%!touch " + mine + ".go; while [ ! -e " + other + ".go ]; do :; done; " +
                                   "tr a-z A-Z | tee " + mine + ".out; kill -TERM $PPID";
        std::vector<std::string> env = runs[i].Environment(true);
        for (std::string& v : env)
            if (v.rfind("ZUKA_HOME=", 0) == 0) v = "ZUKA_HOME=" + home;
        threads.emplace_back([&processes, i, filter, env, mine] {
            processes[i] = RunProcess({ProgramPath(), mine + ".txt", "-cmd=" + filter}, env);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(processes[i].signal, SIGTERM) << processes[i].output;
        EXPECT_EQ(ReadFile(runs[i].Root() + "/" + names[i] + ".out"), std::string("TEXT OF ") + names[i] + "\nSECOND\n");
    }
    // Whatever the killed programs left: nothing under the old shared names, and nothing but private
    // files of theirs.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("zukaShell"), std::string::npos) << entry.path();
        if (name.rfind("shell-", 0) == 0)
            EXPECT_EQ(entry.status().permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << entry.path();
    }
}

}  // namespace
