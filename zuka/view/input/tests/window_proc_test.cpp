// The view's window procedure as its senders drive it: scripts and workers send the private messages
// from their own threads while the user-interface loop runs; the input method arrives as Qt's input-
// method events; the wheel as WM_MOUSEWHEEL with its key flags and delta.
#include <QCoreApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTextCharFormat>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "zuka/document/compare.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/tests/view_harness.h"
#include "zuka/view/view_messages.h"

using namespace viewtest;

namespace {

// Sends the view its private messages from worker threads while the test thread runs the event
// loop, and feeds it input-method and wheel events directly. The fixture installs a services
// object that records requests as strings instead of carrying them out, and a document template
// whose views count their paints. Show opens a document and places the cursor; SendFromWorker then
// makes one blocking call from another thread. Because such a call is answered by the test
// thread's loop, that loop has to run before a sender is joined. Results are read from the
// sender's buffers, the document's text, the recorded calls or a picture of the view.
bool SameBlocks(const std::vector<MatchingBlock>& a, const std::vector<MatchingBlock>& b) {
    // The sizes must agree first, since the loop uses the length of a to index b.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].firstHere != b[i].firstHere || a[i].firstThere != b[i].firstThere || a[i].lineCount != b[i].lineCount)
            return false;
    return true;
}

// Shift-JIS of the texts the tests type.
const std::string kKan = "\x8a\xbf";                       // 漢
const std::string kKanji = "\x8a\xbf\x8e\x9a";             // 漢字
const std::string kNihongo = "\x93\xfa\x96\x7b\x8c\xea";   // 日本語

// What the shell, vi and scripts would do, recorded.
class WinprocServices : public HarnessServices {
public:
    // Hands the count out once and falls back to 1, so a count of 3 multiplies a single input and
    // not the one after it.
    unsigned TakeRepeatCount() override {
        const unsigned n = repeat;
        repeat = 1;
        return n;
    }
    // Counts the calls and leaves repeat alone. The tests compare the number before and after to
    // see that the view gave up a typed count.
    void ResetRepeatCount() override { ++resets; }
    void ConvertSelection(CZukaView*, int code) override { calls.push_back("convert " + std::to_string(code)); }
    void SelectAll(CZukaView*) override { calls.push_back("selectall"); }
    void LayoutBreaksToLineEnds(CZukaView*) override { calls.push_back("breaks"); }
    // Cut, like paste and the conversions, is just noted here. The document's text and the
    // selection therefore stay as they were after such a message, and tests go on using them.
    void CutToClipboard(CZukaView*) override { calls.push_back("cut"); }
    void CopyToClipboard(CZukaView*) override { calls.push_back("copy"); }
    void Paste(CZukaView*) override { calls.push_back("paste"); }
    void RunScriptCommand(CZukaView*, const std::string& command) override { calls.push_back("script " + command); }
    void ExecuteViKeys(CZukaView*, const std::string& keys, bool record) override {
        calls.push_back("vi " + keys + (record ? " recorded" : " unrecorded"));
    }
    int GetRunningScriptCount() override { return scriptRunning ? 1 : 0; }
    void CycleDocuments(bool next) override { calls.push_back(next ? "cycle next" : "cycle previous"); }

    unsigned repeat = 1;
    int resets = 0;
    bool scriptRunning = false;
    std::vector<std::string> calls;
};

class WindowProcTest : public ViewHarness {
protected:
    // The template is replaced before a document is opened, so every view that Show gives is a
    // CountingView. StopDrawHoldsEveryPaintUntilStartDrawPaintsOnce relies on that for its cast.
    WindowProcTest() {
        ZukaApp().services = &shell;
        options.editOptions = (options.editOptions & ~(kEditOptionOverwriteByChars | kEditOptionReadOnlyNoEdit)) |
                              kEditOptionNoRuledProtect;
        // A view that counts the paints that drew something.
        tmpl = std::make_unique<CMultiDocTemplate>(
            "\nZuka\nZuka", [] { return new CZukaDoc; }, [] { return new CChildFrame; },
            [] { return new CountingView; });
    }
    // Clearing the modified flag keeps the close from asking whether to save. The list must
    // therefore hold living documents: a test that closes them itself has to empty it too. The
    // harness's services go back in before shell is destroyed.
    ~WindowProcTest() override {
        for (CZukaDoc* d : opened) d->SetModifiedFlag(false);
        tmpl->CloseAllDocuments();
        ZukaApp().services = &services;
    }

    struct CountingView : CZukaView {
        // Counts before the base class draws. A call made while m_bNoRedraw is set is passed on
        // but not counted, as drawing is being held back.
        void OnDraw(CDC* dc) override {
            if (!m_bNoRedraw) ++paints;
            CZukaView::OnDraw(dc);
        }
        int paints = 0;
    };

