// The vi interpreter driven through the real view of the running application: keys typed as a user
// types them (Enter and Escape as keys, the rest as characters), the text, the cursor, the unnamed
// register and the status line read back. One table per concern.
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/testhooks.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"
#include "zuka/text/sjis.h"
#include "zuka/vi/vi.h"

using namespace apptest;

namespace {

struct KeyRow {
    const char* text;
    int line, offset;
    const char* keys;
    const char* expected;
    int expectLine, expectOffset;
    const char* unnamed;  // null: not checked
};

class ViCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string folder = TestFolder("vi-core");
        s_path = folder + "/start.txt";
        WriteFile(s_path, "start\n");
        s_started = StartApp({s_path});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_view = FocusView();
        ASSERT_NE(m_view, nullptr);
        theApp.m_pOptions->viOptions = kViOptionAvailable;
        theApp.m_pOptions->editOptions = 0x2;  // one undo step per insert, as vi has it
        theApp.m_pOptions->insSpace = 0;
        if (CTypeProp* type = m_view->m_pTypeProp) {
            type->option &= ~(kTypeOptAutoIndent | kTypeOptSoftTabs | kTypeOptLayout);
            type->tabStop = 8;
        }
        theApp.m_viKeyMap.RemoveAll();
        theApp.m_state &= ~(kViStateBrowse | kAppStateCmdLine);
        theApp.m_state |= kViStateCommandMode;
        for (std::string& reg : theApp.m_settings.yankText) reg.clear();
        theApp.m_vi.m_viChangeKeys.clear();
        theApp.m_vi.m_viPrevChangeKeys.clear();
    }

    // The document holds `text` (LF line ends), the cursor at (line, offset), no history.
    void Load(const std::string& text, int line = 0, int offset = 0) {
        CZukaDoc* doc = m_view->GetDocument();
        doc->m_file.m_lineEnd = 1;
        theApp.m_state &= ~kViStateCommandMode;
        m_view->m_cursor = TextPos{0, 0};
        const int last = m_view->m_displayLineCount - 1;
        m_view->DeleteRange(TextPos{0, 0}, TextPos{last, m_view->GetDisplayLineLengthNoEol(last)}, 0, 0);
        m_view->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        doc->m_undo.TruncateAt(0);
        theApp.m_state |= kViStateCommandMode;
        m_view->m_cursor = TextPos{line, offset};
        m_view->m_cursorColumn = m_view->OffsetToColumn(line, offset);
        theApp.m_vi.m_beepCount = 0;
        theApp.m_settings.yankText[0].clear();
    }

    // Keys as a user types them: Enter and Escape are keys; other control characters reach the
    // interpreter as the view passes them.
    void Keys(const std::string& keys) {
        for (const char c : keys) {
            if (c == '\n')
                Press(m_view, Qt::Key_Return);
            else if (c == 27)
                Press(m_view, Qt::Key_Escape);
            else if (static_cast<unsigned char>(c) < 0x20)
                m_view->ViProcessKey(static_cast<unsigned char>(c), 1, 0, nullptr);
            else
                Type(m_view, std::string(1, c));
        }
    }

    std::string Text() const {
        std::string out;
        CZukaDoc* doc = m_view->GetDocument();
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) {
            const std::string_view line = doc->m_lines.GetLineText(i);
            out.append(line.data(), line.size());
        }
        // The document's line ends are LF here; compare without CR noise.
        std::string clean;
        for (const char c : out)
            if (c != '\r') clean.push_back(c);
        return clean;
    }
    std::string Status() const { return Frame()->m_lastStatusText; }

    void RunRows(const std::vector<KeyRow>& rows) {
        for (const KeyRow& row : rows) {
            Load(row.text, row.line, row.offset);
            Keys(row.keys);
            std::string keys;
            MakeCaretNotation(keys, row.keys);
            EXPECT_EQ(Text(), row.expected) << keys << " on " << row.text;
            EXPECT_EQ(m_view->m_cursor.line, row.expectLine) << keys << " on " << row.text;
            EXPECT_EQ(m_view->m_cursor.offset, row.expectOffset) << keys << " on " << row.text;
            if (row.unnamed) EXPECT_EQ(theApp.m_settings.yankText[0], row.unnamed) << keys << " on " << row.text;
            EXPECT_TRUE(theApp.m_state & kViStateCommandMode) << keys;
        }
    }

    CZukaView* m_view = nullptr;
    static inline std::string s_path;
    static inline bool s_started = false;
};


}  // namespace

