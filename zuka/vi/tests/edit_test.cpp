// The editing side of vi on the real view of the running application: put, join, case toggle, the
// registers (27 with the append form, short texts, NUL bytes through delete, put, the dialog and a
// restart of the settings), the marks (logical coordinates on a wrapped row, the mark dialog in both
// modes), the line shifts with their exact undo, and the two dialogs driven by control numbers.
// Texts are given as UTF-8 and turned into Shift-JIS by iconv; '|' marks the cursor.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "zuka/app/app.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/vi/mark_jump_dialog.h"
#include "zuka/vi/yank_buffer_dialog.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

void WhileRunning(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// The mark dialog a command runs, reached through its widgets: the combo's text replaced by `letter`
// (empty: left as it is) and OK pressed; what the combo showed first.
QString AnswerRunningMarkDialog(const QString& letter) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return "(no dialog)";
    QComboBox* combo = dialog->findChild<QComboBox*>();
    if (!combo) return "(no combo)";
    const QString shown = combo->currentText();
    if (!letter.isEmpty()) combo->setEditText(letter);
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "OK") button->click();
    return shown;
}

void ClickButton(CDialog& dlg, int id) {
    static_cast<QAbstractButton*>(dlg.GetDlgItem(id)->GetInputWidget())->click();
}

// The oracle of these tests is iconv.
std::string IconvSjis(const std::string& utf8) { return Iconv(utf8); }

class ViEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("vi-edit");
        const std::string start = s_folder + "/start.txt";
        WriteFile(start, "start\n");
        s_started = StartApp({start});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        theApp.m_state |= kViStateCommandMode;
        for (std::string& text : theApp.m_settings.yankText) text.clear();
        theApp.m_settings.yankLineWise.fill(0);
        theApp.ResetYankRegister();
        m_insSpace = theApp.m_pOptions->insSpace;
    }
    void TearDown() override {
        theApp.m_state &= ~(kViStateCommandMode | kViStateAppendRegister);
        theApp.ResetYankRegister();
        ZukaApp().memoryLimit = 0;
        theApp.m_pOptions->insSpace = m_insSpace;
        if (m_type) {
            m_type->option = m_typeOption;
            m_type->lineLength = m_typeLineLength;
            m_type->tabStop = m_typeTabStop;
        }
        for (CZukaDoc* doc : m_docs) {
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
    }

    // The text (UTF-8, LF line ends, '|' the cursor as a logical position) in a fresh document.
    CZukaView* Show(const std::string& marked) {
        std::string utf8 = marked;
        const std::size_t bar = utf8.find('|');
        if (bar != std::string::npos) utf8.erase(bar, 1);
        const std::string before = IconvSjis(marked.substr(0, bar == std::string::npos ? 0 : bar));
        TextPos cursor{0, 0};
        for (char c : before) {
            if (c == '\n') {
                ++cursor.line;
                cursor.offset = 0;
            } else {
                ++cursor.offset;
            }
        }
        const std::string path = s_folder + "/t" + std::to_string(++s_serial) + ".txt";
        WriteFile(path, IconvSjis(utf8));
        // Half-width katakana alone read as EUC-JP too: the rows are Shift-JIS text.
        ZukaApp().forcedCharCode = kCharCodeSjis;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        m_docs.push_back(doc);
        CZukaView* view = FocusView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        RememberType(view);
        Place(view, cursor);
        return view;
    }
    void RememberType(CZukaView* view) {
        if (m_type || !view->m_pTypeProp) return;
        m_type = view->m_pTypeProp;
        m_typeOption = m_type->option;
        m_typeLineLength = m_type->lineLength;
        m_typeTabStop = m_type->tabStop;
    }
    static void Place(CZukaView* view, TextPos logical) {
        view->m_cursor = view->LogicalToDisplay(logical);
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        view->UpdateDesiredColumn();
    }
    // The document's text in UTF-8 with '|' at the cursor's logical position.
    static std::string Marked(CZukaView* view) {
        TextPos logical = view->DisplayToLogical(view->m_cursor);
        const CLineList& lines = view->GetDocument()->m_lines;
        std::string sjis;
        for (int i = 0; i < lines.GetLineCount(); ++i) {
            std::string line(lines.GetLineText(i));
            if (i == logical.line) line.insert(static_cast<std::size_t>(logical.offset), "|");
            sjis += line;
        }
        return Utf8(sjis);
    }
    static std::string Utf8(const std::string& sjis) {
        std::string out;
        // Shift-JIS back to UTF-8 by the same oracle: iconv from SHIFT_JIS.
        const ProcessResult r = RunProcess({"iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"}, EnvironmentWithout({}), sjis);
        EXPECT_EQ(r.status, 0);
        return r.output;
    }
    static std::string Bytes(CZukaView* view) {
        std::string text;
        const CLineList& lines = view->GetDocument()->m_lines;
        for (int i = 0; i < lines.GetLineCount(); ++i) text += lines.GetLineText(i);
        return text;
    }
    static void SetRegister(char name, const std::string& text, bool lineWise) {
        const std::size_t i = name == '"' ? 0 : static_cast<std::size_t>(name - 'a' + 1);
        theApp.m_settings.yankText[i] = text;
        theApp.m_settings.yankLineWise[i] = lineWise ? 1 : 0;
    }
    static std::string Register(char name) {
        return theApp.m_settings.yankText[name == '"' ? 0 : static_cast<std::size_t>(name - 'a' + 1)];
    }

    std::vector<CZukaDoc*> m_docs;
    CTypeProp* m_type = nullptr;
    DWORD m_typeOption = 0, m_typeLineLength = 0;
    BYTE m_typeTabStop = 0;
    BYTE m_insSpace = 0;
    static inline std::string s_folder;
    static inline bool s_started = false;
    static inline int s_serial = 0;
};