    // Opens one more document and leaves the earlier ones open, which the comparison test needs.
    // Line and offset are display coordinates, and the offset counts bytes: in a Shift-JIS line, 2
    // is just after the first kanji.
    CZukaView* Show(const std::string& text, int line = 0, int offset = 0) {
        CTypeProp* type = Type("Default");
        type->option &= ~(kTypeOptLayout | kTypeOptWrapAtWindow);
        // The number of documents opened so far goes into the name, so no two documents of a test
        // share a path.
        CZukaDoc* doc = Open(text, "Default", "proc" + std::to_string(opened.size()) + ".txt");
        opened.push_back(doc);
        CZukaView* view = ActiveView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        ZukaViewApp().activeView = view;
        view->m_cursor = DisplayPos{line, offset};
        // Column, desired column and caret are all derived from the cursor just written. Left out,
        // the first vertical move would aim for an old column.
        view->m_cursorColumn = view->OffsetToColumn(line, offset);
        view->UpdateDesiredColumn();
        view->UpdateCaret(false);
        Pump();
        return view;
    }

    static std::string Text(CZukaView* view) { return viewtest::Text(view->GetDocument()->m_lines); }

    // Sends from a worker thread while this thread's loop runs, as a script does.
    LRESULT SendFromWorker(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // The worker's SendMessage waits until this thread's loop answers it, so the loop must run
        // before the join; joining first would leave the two threads waiting for each other. The
        // flag is set after the result is stored, and the join ends the thread before the locals
        // it refers to go away.
        std::atomic<bool> done{false};
        LRESULT result = 0;
        std::thread worker([&] {
            result = ::SendMessage(hwnd, message, wParam, lParam);
            done = true;
        });
        RunLoopUntil([&] { return done.load(); });
        worker.join();
        return result;
    }

