// The status-bar command line of the real application: its editing, caret, limit, history recall and
// file-name completion; the word picker; the caret and clicks of the status bar; the idle order with
// the command line shown again, the delayed read started and the RUN pane, through OnIdle and through
// the application's own loop.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/paint/dc.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/app.h"
#include "zuka/app/frame/word_select_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

constexpr const char* kProtected = "\x8f\x91\x8b\xd6" /* 書禁 */;
constexpr const char* kBrowse = "\x89\x7b\x97\x97" /* 閲覧 */;
constexpr const char* kInsert = "\x91\x7d\x93\xfc" /* 挿入 */;
constexpr const char* kOverwrite = "\x8f\xe3\x8f\x91" /* 上書 */;
constexpr const char* kKanji = "\x8a\xbf\x8e\x9a" /* 漢字 */;
constexpr const char* kKan = "\x8a\xbf" /* 漢 */;

CCmdLineStatusBar& Bar() { return Frame()->m_wndStatusBar; }
std::string Pane0() { return Bar().GetPaneText(0); }

class CmdEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("cmdedit");
        const std::string file = s_folder + "/start.txt";
        WriteFile(file, "abc\r\ndef\r\n");
        s_started = StartApp({file});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        theApp.ClearCmdLine();
        theApp.m_choosePath = nullptr;
        theApp.m_state &= ~(kAppStateOtherMessage | kAppStateViCommand | kAppStateOverwrite | kAppStateBrowse);
    }
    void TearDown() override { theApp.ClearCmdLine(); }

    static inline std::string s_folder;
    static inline bool s_started = false;
};

// ---- Editing -----------------------------------------------------------------------------------------

TEST_F(CmdEditTest, EditingMovesOverWholeCharactersAndShowsControlsInCaretNotation) {
    enum Op { kChar, kText, kLeft, kRight, kHome, kEnd, kBack, kDel };
    struct Step {
        Op op;
        std::string arg;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string text;   // the line after the steps
        int caret;          // its caret index
        int column;         // the caret's display column
        std::string shown;  // pane 0
    };
    const Case cases[] = {
        {"typing", {{kChar, "a"}, {kChar, "b"}}, ":ab", 3, 3, ":ab"},
        {"left over a double-byte character",
         {{kText, kKanji}, {kLeft, ""}},
         std::string(":") + kKanji, 3, 3, std::string(":") + kKanji},
        {"right over it again", {{kText, kKanji}, {kHome, ""}, {kRight, ""}}, std::string(":") + kKanji, 3, 3,
         std::string(":") + kKanji},
        {"left stops after the prompt", {{kChar, "x"}, {kLeft, ""}, {kLeft, ""}}, ":x", 1, 1, ":x"},
        {"backspace takes a whole character", {{kText, std::string("a") + kKan}, {kBack, ""}}, ":a", 2, 2, ":a"},
        {"backspace after the prompt with text following does nothing",
         {{kText, "ab"}, {kHome, ""}, {kBack, ""}}, ":ab", 1, 1, ":ab"},
        {"backspace on the prompt alone removes it", {{kBack, ""}}, "", 0, 0, ""},
        {"delete at the caret", {{kText, std::string(kKan) + "z"}, {kHome, ""}, {kDel, ""}}, ":z", 1, 1, ":z"},
        {"delete at the end does nothing", {{kText, "q"}, {kDel, ""}}, ":q", 2, 2, ":q"},
        {"insert in the middle", {{kText, "ac"}, {kLeft, ""}, {kChar, "b"}, {kEnd, ""}}, ":abc", 4, 4, ":abc"},
        {"a tab shows as ^I and takes two columns", {{kText, "a\tb"}}, ":a\tb", 4, 5, ":a^Ib"},
    };
    for (const Case& c : cases) {
        theApp.BeginCmdLine(":");
        for (const Step& s : c.steps) {
            switch (s.op) {
            case kChar: theApp.CmdLineInsertChar(s.arg[0]); break;
            case kText: theApp.CmdLineInsertText(s.arg); break;
            case kLeft: theApp.CmdLineCursorLeft(); break;
            case kRight: theApp.CmdLineCursorRight(); break;
            case kHome: theApp.CmdLineCursorHome(); break;
            case kEnd: theApp.CmdLineCursorEnd(); break;
            case kBack: theApp.CmdLineBackspace(); break;
            case kDel: theApp.CmdLineDelete(); break;
            }
        }
        EXPECT_EQ(theApp.m_cmdLineText, c.text) << c.name;
        EXPECT_EQ(theApp.m_cmdLineCaret, c.caret) << c.name;
        EXPECT_EQ(theApp.m_cmdLineColumn, c.column) << c.name;
        EXPECT_EQ(Pane0(), c.shown) << c.name;
        theApp.ClearCmdLine();
    }
}