// ---- J ---------------------------------------------------------------------------------------------------

TEST_F(ViEditTest, JoinTakesTheBlankByInsSpaceAndTheKindsOfTheTwoCharacters) {
    struct Row {
        const char* what;
        const char* before;
        const char* expected[4];  // insSpace 0, 1, 2, 3
    };
    const Row rows[] = {
        {"ASCII and ASCII", "|ab\ncd\n", {"ab| cd\n", "ab| cd\n", "ab| cd\n", "ab|cd\n"}},
        {"ASCII and kana", "|ab\nかな\n", {"ab| かな\n", "ab| かな\n", "ab|かな\n", "ab|かな\n"}},
        {"kanji and kana", "|漢字\nかな\n", {"漢字| かな\n", "漢字|かな\n", "漢字|かな\n", "漢字|かな\n"}},
        {"kana and ASCII", "|かな\nab\n", {"かな| ab\n", "かな| ab\n", "かな|ab\n", "かな|ab\n"}},
        {"half-width katakana count as single-byte", "|ｶﾅ\nab\n", {"ｶﾅ| ab\n", "ｶﾅ| ab\n", "ｶﾅ| ab\n", "ｶﾅ|ab\n"}},
        {"the lower line's blanks go", "|ab\n  \tcd\n", {"ab| cd\n", "ab| cd\n", "ab| cd\n", "ab|cd\n"}},
        {"an empty upper line takes no blank", "|\ncd\n", {"|cd\n", "|cd\n", "|cd\n", "|cd\n"}},
        {"a lower line of blanks takes none", "|ab\n   \nx\n", {"a|b\nx\n", "a|b\nx\n", "a|b\nx\n", "a|b\nx\n"}},
        {"the upper line's own blanks stay", "|ab \ncd\n", {"ab | cd\n", "ab | cd\n", "ab | cd\n", "ab |cd\n"}},
    };
    for (const Row& row : rows) {
        for (int insSpace = 0; insSpace < 4; ++insSpace) {
            theApp.m_pOptions->insSpace = static_cast<BYTE>(insSpace);
            CZukaView* view = Show(row.before);
            ASSERT_NE(view, nullptr);
            view->JoinLines(1);
            EXPECT_EQ(Marked(view), row.expected[insSpace]) << row.what << ", insSpace " << insSpace;
        }
    }
}

