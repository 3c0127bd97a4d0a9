// Line heads and the word assists through the real view of the running application: heading series
// continued by Enter and counted down above, bullets stepped, headings demoted and promoted, heads
// borrowed from other lines, key words cycled, words completed from the document (with the reserved-
// word picker past the list's end), the continuation pieces, the vi insert record, and the path
// completion of the open command line. Texts are written in UTF-8 with the cursor as '|' and turned
// into Shift-JIS by zkutil's codec.
#include <QAbstractButton>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/frame.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/frame/word_select_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/assist/heads.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/head_symbol.h"
#include "zuka/view/view.h"
#include "zuka/shell/vi_state.h"

using namespace apptest;

namespace {

constexpr DWORD kReferenceInput = 0x800;

// A UTF-8 text with the cursor marked by one '|', as Shift-JIS lines joined by LF and the cursor.
struct Marked {
    std::string text;
    TextPos cursor;
};
Marked Parse(const std::string& marked) {
    const std::size_t bar = marked.find('|');
    const std::string before = Sjis(marked.substr(0, bar)), after = bar == std::string::npos ? "" : Sjis(marked.substr(bar + 1));
    Marked m{before + after, {}};
    const std::size_t nl = before.rfind('\n');
    m.cursor.line = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    m.cursor.offset = static_cast<int>(nl == std::string::npos ? before.size() : before.size() - nl - 1);
    return m;
}

// The document in UTF-8, lines joined by LF, the cursor's logical position marked by '|'.
std::string Where(CZukaView* view) {
    const CLineList& lines = view->GetDocument()->m_lines;
    TextPos cursor = view->DisplayToLogical(view->m_cursor);
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const std::string_view t = lines.GetLineText(i);
        std::string line(t.substr(0, static_cast<std::size_t>(LengthWithoutNewline(t.data(), static_cast<int>(t.size())))));
        if (i == cursor.line) line = Utf8(line.substr(0, static_cast<std::size_t>(cursor.offset))) + "|" +
                                     Utf8(line.substr(static_cast<std::size_t>(cursor.offset)));
        else line = Utf8(line);
        out += (i ? "\n" : "") + line;
    }
    return out;
}

std::string Plain(std::string marked) {
    marked.erase(marked.find('|'), 1);
    return marked;
}

bool Enabled(CZukaView* view, UINT id) {
    struct Probe : CCmdUI {
        bool enabled = false;
        void Enable(BOOL on) override { enabled = on != 0; }
    } ui;
    ui.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.enabled;
}

class HeadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("view-heads");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
        // The type of the test's files, the start file's.
        if (s_started && ActiveView()) s_type = ActiveView()->m_pTypeProp;
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_NE(s_type, nullptr);
        m_saved = Saved{s_type->option, s_type->lineLength, s_type->numSuffix, s_type->keyWords, s_type->blsSpaceCount,
                        s_type->seqnumIndent};
    }
    void TearDown() override {
        Close();
        s_type->option = m_saved.option;
        s_type->lineLength = m_saved.lineLength;
        s_type->numSuffix = m_saved.numSuffix;
        s_type->keyWords = m_saved.keyWords;
        s_type->blsSpaceCount = m_saved.blsSpaceCount;
        s_type->seqnumIndent = m_saved.seqnumIndent;
        ZukaApp().state &= ~kAppStateBrowse;
        Pump();
    }

    void Close() {
        for (CZukaDoc* doc : m_opened) {
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        m_opened.clear();
        Pump();
    }

    // The marked text in a fresh document of the test's type, with auto indent, auto text and the
    // reference input on, wrapped at `wrap` columns when it is not 0.
    CZukaView* Show(const std::string& marked, const std::string& name = "heads.txt", int wrap = 0) {
        Close();
        CTypeProp* type = s_type;
        type->option = (type->option & ~(kTypeOptLayout | kTypeOptWrapAtWindow)) | kTypeOptAutoIndent |
                       kTypeOptAutoText | kReferenceInput;
        if (wrap) {
            type->option |= kTypeOptLayout;
            type->lineLength = static_cast<DWORD>(wrap);
        }
        type->numSuffix = m_saved.numSuffix + Sjis(",、");
        type->blsSpaceCount = 1;
        type->seqnumIndent = 0;
        const Marked m = Parse(marked);
        const std::string path = s_folder + "/" + name;
        WriteFile(path, m.text);
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        m_opened.push_back(doc);
        Pump();
        CZukaView* view = FocusView();
        EXPECT_TRUE(view && view->m_pTypeProp == type);
        if (!view || view->m_pTypeProp != type) return nullptr;
        const DisplayPos cursor = view->LogicalToDisplay(m.cursor);
        view->JumpTo(cursor, false);
        EXPECT_EQ(Where(view), Utf8(Sjis(marked)));
        return view;
    }

    std::vector<CZukaDoc*> m_opened;
    // The fields of the type the tests change, as they were.
    struct Saved {
        DWORD option = 0, lineLength = 0;
        std::string numSuffix, keyWords;
        BYTE blsSpaceCount = 0, seqnumIndent = 0;
    } m_saved;
    static inline CTypeProp* s_type = nullptr;
    static inline std::string s_folder;
    static inline bool s_started = false;
};