TEST_F(CmdEditTest, TheLineHoldsAtMost512Bytes) {
    theApp.BeginCmdLine(":");
    theApp.CmdLineInsertText(std::string(509, 'a'));
    // A paste that would pass the limit is refused whole; one that fits exactly goes in.
    theApp.CmdLineInsertText("bcd");
    EXPECT_EQ(theApp.m_cmdLineText.size(), 510u);
    theApp.CmdLineInsertText("bc");
    EXPECT_EQ(theApp.m_cmdLineText.size(), 512u);
    theApp.CmdLineInsertChar('z');
    EXPECT_EQ(theApp.m_cmdLineText.size(), 512u);
    EXPECT_EQ(theApp.m_cmdLineText.substr(508), "aabc");
    // Typed keys beyond the limit, through the view, are ignored too.
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    theApp.m_state |= kAppStateCmdLine;
    Commit(view, "\xe6\xbc\xa2" /* 漢 */);
    EXPECT_EQ(theApp.m_cmdLineText.size(), 512u);
    theApp.CmdLineBackspace();
    theApp.CmdLineBackspace();
    Commit(view, "\xe6\xbc\xa2" /* 漢 */);
    EXPECT_EQ(theApp.m_cmdLineText.substr(508), "aa\x8a\xbf");
}

// ---- History -----------------------------------------------------------------------------------------

TEST_F(CmdEditTest, HistoryRecallMatchesTheTypedPrefixAndReturnsToIt) {
    CHistoryList& ex = theApp.m_settings.exCommandHistory;
    ex.RemoveAll();
    for (const char* entry : {"set ai", "w", "s/a/b/", "e x", "set nu"}) ex.Add(entry);  // newest last
    theApp.BeginCmdLine(":");
    theApp.m_cmdLineEdited = true;  // as the callers that open a line do
    theApp.CmdLineInsertChar('s');
    struct Step {
        bool older;
        const char* line;
    };
    const Step steps[] = {
        {true, ":set nu"}, {true, ":s/a/b/"}, {true, ":set ai"}, {true, ":set ai"},  // no older one with s
        {false, ":s/a/b/"}, {false, ":set nu"}, {false, ":s"},  // past the newest: the typed text
    };
    for (const Step& s : steps) {
        s.older ? theApp.CmdLineExHistoryOlder() : theApp.CmdLineExHistoryNewer();
        EXPECT_EQ(theApp.m_cmdLineText, s.line);
        EXPECT_EQ(theApp.m_cmdLineCaret, theApp.m_cmdLineText.size());
    }
    EXPECT_EQ(theApp.m_historyIndex, -1);

    // "/" and "?" lines recall the find history under their own prompt; Up and Down through the view.
    CHistoryList& find = theApp.m_settings.findHistory;
    find.RemoveAll();
    find.Add("foo");
    find.Add("bar");
    theApp.ClearCmdLine();
    theApp.BeginCmdLine("?");
    theApp.m_cmdLineEdited = true;
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    Press(view, Qt::Key_Up);
    EXPECT_EQ(theApp.m_cmdLineText, "?bar");
    Press(view, Qt::Key_Up);
    EXPECT_EQ(theApp.m_cmdLineText, "?foo");
    Press(view, Qt::Key_Down);
    EXPECT_EQ(theApp.m_cmdLineText, "?bar");
    ex.RemoveAll();
    find.RemoveAll();
}