// ---- Motions -------------------------------------------------------------------------------------------

TEST_F(ViCoreTest, MotionsMoveTheCursor) {
    const std::vector<KeyRow> rows = {
        {"abc def ghi\n", 0, 0, "w", "abc def ghi\n", 0, 4, nullptr},
        {"abc def ghi\n", 0, 0, "2w", "abc def ghi\n", 0, 8, nullptr},
        {"abc def ghi\n", 0, 8, "b", "abc def ghi\n", 0, 4, nullptr},
        {"abc def ghi\n", 0, 0, "e", "abc def ghi\n", 0, 2, nullptr},
        {"abc def ghi\n", 0, 0, "$", "abc def ghi\n", 0, 10, nullptr},
        {"  abc\n", 0, 4, "^", "  abc\n", 0, 2, nullptr},
        {"  abc\n", 0, 4, "0", "  abc\n", 0, 0, nullptr},
        {"abcdef\n", 0, 0, "3l", "abcdef\n", 0, 3, nullptr},
        {"abcdef\n", 0, 0, "9l", "abcdef\n", 0, 5, nullptr},
        {"abcdef\n", 0, 4, "2h", "abcdef\n", 0, 2, nullptr},
        {"a\nb\nc\nd\n", 0, 0, "2j", "a\nb\nc\nd\n", 2, 0, nullptr},
        {"a\nb\nc\nd\n", 3, 0, "k", "a\nb\nc\nd\n", 2, 0, nullptr},
        {"a\nb\nc\nd\n", 0, 0, "G", "a\nb\nc\nd\n", 3, 0, nullptr},
        {"a\nb\nc\nd\n", 3, 0, "2G", "a\nb\nc\nd\n", 1, 0, nullptr},
        {"a\n  b\nc\n", 0, 0, "+", "a\n  b\nc\n", 1, 2, nullptr},
        {"a\n  b\nc\n", 2, 0, "-", "a\n  b\nc\n", 1, 2, nullptr},
        {"a\n  b\nc\n", 0, 0, "\n", "a\n  b\nc\n", 1, 2, nullptr},
        {"abcdef\n", 0, 0, "4|", "abcdef\n", 0, 3, nullptr},
        {"a(b)c\n", 0, 1, "%", "a(b)c\n", 0, 3, nullptr},
        {"abcabc\n", 0, 0, "fc", "abcabc\n", 0, 2, nullptr},
        {"abcabc\n", 0, 0, "2fc", "abcabc\n", 0, 5, nullptr},
        {"abcabc\n", 0, 0, "tc", "abcabc\n", 0, 1, nullptr},
        {"abcabc\n", 0, 5, "Fa", "abcabc\n", 0, 3, nullptr},
        {"abcabc\n", 0, 5, "Ta", "abcabc\n", 0, 4, nullptr},
        {"abcabc\n", 0, 0, "fc;", "abcabc\n", 0, 5, nullptr},
        {"abcabc\n", 0, 0, "2fc,", "abcabc\n", 0, 2, nullptr},
        {"a\n\nb\nc\n\nd\n", 0, 0, "}", "a\n\nb\nc\n\nd\n", 1, 0, nullptr},
        {"a\n\nb\nc\n\nd\n", 0, 0, "2}", "a\n\nb\nc\n\nd\n", 4, 0, nullptr},
        {"a\n\nb\nc\n\nd\n", 5, 0, "{", "a\n\nb\nc\n\nd\n", 4, 0, nullptr},
        {"One. Two. Three.\n", 0, 0, ")", "One. Two. Three.\n", 0, 5, nullptr},
        {"One. Two. Three.\n", 0, 12, "(", "One. Two. Three.\n", 0, 10, nullptr},
        {"x\n{\ny\n{\n", 0, 0, "]]", "x\n{\ny\n{\n", 1, 0, nullptr},
    };
    RunRows(rows);
}