// ---- Heading series continued by Enter, counted down above ---------------------------------------------

TEST_F(HeadsTest, EnterContinuesEachSeriesAndTheLineAboveCountsDown) {
    struct Row {
        const char* first;   // the first line, the cursor at its end
        const char* second;  // the head Enter gives after it ("b" is typed after the head)
        const char* third;   // and after that line
        const char* above;   // the head 32928 gives above the third line once "c" is typed on it
    };
    const Row rows[] = {
        {"① a", "② ", "③ ", "② "},
        {"1. a", "2. ", "3. ", "2. "},
        {"(1) a", "(2) ", "(3) ", "(2) "},
        {"一、a", "二、", "三、", "二、"},
        {"1.2.3 a", "1.2.4 ", "1.2.5 ", "1.2.4 "},
        {"第3章 a", "第4章 ", "第5章 ", "第4章 "},
        {"Ⅳ a", "Ⅴ ", "Ⅵ ", "Ⅴ "},
        {"(x) a", "(xi) ", "(xii) ", "(xi) "},
        {"c) a", "d) ", "e) ", "d) "},
        {"  ・ a", "  ・ ", "  ・ ", "  ・ "},
        // A lone letter or Roman numeral is a word, not a heading: only the indentation goes on.
        {"c a", "", "", ""},
        {"x a", "", "", ""},
        {"1st a", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        CZukaView* view = Show(std::string(row.first) + "|");
        ASSERT_NE(view, nullptr);
        Press(view, static_cast<WORD>(VK_RETURN));
        Type(view, "b");
        Press(view, static_cast<WORD>(VK_RETURN));
        EXPECT_EQ(Where(view), std::string(row.first) + "\n" + row.second + "b\n" + row.third + "|");
        Type(view, "c");
        Command(32928);
        EXPECT_EQ(Where(view), std::string(row.first) + "\n" + row.second + "b\n" + row.above + "|\n" + row.third + "c");
    }
}

// ---- Next and previous head symbol ----------------------------------------------------------------------

TEST_F(HeadsTest, BulletsCycleHeadingsDemoteAndPromoteBlanksTakeABullet) {
    struct Row {
        const char* before;
        UINT command;
        int seqnumIndent;
        int blsSpaceCount;
        const char* after;
    };
    const UINT next = CZukaView::kIdNextHeadSymbol, prev = CZukaView::kIdPrevHeadSymbol;
    const Row rows[] = {
        {"1.3 |text", next, 0, 1, "1.2.1 |text"},
        {"1.2.1 |text", prev, 0, 1, "1.3 |text"},
        {"3. |text", next, 0, 1, "2.1 |text"},
        {"3. |text", prev, 0, 1, " |text"},  // the number goes, the space before the text stays
        {"第3章 |a", next, 0, 1, "第2.1章 |a"},
        {"第2.1章 |a", prev, 0, 1, "第3章 |a"},
        {"１．３ |a", next, 0, 1, "１．２．１ |a"},
        {"1-07 |a", next, 0, 1, "1-06-01 |a"},  // separator and zero padding kept
        {"  1.3 |a", next, 2, 1, "    1.2.1 |a"},
        {"    1.2.1 |a", prev, 2, 1, "  1.3 |a"},
        {" 1.2.1 |a", prev, 2, 1, "1.3 |a"},  // only the spaces there are give way
        {"1.3 text|", next, 0, 1, "1.2.1 text|"},  // the cursor stays on its character
        {"① |a", next, 0, 1, "① |a"},  // other styles have no levels
        {"・ |a", next, 0, 1, "○ |a"},
        {"・ |a", prev, 0, 1, "★ |a"},
        {"★  |a", next, 0, 1, "・  |a"},
        {"  |", next, 0, 2, "  ・  |"},
        {"  |", prev, 0, 1, "  ★ |"},
        {"|", next, 0, 3, "・   |"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.before) + (row.command == next ? " next" : " previous"));
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        view->m_pTypeProp->seqnumIndent = static_cast<BYTE>(row.seqnumIndent);
        view->m_pTypeProp->blsSpaceCount = static_cast<BYTE>(row.blsSpaceCount);
        const std::string original = Where(view);
        EXPECT_TRUE(Enabled(view, row.command));
        Command(row.command);
        EXPECT_EQ(Where(view), row.after);
        if (original != row.after) {
            EXPECT_TRUE(view->GetDocument()->IsModified());
            // One editing operation: one undo gives the line back.
            ASSERT_TRUE(view->Undo());
            EXPECT_EQ(Plain(Where(view)), Plain(original));
        }
    }
}