// ---- Completion --------------------------------------------------------------------------------------

TEST_F(CmdEditTest, CompletionListsTheFolderAndEscapesAndQuotesTheResult) {
    const std::string dir = TestFolder("cmdedit/complete");
    for (const char* file : {"alpha.txt", "my file.txt", "x#y", "Solo.c", "br[ac]ket/one.txt"}) {
        const std::string path = dir + "/" + file;
        mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
        WriteFile(path, "");
    }
    mkdir((dir + "/alps").c_str(), 0700);
    std::vector<std::string> offered;
    theApp.m_choosePath = [&](const std::vector<std::string>& names, std::string& chosen) {
        offered = names;
        if (names.empty()) return false;
        chosen = names.back();
        return true;
    };
    struct Case {
        std::string line;      // typed, caret at the end unless `caret`
        int caret;             // -1: the end
        std::string expected;  // the line afterwards
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {":e " + dir + "/alps", -1, ":e " + dir + "/alps/", {}},
        {":e " + dir + "/my", -1, ":e \"" + dir + "/my file.txt\"", {}},
        {":e " + dir + "/x", -1, ":e " + dir + "/x&#y", {}},
        {":e " + dir + "/Sol", -1, ":e " + dir + "/Solo.c", {}},
        {":e " + dir + "/sol", -1, ":e " + dir + "/sol", {}},  // names keep their case
        {":e " + dir + "/br[ac]ket/o", -1, ":e " + dir + "/br[ac]ket/one.txt", {}},  // no pattern
        {":e " + dir + "/alp", -1, ":e " + dir + "/alps/", {"alpha.txt", "alps/"}},
        {":r " + dir + "/alpha.txt trailing", 4 + static_cast<int>(dir.size()) + 9, ":r " + dir + "/alpha.txt", {}},
        {":e \"" + dir + "/my", -1, ":e \"" + dir + "/my file.txt\"", {}},
        {":e " + dir + "/none", -1, ":e " + dir + "/none", {}},
        {":e ", -1, ":e ", {}},
    };
    for (const Case& c : cases) {
        offered.clear();
        theApp.BeginCmdLine(":");
        theApp.CmdLineInsertText(c.line.substr(1));
        if (c.caret >= 0) theApp.m_cmdLineCaret = static_cast<WORD>(c.caret);
        theApp.CompleteCmdLinePath();
        EXPECT_EQ(theApp.m_cmdLineText, c.expected) << c.line;
        EXPECT_EQ(offered, c.offered) << c.line;
        theApp.ClearCmdLine();
    }
}

// ---- The word picker ---------------------------------------------------------------------------------