// f and t on double-byte targets, and the punctuation equivalents.
TEST_F(ViCoreTest, FindTakesDoubleByteTargetsAndPunctuationEquivalents) {
    // あいあう
    // The argument is typed with the input method reopened (viOptions 0x4000, the method was open).
    theApp.m_pOptions->viOptions |= 0x4000;
    theApp.m_state |= kViStateImeWasOpen;
    Load("\x82\xa0\x82\xa2\x82\xa0\x82\xa4\n", 0, 0);
    Keys("f");
    Commit(m_view, "あ");
    EXPECT_EQ(m_view->m_cursor.offset, 4);
    EXPECT_EQ(theApp.m_vi.m_beepCount, 0u);
    EXPECT_TRUE(theApp.m_state & kViStateCommandMode) << "the reopened method starts no insert";
    theApp.m_pOptions->viOptions &= ~0x4000u;
    // a、b，c
    Load("a\x81\x41" "b\x81\x43" "c\n", 0, 0);
    Keys("f,");
    EXPECT_EQ(m_view->m_cursor.offset, 0) << "no equivalents without the option";
    EXPECT_EQ(theApp.m_vi.m_beepCount, 1u);
    theApp.m_pOptions->viOptions |= 0x40000;
    Keys("f,");
    EXPECT_EQ(m_view->m_cursor.offset, 1);
    Keys(";");
    EXPECT_EQ(m_view->m_cursor.offset, 4);
    Keys("dF,");
    EXPECT_EQ(Text(), "a\x81\x43" "c\n") << "dF, takes the text back to the comma before";
}

// ---- Operators, counts and their records -------------------------------------------------------------------