TEST_F(HeadsTest, HeadCommandsAreEnabledByTheirRules) {
    struct Row {
        const char* text;
        bool referenceInput;
        bool readOnly;
        bool selection;
        bool enabled;  // every one of the six
    };
    const Row rows[] = {
        {"・ |a", true, false, false, true},
        {"  |", true, false, false, true},
        {"1. |a", true, false, false, true},
        {"a|b", true, false, false, false},         // text before the cursor is no head
        {"・ x|", true, false, false, false},       // nor is a bullet with text after it
        {"・ |a", false, false, false, false},      // the type takes no reference input
        {"・ |a", true, true, false, false},        // browse mode
        {"・ |a", true, false, true, false},        // a selection
    };
    const UINT ids[] = {32786, 32787, 32788, 32789, 32775, 32779};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CZukaView* view = Show(std::string(row.text) + "\nsecond");
        ASSERT_NE(view, nullptr);
        if (!row.referenceInput) view->m_pTypeProp->option &= ~kReferenceInput;
        if (row.readOnly) ZukaApp().state |= kAppStateBrowse;
        if (row.selection) {
            DisplayPos a{1, 0}, b{1, 3};
            view->SelectRange(&a, &b, false);
        }
        for (UINT id : ids) EXPECT_EQ(Enabled(view, id), row.enabled) << id;
        ZukaApp().state &= ~kAppStateBrowse;
    }
}