TEST_F(ViEditTest, JoinWithACountJoinsThatManyLinesAndStopsAtTheLastOne) {
    struct Row {
        const char* before;
        UINT count;
        const char* expected;
    };
    const Row rows[] = {
        {"|a\nb\nc\nd\n", 3, "a b| c\nd\n"},      // the cursor at the last join, as vi leaves it
        {"a\n|b\nc", 9, "a\nb| c"},              // clamped to the last line
        {"a\n|b", 1, "a\n|b"},                   // the last line: nothing to join
        {"a\nb\n|", 2, "a\nb\n|"},               // the empty row after a final line end
        {"x\n|a\n\n", 2, "x\n|a\n"},             // onto the empty last line: its line end goes, the cursor on the last character
    };
    for (const Row& row : rows) {
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        view->JoinLines(row.count);
        EXPECT_EQ(Marked(view), row.expected) << row.before;
        EXPECT_GE(view->GetDocument()->m_lines.GetLineCount(), 1);
    }
    // The join leaves the registers alone.
    SetRegister('"', "keep", false);
    CZukaView* view = Show("|a\nb\n");
    view->JoinLines(2);
    EXPECT_EQ(Register('"'), "keep");
}

// ---- ~ ---------------------------------------------------------------------------------------------------

TEST_F(ViEditTest, ToggleCaseChangesSingleByteAndFullWidthLettersOnly) {
    struct Row {
        const char* before;
        UINT count;
        const char* expected;
    };
    const Row rows[] = {
        {"|ａｂｃ\n", 3, "ＡＢ|Ｃ\n"},          // full-width lower to upper; the cursor stays on the line
        {"|ＡＢＣｄ\n", 4, "ａｂｃ|Ｄ\n"},
        {"|aB1ｚ\n", 2, "Ab|1ｚ\n"},
        {"x|yz\n", 9, "xY|Z\n"},               // stops at the line end
        {"|あいう\n", 2, "あい|う\n"},          // nothing to change: the cursor only moves
        {"|ｱa\n", 2, "ｱ|A\n"},                 // half-width katakana stay
        {"a\n|", 1, "a\n|"},                   // the empty row after a final line end
        {"|１２\n", 1, "１|２\n"},              // full-width digits have no case
    };
    for (const Row& row : rows) {
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        view->ToggleCase(row.count);
        EXPECT_EQ(Marked(view), row.expected) << row.before;
    }
    SetRegister('"', "keep", false);
    CZukaView* view = Show("|abc\n");
    view->ToggleCase(2);
    EXPECT_EQ(Register('"'), "keep") << "~ is no yank";
}

// ---- p and P ---------------------------------------------------------------------------------------------

TEST_F(ViEditTest, PutInsertsTheRegisterCharacterWiseOrAsWholeLines) {
    struct Row {
        const char* before;
        const char* reg;
        bool lineWise;
        bool after;
        UINT count;
        const char* expected;
    };
    const Row rows[] = {
        {"a|bc\n", "XY", false, true, 1, "abX|Yc\n"},
        {"a|bc\n", "XY", false, false, 1, "aX|Ybc\n"},
        {"a|bc\n", "X", false, true, 3, "abXX|Xc\n"},
        {"ab|c\n", "X", false, true, 1, "abc|X\n"},          // after the last character
        {"|\n", "X", false, true, 1, "|X\n"},                // an empty line: at its end
        {"あ|い\n", "う", false, true, 1, "あい|う\n"},
        {"a|bc\n", "1\n2", false, true, 1, "ab|1\n2c\n"},    // over several lines: at the start
        {"a|bc\nd\n", "X\n", true, true, 1, "abc\n|X\nd\n"},
        {"a|bc\nd\n", "X\n", true, false, 2, "|X\nX\nabc\nd\n"},
        {"abc\n|d", "X\n", true, true, 1, "abc\nd\n|X\n"},  // the last line gets its line end first
        {"abc\n|", "X\n", true, true, 1, "abc\n|X\n"},      // the empty row after a final line end
        {"abc\n|", "X\n", true, false, 1, "abc\n|X\n"},
        {"abc\n|", "X", false, true, 1, "abc\n|X"},
        {"a|bc\n", "X", true, true, 1, "abc\n|X\n"},        // a line-wise text without its line end
        {"a|bc\n", "", false, true, 1, "a|bc\n"},           // an empty register puts nothing
    };
    for (const Row& row : rows) {
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        SetRegister('"', IconvSjis(row.reg), row.lineWise);
        theApp.ResetYankRegister();
        EXPECT_TRUE(row.after ? view->PutAfter(row.count) : view->PutBefore(row.count));
        EXPECT_EQ(Marked(view), row.expected) << row.before << " + " << row.reg;
        EXPECT_EQ(Register('"'), IconvSjis(row.reg)) << "a put leaves its register";
    }
}