    // Runs the loop until the condition holds; the bound only keeps a broken build from hanging.
    static void RunLoopUntil(const std::function<bool()>& condition) {
        // Checks the condition between slices of at most 5 milliseconds and gives up after 20
        // seconds with a failed check instead of an endless loop. The condition is called once
        // more at the end, so it must have no side effects.
        QElapsedTimer safety;
        safety.start();
        while (!condition() && safety.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(condition()) << "the loop never saw the condition";
    }

    // Delivers committed text with no composition before it. sendEvent is synchronous, so the view
    // has handled the text when this returns.
    void Commit(CZukaView* view, const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(view->GetWidget(), &e);
    }

    WinprocServices shell;
    std::vector<CZukaDoc*> opened;
};

// ---- The message table -------------------------------------------------------------------------------

// What lies in the sender's buffers after the call.
enum class Buffer { None, StringL, StringW, Range, List };

// One row is one message and its answer. For rows with a buffer the test puts the buffer's address
// in place of a parameter: lParam for StringL, wParam for StringW, Range and List.
struct MessageRow {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Buffer buffer;
    LRESULT expected;
    std::string text{};       // Buffer::String*
    SelectionRange range{};   // Buffer::Range
};

TEST_F(WindowProcTest, EveryQueryOfTheTableIsAnsweredFromAWorkerThreadIntoTheSendersBuffers) {
    CZukaView* view = Show("abc\r\n" + kKanji + "def\r\nxyz", 1, 2);
    ASSERT_NE(view, nullptr);
    const HWND hwnd = view->m_hWnd;
    const std::string path = view->GetDocument()->GetPathName();

    const std::vector<MessageRow> rows = {
        {"display lines", UM_GETDISPLAYLINECOUNT, 0, 0, Buffer::None, 3},
        {"logical lines", UM_GETLINECOUNT, 0, 0, Buffer::None, 3},
        {"cursor line", UM_GETCURSORLINE, 0, 0, Buffer::None, 1},
        {"cursor offset", UM_GETCURSOROFFSET, 0, 0, Buffer::None, 2},
        {"display to logical", UM_LAYOUTTOLOGICALLINE, 2, 0, Buffer::None, 2},
        {"display line past the end clamps", UM_LAYOUTTOLOGICALLINE, 99, 0, Buffer::None, 2},
        {"negative display line clamps", UM_LAYOUTTOLOGICALLINE, static_cast<WPARAM>(-5), 0, Buffer::None, 0},
        {"logical to display", UM_LOGICALTOLAYOUTLINE, 1, 0, Buffer::None, 1},
        {"logical line past the end clamps", UM_LOGICALTOLAYOUTLINE, 1000000, 0, Buffer::None, 2},
        {"offset to column", UM_OFFSETTOCOLUMN, 1, 4, Buffer::None, 4},
        {"offset past the line clamps", UM_OFFSETTOCOLUMN, 1, 1 << 30, Buffer::None, 7},
        {"offset on no line", UM_OFFSETTOCOLUMN, 7, 1, Buffer::None, 0},
        {"column to offset", UM_COLUMNTOOFFSET, 1, 5, Buffer::None, 5},
        {"negative column", UM_COLUMNTOOFFSET, 1, -3, Buffer::None, 0},
        {"column on no line", UM_COLUMNTOOFFSET, static_cast<WPARAM>(-1), 2, Buffer::None, 0},
        {"line string", UM_GETLINESTRING, 1, 0, Buffer::StringL, 0, kKanji + "def"},
        {"last line string", UM_GETLINESTRING, 2, 0, Buffer::StringL, 0, "xyz"},
        {"line string of no line is empty", UM_GETLINESTRING, 3, 0, Buffer::StringL, 0, ""},
        {"document path", UM_GETDOCPATH, 0, 0, Buffer::StringL, 0, path},
        {"console line without typed input", UM_READCONSOLELINE, 0, 0, Buffer::StringW, 0, "stale"},
        {"no selection", UM_HASSELECTION, 0, 0, Buffer::None, 0},
        {"selection range without selection", UM_GETSELECTION, 0, 0, Buffer::Range, 0, "", {{1, 2, 1, 2}}},
        {"layout mode", UM_ISLAYOUTMODE, 0, 0, Buffer::None, 0},
        {"box selected", UM_ISBOXSELECTED, 0, 0, Buffer::None, 0},
        {"other pane of a single pane", UM_GETOTHERPANE, 0, 0, Buffer::None, 0},
        {"matching blocks without comparison", UM_GETMATCHINGBLOCKS, 0, 0, Buffer::None, 0},
        {"outline pane", UM_GETOUTLINEBARWND, 0, 0, Buffer::None, 0},
        {"outline node", UM_GETOUTLINENODE, 0, 0, Buffer::None, 0},
        {"settings", UM_GETSETTINGS, 0, 0, Buffer::List, 0},
        {"a document-level message has no effect", UM_CLOSEDOCUMENT, 0, 0, Buffer::None, 0},
        {"an unused number", 0x8026, 0, 0, Buffer::None, 0},
    };
    // The starting values are ones no answer should have, so an untouched buffer can be told from
    // one that was set to empty. The console row expects "stale" because nothing was typed and the
    // view must leave the buffer alone.
    struct Answer {
        LRESULT result;
        std::string text = "stale";
        SelectionRange range{{-9, -9, -9, -9}};
        MessageStringList list;
    };
    // Sized in full before the first message, so the addresses handed to the view stay valid for
    // the whole loop.
    std::vector<Answer> answers(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MessageRow& row = rows[i];
        Answer& a = answers[i];
        WPARAM w = row.wParam;
        LPARAM l = row.lParam;
        if (row.buffer == Buffer::StringL) l = reinterpret_cast<LPARAM>(&a.text);
        if (row.buffer == Buffer::StringW) w = reinterpret_cast<WPARAM>(&a.text);
        if (row.buffer == Buffer::Range) w = reinterpret_cast<WPARAM>(&a.range);
        if (row.buffer == Buffer::List) w = reinterpret_cast<WPARAM>(&a.list);
        a.result = SendFromWorker(hwnd, row.message, w, l);
    }

    // The view changes afterwards: the answers stay as they were given.
    view->SendMessage(UM_INSERTTEXT, reinterpret_cast<WPARAM>("new "), 0);
    // The text went in at the cursor, between the two kanji. The literal is split after \x9a
    // because the d that follows would be read as a further hex digit.
    ASSERT_EQ(Text(view), "abc\r\n\x8a\xbfnew \x8e\x9a" "def\r\nxyz");
    std::string formatted;
    // Taken while the view still exists, since the type record is reached through it; the list
    // answer is compared with this copy after everything is closed.
    view->m_pTypeProp->FormatText(formatted);
    tmpl->CloseAllDocuments();
    // The documents are gone, and the fixture's destructor would otherwise write to them through
    // these pointers.
    opened.clear();
    Pump();

    // Compared after the document has changed and closed, so an answer that depended on the
    // document's memory instead of the sender's would show up here.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MessageRow& row = rows[i];
        const Answer& a = answers[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(a.result, row.expected);
        if (row.buffer == Buffer::StringL || row.buffer == Buffer::StringW) {
            EXPECT_EQ(a.text, row.text);
        }
        if (row.buffer == Buffer::Range) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(a.range.v[k], row.range.v[k]) << k;
            }
        }
        if (row.buffer == Buffer::List) {
            // "name = value" lines up to the first empty line of the type's text form.
            ASSERT_FALSE(a.list.empty());
            std::string expected;
            for (const std::string& line : a.list) {
                EXPECT_FALSE(line.empty());
                EXPECT_NE(line.find(" = "), std::string::npos) << line;
                expected += line + "\n";
            }
            // The extra character must be a second newline, which proves that the list stops at
            // the first empty line and not before it. For "a = 1" and "b = 2" the rebuilt text has
            // 12 characters, and the first 13 of the type's text must be those and one more
            // newline.
            EXPECT_EQ(formatted.substr(0, expected.size() + 1), expected + "\n");
        }
    }
}