TEST_F(CmdEditTest, WordPickerFiltersAsTheUserTypes) {
    const std::vector<std::string> words = {"print", "printf", "return", "Private"};
    CResWordSelectDlg dlg;
    dlg.m_caption = "\x83\x70\x83\x58\x91\x49\x91\xf0" /* パス選択 */;
    dlg.m_pWords = &words;
    dlg.m_text = "pr";
    auto items = [&] {
        std::vector<std::string> out;
        auto* list = static_cast<CListBox*>(dlg.GetDlgItem(kWordSelectList));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            std::string item;
            list->GetText(i, item);
            out.push_back(item);
        }
        return out;
    };
    auto edit = [&] {
        std::string text;
        dlg.GetDlgItemText(kWordSelectEdit, text);
        return text;
    };
    // A key as the keyboard gives it, to the dialog's widget with the focus, pressed and released.
    CDialog* active = &dlg;
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
        QWidget* focus = active->GetWidget()->focusWidget();
        if (!focus) return ADD_FAILURE() << "no widget has the focus";
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, QString());
        QCoreApplication::sendEvent(focus, &up);
    };
    auto type = [&](const char* letters) {
        for (const char* c = letters; *c; ++c) press(Qt::Key_A + (*c - 'a'), Qt::NoModifier, QString(QChar(*c)));
    };
    auto ctrlN = [&] { press(Qt::Key_N, Qt::ControlModifier, QStringLiteral("\x0e")); };
    auto ctrlP = [&] { press(Qt::Key_P, Qt::ControlModifier, QStringLiteral("\x10")); };
    std::vector<std::vector<std::string>> seen;
    std::vector<std::string> texts;
    QTimer::singleShot(0, [&] {
        EXPECT_STREQ(dlg.GetTemplate()->caption, dlg.m_caption.c_str());
        EXPECT_EQ(dlg.GetWidget()->focusWidget(), dlg.GetDlgItem(kWordSelectEdit)->GetInputWidget());
        seen.push_back(items());  // pr: print, printf, Private
        press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));  // p, the text kept
        texts.push_back(edit());
        seen.push_back(items());
        type("rintf");  // one candidate left: the text completes to it
        texts.push_back(edit());
        dlg.SetDlgItemText(kWordSelectEdit, "");
        ctrlN();  // the first
        ctrlN();  // and the next, copied into the edit
        texts.push_back(edit());
        ctrlP();
        ctrlP();  // the first stays
        texts.push_back(edit());
        for (int i = 0; i < 5; ++i) ctrlN();  // the last stays
        texts.push_back(edit());
        press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const std::vector<std::vector<std::string>> expectedLists = {{"print", "printf", "Private"},
                                                                 {"print", "printf", "Private"}};
    EXPECT_EQ(seen, expectedLists);
    const std::vector<std::string> expectedTexts = {"p", "printf", "printf", "print", "Private"};
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_EQ(dlg.m_text, "Private");

    // A double-byte character comes as its two Shift-JIS bytes and arrives whole, typed with the list
    // focused as well; Cancel gives no choice.
    const std::vector<std::string> kanji = {std::string(kKanji) + "a", "b"};
    CResWordSelectDlg second;
    second.m_pWords = &kanji;
    std::string typed;
    QTimer::singleShot(0, [&] {
        active = &second;
        second.GotoDlgCtrl(second.GetDlgItem(kWordSelectList));
        EXPECT_EQ(second.GetWidget()->focusWidget(), second.GetDlgItem(kWordSelectList)->GetInputWidget());
        press(0, Qt::NoModifier, QString::fromUtf8("\u6f22" /* 漢 */));
        second.GetDlgItemText(kWordSelectEdit, typed);
        press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    });
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(typed, std::string(kKanji) + "a");
}

// ---- The status bar ----------------------------------------------------------------------------------

TEST_F(CmdEditTest, MessageStringsShowControlsAndHideTheCaret) {
    theApp.BeginCmdLine(":");
    theApp.CmdLineInsertText("ab");
    EXPECT_FALSE(theApp.m_state & kAppStateOtherMessage);
    // The frame's own output keeps a tab; the class library's message path shows it as ^I.
    Frame()->SetStatusMessage("a\tb");
    EXPECT_EQ(Pane0(), "a\tb");
    EXPECT_EQ(Bar().SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a\tb")), 0);
    EXPECT_EQ(Pane0(), "a^Ib");
    EXPECT_TRUE(theApp.m_state & kAppStateOtherMessage);
    // The command line's own text through the same path leaves the caret shown.
    theApp.ShowCmdLine(theApp.m_cmdLineText);
    EXPECT_FALSE(theApp.m_state & kAppStateOtherMessage);
    Bar().SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(":ab"));
    EXPECT_FALSE(theApp.m_state & kAppStateOtherMessage);
}