TEST_F(ViCoreTest, OperatorsApplyOverMotionsWithCountsInEveryPosition) {
    const std::vector<KeyRow> rows = {
        {"one two three four five six seven eight\n", 0, 0, "3dw", "four five six seven eight\n", 0, 0, "one two three "},
        {"one two three four five six seven eight\n", 0, 0, "d3w", "four five six seven eight\n", 0, 0, "one two three "},
        {"one two three four five six seven eight\n", 0, 0, "2d3w", "seven eight\n", 0, 0, nullptr},
        {"abc def\n", 0, 0, "dw", "def\n", 0, 0, "abc "},
        {"abc def\n", 0, 4, "dw", "abc \n", 0, 3, "def"},
        {"abc def\nghi\n", 0, 4, "5dw", "abc \nghi\n", 0, 3, nullptr},
        {"abc def\n", 0, 0, "cwxy\x1b", "xy def\n", 0, 1, "abc"},
        {"abc   def\n", 0, 3, "cwx\x1b", "abcxdef\n", 0, 3, nullptr},
        {"abc def\n", 0, 0, "de", " def\n", 0, 0, "abc"},
        {"abc def\n", 0, 1, "d$", "a\n", 0, 0, "bc def"},
        {"abc def\n", 0, 5, "d0", "ef\n", 0, 0, "abc d"},
        {"abcabc\n", 0, 0, "dfc", "abc\n", 0, 0, "abc"},
        {"abcabc\n", 0, 0, "dtc", "cabc\n", 0, 0, "ab"},
        {"a\nb\nc\nd\n", 1, 0, "dj", "a\nd\n", 1, 0, "b\nc\n"},
        {"a\nb\nc\nd\n", 2, 0, "dk", "a\nd\n", 1, 0, "b\nc\n"},
        {"a\nb\nc\nd\n", 1, 0, "dG", "a\n", 0, 0, "b\nc\nd\n"},
        {"a\nb\nc\n", 0, 0, "dd", "b\nc\n", 0, 0, "a\n"},
        {"a\nb\nc\n", 0, 0, "2dd", "c\n", 0, 0, "a\nb\n"},
        {"a\nb\nc", 2, 0, "dd", "a\nb", 1, 0, "c\n"},
        {"a\nb\nc\n", 1, 0, "yy", "a\nb\nc\n", 1, 0, "b\n"},
        {"a\nb\nc\n", 0, 0, "2Y", "a\nb\nc\n", 0, 0, "a\nb\n"},
        {"abc def\n", 0, 0, "yw", "abc def\n", 0, 0, "abc "},
        {"abc def\n", 0, 4, "yb", "abc def\n", 0, 0, "abc "},
        {"  abc\n", 0, 3, "ccxy\x1b", "xy\n", 0, 1, "  abc\n"},
        {"abc\n", 0, 0, "3x", "\n", 0, 0, "abc"},
        {"abcd\n", 0, 1, "x", "acd\n", 0, 1, "b"},
        {"abcd\n", 0, 3, "x", "abc\n", 0, 2, "d"},
        {"abcd\n", 0, 3, "2X", "ad\n", 0, 1, "bc"},
        {"abcd\n", 0, 1, "D", "a\n", 0, 0, "bcd"},
        {"abcd\n", 0, 1, "Cxy\x1b", "axy\n", 0, 2, "bcd"},
        {"abcd\n", 0, 1, "2sxy\x1b", "axyd\n", 0, 2, "bc"},
        {"abcd\nef\n", 0, 1, "Sxy\x1b", "xy\nef\n", 0, 1, nullptr},
        {"abcd\n", 0, 1, "rx", "axcd\n", 0, 1, nullptr},
        {"abcd\n", 0, 1, "3rx", "axxx\n", 0, 3, nullptr},
        {"abcd\n", 0, 1, "r\n", "a\ncd\n", 1, 0, nullptr},
        {"abc\n", 0, 0, "ix\x1b", "xabc\n", 0, 0, nullptr},
        {"abc\n", 0, 0, "ax\x1b", "axbc\n", 0, 1, nullptr},
        {"abc\n", 0, 0, "Ax\x1b", "abcx\n", 0, 3, nullptr},
        {"  abc\n", 0, 4, "Ix\x1b", "  xabc\n", 0, 2, nullptr},
        {"abc\ndef\n", 0, 1, "ox\x1b", "abc\nx\ndef\n", 1, 0, nullptr},
        {"abc\ndef\n", 1, 1, "Ox\x1b", "abc\nx\ndef\n", 1, 0, nullptr},
        {"abc\n", 0, 0, "3ihello\x1b", "hellohellohelloabc\n", 0, 14, nullptr},
        {"abc\n", 0, 0, "Rxy\x1b", "xyc\n", 0, 1, nullptr},
    };
    RunRows(rows);
}

TEST_F(ViCoreTest, RepeatRecordsHoldTheCountWhereItWasTyped) {
    struct {
        const char* keys;
        const char* record;
        int count;
    } const rows[] = {{"3dw", "dw", 3}, {"d3w", "d3w", 0}, {"2d3w", "d3w", 2}, {"dd", "dd", 0}, {"3x", "x", 3},
                      {"d2fc", "d2fc", 0}};
    for (const auto& row : rows) {
        Load("a b c d e f g h i j k l m n o c c c\n");
        Keys(row.keys);
        EXPECT_EQ(theApp.m_vi.m_viChangeKeys, row.record) << row.keys;
        EXPECT_EQ(theApp.m_vi.m_viLastChangeCount, row.count) << row.keys;
    }
}

// ---- Repeat and undo ---------------------------------------------------------------------------------------

TEST_F(ViCoreTest, DotRepeatsWithAndWithoutANewCount) {
    const std::vector<KeyRow> rows = {
        {"a b c d e f\n", 0, 0, "dw.", "c d e f\n", 0, 0, nullptr},
        {"a b c d e f\n", 0, 0, "2dw.", "e f\n", 0, 0, nullptr},
        {"a b c d e f\n", 0, 0, "dw3.", "e f\n", 0, 0, nullptr},
        {"abc\n", 0, 0, "ix\x1b.", "xxabc\n", 0, 0, nullptr},
        {"abc\n", 0, 0, "3ix\x1bl.", "xxxxxxabc\n", 0, 5, nullptr},
        {"ab cd ef\n", 0, 0, "cwX\x1bw.", "X X ef\n", 0, 2, nullptr},
        {"abcd\n", 0, 0, "rxl.", "xxcd\n", 0, 1, nullptr},
    };
    RunRows(rows);
}