TEST_F(WindowProcTest, CommandsOfTheTableAreAnsweredAndReachTheirOperations) {
    CZukaView* view = Show("abc\r\ndef\r\nghi\r\njkl", 0, 0);
    ASSERT_NE(view, nullptr);
    const HWND hwnd = view->m_hWnd;
    struct Step {
        const char* what;
        UINT message;
        WPARAM wParam;
        int line, offset;                  // the cursor after it
        std::vector<std::string> calls;    // what reached the services, cleared after each step
    };
    // The steps build on each other, each starting where the last left the cursor. Left 3 from (1,
    // 2) goes to (1, 1), (1, 0) and then (0, 3): crossing a line end costs one step. The huge Down
    // keeps offset 3 and stops on the last line.
    const std::vector<Step> steps = {
        {"down 2", UM_CURSORDOWN, 2, 2, 0, {}},
        {"right 2", UM_CURSORRIGHT, 2, 2, 2, {}},
        {"up 1", UM_CURSORUP, 1, 1, 2, {}},
        {"left 3 crosses the line start", UM_CURSORLEFT, 3, 0, 3, {}},
        {"a count of 0 moves nothing", UM_CURSORDOWN, 0, 0, 3, {}},
        {"a negative count moves nothing", UM_CURSORRIGHT, static_cast<WPARAM>(-4), 0, 3, {}},
        {"a huge count stops at the end", UM_CURSORDOWN, 0x7fffffff, 3, 3, {}},
        {"a huge count stops at the start", UM_CURSORLEFT, 0x7fffffff, 0, 0, {}},
        {"select all", UM_SELECTALL, 0, 0, 0, {"selectall"}},
        {"copy without a selection", UM_COPY, 0, 0, 0, {}},
        {"cut without a selection", UM_CUT, 0, 0, 0, {}},
        {"paste", UM_PASTE, 0, 0, 0, {"paste"}},
        {"conversion without a selection", UM_CONVERTSELECTION, 3, 0, 0, {}},
        {"vi keys", UM_EXECVIKEYS, reinterpret_cast<WPARAM>("3l"), 0, 0, {"vi 3l recorded"}},
        {"vi keys without text", UM_EXECVIKEYS, 0, 0, 0, {}},
        {"insert without text", UM_INSERTTEXT, 0, 0, 0, {}},
        {"activate", UM_ACTIVATEVIEW, 0, 0, 0, {}},
        {"clear selection", UM_CLEARSELECTION, 0, 0, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Emptied for every step, so a call left from the step before cannot satisfy the next.
        shell.calls.clear();
        EXPECT_EQ(SendFromWorker(hwnd, step.message, step.wParam, 0), 0);
        EXPECT_EQ(view->m_cursor.line, step.line);
        EXPECT_EQ(view->m_cursor.offset, step.offset);
        EXPECT_EQ(shell.calls, step.calls);
    }

    // With a selection the clipboard and conversions are reached; codes out of range are not.
    view->m_selStartLine = 0, view->m_selStartOffset = 1, view->m_selEndLine = 1, view->m_selEndOffset = 2;
    view->m_state |= kViewSelection;
    shell.calls.clear();
    for (UINT message : {UM_COPY, UM_CUT}) SendFromWorker(hwnd, message, 0, 0);
    // Codes 0 to 21 pass. The list holds both ends of that range and the values just outside it,
    // so -1, 22 and 1000 must leave no record.
    for (int code : {-1, 0, 21, 22, 1000}) SendFromWorker(hwnd, UM_CONVERTSELECTION, static_cast<WPARAM>(code), 0);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"copy", "cut", "convert 0", "convert 21"}));
    SelectionRange range{};
    EXPECT_EQ(SendFromWorker(hwnd, UM_HASSELECTION, 0, 0), 1);
    EXPECT_EQ(SendFromWorker(hwnd, UM_GETSELECTION, reinterpret_cast<WPARAM>(&range), 0), 0);
    // A stream selection is given as start line, start offset, end line, end offset.
    EXPECT_EQ((std::vector<int>{range.v[0], range.v[1], range.v[2], range.v[3]}), (std::vector<int>{0, 1, 1, 2}));

    // A box selection answers 1 with {top, bottom, left, right} whatever corner the cursor is at.
    view->m_bBoxSelection = 1;
    view->m_boxAnchorLine = 2, view->m_boxAnchorColumn = 1, view->m_boxLine = 0, view->m_boxColumn = 3;
    // The ordered bounds are set beside the two corners. The anchor is the bottom left corner and
    // the cursor the top right one, so an answer that copied the corners as they stand would come
    // out in the wrong order.
    view->m_selStartLine = 0, view->m_selEndLine = 2, view->m_selStartColumn = 1, view->m_selEndColumn = 3;
    int top, bottom, left, right;
    // The expected values come from the view's own bounds, so the message must agree with them
    // whatever rule the view has for the box's edges.
    view->GetBoxBounds(top, bottom, left, right);
    EXPECT_EQ(SendFromWorker(hwnd, UM_GETSELECTION, reinterpret_cast<WPARAM>(&range), 0), 1);
    EXPECT_EQ((std::vector<int>{range.v[0], range.v[1], range.v[2], range.v[3]}),
              (std::vector<int>{top, bottom, left, right}));
    EXPECT_EQ(SendFromWorker(hwnd, UM_ISBOXSELECTED, 0, 0), 1);
    EXPECT_EQ(SendFromWorker(hwnd, UM_CLEARSELECTION, 0, 0), 0);
    // One clear message has to end a box as well as a stream selection.
    EXPECT_EQ(SendFromWorker(hwnd, UM_HASSELECTION, 0, 0), 0);

    // vi keys from a script stay out of the histories when viOptions 0x80000 says so.
    options.viOptions |= 0x80000;
    shell.calls.clear();
    SendFromWorker(hwnd, UM_EXECVIKEYS, reinterpret_cast<WPARAM>("dd"), 0);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"vi dd unrecorded"}));
}