TEST_F(HeadsTest, WithTheOutlinePaneFocusedNextAndPreviousSwitchDocuments) {
    CZukaView* first = Show("・ |a", "outline-a.txt");
    ASSERT_NE(first, nullptr);
    const std::string second = s_folder + "/outline-b.txt";
    WriteFile(second, "b\n");
    CZukaDoc* doc = theApp.OpenDocumentFile(second.c_str());
    ASSERT_NE(doc, nullptr);
    m_opened.push_back(doc);
    Pump();
    theApp.ShowOutlineBar();
    Pump();
    CWnd* pane = CWnd::FromHandle(theApp.GetOutlineBarWindow());
    ASSERT_NE(pane, nullptr);
    const std::string before = Where(first);
    for (UINT id : {CZukaView::kIdNextHeadSymbol, CZukaView::kIdPrevHeadSymbol}) {
        SCOPED_TRACE(id);
        pane->SetFocus();
        Pump();
        ASSERT_TRUE(theApp.OutlineHasFocus());
        CMDIChildWnd* active = Frame()->MDIGetActive();
        CZukaView* view = ActiveView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(Enabled(view, id));
        EXPECT_FALSE(Enabled(view, CZukaView::kIdHeadSymbolBackward));
        EXPECT_TRUE(Enabled(view, CZukaView::kIdLineHeadBackward));
        Command(id);
        Pump();
        EXPECT_NE(Frame()->MDIGetActive(), active);
        EXPECT_TRUE(theApp.OutlineHasFocus());
    }
    EXPECT_EQ(Where(first), before);
    theApp.HideOutlineBar();
    Pump();
}

// ---- Heads of other lines ------------------------------------------------------------------------------