TEST_F(ViEditTest, PutRefusesACountTimesTheRegisterAboveTheMemoryLimit) {
    CZukaView* view = Show("a|b\n");
    ASSERT_NE(view, nullptr);
    SetRegister('"', std::string(1000, 'x'), false);
    theApp.ResetYankRegister();
    ZukaApp().memoryLimit = 100000;
    EXPECT_FALSE(view->PutAfter(101));
    EXPECT_FALSE(view->PutBefore(4000000000u));
    EXPECT_EQ(Marked(view), "a|b\n") << "nothing put";
    EXPECT_FALSE(view->GetDocument()->IsModified());
    EXPECT_TRUE(view->PutAfter(100));
    EXPECT_EQ(Bytes(view).size(), 3u + 100000u);
}

// ---- Registers -------------------------------------------------------------------------------------------

TEST_F(ViEditTest, EveryRegisterTakesDeletionsAndAppendsInUpperCase) {
    CZukaView* view = Show("|");
    ASSERT_NE(view, nullptr);
    for (char name = 'a'; name <= 'z'; ++name) {
        // A fresh line for each register: "<name>1 <name>2".
        const std::string line = std::string(1, name) + "1 " + std::string(1, name) + "2";
        view->InsertAtCursor(line.data(), static_cast<int>(line.size()), 1, 1);
        ASSERT_TRUE(theApp.SelectYankRegister(static_cast<BYTE>(name)));
        EXPECT_EQ(theApp.m_vi.m_curRegisterNumber, name - 'a' + 1);
        EXPECT_FALSE(theApp.m_state & kViStateAppendRegister);
        view->DeleteRange(DisplayPos{0, 0}, DisplayPos{0, 3}, 0, 1);
        ASSERT_TRUE(theApp.SelectYankRegister(static_cast<BYTE>(name - 'a' + 'A')));
        EXPECT_TRUE(theApp.m_state & kViStateAppendRegister);
        view->DeleteRange(DisplayPos{0, 0}, DisplayPos{0, 2}, 0, 1);
        theApp.ResetYankRegister();
        EXPECT_EQ(Register(name), line) << name;
    }
    // The unnamed register is current again after the reset, and a lower-case choice replaces.
    view->InsertAtCursor("u", 1, 1, 1);
    view->DeleteRange(DisplayPos{0, 0}, DisplayPos{0, 1}, 0, 1);
    EXPECT_EQ(Register('"'), "u");
    ASSERT_TRUE(theApp.SelectYankRegister('q'));
    view->InsertAtCursor("new", 3, 1, 1);
    view->DeleteRange(DisplayPos{0, 0}, DisplayPos{0, 3}, 0, 1);
    EXPECT_EQ(Register('q'), "new");
    // Putting a register chosen by name puts its whole text.
    ASSERT_TRUE(theApp.SelectYankRegister('c'));
    EXPECT_TRUE(view->PutBefore(1));
    EXPECT_EQ(Marked(view), "c1 c|2");
}