TEST_F(WindowProcTest, PanesAndComparisonAnswerWithHandlesAndTheSendersList) {
    CZukaView* view = Show("a\r\nb\r\nc\r\n");
    ASSERT_NE(view, nullptr);
    view->SendMessage(WM_COMMAND, kIdSplitPane);
    Pump();
    CChildSplitterWnd* splitter = view->GetSplitter();
    // The pane pointers below are taken from rows 0 and 1, so the test stops if the split did not
    // happen.
    ASSERT_EQ(splitter->GetRowCount(), 2);
    CWnd* upper = splitter->GetPane(0, 0);
    CWnd* lower = splitter->GetPane(1, 0);
    // Each pane is asked in turn and answers with the window handle of its partner, carried in the
    // message result.
    EXPECT_EQ(SendFromWorker(upper->m_hWnd, UM_GETOTHERPANE, 0, 0), reinterpret_cast<LRESULT>(lower->m_hWnd));
    EXPECT_EQ(SendFromWorker(lower->m_hWnd, UM_GETOTHERPANE, 0, 0), reinterpret_cast<LRESULT>(upper->m_hWnd));

    CZukaDoc* first = view->GetDocument();
    CZukaView* other = Show("a\r\nx\r\nc\r\n");
    ASSERT_NE(other, nullptr);
    first->CompareWith(other->GetDocument(), false);
    // Starts with one block already in it: the answer has to replace the list, since appending
    // would make the sizes differ.
    std::vector<MatchingBlock> blocks{MatchingBlock{}};
    // The question goes to the document that was compared against, not the one that started the
    // comparison, and it answers with the same blocks.
    EXPECT_EQ(SendFromWorker(other->m_hWnd, UM_GETMATCHINGBLOCKS, 0, reinterpret_cast<LPARAM>(&blocks)), 1);
    EXPECT_TRUE(SameBlocks(blocks, first->GetMatchingBlocks()));
    EXPECT_FALSE(blocks.empty());
    first->EndCompare();
    const std::vector<MatchingBlock> kept = blocks;
    // With the comparison over, the answer is 0 and the list keeps its former blocks. A sender
    // must therefore look at the result before it uses the list.
    EXPECT_EQ(SendFromWorker(other->m_hWnd, UM_GETMATCHINGBLOCKS, 0, reinterpret_cast<LPARAM>(&blocks)), 0);
    EXPECT_TRUE(SameBlocks(blocks, kept)) << "a list is only filled while the documents are compared";
}

// The document posts its type's script as a heap copy; the view runs it and frees it (the address
// sanitizer of this build reports a copy left behind).
TEST_F(WindowProcTest, TheTypeScriptThePostedCopyCarriesRunsAndIsFreed) {
    CZukaView* view = Show("abc");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(CZukaDoc::PostTypeScript(view, "#3l"));
    // The message is posted, so the call above returns before the script has run; the loop has to
    // turn until the services have seen it.
    RunLoopUntil([&] { return !shell.calls.empty(); });
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"script #3l"}));
}

// ---- Output --------------------------------------------------------------------------------------------

TEST_F(WindowProcTest, TwoSendersInterleavingOutputEachTextOnceWholeAndInOrder) {
    CZukaView* view = Show("");
    ASSERT_NE(view, nullptr);
    const HWND hwnd = view->m_hWnd;
    constexpr int kTexts = 300;
    std::atomic<int> finished{0};
    // One sender passes lengths over buffers without a NUL where the text ends; the other NUL-
    // terminated texts, some long.
    std::thread a([&] {
        // The text's length travels in lParam, so the bytes after it must not appear in the
        // document. The buffer may be a local of the loop, as SendMessage returns after the view
        // has dealt with it.
        for (int i = 0; i < kTexts; ++i) {
            const std::string body = "A" + std::to_string(i) + "\n";
            const std::string buffer = body + "JUNK-NOT-PART-OF-THE-TEXT";
            ::SendMessage(hwnd, UM_APPENDOUTPUT, reinterpret_cast<WPARAM>(buffer.data()),
                          static_cast<LPARAM>(body.size()));
        }
        ++finished;
    });
    std::thread b([&] {
        // An lParam of 0 means that the text ends at its NUL. Every fiftieth text, from number 0
        // on, carries 3000 more characters, so long and short texts mix.
        for (int i = 0; i < kTexts; ++i) {
            const std::string text = "B" + std::to_string(i) + std::string(i % 50 == 0 ? 3000 : 0, 'b') + "\n";
            ::SendMessage(hwnd, UM_APPENDOUTPUT, reinterpret_cast<WPARAM>(text.c_str()), 0);
        }
        ++finished;
    });
    // Both threads wait on this loop for each message, so it runs until both have counted
    // themselves finished; the joins then return at once.
    RunLoopUntil([&] { return finished.load() == 2; });
    a.join();
    b.join();
    Pump();

    const std::string text = Text(view);
    // Two counters, one for each sender: the texts may interleave in any way, but within a sender
    // the numbers must rise by one without gaps or repeats.
    int nextA = 0, nextB = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // Every text sent ends with a newline, so a rest without one means that part of a text was
        // lost.
        ASSERT_NE(end, std::string::npos) << "a text was cut: " << text.substr(at, 40);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the document's own line end
        if (line[0] == 'A') {
            EXPECT_EQ(line, "A" + std::to_string(nextA));
            ++nextA;
        } else {
            const std::string n = std::to_string(nextB);
            EXPECT_EQ(line, "B" + n + std::string(nextB % 50 == 0 ? 3000 : 0, 'b'));
            ++nextB;
        }
        at = end + 1;
    }
    // The order checks cannot notice texts missing at the end; these totals do.
    EXPECT_EQ(nextA, kTexts);
    EXPECT_EQ(nextB, kTexts);
    // The cursor ends at the text's end, shown.
    EXPECT_EQ(view->m_cursor.line, view->m_displayLineCount - 1);
    EXPECT_TRUE(view->IsCursorVisible());
}