TEST_F(HeadsTest, ReferenceNumbersAnInsertedLineAndCyclesThroughTheHeads) {
    struct Row {
        const char* what;
        const char* text;
        UINT command;
        std::vector<const char*> steps;  // the document after each press
    };
    const UINT back = CZukaView::kIdHeadSymbolBackward, fwd = CZukaView::kIdHeadSymbolForward;
    const UINT anyBack = CZukaView::kIdLineHeadBackward;
    const Row rows[] = {
        {"below 2.1", "2.1 a\n|", back, {"2.1 a\n2.2 |"}},
        {"above 2.4", "|\n2.4 a", fwd, {"2.3 |\n2.4 a"}},
        {"above 2.4 round the end", "text\n|\n2.4 a", back, {"text\n2.3 |\n2.4 a"}},
        {"a series round the end counts from its nearest member", "|\n2.3 a\n2.4 b\n2.5 c", back,
         {"2.2 |\n2.3 a\n2.4 b\n2.5 c"}},
        {"bullets then the initial head", "・ a\n○ b\n|", back, {"・ a\n○ b\n○ |", "・ a\n○ b\n・ |", "・ a\n○ b\n|"}},
        {"the initial bullet comes back", "・ a\n★  |b", back, {"・ a\n・ |b", "・ a\n★  |b"}},
        {"forward", "|x\n・ a\n◇ b", fwd, {"・ |x\n・ a\n◇ b", "◇ |x\n・ a\n◇ b", "|x\n・ a\n◇ b"}},
        {"the own series is passed over", "○ x\n1. a\n2. |", back, {"○ x\n1. a\n○ |"}},
        {"the initial heading comes back as its indentation", "○ x\n  2. |", back, {"○ x\n○ |", "○ x\n  |"}},
        {"indentation is borrowed by any head", "    plain\n○ b\n|", anyBack,
         {"    plain\n○ b\n○ |", "    plain\n○ b\n    |", "    plain\n○ b\n|"}},
        {"but not by symbols only", "    plain\n○ b\n|", back, {"    plain\n○ b\n○ |", "    plain\n○ b\n|"}},
        {"circled", "① a\n|", back, {"① a\n② |"}},
        {"full-width, below", "|\n\n１．１０ a", fwd, {"１．９ |\n\n１．１０ a"}},
        {"zero padded", "(007) a\n|", back, {"(007) a\n(008) |"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CZukaView* view = Show(row.text);
        ASSERT_NE(view, nullptr);
        for (const char* step : row.steps) {
            Command(row.command);
            EXPECT_EQ(Where(view), step);
        }
    }
}

TEST_F(HeadsTest, AReferenceRunStartsAgainOnAnotherLine) {
    CZukaView* view = Show("・ a\n○ b\n|\n");
    ASSERT_NE(view, nullptr);
    Command(CZukaView::kIdHeadSymbolBackward);
    EXPECT_EQ(Where(view), "・ a\n○ b\n○ |\n");
    // On the next line the search starts afresh from there: the nearest head, not the one after ○.
    view->JumpTo(DisplayPos{3, 0}, false);
    Command(CZukaView::kIdHeadSymbolBackward);
    EXPECT_EQ(Where(view), "・ a\n○ b\n○ \n○ |");
    // A one-line document has no other heads.
    view = Show("・ |a");
    Command(CZukaView::kIdHeadSymbolBackward);
    EXPECT_EQ(Where(view), "・ |a");
}

// ---- Key words ------------------------------------------------------------------------------------------

TEST_F(HeadsTest, KeyWordsCycleBeforeTheCursorAndWrap) {
    struct Row {
        const char* before;
        UINT command;
        const char* after;
    };
    const UINT next = CZukaView::kIdNextKeyword, prev = CZukaView::kIdPrevKeyword;
    const Row rows[] = {
        {"x|", next, "x[バグ] |"},
        {"x|", prev, "x[バグ] |"},
        {"[バグ] |", next, "[問題] |"},
        {"[バグ] |", prev, "[要望] |"},
        {"[要望] |", next, "[バグ] |"},
        {"a [ToDo] |b", next, "a [仕様] |b"},
        {"[バグ]|", next, "[バグ][バグ] |"},  // a key word ends with its blank
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        view->m_pTypeProp->keyWords = m_saved.keyWords;
        Command(row.command);
        EXPECT_EQ(Where(view), row.after);
    }
    // Without key words the reserved-word insertion does the work.
    CZukaView* view = Show("pri|");
    ASSERT_NE(view, nullptr);
    view->m_pTypeProp->keyWords.clear();
    int inserted = 0;
    ReservedWordChoices().insert = [&](CZukaView& v) {
        EXPECT_EQ(&v, view);
        ++inserted;
    };
    Command(next);
    Command(prev);
    ReservedWordChoices().insert = nullptr;
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(Where(view), "pri|");
    // A key word starts on a character: the "x" that is the second byte of ベ is none.
    int length = 0;
    EXPECT_EQ(FindKeywordBeforeCursor("x,a", "\x83\x78", 2, length), -1);
    EXPECT_EQ(FindKeywordBeforeCursor("x,a", "ax", 2, length), 0);
    EXPECT_EQ(length, 1);
}

// ---- Completion from the document's words --------------------------------------------------------------

TEST_F(HeadsTest, CompletionOffersTheNearestWordsThenTheReservedWordPicker) {
    const UINT back = CZukaView::kIdReferenceBackward, fwd = CZukaView::kIdReferenceForward;
    struct Step {
        UINT command;
        std::string after;
    };
    struct Row {
        const char* what;
        std::string text;
        std::vector<Step> steps;
    };
    const std::string table = "<table border=\"1\" width=\"9\">\n<tr><td>x</td></tr>\n";
    const Row rows[] = {
        {"backward, nearest first", "count\ncounter\ncoun|",
         {{back, "count\ncounter\ncounter|"}, {back, "count\ncounter\ncount|"}, {back, "count\ncounter\ncount|"},
          {fwd, "count\ncounter\ncounter|"}, {fwd, "count\ncounter\ncoun|"}}},
        {"forward, each word once", "coun|\ncount x\ncounter count",
         {{fwd, "count|\ncount x\ncounter count"}, {fwd, "counter|\ncount x\ncounter count"},
          {fwd, "counter|\ncount x\ncounter count"}}},
        {"inside a word is no start", "recount\ncounter\ncoun|",
         {{back, "recount\ncounter\ncounter|"}, {back, "recount\ncounter\ncounter|"}}},
        {"a second byte is no start", "ツount\nco|", {{back, "ツount\nco|"}}},
        {"leading digits are left out", "abc\nabcdef\n12ab|",
         {{back, "abc\nabcdef\n12abcdef|"}, {back, "abc\nabcdef\n12abc|"}}},
        {"katakana with the long vowel mark", "コンピューター\nコンピュータ\nコンピ|",
         {{back, "コンピューター\nコンピュータ\nコンピュータ|"}, {back, "コンピューター\nコンピュータ\nコンピューター|"}}},
        {"the long vowel mark last", "データベース\nデー|", {{back, "データベース\nデータベース|"}}},
        {"kanji", "漢字変換\nかな漢|", {{back, "漢字変換\nかな漢字変換|"}}},
        {"hiragana is no prefix", "かなもじ\nかな|", {{back, "かなもじ\nかな|"}}},
        {"end tags, nearest first", table + "</|",
         {{back, table + "</td>|"}, {back, table + "</tr>|"}, {back, table + "</table>|"}, {back, table + "</table>|"}}},
        {"back to what was typed", "<p>\n</|", {{back, "<p>\n</p>|"}, {fwd, "<p>\n</|"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CZukaView* view = Show(row.text);
        ASSERT_NE(view, nullptr);
        for (const Step& step : row.steps) {
            Command(step.command);
            EXPECT_EQ(Where(view), step.after);
        }
    }

    // Past the first entry the reserved words that begin with the prefix are offered in the picker,
    // answered here through its control numbers; the choice replaces the prefix.
    const std::vector<std::string> reserved = {"countdown", "country", "print"};
    std::vector<std::string> asked;
    ReservedWordChoices().pick = [&](CZukaView&, std::string& word, const std::string& prefix) {
        asked.push_back(prefix);
        CResWordSelectDlg dlg(Frame());
        dlg.m_pWords = &reserved;
        dlg.m_text = prefix;
        if (dlg.DoModal() != IDOK) return false;
        word = dlg.m_text;
        return true;
    };
    CZukaView* view = Show("count\ncounter\ncoun|");
    ASSERT_NE(view, nullptr);
    Command(back);
    Command(back);
    std::vector<std::string> offered;
    WhenModal([&](CDialog* dlg) {
        auto* list = static_cast<CListBox*>(dlg->GetDlgItem(kWordSelectList));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->GetCount(); ++i) {
            std::string item;
            list->GetText(i, item);
            offered.push_back(item);
            if (item == "country") list->SetCurSel(i);
        }
        static_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)->GetInputWidget())->click();
    });
    Command(back);
    EXPECT_EQ(asked, std::vector<std::string>{"coun"});
    EXPECT_EQ(offered, (std::vector<std::string>{"countdown", "country"}));
    EXPECT_EQ(Where(view), "count\ncounter\ncountry|");
    // Cancelled, nothing changes.
    WhenModal([](CDialog* dlg) { static_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)->GetInputWidget())->click(); });
    Command(back);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Where(view), "count\ncounter\ncountry|");
    ReservedWordChoices().pick = nullptr;
    // Moving away starts a new list from the prefix before the cursor.
    view->JumpTo(DisplayPos{2, 4}, false);
    Command(back);
    EXPECT_EQ(Where(view), "count\ncounter\ncounter|try");
}