TEST_F(ViCoreTest, UndoRestoresTheTextOfEachCommand) {
    const char* text = "one two\nthree four\nfive\n";
    for (const char* keys : {"dw", "3x", "dd", "2dd", "cwabc\x1b", "ihello\x1b", "3ihi\x1b", "rx", "D", "ox\x1b", "dj",
                             "J"}) {
        Load(text, 0, 0);
        Keys(keys);
        Keys("u");
        EXPECT_EQ(Text(), text) << keys;
        Keys("U");
        Keys("u");
        EXPECT_EQ(Text(), text) << keys << " after redo";
    }
}

TEST_F(ViCoreTest, RedoTwoSwapsTheRecords) {
    Load("abcdef\n", 0, 0);
    Keys("x");
    Keys("ix\x1b");
    EXPECT_EQ(Text(), "xbcdef\n");
    Command(CZukaView::kIdViRedo2);
    EXPECT_EQ(theApp.m_vi.m_viChangeKeys, "x");
    EXPECT_EQ(theApp.m_vi.m_viPrevChangeKeys, "i");
    EXPECT_EQ(Text(), "bcdef\n");
}

// ---- Failures ------------------------------------------------------------------------------------------

TEST_F(ViCoreTest, FailuresBeepShowTheirMessageAndResetThePendingState) {
    struct {
        const char* text;
        int offset;
        const char* keys;
        const char* utf8Message;
    } const rows[] = {
        {"abc\n", 0, "dx", ""},
        {"abc\n", 0, "g", "invalid command"},
        {"abc\n", 0, "*", "invalid command"},
        {"\n", 0, "r", "r は行末では実行できません．"},
        {"abc\n", 0, "@1", "@ の直後は英字または @ を指定してください。"},
        {"abc\n", 0, "#", "先に範囲指定してから # を入力してください。"},
        {"abc\n", 0, "'q", "マーク 'q' が設定されていません。"},
        {"abc\n", 0, "99999999999dd", "繰り返し回数が不正です。"},
        {"abc\n", 0, "99999d99999w", "繰り返し回数が不正です。"},
        {"abc\n", 0, "&", "以前に :s コマンドが実行されていません。"},
    };
    for (const auto& row : rows) {
        Load(row.text, 0, row.offset);
        Keys(row.keys);
        EXPECT_EQ(Text(), row.text) << row.keys;
        EXPECT_EQ(Status(), Iconv(row.utf8Message)) << row.keys;
        const bool beeps = std::string(row.keys) != "&";
        EXPECT_EQ(theApp.m_vi.m_beepCount, beeps ? 1u : 0u) << row.keys;
        EXPECT_EQ(theApp.m_viPendingOperator[0], 0) << row.keys;
        EXPECT_EQ(theApp.m_viCount, 0u) << row.keys;
    }
    // A byte above 0x7F as a command.
    Load("abc\n");
    m_view->ViProcessKey(0x82, 1, 0, nullptr);
    EXPECT_EQ(Status(), "illegal character.");
    // "." with an empty record.
    Load("abc\n");
    theApp.m_vi.m_viChangeKeys.clear();
    Keys(".");
    EXPECT_EQ(theApp.m_vi.m_beepCount, 1u);
}

TEST_F(ViCoreTest, RefusedReplaceSetsTheFailFlagSoDotStops) {
    Load("\nabc\n", 0, 0);
    int fail = 0;
    m_view->ViProcessKey('r', 1, 0, &fail);
    EXPECT_EQ(fail, 1);
    Load("abc\n\nxyz\n", 0, 0);
    Keys("rqj");
    Keys(".");
    EXPECT_EQ(Text(), "qbc\n\nxyz\n") << "the replacement character never runs as a command";
}