TEST_F(ViEditTest, DigitsChooseTheTypesShortTextsWithoutAKind) {
    CZukaView* view = Show("a|b\n");
    ASSERT_NE(view, nullptr);
    CTypeProp* type = view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const auto saved = type->shortText;
    type->shortText[0] = "one";
    type->shortText[9] = "ten";
    ASSERT_TRUE(theApp.SelectYankRegister('1'));
    EXPECT_EQ(theApp.m_vi.m_curRegister, &type->shortText[0]);
    EXPECT_EQ(theApp.m_vi.m_curRegisterKind, nullptr);
    EXPECT_TRUE(view->PutAfter(1));
    EXPECT_EQ(Marked(view), "abon|e\n");
    const BYTE number = theApp.m_vi.m_curRegisterNumber;
    theApp.ResetYankRegister();
    ASSERT_TRUE(theApp.SelectYankRegisterNumber(number)) << "the replay of a put finds the same short text";
    EXPECT_EQ(theApp.m_vi.m_curRegister, &type->shortText[0]);
    ASSERT_TRUE(theApp.SelectYankRegister('0'));
    EXPECT_EQ(*theApp.m_vi.m_curRegister, "ten");
    for (BYTE bad : {BYTE{'!'}, BYTE{'"'}, BYTE{'@'}, BYTE{0x82}}) EXPECT_FALSE(theApp.SelectYankRegister(bad)) << int(bad);
    theApp.ResetYankRegister();
    EXPECT_EQ(theApp.m_vi.m_curRegister, &theApp.m_settings.yankText[0]);
    EXPECT_EQ(theApp.m_vi.m_curRegisterNumber, 0);
    type->shortText = saved;
}

TEST_F(ViEditTest, RegistersHoldingNulBytesStayWholeThroughDeleteAndPut) {
    const std::string withNul("a\0b", 3);
    CZukaView* view = Show("|\n");
    ASSERT_NE(view, nullptr);
    view->InsertAtCursor(withNul.data(), 3, 1, 1);
    view->DeleteRange(DisplayPos{0, 0}, DisplayPos{0, 3}, 0, 1);
    EXPECT_EQ(Register('"'), withNul);
    EXPECT_EQ(Bytes(view), "\n");
    EXPECT_TRUE(view->PutAfter(2));
    EXPECT_EQ(Bytes(view), std::string("a\0ba\0b\n", 7));
    EXPECT_EQ(YankBufferRowText(withNul + "\t\n"), "\"a^@b^I^J\"");
}

TEST_F(ViEditTest, RegistersSurviveARestartWithEveryByteAndOldValuesReadAsBefore) {
    struct Row {
        char name;
        std::string text;
        bool lineWise;
    };
    const std::vector<Row> rows = {
        {'"', std::string("x\0y", 3), false},
        {'a', std::string("\0", 1), true},
        {'b', std::string("%00 and \0 and %25%", 16), false},
        {'c', "plain %00 text", true},  // no NUL: the plain form, "%00" as it stands
        {'d', IconvSjis("日本語\n"), false},
        {'e', "", false},
    };
    for (const Row& row : rows) SetRegister(row.name, row.text, row.lineWise);
    theApp.m_settings.SaveYankRegisters();
    // Values without NUL keep the form older versions wrote and read.
    EXPECT_EQ(GetProfileString("yankedText", "c"), "lplain %00 text");
    for (std::string& text : theApp.m_settings.yankText) text = "stale";
    theApp.m_settings.LoadYankRegisters();
    for (const Row& row : rows) {
        EXPECT_EQ(Register(row.name), row.text) << row.name;
        EXPECT_EQ(theApp.m_settings.yankLineWise[row.name == '"' ? 0 : row.name - 'a' + 1], row.lineWise ? 1 : 0);
    }
    // Values stored by older versions: kind letter and text, read exactly as they always were.
    struct Old {
        const char* stored;
        const char* text;
        BYTE lineWise;
    };
    const Old old[] = {{"lxyz", "xyz", 1}, {"c%00", "%00", 0}, {"c", "", 0}, {"", "", 0}, {"qxyz", "xyz", 0}};
    for (const Old& o : old) {
        std::string text = "stale";
        BYTE kind = 9;
        DecodeYankRegister(o.stored, text, kind);
        EXPECT_EQ(text, o.text) << o.stored;
        EXPECT_EQ(kind, o.lineWise) << o.stored;
    }
}