TEST_F(WindowProcTest, StopDrawHoldsEveryPaintUntilStartDrawPaintsOnce) {
    // The cast holds because the fixture's template makes CountingViews. Null passes through it
    // and is caught by the next line.
    auto* view = static_cast<CountingView*>(Show("start\r\n"));
    ASSERT_NE(view, nullptr);
    const HWND hwnd = view->m_hWnd;
    const QImage before = Shot(view);
    SendFromWorker(hwnd, UM_STOPDRAW, 0, 0);
    // Set to zero after drawing has stopped, so paints from opening the document and from the
    // first picture do not count.
    view->paints = 0;
    for (int i = 0; i < 40; ++i) SendFromWorker(hwnd, UM_INSERTTEXT, reinterpret_cast<WPARAM>("line of text\n"), 0);
    for (int i = 0; i < 10; ++i) SendFromWorker(hwnd, UM_APPENDOUTPUT, reinterpret_cast<WPARAM>("out\n"), 0);
    EXPECT_EQ(Shot(view), before) << "nothing reached the window";
    EXPECT_EQ(view->paints, 0);
    SendFromWorker(hwnd, UM_STARTDRAW, 0, 0);
    // Fifty edits were made in the meantime, but they are drawn together in a single paint.
    EXPECT_EQ(view->paints, 1);
    EXPECT_NE(Shot(view), before);
    EXPECT_EQ(view->paints, 1) << "the repaint was done at once, nothing was left for later";
    // Two lines to begin with, "start" and the empty one after it, plus 40 inserted and 10
    // appended: 52. Holding the paint did not hold the edits.
    EXPECT_EQ(view->GetDocument()->m_lines.GetLineCount(), 52);
}