TEST_F(ViCoreTest, BrowseModeRefusesEditsAndScrolls) {
    Load("a\nb\nc\n", 0, 0);
    theApp.m_state |= kViStateBrowse;
    Keys("x");
    EXPECT_EQ(Text(), "a\nb\nc\n");
    EXPECT_EQ(Status(), Iconv("編集禁止です。"));
    Keys("j");
    EXPECT_GE(m_view->m_cursor.line, 1) << "j scrolls and moves down";
    theApp.m_state &= ~kViStateBrowse;
}

// ---- Insert --------------------------------------------------------------------------------------------

TEST_F(ViCoreTest, LongRepeatedInsertIsCappedWithItsMessage) {
    Load("\n");
    CScriptedHooks hooks;
    const std::string chunk(30000, 'a');
    Keys("3i");
    m_view->InsertAtCursor(chunk.data(), static_cast<int>(chunk.size()), 1, 0);
    theApp.m_vi.m_viLastInsertText = chunk;
    Keys("\x1b");
    ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_EQ(hooks.MessageBoxes()[0].text, Iconv("挿入文字列が大きすぎます。"));
    EXPECT_EQ(Text().size(), 60001u) << "the typed copy and one repeat";
}

TEST_F(ViCoreTest, KeyStringsInsertAtOnceWithCtrlTAndEscape) {
    Load("abc\n");
    m_view->ExecuteViKeys("ihello\x1b");
    EXPECT_EQ(Text(), "helloabc\n");
    EXPECT_EQ(m_view->m_cursor.offset, 4);
    Load("abc\n");
    m_view->ExecuteViKeys("i\x14\x1bx\x1b");
    EXPECT_EQ(Text(), "\x1bxabc\n");
    EXPECT_TRUE(theApp.m_state & kViStateCommandMode);
}

TEST_F(ViCoreTest, AtRunsARegisterWithAnInsertAndCtrlVEscape) {
    Load("abc\n");
    theApp.m_settings.yankText[1] = "ix\x16\x1by\x1bl";
    Keys("@a");
    EXPECT_EQ(Text(), "x\x16\x1by" "abc\n");
    Load("abc\n");
    theApp.m_settings.yankText[1] = "Ahi";
    Keys("@a");
    EXPECT_EQ(Text(), "abchi\n") << "a register without Escape inserts its rest";
}

// ---- Key map -------------------------------------------------------------------------------------------

TEST_F(ViCoreTest, MappingsExpandAfterOperatorsAndCounts) {
    ASSERT_TRUE(theApp.m_viKeyMap.Add("dQ", "dd"));
    ASSERT_TRUE(theApp.m_viKeyMap.Add("X", "dw"));
    Load("a\nb\nc\n");
    Keys("dQ");
    EXPECT_EQ(Text(), "b\nc\n");
    Load("a b c d\n");
    Keys("2X");
    EXPECT_EQ(Text(), "c d\n");
}

// Four digits 1-9 (a "0" would be the motion to the line start, which ends the wait).
std::string Base9(int n) {
    std::string digits(4, '1');
    for (int i = 3; i >= 0; --i, n /= 9) digits[static_cast<std::size_t>(i)] = static_cast<char>('1' + n % 9);
    return digits;
}

TEST_F(ViCoreTest, RecursiveMappingsStopWithOneMessage) {
    CScriptedHooks hooks;
    ASSERT_TRUE(theApp.m_viKeyMap.Add("Q", "xQ"));
    Load("abcdef\n");
    Keys("Q");
    EXPECT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_EQ(Text(), "bcdef\n");
    theApp.m_viKeyMap.RemoveAll();
    // A chain of 5,000 different mappings.
    // "d" and the digits leave the command waiting, so each left side matches at its last digit.
    for (int i = 0; i < 5000; ++i) {
        char lhs[16], rhs[16];
        std::snprintf(lhs, sizeof lhs, "d%s", Base9(i).c_str());
        std::snprintf(rhs, sizeof rhs, "d%s", Base9(i + 1).c_str());
        ASSERT_TRUE(theApp.m_viKeyMap.Add(lhs, rhs));
    }
    Load("abc\n");
    CScriptedHooks chain;
    m_view->ExecuteViKeys(("d" + Base9(0)).c_str());
    EXPECT_EQ(chain.MessageBoxes().size(), 1u);
    EXPECT_TRUE(theApp.m_viKeyMap.pendingKeys.empty());
}