// ---- Marks -----------------------------------------------------------------------------------------------

TEST_F(ViEditTest, AMarkOnAWrappedRowComesBackToItsCharacterAfterTheWrapWidthChanges) {
    CZukaView* view = Show("|abcdefghijklmnopqrstuvwxyz0123456789\nnext\n");
    ASSERT_NE(view, nullptr);
    m_type->option = (m_type->option | kTypeOptLayout) & ~kTypeOptWrapAtWindow;
    m_type->lineLength = 10;
    view->RelayoutNow();
    view->m_cursor = DisplayPos{0, 0};
    ASSERT_TRUE(view->IsLayoutMode());
    ASSERT_GT(view->GetLayout()->GetCount(), 3);
    // Display row 1, offset 3: the 'n' (logical offset 13 at 10 columns a row).
    view->m_cursor = DisplayPos{1, 3};
    const TextPos logical = view->LayoutToLogicalPos(view->m_cursor);
    ASSERT_EQ(logical.offset, 13);
    view->SetMark(5);
    EXPECT_EQ(view->GetDocument()->m_lines.GetMark(5).line, 0);
    EXPECT_EQ(view->GetDocument()->m_lines.GetMark(5).offset, 13);
    m_type->lineLength = 7;
    view->RelayoutNow();
    const TextPos mark = view->GetDocument()->m_lines.GetMark(5);
    ASSERT_TRUE(view->GotoLine(mark.line, 0, mark.offset, false));
    EXPECT_EQ(view->m_cursor.line, 1) << "row 1 at 7 columns a row";
    EXPECT_EQ(view->GetCharAt(view->m_cursor.line, view->m_cursor.offset), 'n');
}

TEST_F(ViEditTest, TheMarkDialogOffersTheSetMarksAsCapitalsInBothModes) {
    CZukaView* view = Show("abc\n|def\nghi\n");
    ASSERT_NE(view, nullptr);
    CLineList& lines = view->GetDocument()->m_lines;
    lines.SetMark(2, TextPos{0, 1});   // b
    lines.SetMark(4, TextPos{2, 2});   // d
    lines.SetMark(26, TextPos{1, 0});  // z
    for (BYTE jump : {BYTE{0}, BYTE{1}}) {
        CMarkJumpDlg dlg(view);
        dlg.m_mark = 'q';
        dlg.m_jumpMode = jump;
        dlg.m_lineList = &lines;
        std::vector<std::string> offered;
        std::string shown;
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        WhileRunning([&] {
            auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(kMarkJumpCombo));
            for (int i = 0; i < combo->GetCount(); ++i) {
                std::string item;
                combo->GetLBText(i, item);
                offered.push_back(item);
            }
            shown = combo->GetWindowText();
            EXPECT_TRUE(Shot(jump ? "vi_mark_dialog_jump" : "vi_mark_dialog", &dlg));
            // A digit is refused and the dialog stays; a lower-case letter is taken.
            combo->SetWindowText("3");
            ClickButton(dlg, IDOK);
            combo->SetWindowText("");
            ClickButton(dlg, IDOK);
            combo->SetWindowText("d");
            ClickButton(dlg, IDOK);
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetTemplate()->caption, IconvSjis(jump ? "マーク位置へジャンプ" : "マーク"));
        EXPECT_EQ(offered, (std::vector<std::string>{"B", "D", "Z"}));
        EXPECT_EQ(shown, "q");
        EXPECT_EQ(dlg.m_mark, 'd');
        // マークに A-Z を指定しください。
        EXPECT_EQ(boxes.texts, (std::vector<std::string>(2, IconvSjis("マークに A-Z を指定しください。"))));
    }
}