TEST_F(CmdEditTest, CaretStandsAfterTheTypedColumnOnlyWhileTheLineShows) {
    CCmdLineStatusBar& bar = Bar();
    const int width = theApp.m_pOptions->sbCharWidth;
    ASSERT_GT(width, 0) << "the status font's width was measured";
    theApp.BeginCmdLine(":");
    theApp.CmdLineInsertText("a\tb");
    RECT pane, caret;
    bar.GetItemRect(0, &pane);
    ASSERT_TRUE(bar.GetCaretRect(&caret));
    EXPECT_EQ(caret.left, pane.left + width * 5 + 3);
    EXPECT_EQ(caret.right - caret.left, 2);
    EXPECT_EQ(caret.top, pane.top + 4);
    EXPECT_EQ(caret.bottom, pane.bottom - 3);

    const DWORD blink = theApp.m_pOptions->appOptions & 0x800;
    auto caretPixelIsBlack = [&] {
        // The pass of keys typed before ends (their paint waits for it), so the bar paints at once.
        QCoreApplication::sendPostedEvents();
        InvalidateRect(bar.GetSafeHwnd(), nullptr, TRUE);
        UpdateWindow(bar.GetSafeHwnd());
        RECT r;
        if (!bar.GetCaretRect(&r)) return false;
        const QImage* image = BackingImageOf(&bar);
        return image && image->pixelColor(r.left, (r.top + r.bottom) / 2) == QColor(0, 0, 0);
    };
    struct Case {
        const char* name;
        bool otherMessage;
        bool blinkOn;
        bool phaseShown;
        bool drawn;
    };
    const Case cases[] = {
        {"open line", false, false, true, true},
        {"another message over it", true, false, true, false},
        {"blink, shown phase", false, true, true, true},
        {"blink, hidden phase", false, true, false, false},
    };
    for (const Case& c : cases) {
        theApp.m_state = c.otherMessage ? theApp.m_state | kAppStateOtherMessage : theApp.m_state & ~kAppStateOtherMessage;
        theApp.m_pOptions->appOptions = c.blinkOn ? theApp.m_pOptions->appOptions | 0x800 : theApp.m_pOptions->appOptions & ~0x800u;
        ZukaViewApp().caretBlinkVisible = c.phaseShown;
        EXPECT_EQ(caretPixelIsBlack(), c.drawn) << c.name;
    }
    theApp.m_pOptions->appOptions = (theApp.m_pOptions->appOptions & ~0x800u) | blink;
    ZukaViewApp().caretBlinkVisible = true;
    theApp.m_state &= ~kAppStateOtherMessage;
    ASSERT_TRUE(caretPixelIsBlack());
    EXPECT_TRUE(Shot("cmdedit_status_bar_cmdline", &bar));
    EXPECT_TRUE(Shot("cmdedit_main_frame_cmdline"));

    // A line longer than the pane has no caret; without an open line there is no caret point.
    theApp.CmdLineInsertText(std::string(400, 'w'));
    EXPECT_FALSE(bar.GetCaretRect(&caret));
    POINT point;
    EXPECT_FALSE(theApp.GetCmdLineCaretPoint(&point));
    theApp.ClearCmdLine();
    EXPECT_FALSE(theApp.GetCmdLineCaretPoint(&point));
}