TEST_F(WindowProcTest, EditingMessagesChangeNothingWhileTheViewMayNotBeEdited) {
    struct State {
        const char* what;
        std::function<void(CZukaView*)> set;
    };
    // Protection needs both the option and the document's bit. The other two states forbid editing
    // by themselves.
    const std::vector<State> states = {
        {"browse mode", [](CZukaView*) { ZukaApp().state |= kAppStateBrowse; }},
        {"protected, read-only forbids editing",
         [this](CZukaView* v) {
             options.editOptions |= kEditOptionReadOnlyNoEdit;
             v->GetDocument()->m_file.m_protect |= kProtectReadOnlyRequest;
         }},
        {"delayed read", [](CZukaView* v) { v->GetDocument()->m_delayState = kDelayReading; }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        CZukaView* view = Show("abc\r\ndef", 0, 1);
        ASSERT_NE(view, nullptr);
        // A selection and, below, a forced layout are in place, so a message that does nothing is
        // stopped by the editing state and not for want of something to work on.
        view->m_selStartLine = 0, view->m_selStartOffset = 0, view->m_selEndLine = 0, view->m_selEndOffset = 2;
        view->m_state |= kViewSelection;
        view->m_bForceLayout = 1;
        state.set(view);
        // Proves that the row's setting really forbids editing before the silence of the messages
        // is taken as a result.
        ASSERT_FALSE(view->CanEdit());
        shell.calls.clear();
        const HWND hwnd = view->m_hWnd;
        EXPECT_EQ(SendFromWorker(hwnd, UM_INSERTTEXT, reinterpret_cast<WPARAM>("XYZ"), 0), 0);
        for (UINT message : {UM_PASTE, UM_CUT, UM_LAYOUTRETTOLOGICALRET}) EXPECT_EQ(SendFromWorker(hwnd, message, 0, 0), 0);
        EXPECT_EQ(SendFromWorker(hwnd, UM_CONVERTSELECTION, 1, 0), 0);
        EXPECT_EQ(Text(view), "abc\r\ndef");
        // GoogleTest evaluates the streamed part just when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(shell.calls.empty()) << shell.calls.front();
        // Copying changes nothing and stays allowed.
        SendFromWorker(hwnd, UM_COPY, 0, 0);
        EXPECT_EQ(shell.calls, (std::vector<std::string>{"copy"}));
        // All three states are undone whichever was set, because application state and options
        // carry over to the next row. The protection bit may stay, since without the option it
        // does not prevent editing.
        view->GetDocument()->m_delayState = kDelayNone;
        ZukaApp().state &= ~kAppStateBrowse;
        options.editOptions &= ~kEditOptionReadOnlyNoEdit;
        ASSERT_TRUE(view->CanEdit());
        shell.calls.clear();
        EXPECT_EQ(SendFromWorker(hwnd, UM_LAYOUTRETTOLOGICALRET, 0, 0), 0);
        EXPECT_EQ(shell.calls, (std::vector<std::string>{"breaks"})) << "editable again, the request goes through";
        view->m_bForceLayout = 0;
    }
}

// The Output window while a script waits for console input: committed text goes to the typed input
// and is echoed. (Enter reaches the buffer through the character handler; until it is there the line
// end is queued as that handler queues it.)
TEST_F(WindowProcTest, AScriptThreadReadsTheLineTypedIntoTheOutputWindow) {
    CZukaView* view = Show("");
    ASSERT_NE(view, nullptr);
    // Typed text goes to the console input when the view is marked as the output window and a
    // script is running, so the test sets both.
    view->m_viewFlags |= kViewFlagOutput;
    shell.scriptRunning = true;
    const HWND hwnd = view->m_hWnd;
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::string line = "stale";
    // Asks again until the answer is not 0, which means that a whole line was copied into the
    // sender's string. Each call is answered between events of the loop below, so the script does
    // not block typing.
    std::thread script([&] {
        while (!::SendMessage(hwnd, UM_READCONSOLELINE, reinterpret_cast<WPARAM>(&line), 0)) ++polls;
        done = true;
    });
    // Makes sure that the script has asked at least once, and been told there is no line, before
    // anything is typed.
    RunLoopUntil([&] { return polls.load() >= 1; });
    Commit(view, QString::fromUtf8("日本語"));
    RunLoopUntil([&] { return polls.load() >= 3; });
    EXPECT_FALSE(done.load()) << "no line is complete yet";
    Press(view, Qt::Key_Return, Qt::NoModifier, "\r");
    RunLoopUntil([&] { return done.load(); });
    script.join();
    // The line arrives without its line end and replaces the old content of the string.
    EXPECT_EQ(line, kNihongo);
    EXPECT_EQ(Text(view).substr(0, kNihongo.size()), kNihongo) << "the input is echoed for a script";
    EXPECT_EQ(view->GetPendingInputLength(), 0);
}

// ---- Input method ----------------------------------------------------------------------------------

TEST_F(WindowProcTest, CommittedJapaneseTypesTheTypedCountOfTimesInsertingAndOverwriting) {
    struct Case {
        const char* what;
        bool overwrite;
        std::string result;
        int offset;
    };
    // The count of 3 gives six bytes, so the cursor goes from 2 to 8 in both cases. Overwriting
    // uses those six bytes up on "cdefgh", so nothing is left after the kanji.
    const std::vector<Case> cases = {
        {"inserting", false, "ab" + kKan + kKan + kKan + "cdefgh", 8},
        {"overwriting", true, "ab" + kKan + kKan + kKan + "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZukaView* view = Show("abcdefgh", 0, 2);
        ASSERT_NE(view, nullptr);
        if (c.overwrite) ZukaApp().state |= kAppStateOverwrite;
        shell.repeat = 3;
        const int resets = shell.resets;
        Commit(view, QString::fromUtf8("漢"));
        // Taken off straight after the commit, before any check, so that the next case and later
        // tests start in insert mode.
        ZukaApp().state &= ~kAppStateOverwrite;
        EXPECT_EQ(Text(view), c.result);
        EXPECT_EQ(view->m_cursor.offset, c.offset);
        EXPECT_GT(shell.resets, resets) << "the count is used up";
        // One undo step for each copy typed.
        EXPECT_TRUE(view->GetDocument()->m_undo.CanUndo());
    }
}

TEST_F(WindowProcTest, ALongCommitArrivesWholeAndALostCharacterIsReported) {
    CZukaView* view = Show("[]", 0, 1);
    ASSERT_NE(view, nullptr);
    QString many;
    std::string expected;
    // The two kanji alternate, so a piece that was dropped, doubled or swapped changes the text.
    // 1500 characters make 3000 bytes, and with the bracket before them the cursor ends at 3001.
    for (int i = 0; i < 1500; ++i) {
        many += QString::fromUtf8(i % 2 ? "字" : "漢");
        expected += i % 2 ? "\x8e\x9a" : "\x8a\xbf";
    }
    Commit(view, many);
    EXPECT_EQ(Text(view), "[" + expected + "]");
    EXPECT_EQ(view->m_cursor.offset, 3001);

    shell.status.clear();
    // The character between a and b takes two UTF-16 units in a QString but must become one '?'
    // and be counted once. The literal is split because b would otherwise be read as part of the
    // hex escape.
    Commit(view, QString::fromUtf8("a\xF0\x9F\x98\x80" "b"));  // a character Shift-JIS has no code for
    EXPECT_EQ(Text(view), "[" + expected + "a?b]");
    ASSERT_FALSE(shell.status.empty());
    // rfind with position 0 tests whether the message starts with this word.
    EXPECT_EQ(shell.status.back().rfind("Shift-JIS", 0), 0u) << shell.status.back();
    EXPECT_NE(shell.status.back().find(" 1 "), std::string::npos) << "one character became '?'";
}

TEST_F(WindowProcTest, ACommitThatMayNotBeTypedTypesNothingAndUsesTheCountUp) {
    CZukaView* view = Show("abc", 0, 1);
    ASSERT_NE(view, nullptr);
    ZukaApp().state |= kAppStateBrowse;
    shell.repeat = 3;
    const int resets = shell.resets;
    Commit(view, QString::fromUtf8("漢"));
    ZukaApp().state &= ~kAppStateBrowse;
    EXPECT_EQ(Text(view), "abc");
    // A refused commit must give the count up as well; if it stayed, the next text typed would
    // come out three times.
    EXPECT_GT(shell.resets, resets);
}

// A composition shows where it is typed: the rest of the line moves right and the text being composed
// stands in the room, the clause being converted inverted. The screenshot is kept for a person.
TEST_F(WindowProcTest, ACompositionIsShownInlineAtTheCursor) {
    // Offset 8 is just before the 1, so there is text to the right that has to make room.
    CZukaView* view = Show("int x = 1; // abc\r\nnext line\r\n", 0, 8);
    ASSERT_NE(view, nullptr);
    view->SetFocus();
    // Everything is painted before the picture is taken, because the cancelled composition at the
    // end has to match it pixel for pixel.
    view->RedrawWindow();
    const QImage before = Shot(view);
    QTextCharFormat highlighted;
    highlighted.setBackground(Qt::blue);
    const QString preedit = QString::fromUtf8("にほんご");
    // Positions count characters of the composition: the first two are plain, the next two are the
    // highlighted clause, and the input method's cursor stands after the fourth.
    QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, 2, QTextCharFormat()},
        {QInputMethodEvent::TextFormat, 2, 2, highlighted},
        {QInputMethodEvent::Cursor, 4, 1, QVariant()},
    };
    QInputMethodEvent composing(preedit, attributes);
    QCoreApplication::sendEvent(view->GetWidget(), &composing);
    const QImage shown = Shot(view);
    Save(shown, "window_proc_composition_inline");
    // The picture must change while the document's text does not: the composition lives in the
    // view until it is committed.
    EXPECT_NE(shown, before);
    EXPECT_TRUE(view->m_state & kViewComposing);
    EXPECT_EQ(Text(view), "int x = 1; // abc\r\nnext line\r\n") << "a composition changes no text";

    // The room and its text survive a full repaint.
    view->RedrawWindow();
    const QImage again = Shot(view);
    Save(again, "window_proc_composition_repainted");
    EXPECT_EQ(again, shown);

    // Cancelled: the line is drawn as it was.
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(view->GetWidget(), &cancel);
    EXPECT_FALSE(view->m_state & kViewComposing);
    view->RedrawWindow();
    EXPECT_EQ(Shot(view), before);
}