TEST_F(ViEditTest, TheMarkCommandsStoreTheCursorAndJumpBackToIt) {
    CZukaView* view = Show("abc\nde|f\nghi\n");
    ASSERT_NE(view, nullptr);
    // 現在位置をマーク with the letter typed as "k".
    WhileRunning([] { AnswerRunningMarkDialog("k"); });
    view->OnMarkCursor();
    const TextPos mark = view->GetDocument()->m_lines.GetMark('k' - 'a' + 1);
    EXPECT_EQ(mark.line, 1);
    EXPECT_EQ(mark.offset, 2);
    Place(view, TextPos{2, 0});
    // マーク位置へジャンプ: the dialog offers the last letter; OK jumps.
    QString offered;
    WhileRunning([&] { offered = AnswerRunningMarkDialog(QString()); });
    view->OnJumpToMark();
    EXPECT_EQ(offered, "k");
    EXPECT_EQ(Marked(view), "abc\nde|f\nghi\n");
    // An unset mark: its message box, and the cursor stays.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    WhileRunning([] { AnswerRunningMarkDialog("x"); });
    view->OnJumpToMark();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{IconvSjis("マーク 'x' は設定されていません。")}));
    EXPECT_EQ(Marked(view), "abc\nde|f\nghi\n");
}

// ---- The yank-buffer dialog ------------------------------------------------------------------------------

TEST_F(ViEditTest, TheYankBufferDialogListsTheRegistersAndPutsTheFocusedRowBeforeOrAfter) {
    SetRegister('"', "unnamed", false);
    SetRegister('b', "line\n", true);
    SetRegister('c', std::string("n\0l", 3), false);
    struct Run {
        int button;
        const char* expected;
    };
    const Run runs[] = {{kYankBufferPutBefore, "one\n|line\ntwo\n"}, {kYankBufferPutAfter, "one\ntwo\n|line\n"}};
    for (const Run& run : runs) {
        CZukaView* view = Show("one\nt|wo\n");
        ASSERT_NE(view, nullptr);
        CYankBufferDlg dlg(view);
        std::vector<std::string> rows;
        WhileRunning([&] {
            auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(kYankBufferList));
            for (int i = 0; i < list->GetItemCount(); ++i)
                rows.push_back(list->GetItemText(i, 0) + "|" + list->GetItemText(i, 1) + "|" + list->GetItemText(i, 2));
            if (run.button == kYankBufferPutBefore) EXPECT_TRUE(Shot("vi_yank_buffer_dialog", &dlg));
            list->SetItemState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
            ClickButton(dlg, run.button);
        });
        dlg.DoModal();
        ASSERT_EQ(rows.size(), 27u);
        EXPECT_EQ(rows[0], "|c|\"unnamed\"");
        EXPECT_EQ(rows[2], "b|l|\"line^J\"");
        EXPECT_EQ(rows[3], "c|c|\"n^@l\"");
        EXPECT_EQ(rows[26], "z|c|\"\"");
        // The line-wise register opens new lines though the unnamed register is character-wise.
        EXPECT_EQ(Marked(view), run.expected);
        EXPECT_EQ(theApp.m_vi.m_curRegister, &theApp.m_settings.yankText[0]);
    }
    // Without a focused row nothing is put; the dialog closes.
    CZukaView* view = Show("|x\n");
    CYankBufferDlg dlg(view);
    WhileRunning([&] { ClickButton(dlg, kYankBufferPutAfter); });
    dlg.DoModal();
    EXPECT_EQ(Marked(view), "|x\n");
}

// ---- Shifts ----------------------------------------------------------------------------------------------