TEST_F(HeadsTest, ContinuationCopiesWhatFollowedTheWordPieceByPiece) {
    CZukaView* view = Show("  itemCount = 0;\nitem|");
    ASSERT_NE(view, nullptr);
    Command(CZukaView::kIdReferenceBackward);
    EXPECT_EQ(Where(view), "  itemCount = 0;\nitemCount|");
    const char* pieces[] = {" ", " =", " = ", " = 0", " = 0;", " = 0;"};
    for (const char* piece : pieces) {
        Command(CZukaView::kIdContinuationInput);
        EXPECT_EQ(Where(view), std::string("  itemCount = 0;\nitemCount") + piece + "|");
    }
    // Without a completion first, the nearest word gives the source; its text is not inserted.
    view = Show("総数＝合計\n総|");
    ASSERT_NE(view, nullptr);
    Command(CZukaView::kIdContinuationInput);
    EXPECT_EQ(Where(view), "総数＝合計\n総＝|");
    Command(CZukaView::kIdContinuationInput);
    EXPECT_EQ(Where(view), "総数＝合計\n総＝合計|");
    // A word with nothing after it gives nothing.
    view = Show("alpha\nal|");
    Command(CZukaView::kIdReferenceBackward);
    Command(CZukaView::kIdContinuationInput);
    EXPECT_EQ(Where(view), "alpha\nalpha|");
}