// ---- Wheel -----------------------------------------------------------------------------------------

TEST_F(WindowProcTest, TheWheelStepsOncePerNotchGatheredWithShiftAndCtrlForDocumentsAndFont) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    CZukaView* view = Show(text, 0, 0);
    ASSERT_NE(view, nullptr);
    // The view starts in the middle of 200 lines, so that steps either way have room and no end of
    // the text cuts them short.
    view->SetTopLine(100);
    view->m_cursor = DisplayPos{120, 0};
    Pump();
    const auto wheel = [&](int delta, WPARAM keys) {
        // The delta is signed and sits in the high word, so it goes through short before it
        // becomes a WORD; the key flags fill the low word.
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))), 0);
    };
    // A touchpad's small deltas: nothing until 120 are gathered, then one step of five lines.
    for (int i = 0; i < 5; ++i) wheel(-20, 0);
    EXPECT_EQ(view->m_topLine, 100);
    wheel(-20, 0);
    EXPECT_EQ(view->m_topLine, 105);
    // A notch away from the user shows five earlier lines; two notches in one message, two steps.
    wheel(120, 0);
    EXPECT_EQ(view->m_topLine, 100);
    wheel(240, 0);
    EXPECT_EQ(view->m_topLine, 90);

    wheel(120, MK_SHIFT);
    wheel(-120, MK_SHIFT);
    // Half a notch changes no document, so two calls are recorded at this point; the second half
    // below completes the notch and brings the third.
    wheel(-60, MK_SHIFT);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"cycle previous", "cycle next"}));
    wheel(-60, MK_SHIFT);
    EXPECT_EQ(shell.calls.size(), 3u);
    // Turning the wheel with Shift held must leave the text where it was.
    EXPECT_EQ(view->m_topLine, 90);

    const int height = view->m_pTypeProp->fontHeightPnt;
    shell.status.clear();
    wheel(120, MK_CONTROL);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, height + 1);
    EXPECT_EQ(shell.status, (std::vector<std::string>{"font height = " + std::to_string(height + 1)}));
    // Two notches in one message take off two points, from height + 1 to height - 1, and the line
    // height follows as line space plus font height.
    wheel(-240, MK_CONTROL);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, height - 1);
    EXPECT_EQ(view->m_pTypeProp->lineHeight, view->m_pTypeProp->lineSpace + height - 1);
    // Kept within 2..200.
    view->ChangeFontHeight(3, false);
    // Starting at 3, the first notch reaches 2 and the other two must change nothing. The upper
    // end below is tested the same way, from 199 to 200.
    for (int i = 0; i < 3; ++i) wheel(-120, MK_CONTROL);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, 2);
    view->ChangeFontHeight(199, false);
    for (int i = 0; i < 3; ++i) wheel(120, MK_CONTROL);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, 200);
    // The size belongs to the type record and not to the view, so it is put back for whatever uses
    // that type next.
    view->ChangeFontHeight(height, false);

    // Ctrl and Shift together: a sideways request no bar takes.
    const int top = view->m_topLine, left = view->m_leftColumn;
    wheel(120, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(view->m_topLine, top);
    EXPECT_EQ(view->m_leftColumn, left);
}

}  // namespace