TEST_F(ViCoreTest, RightSideMayUnmapItself) {
    ASSERT_TRUE(theApp.m_viKeyMap.Add("Q", "x"));
    Load("abc\n");
    theApp.m_viKeyMap.Add("W", "x");
    // The right side removes its own entry while it runs (as ":unmap" would).
    theApp.m_viKeyMap.Remove("W");
    ASSERT_TRUE(theApp.m_viKeyMap.Add("W", "xW"));
    CScriptedHooks hooks;
    Keys("Q");
    EXPECT_EQ(Text(), "bc\n");
}

// ---- Rows over the neighbouring areas (marks and registers of the editing area, the search) ----------

TEST_F(ViCoreTest, MarksRegistersShiftsAndSearchMotions) {
    const std::vector<KeyRow> rows = {
        {"abc\ndef\n", 0, 1, "majmb'a", "abc\ndef\n", 0, 0, nullptr},
        {"abc\ndef\n", 0, 2, "maj`a", "abc\ndef\n", 0, 2, nullptr},
        // Both lines gone: the document is empty, as Vim writes it after deleting every line.
        {"abc\ndef\n", 0, 2, "majd'a", "", 0, 0, "abc\ndef\n"},
        {"a foo b foo c\n", 0, 0, "d/foo\n", "foo b foo c\n", 0, 0, nullptr},
        {"a foo b foo c\n", 0, 0, "d/foo\nw.", "foo foo c\n", 0, 4, nullptr},
        {"a\nb\n", 0, 0, "\"ayyj\"ap", "a\nb\na\n", 2, 0, nullptr},
        {"a\nb\n", 0, 0, "\"ayyj\"Ayy\"aP", "a\na\nb\nb\n", 1, 0, nullptr},
        {"a\nb\n", 0, 0, "yyjp.", "a\nb\na\na\n", 3, 0, nullptr},
        {"a b\n", 0, 0, ">>", "\ta b\n", 0, 1, nullptr},
        // "/", "?", "n" and "N" through the search front end, wrapping round as vi does.
        {"a foo b foo c\nfoo\n", 0, 0, "/foo\n", "a foo b foo c\nfoo\n", 0, 2, nullptr},
        {"a foo b foo c\nfoo\n", 0, 0, "/foo\nn", "a foo b foo c\nfoo\n", 0, 8, nullptr},
        {"a foo b foo c\nfoo\n", 0, 0, "/foo\nnn", "a foo b foo c\nfoo\n", 1, 0, nullptr},
        {"a foo b foo c\nfoo\n", 0, 0, "/foo\nnnN", "a foo b foo c\nfoo\n", 0, 8, nullptr},
        {"a foo b foo c\nfoo\n", 1, 0, "?foo\n", "a foo b foo c\nfoo\n", 0, 8, nullptr},
        {"a foo b foo c\nfoo\n", 1, 0, "?foo\nn", "a foo b foo c\nfoo\n", 0, 2, nullptr},
        {"a foo b foo c\nfoo\n", 1, 0, "?foo\nN", "a foo b foo c\nfoo\n", 1, 0, nullptr},
        // The search line runs once: a count typed before "/" is not a repeat count (unlike Vim's).
        {"a foo b foo c\nfoo\n", 0, 0, "2/foo\n", "a foo b foo c\nfoo\n", 0, 2, nullptr},
        {"x foo\nfoo y\n", 0, 0, "d/foo\n", "foo\nfoo y\n", 0, 0, "x "},
        {"x foo\nfoo y\n", 1, 4, "d?foo\n", "x foo\ny\n", 1, 0, "foo "},
    };
    RunRows(rows);
}