TEST_F(HeadsTest, ContinuationInLayoutModeReadsTheLogicalLine) {
    CZukaView* view = Show("abcdefghij klmnopqrstuvwxyz = 1234567890 abc\nabc|", "wrapped.txt", 12);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsLayoutMode());
    ASSERT_GT(view->m_displayLineCount, 3);
    Command(CZukaView::kIdReferenceBackward);
    EXPECT_EQ(Where(view), "abcdefghij klmnopqrstuvwxyz = 1234567890 abc\nabcdefghij|");
    for (int i = 0; i < 3; ++i) Command(CZukaView::kIdContinuationInput);
    EXPECT_EQ(Where(view), "abcdefghij klmnopqrstuvwxyz = 1234567890 abc\nabcdefghij klmnopqrstuvwxyz |");
}

TEST_F(HeadsTest, CompletionKeepsTheViInsertRecordRepeatable) {
    struct Row {
        const char* text;
        UINT command;
        const char* recorded;  // the vi insert's text before
        const char* after;     // and after
    };
    const UINT back = CZukaView::kIdReferenceBackward, fwd = CZukaView::kIdReferenceForward;
    const Row rows[] = {
        {"counter\ncoun|", back, "", "ter"},
        {"counter\ncoun|", back, "un", "unter"},
        {"counter\ncoun|", back, "x coun", "x counter"},
        {"counter\ncoun|", back, "zz", "zz"},
        {"coun|\ncounter", fwd, "x coun", "x coun"},  // only the backward completion rewrites it
        {"coun|\ncounter", fwd, "oun", "ounter"},
    };
    CViState& vi = theApp.m_vi;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.recorded);
        CZukaView* view = Show(row.text);
        ASSERT_NE(view, nullptr);
        vi.m_viInsertStarted = true;
        vi.m_viLastInsertText = row.recorded;
        Command(row.command);
        EXPECT_EQ(vi.m_viLastInsertText, row.after);
        vi.m_viInsertStarted = false;
    }
    // The continuation's pieces are recorded as typed.
    CZukaView* view = Show("item = 1\nit|");
    ASSERT_NE(view, nullptr);
    Command(back);
    vi.m_viInsertStarted = true;
    vi.m_viLastInsertText = "it";
    Command(CZukaView::kIdContinuationInput);
    Command(CZukaView::kIdContinuationInput);
    EXPECT_EQ(vi.m_viLastInsertText, "it =");
    vi.m_viInsertStarted = false;
    vi.m_viLastInsertText.clear();
}

// ---- The command line ----------------------------------------------------------------------------------

TEST_F(HeadsTest, ReferenceInputOnAnOpenCommandLineCompletesAPath) {
    const std::string dir = TestFolder("view-heads-paths");
    WriteFile(dir + "/unique-name.txt", "x");
    CZukaView* view = Show("coun|\ncounter");
    ASSERT_NE(view, nullptr);
    theApp.BeginCmdLine(":");
    theApp.CmdLineInsertText("e " + dir + "/uni");
    EXPECT_TRUE(Enabled(view, CZukaView::kIdReferenceBackward));
    Command(CZukaView::kIdReferenceBackward);
    EXPECT_EQ(theApp.m_cmdLineText, ":e " + dir + "/unique-name.txt");
    theApp.ClearCmdLine();
    // The document is left alone.
    EXPECT_EQ(Where(view), "coun|\ncounter");
    // Read-only, only the command line keeps 33051 enabled.
    ZukaApp().state |= kAppStateBrowse;
    EXPECT_FALSE(Enabled(view, CZukaView::kIdReferenceBackward));
    theApp.BeginCmdLine(":");
    EXPECT_TRUE(Enabled(view, CZukaView::kIdReferenceBackward));
    EXPECT_FALSE(Enabled(view, CZukaView::kIdReferenceForward));
    theApp.ClearCmdLine();
    ZukaApp().state &= ~kAppStateBrowse;
}

}  // namespace