TEST_F(ViEditTest, ShiftLinesAndItsUndoGiveBackTheOriginalBytes) {
    struct Row {
        const char* what;
        DWORD softTabs;
        BYTE tabStop;
        std::vector<int> positions;  // tab positions when tabStop is 255
        bool left;
        const char* before;
        const char* shifted;  // the cursor at the first shifted line's start
    };
    const Row rows[] = {
        {"a tab", 0, 4, {}, false, "|a\n  b\n\nc", "|\ta\n\t  b\n\n\tc"},
        {"soft tabs", kTypeOptSoftTabs, 4, {}, false, "|a\n b\n", "|    a\n     b\n"},
        {"tab positions, blanks between them", kTypeOptSoftTabs, 255, {4, 8}, false, "|   a\n      b\n",
         "|    a\n        b\n"},
        {"left by a tab", 0, 4, {}, true, "|\ta\n      b\n", "|a\n  b\n"},
        {"left by blanks", kTypeOptSoftTabs, 4, {}, true, "|  a\n      b\n", "|a\n  b\n"},
    };
    for (const Row& row : rows) {
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        m_type->option = (m_type->option & ~kTypeOptSoftTabs) | row.softTabs;
        m_type->tabStop = row.tabStop;
        std::string positions;
        for (int p : row.positions) positions += (positions.empty() ? "" : ",") + std::to_string(p + 1);
        m_type->SetTabPositions(positions);
        const std::string original = Bytes(view);
        const int lines = view->GetDocument()->m_lines.GetLineCount();
        EXPECT_EQ(view->ShiftLines(row.left, 0, lines + 5, 0, false), lines) << row.what;
        EXPECT_EQ(Marked(view), row.shifted) << row.what;
        CZukaDoc* doc = view->GetDocument();
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0, insert = 0;
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        EXPECT_EQ(Bytes(view), original) << row.what;
        doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &full, &self, &insert);
        EXPECT_EQ(Utf8(Bytes(view)), std::string(row.shifted).erase(std::string(row.shifted).find('|'), 1)) << row.what;
        m_type->SetTabPositions("");
    }
    // Nothing to shift: no change, no undo step.
    CZukaView* view = Show("|a\n");
    EXPECT_EQ(view->ShiftLines(true, 0, 0, 0, false), 0);
    EXPECT_FALSE(view->GetDocument()->IsModified());
    // The empty row after a final line end gains nothing.
    view = Show("a\n|");
    EXPECT_EQ(view->ShiftLines(false, 1, 1, 1, false), 0);
    EXPECT_EQ(Marked(view), "a\n|");
}

TEST_F(ViEditTest, TheShiftCommandsTakeTheSelectedLinesAndKeepThemSelected) {
    CZukaView* view = Show("a\n|b\nc\nd\ne\n");
    ASSERT_NE(view, nullptr);
    m_type->option &= ~kTypeOptSoftTabs;
    // Lines 2-4 selected from offset 0 of line 2 to offset 0 of line 5: lines 2, 3 and 4 only.
    view->SelectDown();
    view->SelectDown();
    view->SelectDown();
    ASSERT_TRUE(view->HasSelection());
    theApp.m_state &= ~kViStateCommandMode;
    Command(CZukaView::kIdShiftRight);
    EXPECT_EQ(Utf8(Bytes(view)), "a\n\tb\n\tc\n\td\ne\n");
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->m_selStartLine, 1);
    EXPECT_EQ(view->m_selStartOffset, 0);
    EXPECT_EQ(view->m_selEndLine, 4);
    EXPECT_EQ(view->m_selEndOffset, 0);
    Command(CZukaView::kIdShiftLeft);
    EXPECT_EQ(Utf8(Bytes(view)), "a\nb\nc\nd\ne\n");
    // Without a selection the cursor line; the cursor keeps its character.
    view->ClearSelection();
    Place(view, TextPos{4, 0});
    Command(CZukaView::kIdShiftRight);
    EXPECT_EQ(Marked(view), "a\nb\nc\nd\n\t|e\n");
    // A box selection is refused with its message.
    view->m_bBoxSelection = 1;
    view->SelectDown();
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    EXPECT_EQ(view->ShiftSelectedLines(false, false), 0);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{IconvSjis("ＢＯＸ選択モードでのシフトは実装されていません。")}));
    view->m_bBoxSelection = 0;
    view->ClearSelection();
}

}  // namespace
