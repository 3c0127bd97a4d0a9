// The find, fuzzy-detail and replace dialogs through the real application, driven by their control
// numbers while their loops run: what they start with, what they store, their enabling rules, replace
// all against sed (match by match, over a selection, over every open document, stopped by a queued
// click, with a pattern that matches the empty string), the open-documents search, and F3 / Shift+F3
// as keys.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "zkfind/zkfind.h"
#include "zuka/app/app.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/search/find_dialog.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/replace_dialog.h"
#include "zuka/search/search.h"
#include "zuka/settings/history_list.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Message boxes answered with their default, their texts kept; a folder prompt (saving the settings
// asks for the reserved-word folder when none is set) is cancelled.
class MessageBoxLog {
public:
    MessageBoxLog() {
        UiHooks hooks = InstallUiHooks(UiHooks{});
        m_saved = hooks;
        hooks.messageBox = [this](HWND, const std::string& text, const std::string&, UINT) {
            texts.push_back(text);
            return IDOK;
        };
        hooks.folderPrompt = [](HWND, FolderPrompt&) { return false; };
        InstallUiHooks(hooks);
    }
    ~MessageBoxLog() { InstallUiHooks(m_saved); }
    std::vector<std::string> texts;

private:
    UiHooks m_saved;
};

ProcessResult RunTool(const std::vector<std::string>& argv, const std::string& input = {}) {
    std::vector<std::string> env = EnvironmentWithout({"LC_ALL", "LANG", "LC_CTYPE"});
    env.push_back("LC_ALL=C.UTF-8");
    return RunProcess(argv, env, input);
}