TEST_F(CmdEditTest, ClicksCycleTheModeAndAccessPanes) {
    CCmdLineStatusBar& bar = Bar();
    auto click = [&](UINT id) {
        RECT r;
        bar.GetItemRect(bar.CommandToIndex(id), &r);
        Click(&bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return bar.GetIndicatorText(id);
    };
    ASSERT_NE(FocusView(), nullptr);
    theApp.UpdateModeIndicator();
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorMode), kInsert);
    EXPECT_EQ(click(kIndicatorMode), kOverwrite);
    EXPECT_EQ(click(kIndicatorMode), kInsert);
    theApp.m_state |= kAppStateViCommand | kAppStateOverwrite;
    theApp.UpdateModeIndicator();
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorMode), " vi");
    EXPECT_EQ(click(kIndicatorMode), kInsert) << "vi command mode leaves for insert, not overwrite";
    EXPECT_FALSE(theApp.m_state & (kAppStateViCommand | kAppStateOverwrite));

    CZukaView* view = ActiveView();
    EXPECT_EQ(click(kIndicatorAccess), kProtected);
    EXPECT_EQ(view->GetReadOnlyState(), 1);
    EXPECT_EQ(click(kIndicatorAccess), kBrowse);
    EXPECT_EQ(view->GetReadOnlyState(), 2);
    EXPECT_EQ(click(kIndicatorAccess), "");
    EXPECT_EQ(view->GetReadOnlyState(), 0);
    // A click elsewhere changes nothing; the command line shown stays in pane 0 over the access pane's
    // change.
    theApp.BeginCmdLine(":q");
    Click(&bar, 5, 5);
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorAccess), "");
    theApp.UpdateAccessIndicator(1);
    EXPECT_EQ(Pane0(), ":q");
}

TEST_F(CmdEditTest, RepeatCountsAreTakenOnceAndClearThePendingLine) {
    theApp.SetTypedRepeatCount(12, 2);
    int digits = 0;
    EXPECT_EQ(theApp.GetTypedRepeatCount(&digits), 12u);
    EXPECT_EQ(digits, 2);
    EXPECT_EQ(theApp.TakeRepeatCount(), 12u);
    EXPECT_EQ(theApp.TakeRepeatCount(), 1u);
    // Shown counts are cleared with their message.
    theApp.m_state |= 0x8;
    Frame()->SetStatusMessage("12");
    theApp.ResetRepeatCount();
    EXPECT_FALSE(theApp.m_state & 0x8);
    EXPECT_EQ(Pane0(), "");
    // A motion clears pending keys unless a command line is open.
    theApp.m_cmdLineText = "d";
    theApp.SetTypedRepeatCount(3, 1);
    EXPECT_EQ(theApp.TakeRepeatCountAndClear(), 3u);
    EXPECT_EQ(theApp.m_cmdLineText, "");
    theApp.BeginCmdLine(":w");
    EXPECT_EQ(theApp.TakeRepeatCountAndClear(), 1u);
    EXPECT_EQ(theApp.m_cmdLineText, ":w");
    EXPECT_EQ(Pane0(), ":w");
}