std::string Sed(const std::string& script, const std::string& input) {
    const ProcessResult r = RunTool({"sed", "-e", script}, input);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::string FromSjis(const std::string& sjis) {
    const ProcessResult r = RunTool({"iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"}, sjis);
    EXPECT_EQ(r.status, 0);
    return r.output;
}

std::string DocText(CZukaView* view) {
    std::string out;
    view->GetDocument()->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

void Click(CDialog* dlg, int id) {
    ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}
bool Enabled(CDialog* dlg, int id) { return dlg->GetDlgItem(id)->IsWindowEnabled(); }
bool Checked(CDialog* dlg, int id) { return dlg->IsDlgButtonChecked(id) == BST_CHECKED; }
std::string Text(CDialog* dlg, int id) {
    std::string text;
    dlg->GetDlgItemText(id, text);
    return text;
}
// A combo entry chosen as the user chooses it (its selection-change notification included).
void Choose(CDialog* dlg, int id, int index) {
    auto* combo = static_cast<QComboBox*>(dlg->GetDlgItem(id)->GetInputWidget());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}
std::vector<std::string> ComboEntries(CDialog* dlg, int id) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    std::vector<std::string> out(static_cast<std::size_t>(std::max(combo->GetCount(), 0)));
    for (int i = 0; i < combo->GetCount(); ++i) combo->GetLBText(i, out[static_cast<std::size_t>(i)]);
    return out;
}

std::vector<std::string> History(const CHistoryList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
    return out;
}

// A left press on a widget, arriving only after `hops` passes over the event queue: each hop posts the
// next, so the press comes while a loop that passes over the queue runs, not before.
class DelayedPress : public QObject {
public:
    DelayedPress(QWidget* target, int hops) : m_target(target), m_hops(hops) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    void customEvent(QEvent*) override {
        if (--m_hops > 0) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            return;
        }
        const QPointF at(3, 3);
        QCoreApplication::postEvent(m_target, new QMouseEvent(QEvent::MouseButtonPress, at, m_target->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(m_target, new QMouseEvent(QEvent::MouseButtonRelease, at, m_target->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

private:
    QWidget* m_target;
    int m_hops;
};

class DialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("dialogs");
        s_started = StartApp({});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        const CAppOptions& o = *theApp.m_pOptions;
        m_saved = {o.findOptions, o.fazyOptions, o.editOptions, o.findLoop};
        theApp.m_pOptions->findOptions = 0;
        theApp.m_pOptions->fazyOptions = 0;
        theApp.m_pOptions->findLoop = 2;
        theApp.m_state &= ~kAppStatePlainSearch;
        theApp.m_settings.findHistory.RemoveAll();
        theApp.m_settings.replaceHistory.RemoveAll();
        m_boxes = std::make_unique<MessageBoxLog>();
    }
    void TearDown() override {
        for (CZukaDoc* doc : m_opened) {
            doc->m_file.m_protect = 0;
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        Pump();
        CAppOptions& o = *theApp.m_pOptions;
        o.findOptions = m_saved.findOptions;
        o.fazyOptions = m_saved.fazyOptions;
        o.editOptions = m_saved.editOptions;
        o.findLoop = m_saved.findLoop;
        m_boxes.reset();
    }
    CZukaView* Open(const std::string& name, const std::string& bytes) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, bytes);
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        if (std::find(m_opened.begin(), m_opened.end(), doc) == m_opened.end()) m_opened.push_back(doc);
        Pump();
        return FocusView();
    }
    static void PutCursor(CZukaView* view, int line, int offset) {
        view->ClearSelection();
        view->m_cursor = DisplayPos{line, offset};
        view->m_cursorColumn = view->OffsetToColumn(line, offset);
        view->UpdateDesiredColumn();
    }
    static void Select(CZukaView* view, DisplayPos a, DisplayPos b) { view->SelectRange(&a, &b, false); }
    // The replace dialog on the view, `step` acting on it while it runs; it ends with 終了.
    static void WithReplaceDialog(CZukaView* view, std::function<void(CDialog*)> step) {
        view->SetFocus();
        WhenModal([step](CDialog* dlg) {
            step(dlg);
            Click(dlg, IDCANCEL);
        });
        Command(CZukaView::kIdReplace);
    }
    static void SetReplace(CDialog* dlg, const char* pattern, const char* replacement) {
        dlg->SetDlgItemText(kReplacePattern, pattern);
        dlg->SetDlgItemText(kReplaceText, replacement);
    }
    static void Tick(CDialog* dlg, int id, bool on) {
        if (Checked(dlg, id) != on) Click(dlg, id);
    }

    static inline std::string s_folder;
    static inline bool s_started = false;
    struct {
        DWORD findOptions, fazyOptions, editOptions;
        BYTE findLoop;
    } m_saved{};
    std::vector<CZukaDoc*> m_opened;
    std::unique_ptr<MessageBoxLog> m_boxes;
};

// ---- F3 and Shift+F3 as keys ----------------------------------------------------------------------------

TEST_F(DialogsTest, F3AndShiftF3PressedReachFindNextAndPrevious) {
    CZukaView* view = Open("keys.txt", "abc abc abc\n");
    ASSERT_NE(view, nullptr);
    theApp.m_vi.m_lastSearchPattern = "abc";
    PutCursor(view, 0, 0);
    Press(view, VK_F3);
    EXPECT_EQ(view->m_selStartOffset, 0);
    Press(view, Qt::Key_F3);
    EXPECT_EQ(view->m_selStartOffset, 4);
    Press(view, VK_F3);
    EXPECT_EQ(view->m_selStartOffset, 8);
    Press(view, VK_F3, Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartOffset, 4);
    Press(view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartOffset, 0);
    EXPECT_TRUE(view->HasSelection());
}

// ---- The find dialog --------------------------------------------------------------------------------

TEST_F(DialogsTest, FindDialogStartsWithTheRightPattern) {
    CZukaView* view = Open("prefill.txt", "ab12 x\nsecond\n");
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    struct Case {
        const char* name;
        std::vector<std::string> history;  // newest first
        DisplayPos a, b;                   // the selection; empty for none
        std::string shown;                 // the combo's text, which the dialog takes as its pattern
    };
    const Case cases[] = {
        {"the newest entry found the selection", {"ab[0-9]+", "x"}, {0, 0}, {0, 4}, "ab[0-9]+"},
        {"the selection is no match of it", {"x", "ab"}, {0, 0}, {0, 4}, "ab12"},
        {"a selection over lines", {"x", "ab"}, {0, 2}, {1, 2}, "x"},
        {"no selection", {"second"}, {0, 0}, {0, 0}, "second"},
        {"no selection, no history", {}, {0, 0}, {0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryList& history = theApp.m_settings.findHistory;
        history.RemoveAll();
        for (auto it = c.history.rbegin(); it != c.history.rend(); ++it) history.Add(*it);
        PutCursor(view, 0, 0);
        if (c.a < c.b) Select(view, c.a, c.b);
        std::string shown;
        std::vector<std::string> entries;
        WhenModal([&](CDialog* dlg) {
            shown = Text(dlg, kFindPattern);
            entries = ComboEntries(dlg, kFindPattern);
            Click(dlg, IDCANCEL);
        });
        Command(CZukaView::kIdFind);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(entries, c.history);
    }
}

TEST_F(DialogsTest, FindDialogOkPutsThePatternFirstWritesTheSharedHistoryAndSearches) {
    CZukaView* view = Open("ok.txt", "one two\nthree two\n");
    ASSERT_NE(view, nullptr);
    // What another instance wrote to the shared history is what the dialog offers.
    CHistoryList& history = theApp.m_settings.findHistory;
    history.Add("one");
    history.Add("two");
    history.Add("three");
    theApp.m_settings.SaveFindHistory();
    history.RemoveAll();
    history.Add("stale");
    theApp.m_pOptions->findOptions = kFindOptionShareHistory | kFindOptionPatternFont;
    theApp.m_pOptions->findLoop = 0;
    PutCursor(view, 0, 0);
    std::vector<std::string> offered;
    QString fontFamily;
    int fontPixels = 0;
    WhenModal([&](CDialog* dlg) {
        offered = ComboEntries(dlg, kFindPattern);
        const QFont font = dlg->GetDlgItem(kFindPattern)->GetInputWidget()->font();
        fontFamily = font.family();
        fontPixels = font.pixelSize();
        dlg->SetDlgItemText(kFindPattern, "two");
        Click(dlg, kFindFromEnd);  // the end of the document searches backward
        Click(dlg, kFindStop);
        Click(dlg, IDOK);
    });
    Command(CZukaView::kIdFind);
    EXPECT_EQ(offered, (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(fontFamily, QStringLiteral("Noto Sans Mono CJK JP"));
    EXPECT_EQ(fontPixels, 12);
    EXPECT_EQ(History(history), (std::vector<std::string>{"two", "three", "one"}));
    CHistoryList stored;
    stored.LoadFromProfile("RecentFindStr", "str%d");
    EXPECT_EQ(History(stored), (std::vector<std::string>{"two", "three", "one"}));
    EXPECT_EQ(theApp.m_vi.m_lastSearchPattern, "two");
    EXPECT_EQ(theApp.m_findStartPos, 2);
    EXPECT_EQ(theApp.m_findDirection, 1);
    EXPECT_EQ(theApp.m_pOptions->findLoop, 2);
    // Backward from the end: the last "two".
    EXPECT_EQ(view->m_selStartLine, 1);
    EXPECT_EQ(view->m_selStartOffset, 6);
    theApp.m_findStartPos = 1;
    theApp.m_findDirection = 0;
}

TEST_F(DialogsTest, FindDialogEnablesFuzzyAndDetailByTheRegexAndFuzzyBoxes) {
    CZukaView* view = Open("enable.txt", "x\n");
    ASSERT_NE(view, nullptr);
    struct Step {
        int click;  // 0: as it opened
        bool fuzzyEnabled, detailEnabled;
    };
    const Step steps[] = {
        {0, true, false},           {kFindFuzzy, true, true},  // fuzzy on
        {kFindRegex, false, false},                            // regex on: neither
        {kFindRegex, true, true},  // regex off again: the detail button only because fuzzy is ticked
        {kFindFuzzy, true, false},
    };
    std::vector<std::pair<bool, bool>> seen, expected;
    for (const Step& s : steps) expected.emplace_back(s.fuzzyEnabled, s.detailEnabled);
    WhenModal([&](CDialog* dlg) {
        for (const Step& s : steps) {
            if (s.click) Click(dlg, s.click);
            seen.emplace_back(Enabled(dlg, kFindFuzzy), Enabled(dlg, kFindDetail));
        }
        Click(dlg, IDCANCEL);
    });
    Command(CZukaView::kIdFind);
    EXPECT_EQ(seen, expected);
}

TEST_F(DialogsTest, DetailDialogClearsTheBitsNoBoxStandsForAndResultEightStoresOnlyTheOptions) {
    CZukaView* view = Open("detail.txt", "x\n");
    ASSERT_NE(view, nullptr);
    // 0x1, 0x2, 0x4, 0x8000 and above stand for no box; 0x8 is the kana box.
    theApp.m_pOptions->fazyOptions = 0x1 | 0x2 | 0x4 | FIND_FOLD_KANA | 0x8000 | 0x100000;
    theApp.m_pOptions->findOptions = kFindOptionFuzzy | kFindOptionIgnoreCase;
    theApp.m_pOptions->findLoop = 1;
    theApp.m_findStartPos = 1;
    theApp.m_findDirection = 0;
    bool kanaShown = false, widthShown = true, dashShown = true;
    int detailCase = -1, caseBack = -1;
    bool widthBack = false;
    WhenModal([&](CDialog* find) {
        WhenModal([&](CDialog* detail) {
            kanaShown = Checked(detail, 1064);
            dashShown = Checked(detail, 1065);
            widthShown = Checked(detail, kFuzzyWidthBox);
            detailCase = static_cast<CComboBox*>(detail->GetDlgItem(kCaseCombo))->GetCurSel();
            Click(detail, 1065);            // 長音・マイナス on
            Click(detail, kFuzzyWidthBox);  // the width box is the caller's 0x20
            Choose(detail, kCaseCombo, 1);
            Click(detail, IDOK);
        });
        Click(find, kFindDetail);
        caseBack = static_cast<CComboBox*>(find->GetDlgItem(kCaseCombo))->GetCurSel();
        widthBack = Checked(find, kFindFoldWidth);
        // Neither the start, the direction nor the wrap choice is kept by 設定保存.
        Click(find, kFindFromEnd);
        Click(find, kFindStop);
        Click(find, kFindSaveSettings);
    });
    Command(CZukaView::kIdFind);
    EXPECT_TRUE(kanaShown);
    EXPECT_FALSE(dashShown);
    EXPECT_FALSE(widthShown);
    EXPECT_EQ(detailCase, 2);
    EXPECT_EQ(caseBack, 1);
    EXPECT_TRUE(widthBack);
    EXPECT_EQ(theApp.m_pOptions->fazyOptions, static_cast<DWORD>(FIND_FOLD_KANA | FIND_FOLD_DASH));
    EXPECT_EQ(theApp.m_pOptions->findOptions,
              kFindOptionFuzzy | kFindOptionIgnoreCase | kFindOptionLowerCaseRule | kFindOptionFoldWidth);
    EXPECT_EQ(theApp.m_pOptions->findLoop, 1);
    EXPECT_EQ(theApp.m_findStartPos, 1);
    EXPECT_EQ(theApp.m_findDirection, 0);
    EXPECT_TRUE(theApp.m_settings.findHistory.GetCount() == 0);
    EXPECT_FALSE(view->HasSelection());
}

// ---- The replace dialog -----------------------------------------------------------------------------

TEST_F(DialogsTest, ReplaceDialogStartsFromTheSelectionAndEnablesItsButtons) {
    CZukaView* view = Open("renable.txt", "abc def\nghi\n");
    ASSERT_NE(view, nullptr);
    theApp.m_settings.replaceHistory.Add("old");
    theApp.m_settings.findHistory.Add("zzz");
    struct Seen {
        std::string pattern, replacement;
        int range = -1;
        bool selectionEnabled = false, oneEnabled = false;
    };
    auto open = [&](DisplayPos a, DisplayPos b) {
        PutCursor(view, 0, 0);
        if (a < b) Select(view, a, b);
        Seen seen;
        WithReplaceDialog(view, [&](CDialog* dlg) {
            seen.pattern = Text(dlg, kReplacePattern);
            seen.replacement = Text(dlg, kReplaceText);
            seen.range = dlg->GetCheckedRadioButton(kReplaceWholeFile, kReplaceOpenDocuments);
            seen.selectionEnabled = Enabled(dlg, kReplaceSelection);
            seen.oneEnabled = Enabled(dlg, kReplaceOne);
        });
        return seen;
    };
    const Seen oneLine = open({0, 4}, {0, 7});
    EXPECT_EQ(oneLine.pattern, "def");
    EXPECT_EQ(oneLine.replacement, "");
    EXPECT_EQ(oneLine.range, kReplaceWholeFile);
    EXPECT_TRUE(oneLine.selectionEnabled);
    EXPECT_TRUE(oneLine.oneEnabled);
    const Seen lines = open({0, 4}, {1, 1});
    EXPECT_EQ(lines.pattern, "zzz");
    EXPECT_EQ(lines.range, kReplaceSelection);
    EXPECT_FALSE(lines.oneEnabled);
    const Seen none = open({0, 0}, {0, 0});
    EXPECT_FALSE(none.selectionEnabled);
    // The regex and fuzzy boxes rule the fuzzy box and the detail button; the range rules 置換.
    PutCursor(view, 0, 0);
    std::vector<bool> seen;
    WithReplaceDialog(view, [&](CDialog* dlg) {
        Click(dlg, kReplaceFuzzy);
        seen.push_back(Enabled(dlg, kReplaceDetail));
        Click(dlg, kReplaceRegex);
        seen.push_back(Enabled(dlg, kReplaceFuzzy) || Enabled(dlg, kReplaceDetail));
        Click(dlg, kReplaceOpenDocuments);
        seen.push_back(Enabled(dlg, kReplaceOne));
    });
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(DialogsTest, ReplaceAllMatchByMatchWithScreenUpdateGivesWhatSedGivesAndUndoesAsOneStep) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "ab cab abab " + std::to_string(i) + " b a\n";
    CZukaView* view = Open("loop.txt", text);
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionVerboseSubst | kFindOptionReplaceEscapes;
    PutCursor(view, 3, 0);
    WithReplaceDialog(view, [&](CDialog* dlg) {
        SetReplace(dlg, "ab", "[&]");
        Click(dlg, kReplaceAll);
    });
    EXPECT_TRUE(m_boxes->texts.empty());
    EXPECT_EQ(DocText(view), Sed("s/ab/[&]/g", text));
    EXPECT_TRUE(view->GetDocument()->IsModified());
    EXPECT_EQ(History(theApp.m_settings.replaceHistory), std::vector<std::string>{"[&]"});
    ASSERT_TRUE(view->Undo());
    EXPECT_EQ(DocText(view), text);
    ASSERT_TRUE(view->Redo());
    EXPECT_EQ(DocText(view), Sed("s/ab/[&]/g", text));
}

TEST_F(DialogsTest, ReplaceAllOverAPartialLineSelectionRestoresTheSelection) {
    const std::string text = "aaa bbb aaa\naaa ccc aaa\n";
    CZukaView* view = Open("part.txt", text);
    ASSERT_NE(view, nullptr);
    Select(view, {0, 4}, {1, 7});
    WithReplaceDialog(view, [&](CDialog* dlg) {
        SetReplace(dlg, "a", "xy");
        Click(dlg, kReplaceAll);
    });
    EXPECT_EQ(DocText(view), "aaa bbb xyxyxy\nxyxyxy ccc aaa\n");
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ((TextPos{view->m_selStartLine, view->m_selStartOffset}), (TextPos{0, 4}));
    EXPECT_EQ((TextPos{view->m_selEndLine, view->m_selEndOffset}), (TextPos{1, 10}));
    std::string selected;
    view->GetSelectedText(selected);
    EXPECT_EQ(selected, "bbb xyxyxy\nxyxyxy ccc");
}

TEST_F(DialogsTest, ReplaceAllOverOpenDocumentsSkipsAndReportsOneThatMayNotBeEdited) {
    CZukaView* first = Open("all1.txt", "w w\nw\n");
    CZukaView* locked = Open("all2.txt", "w\n");
    CZukaView* last = Open("all3.txt", "x w\n");
    ASSERT_TRUE(first && locked && last);
    locked->GetDocument()->m_file.m_protect |= kProtectReadOnlyRequest;
    theApp.m_pOptions->editOptions |= kEditOptionReadOnlyNoEdit;
    ASSERT_FALSE(locked->CanEdit());
    WithReplaceDialog(first, [&](CDialog* dlg) {
        SetReplace(dlg, "w", "ww");
        Click(dlg, kReplaceOpenDocuments);
        Click(dlg, kReplaceAll);
    });
    EXPECT_EQ(DocText(first), "ww ww\nww\n");
    EXPECT_EQ(DocText(locked), "w\n");
    EXPECT_EQ(DocText(last), "x ww\n");
    ASSERT_NE(theApp.GetOutputView(), nullptr);
    const std::string output = DocText(theApp.GetOutputView());
    const std::string lockedPath = locked->GetDocument()->GetPathName();
    EXPECT_NE(output.find("'" + lockedPath +
                          "': \x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57"
                          "\x8b\xd6\x8e\x7e\x82\xc5\x82\xb7\x81\x42"),  // このドキュメントは編集禁止です。
              std::string::npos)
        << FromSjis(output);
    EXPECT_NE(output.find("'" + first->GetDocument()->GetPathName() + "': 3 \x8c\xc2\x8f\x8a"), std::string::npos);
    EXPECT_NE(output.find("'" + last->GetDocument()->GetPathName() + "': 1 \x8c\xc2\x8f\x8a"), std::string::npos);
    EXPECT_TRUE(first->GetDocument()->IsModified());
    EXPECT_FALSE(locked->GetDocument()->IsModified());
}

TEST_F(DialogsTest, AQueuedClickOnTheStopButtonEndsReplaceAllAndWhatWasReplacedUndoesAsOneStep) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word " + std::to_string(i) + "\n";
    CZukaView* view = Open("stop.txt", text);
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionVerboseSubst;
    PutCursor(view, 0, 0);
    std::string stopText, captionWhileRunning;
    WithReplaceDialog(view, [&](CDialog* dlg) {
        SetReplace(dlg, "word", "W");
        DelayedPress press(dlg->GetDlgItem(kReplaceAll)->GetInputWidget(), 20);
        Click(dlg, kReplaceAll);
        stopText = Text(dlg, kReplaceAll);
    });
    const std::string after = DocText(view);
    const auto replaced = std::count(after.begin(), after.end(), 'W');
    EXPECT_GT(replaced, 0);
    EXPECT_LT(replaced, 400);
    // The first lines, in order, and nothing after the stop.
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += (i < replaced ? "W " : "word ") + std::to_string(i) + "\n";
    EXPECT_EQ(after, expected);
    EXPECT_EQ(stopText, "\x82\xb7\x82\xd7\x82\xc4\x92\x75\x8a\xb7(&A)");  // すべて置換(&A), given back
    ASSERT_TRUE(view->Undo());
    EXPECT_EQ(DocText(view), text);
}

TEST_F(DialogsTest, AnEmptyMatchingPatternEndsWithAnEmptyAndANonEmptyReplacementOnDoubleByteText) {
    // sed steps over bytes rather than characters here, so it judges the same text with each
    // double-byte character written as one ASCII letter: A あ, B い, C う, D え, E お.
    const std::string ascii = "AxxBC\nx\nDxE\nxx\n";
    const std::pair<char, const char*> kana[] = {
        {'A', "\x82\xa0"}, {'B', "\x82\xa2"}, {'C', "\x82\xa4"}, {'D', "\x82\xa6"}, {'E', "\x82\xa8"}};
    auto toSjis = [&](const std::string& text) {
        std::string out;
        for (char ch : text) {
            const auto* row =
                std::find_if(std::begin(kana), std::end(kana), [ch](const auto& k) { return k.first == ch; });
            out += row != std::end(kana) ? std::string(row->second) : std::string(1, ch);
        }
        return out;
    };
    for (const char* replacement : {"-", ""}) {
        SCOPED_TRACE(replacement);
        CZukaView* view = Open("empty.txt", toSjis(ascii));
        ASSERT_NE(view, nullptr);
        theApp.m_pOptions->findOptions = kFindOptionRegex | kFindOptionVerboseSubst;
        PutCursor(view, 0, 0);
        WithReplaceDialog(view, [&](CDialog* dlg) {
            SetReplace(dlg, "x*", replacement);
            Click(dlg, kReplaceAll);
        });
        EXPECT_EQ(DocText(view), toSjis(Sed(std::string("s/x*/") + replacement + "/g", ascii)));
        EXPECT_TRUE(m_boxes->texts.empty());
        view->GetDocument()->SetModifiedFlag(FALSE);
        view->GetDocument()->OnCloseDocument();
        m_opened.clear();
        Pump();
    }
}

TEST_F(DialogsTest, TheOpenDocumentsSearchWalksForwardAndBackward) {
    CZukaView* a = Open("walk1.txt", "none\n");
    CZukaView* b = Open("walk2.txt", "abc one\n");
    CZukaView* c = Open("walk3.txt", "x abc\nabc\n");
    ASSERT_TRUE(a && b && c);
    PutCursor(a, 0, 0);
    std::vector<std::pair<CZukaDoc*, TextPos>> visits;
    WithReplaceDialog(a, [&](CDialog* dlg) {
        SetReplace(dlg, "abc", "");
        Click(dlg, kReplaceOpenDocuments);
        auto note = [&] {
            CZukaView* target = static_cast<CReplaceDlg*>(dlg)->m_view;
            visits.emplace_back(target->GetDocument(), TextPos{target->m_selStartLine, target->m_selStartOffset});
        };
        for (int i = 0; i < 4; ++i) {
            Click(dlg, kReplaceSearchDown);
            note();
        }
        for (int i = 0; i < 3; ++i) {
            Click(dlg, kReplaceSearchUp);
            note();
        }
    });
    using V = std::vector<std::pair<CZukaDoc*, TextPos>>;
    CZukaDoc *B = b->GetDocument(), *C = c->GetDocument();
    EXPECT_EQ(visits, (V{{B, {0, 0}},
                         {C, {0, 2}},
                         {C, {1, 0}},
                         {B, {0, 0}},
                         // backward: before b's match nothing; c from its end
                         {C, {1, 0}},
                         {C, {0, 2}},
                         {B, {0, 0}}}));
    EXPECT_TRUE(m_boxes->texts.empty());
    EXPECT_EQ(ActiveView()->GetDocument(), B);
}

// ---- Pictures ---------------------------------------------------------------------------------------

TEST_F(DialogsTest, ScreenshotsOfTheThreeDialogs) {
    CZukaView* view = Open("shots.txt", "abc\n");
    ASSERT_NE(view, nullptr);
    theApp.m_settings.findHistory.Add("abc");
    bool findShot = false, fuzzyShot = false, replaceShot = false;
    WhenModal([&](CDialog* find) {
        findShot = Shot("find_dialog", find);
        WhenModal([&](CDialog* detail) {
            fuzzyShot = Shot("fuzzy_dialog", detail);
            Click(detail, IDCANCEL);
        });
        Click(find, kFindFuzzy);
        Click(find, kFindDetail);
        Click(find, IDCANCEL);
    });
    Command(CZukaView::kIdFind);
    WithReplaceDialog(view, [&](CDialog* dlg) { replaceShot = Shot("replace_dialog", dlg); });
    EXPECT_TRUE(findShot);
    EXPECT_TRUE(fuzzyShot);
    EXPECT_TRUE(replaceShot);
}

}  // namespace