TEST_F(CmdEditTest, StatusFontFollowsTheOptions) {
    CMainFrame* frame = Frame();
    CAppOptions& options = *theApp.m_pOptions;
    const std::string face = options.sbFontFace;
    EXPECT_EQ(face, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
    EXPECT_TRUE(frame->m_statusFont.IsValid());
    EXPECT_EQ(reinterpret_cast<CFont*>(Bar().SendMessage(WM_GETFONT, 0, 0)), &frame->m_statusFont);
    const BYTE measured = options.sbCharWidth;
    for (const char* stock : {"Default", ""}) {
        options.sbFontFace = stock;
        options.sbCharWidth = 7;
        frame->ApplyStatusBarFont();
        EXPECT_FALSE(frame->m_statusFont.IsValid()) << stock;
        EXPECT_NE(reinterpret_cast<CFont*>(Bar().SendMessage(WM_GETFONT, 0, 0)), &frame->m_statusFont) << stock;
        EXPECT_EQ(options.sbCharWidth, 7) << "the width of the last real font stays";
    }
    options.sbFontFace = face;
    frame->ApplyStatusBarFont();
    EXPECT_EQ(options.sbCharWidth, measured);
    EXPECT_TRUE(frame->m_statusFont.IsValid());
}

// ---- Idle order --------------------------------------------------------------------------------------

// A file large enough to be read by the delayed reader.
std::string WriteLargeFile(const std::string& folder) {
    const std::string path = folder + "/large.txt";
    std::string text;
    const std::string line(60, 'x');
    while (text.size() < 3u * 1024 * 1024) text += line + "\r\n";
    WriteFile(path, text);
    return path;
}

TEST_F(CmdEditTest, IdleCountsShowTheLineStartReadsAndRefreshRun) {
    CCmdLineStatusBar& bar = Bar();
    // The frame's idle prompt, owed since earlier tests, shown first: it would bring the line back.
    theApp.OnIdle(0);
    theApp.BeginCmdLine(":abc");
    Frame()->SetStatusMessage("message");
    theApp.m_runningScripts = 1;
    // Before count 100 the message (or the frame's idle prompt over it) stays; from 100 the line.
    struct Latch {
        LONG count;
        BOOL result;
        bool line;
        std::string run;
    };
    std::vector<Latch> seen;
    for (LONG count : {0L, 1L, 99L, 100L, 101L, 999L, 1000L}) {
        const BOOL result = theApp.OnIdle(count);
        seen.push_back({count, result, Pane0() == ":abc", bar.GetIndicatorText(kIndicatorRun)});
    }
    const std::vector<Latch> expected = {
        {0, TRUE, false, ""},   {1, TRUE, false, ""},  {99, TRUE, false, ""},     {100, TRUE, true, ""},
        {101, TRUE, true, ""}, {999, TRUE, true, ""}, {1000, FALSE, true, "RUN"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].result, expected[i].result) << seen[i].count;
        EXPECT_EQ(seen[i].line, expected[i].line) << seen[i].count;
        EXPECT_EQ(seen[i].run, expected[i].run) << seen[i].count;
    }
    theApp.m_runningScripts = 0;
    theApp.OnIdle(1000);
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorRun), "");

    // A document waiting for its delayed read starts at count 100, not before.
    CZukaDoc* doc = theApp.OpenDocumentFile(WriteLargeFile(s_folder).c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
    theApp.OnIdle(99);
    EXPECT_EQ(doc->GetDelayState(), kDelayWaiting);
    theApp.OnIdle(100);
    EXPECT_NE(doc->GetDelayState(), kDelayWaiting);
    EXPECT_TRUE(PumpUntil([&] { return doc->GetDelayState() != kDelayReading; }));
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
}

TEST_F(CmdEditTest, TheApplicationsOwnLoopRunsTheIdleWorkInOrder) {
    CCmdLineStatusBar& bar = Bar();
    CZukaDoc* doc = theApp.OpenDocumentFile(WriteLargeFile(TestFolder("cmdedit/loop")).c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
    theApp.BeginCmdLine(":loop");
    Frame()->SetStatusMessage("message");
    // Latches, recorded in the order the loop reaches them; the loop ends once RUN shows. The read's
    // start shows its own message over the line in the same idle call, so the line is seen again only
    // after the read's messages, at the next pause's count 100. A script starts once the read is done
    // (however long it takes), so that RUN comes at a pause after that.
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        if (std::find(order.begin(), order.end(), what) == order.end()) order.push_back(what);
    };
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (bar.GetPaneText(0) == ":loop") note("line");
        if (doc->GetDelayState() != kDelayWaiting) note("read");
        if (doc->GetDelayState() == kDelayNone) theApp.m_runningScripts = 1;
        if (bar.GetIndicatorText(kIndicatorRun) == "RUN") {
            note("run");
            watcher.stop();
            PostQuitMessage(0);
        }
    });
    watcher.start();
    theApp.Run();
    const std::vector<std::string> expected = {"read", "line", "run"};
    EXPECT_EQ(order, expected);
    theApp.m_runningScripts = 0;
    EXPECT_TRUE(PumpUntil([&] { return doc->GetDelayState() != kDelayReading; }));
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
}

}  // namespace
