// The vi interpreter driven through the real view of the running application: keys typed as a user
// types them (Enter and Escape as keys, the rest as characters), the text, the cursor, the unnamed
// register and the status line read back. One table per concern.
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/testhooks.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/deferred_paint.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/view.h"
#include "zuka/text/sjis.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/tests/vim_oracle.h"

using namespace apptest;

namespace {

struct KeyRow {
    const char* text;
    int line, offset;
    const char* keys;
    const char* expected;
    int expectLine, expectOffset;
    const char* unnamed;  // null: not checked
    // Why Vim does otherwise (zuka's own rule), or null: an ASCII row is then judged by Vim too.
    const char* ownRule = nullptr;
    const char* registerA = nullptr;  // null: not checked
};

// The key string split into commands as vi reads them: a register, a count, an operator with its count
// and motion, a command with its argument, an insert up to its Escape, a command line up to its Enter.
std::vector<std::string> SplitCommands(const std::string& keys) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const auto has = [](const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; };
    const auto digits = [&] {
        if (i < keys.size() && keys[i] >= '1' && keys[i] <= '9')
            while (i < keys.size() && keys[i] >= '0' && keys[i] <= '9') ++i;
    };
    const auto toEnd = [&](char end) {
        while (i < keys.size() && keys[i] != end) ++i;
        if (i < keys.size()) ++i;
    };
    // A search line ends at its Enter, or is given up at an Escape.
    const auto toSearchEnd = [&] {
        while (i < keys.size() && keys[i] != '\n' && keys[i] != 27) ++i;
        if (i < keys.size()) ++i;
    };
    while (i < keys.size()) {
        const std::size_t start = i;
        // A count may stand before the register as well as after it.
        digits();
        if (i < keys.size() && keys[i] == '"') i = std::min(keys.size(), i + 2);
        digits();
        const char c = i < keys.size() ? keys[i++] : 0;
        if (has("dcy<>!", c)) {
            digits();
            const char m = i < keys.size() ? keys[i++] : 0;
            if (m != c) {
                if (has("fFtT'`[]", m)) ++i;
                if (has("/?", m)) toSearchEnd();
            }
            if (c == 'c') toEnd(27);
        } else if (has("fFtTrm'`\"@zZ[]", c)) {
            ++i;
        } else if (has("iaAIoOsSCR", c)) {
            toEnd(27);
        } else if (has("/?", c)) {
            toSearchEnd();
        } else if (c == ':') {
            toEnd('\n');
        }
        i = std::min(i, keys.size());
        out.push_back(keys.substr(start, i - start));
    }
    return out;
}

bool IsAscii(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

class ViCoreTest : public ::testing::Test {
protected:
    // The application starts once for both suites of this program and stops when the program ends.
    static void SetUpTestSuite() {
        if (s_started) return;
        static ::testing::Environment* const stop = ::testing::AddGlobalTestEnvironment(new StopAtEnd);
        (void)stop;
        const std::string folder = TestFolder("vi-core");
        s_path = folder + "/start.txt";
        WriteFile(s_path, "start\n");
        s_started = StartApp({s_path});
        s_folder = folder;
        s_vim = vioracle::VimAvailable();
    }
    // At exit the key map is emptied.
    struct StopAtEnd : ::testing::Environment {
        void TearDown() override {
            theApp.m_viKeyMap.Add("Q", "dd");
            StopApp();
            EXPECT_TRUE(theApp.m_viKeyMap.Lookup("Q", nullptr) == false) << "the key map is emptied at exit";
        }
    };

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
        m_view->m_cursor = DisplayPos{0, 0};
        const int last = m_view->m_displayLineCount - 1;
        m_view->DeleteRange(DisplayPos{0, 0}, DisplayPos{last, m_view->GetDisplayLineLengthNoEol(last)}, 0, 0);
        m_view->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        doc->m_undo.TruncateAt(0);
        theApp.m_state |= kViStateCommandMode;
        m_view->m_cursor = DisplayPos{line, offset};
        m_view->m_cursorColumn = m_view->OffsetToColumn(line, offset);
        m_view->UpdateDesiredColumn();
        theApp.m_vi.m_beepCount = 0;
        // A fresh start, as Vim's: no last change, find or search.
        theApp.m_vi.m_viChangeKeys.clear();
        theApp.m_vi.m_viPrevChangeKeys.clear();
        theApp.m_vi.m_viLastInsertText.clear();
        theApp.m_vi.m_viLastFindCmd = 0;
        theApp.m_vi.m_viLastFindTarget.clear();
        for (std::string& reg : theApp.m_settings.yankText) reg.clear();
        theApp.m_settings.yankLineWise.fill(0);
    }

    // Keys as a user types them: Enter, Escape and Tab are keys; the other control characters reach
    // the interpreter as the view passes them (Ctrl with a letter goes to the frame's accelerators
    // first).
    void Keys(const std::string& keys) {
        for (const char c : keys) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\n')
                Press(m_view, Qt::Key_Return);
            else if (c == 27)
                Press(m_view, Qt::Key_Escape);
            else if (c == '\t')
                Press(m_view, Qt::Key_Tab);
            else if (u < 0x20)
                m_view->ViProcessKey(u, 1, 0, nullptr);
            else
                Type(m_view, std::string(1, c));
        }
    }

    // What Vim makes of the same commands over the same text; the buffer, the cursor and the
    // registers must be zuka's. `checkUnnamed` false: a named register was written last (Vim's
    // unnamed register then names it; zuka's keeps its own text).
    void ExpectVimAgrees(const std::string& text, int line, int offset, const std::vector<std::string>& commands,
                         const std::string& what, bool checkUnnamed = true) {
        if (!s_vim) return;
        const vioracle::VimResult vim = vioracle::RunVim(s_folder, text, line, offset, commands);
        ASSERT_TRUE(vim.ran) << vim.error;
        EXPECT_EQ(Text(), vim.text) << what;
        EXPECT_EQ(m_view->m_cursor.line, vim.line) << what;
        EXPECT_EQ(m_view->m_cursor.offset, vim.offset) << what;
        for (std::size_t r = checkUnnamed ? 0 : 1; r < vim.registers.size(); ++r) {
            const std::string& ours = theApp.m_settings.yankText[r];
            EXPECT_EQ(ours, vim.registers[r]) << what << " register " << r;
            if (!ours.empty() && ours == vim.registers[r]) {
                EXPECT_EQ(theApp.m_settings.yankLineWise[r] != 0, vim.lineWise[r]) << what << " kind of " << r;
            }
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
            if (row.unnamed) {
                EXPECT_EQ(theApp.m_settings.yankText[0], row.unnamed) << keys << " on " << row.text;
            }
            if (row.registerA) {
                EXPECT_EQ(theApp.m_settings.yankText[1], row.registerA) << keys << " on " << row.text;
            }
            EXPECT_TRUE(theApp.m_state & kViStateCommandMode) << keys;
            if (!row.ownRule && IsAscii(row.text) && IsAscii(row.keys))
                ExpectVimAgrees(row.text, row.line, row.offset, SplitCommands(row.keys), "vim: " + keys + " on " + row.text,
                                std::string(row.keys).find('"') == std::string::npos);
        }
    }

    CZukaView* m_view = nullptr;
    static inline std::string s_folder;
    static inline bool s_vim = false;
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
        // A count beyond the text stops the motion at its end.
        {"a b\nc d\n", 0, 0, "2147483647W", "a b\nc d\n", 1, 2, nullptr},
        {"a b\nc d\n", 0, 0, "2147483647w", "a b\nc d\n", 1, 2, nullptr},
        {"a b\nc d\n", 0, 0, "2147483647E", "a b\nc d\n", 1, 2, nullptr},
        {"a b\nc d\n", 0, 0, "2147483647e", "a b\nc d\n", 1, 2, nullptr},
        {"a b\nc d\n", 1, 2, "2147483647B", "a b\nc d\n", 0, 0, nullptr},
        {"a b\nc d\n", 1, 2, "2147483647b", "a b\nc d\n", 0, 0, nullptr},
        {"a b\nc d\n", 0, 0, "2147483647j", "a b\nc d\n", 1, 0, nullptr},
        {"a b\nc d\n", 0, 0, "2147483647l", "a b\nc d\n", 0, 2, nullptr},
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
        // A line-wise yank upwards onto a shorter line leaves the cursor on its last character.
        {"abcd\nab\nxyzw\n", 2, 3, "yk", "abcd\nab\nxyzw\n", 1, 1, "ab\nxyzw\n"},
        {"abc def\n", 0, 4, "dw", "abc \n", 0, 3, "def"},
        {"abc def\nghi\n", 0, 4, "5dw", "abc \nghi\n", 0, 3, nullptr, "a word motion with a count stops at the line end"},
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
        // A line-wise yank leaves the cursor at the earlier of its start and the motion's end.
        {"m(n)\n", 0, 3, "yG", "m(n)\n", 0, 0, "m(n)\n"},
        {"  ab\n", 0, 3, "yG", "  ab\n", 0, 2, "  ab\n"},
        {"abcd\nefgh\nijkl\n", 1, 3, "yG", "abcd\nefgh\nijkl\n", 1, 3, "efgh\nijkl\n"},
        {"abcd\nefgh\nijkl\n", 1, 3, "yk", "abcd\nefgh\nijkl\n", 0, 3, "abcd\nefgh\n"},
        {"abcd\nefgh\nijkl\n", 1, 3, "yj", "abcd\nefgh\nijkl\n", 1, 3, "efgh\nijkl\n"},
        {"abcd\nefgh\nijkl\n", 2, 2, "y1G", "abcd\nefgh\nijkl\n", 0, 0, "abcd\nefgh\nijkl\n"},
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
        // The repeat of a put takes the register of that put again, not the unnamed one.
        {"ab\n", 0, 0, "\"ayllyl\"ap.", "abaa\n", 0, 3, nullptr},
    };
    RunRows(rows);
}

// A repeated put is one undo step of its own: "u" takes back the repeat and nothing before it, with
// and without a new count, character-wise and line-wise.
TEST_F(ViCoreTest, UndoAfterARepeatedPutTakesBackOnlyTheRepeat) {
    for (const char* yank : {"yl", "yy"}) {
        for (const char* put : {"p", "P", "2p"}) {
            for (const char* repeat : {".", "3."}) {
                Load("ab\ncd\n", 0, 0);
                Keys(yank);
                Keys(put);
                const std::string before = Text();
                Keys(repeat);
                EXPECT_NE(Text(), before) << yank << put << repeat;
                Keys("u");
                EXPECT_EQ(Text(), before) << yank << put << repeat;
            }
        }
    }
}

// A change run from a register or a key string ends with its insert: the command after it is an
// undo step of its own.
TEST_F(ViCoreTest, ChangeFromARegisterOrKeyStringIsItsOwnUndoStep) {
    for (const bool fromRegister : {true, false}) {
        Load("ab cd ef\n", 0, 0);
        if (fromRegister) {
            theApp.m_settings.yankText[1] = "cwX\x1b";
            Keys("@a");
        } else {
            m_view->ExecuteViKeys("cwX\x1b");
        }
        ASSERT_EQ(Text(), "X cd ef\n") << fromRegister;
        Keys("wx");
        ASSERT_EQ(Text(), "X d ef\n") << fromRegister;
        Keys("u");
        EXPECT_EQ(Text(), "X cd ef\n") << fromRegister;
        Keys("u");
        EXPECT_EQ(Text(), "ab cd ef\n") << fromRegister;
    }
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

// A key string shows its status text once, at its end: the bar then holds what the same keys typed
// leave there (the message of the last command, a failure's, or nothing), and a message that a
// later command's empty text would have replaced is replaced as before.
TEST_F(ViCoreTest, KeyStringsLeaveTheStatusTheTypedKeysLeave) {
    const char* kKeys[] = {"dd", "2dd", "3j", "ma", "ddj", "ddl", "$r", "jrq", "mb2dd", "3jx"};
    for (const char* keys : kKeys) {
        Load("one\ntwo\nthree\nfour\n", 0, 0);
        Frame()->SetStatusMessage("before");
        Keys(keys);
        const std::string typed = Status();
        Load("one\ntwo\nthree\nfour\n", 0, 0);
        Frame()->SetStatusMessage("before");
        m_view->ExecuteViKeys(keys);
        EXPECT_EQ(Status(), typed) << keys;
        EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(0), typed) << keys;
    }
}

// With painting stopped, keys change the text, the status text and the scroll position, but neither
// the view, its scroll bar nor the status bar is drawn or set; starting again shows all of them as a
// fresh paint would.
TEST_F(ViCoreTest, KeysWhilePaintingIsStoppedDrawNothingUntilItStartsAgain) {
    CCmdLineStatusBar& bar = Frame()->m_wndStatusBar;
    const auto image = [](CWnd* wnd) { return BackingImageOf(wnd)->copy(); };
    std::string text;
    for (int i = 0; i < 200; ++i) text += "l" + std::to_string(i) + "\n";
    Load(text, 0, 0);
    Frame()->SetStatusMessage("before");
    Pump();
    const QImage view = image(m_view), shown = image(&bar);
    const int scroll = m_view->GetScrollPos(SB_VERT);
    const std::string position = bar.GetIndicatorText(kIndicatorCursorPos);
    m_view->SendMessage(UM_STOPDRAW, 0, 0);
    Keys("dd");
    m_view->ExecuteViKeys("xrqG");
    Keys("ma");
    Pump();
    EXPECT_EQ(Text().substr(0, 6), "q\nl2\nl");
    EXPECT_EQ(m_view->m_cursor.line, 198);
    EXPECT_EQ(Status(), "marked as 'a'.");
    EXPECT_EQ(bar.GetPaneText(0), "marked as 'a'.") << "the text is kept while nothing is drawn";
    EXPECT_EQ(image(m_view), view);
    EXPECT_EQ(image(&bar), shown);
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), scroll);
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorCursorPos), position);
    m_view->SendMessage(UM_STARTDRAW, 0, 0);
    EXPECT_GT(m_view->m_topLine, 0);
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), static_cast<int>(m_view->m_topLine / m_view->m_scrollScale));
    EXPECT_EQ(bar.GetIndicatorText(kIndicatorCursorPos), "   199,   1");
    const QImage resumedView = image(m_view), resumedBar = image(&bar);
    EXPECT_NE(resumedView, view);
    EXPECT_NE(resumedBar, shown);
    m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(image(m_view), resumedView);
    EXPECT_EQ(image(&bar), resumedBar);
}

// Keys that stand queued are painted once, when they are all done, and that paint shows what painting
// after every command shows: the same view pixel for pixel (a full repaint too), the same scroll bar
// and cursor position. The commands move over a text longer than the window (scrolling it both ways),
// edit, join, put, undo, insert and change case.
TEST_F(ViCoreTest, QueuedKeysArePaintedOnceAndEndAsAPaintAfterEveryCommand) {
    static constexpr const char* kCommands[] = {
        "j", "k", "h", "l", "w", "b", "e", "0", "$", "^", "}", "{", "3j", "2k", "5l", "4w", "+", "-",
        "x", "rq", "~", "J", "ixy\x1b", "ddp", "u", "aZ\x1b", "2x", "W", "B", "E", "9j", "9j", "7k",
    };
    std::mt19937 rng(5);
    std::vector<std::string> commands;
    for (int i = 0; i < 1500; ++i) commands.push_back(kCommands[rng() % std::size(kCommands)]);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (i % 7 == 3 ? std::string() : "line " + std::to_string(i) + " of /* some */ words, and more") + "\n";
    CCmdLineStatusBar& bar = Frame()->m_wndStatusBar;
    const auto image = [](CWnd* wnd) { return BackingImageOf(wnd)->copy(); };
    struct End {
        QImage view;
        std::string text, position;
        int scroll = 0, top = 0;
    };
    const auto run = [&](bool queued) {
        Load(text, 120, 0);
        m_view->m_topLine = 100;
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        const unsigned viewPaints = PaintCountOf(m_view), barPaints = PaintCountOf(&bar);
        if (queued) {
            const CQueuedKeys batch;
            for (const std::string& c : commands) m_view->ExecuteViKeys(c.c_str());
            EXPECT_EQ(PaintCountOf(m_view), viewPaints) << "nothing is painted while the keys run";
            Pump();
            EXPECT_EQ(PaintCountOf(m_view), viewPaints) << "nor when the loop runs between them";
        } else {
            for (const std::string& c : commands) {
                m_view->ExecuteViKeys(c.c_str());
                Pump();
            }
            EXPECT_GT(PaintCountOf(m_view) - viewPaints, 100u) << "each command is painted on its own";
        }
        Pump();
        if (queued) {
            EXPECT_EQ(PaintCountOf(m_view) - viewPaints, 1u) << "one paint for 1,500 commands";
            EXPECT_LE(PaintCountOf(&bar) - barPaints, 1u);
        }
        End end{image(m_view), Text(), bar.GetIndicatorText(kIndicatorCursorPos), m_view->GetScrollPos(SB_VERT),
                m_view->m_topLine};
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_TRUE(image(m_view) == end.view) << (queued ? "queued" : "one by one") << ": a full repaint differs";
        return end;
    };
    const End each = run(false), queued = run(true);
    EXPECT_EQ(queued.text, each.text);
    EXPECT_EQ(queued.top, each.top);
    EXPECT_NE(queued.top, 100) << "the keys scrolled the view";
    EXPECT_EQ(queued.scroll, each.scroll);
    EXPECT_EQ(queued.position, each.position);
    EXPECT_TRUE(queued.view == each.view) << "the one paint shows what painting after every command shows";
    EXPECT_TRUE(Shot("vi_queued_keys"));
}

// Keys the window system delivers together, as a key held down and repeating faster than the view
// paints gives them, or fast typing: they are all handled before the view paints, once, and the end
// is the picture, scroll bar and cursor position that painting after every key ends with, and a full
// repaint gives. A size change among them (an expose, a resize) is in that one paint too.
TEST_F(ViCoreTest, KeysDeliveredTogetherArePaintedOnceAndEndAsAPaintAfterEveryKey) {
    struct Key {
        int key;  // 0: a character key, given by its text
        QString text;
    };
    const auto chars = [](const std::string& s, int times = 1) {
        std::vector<Key> out;
        for (int t = 0; t < times; ++t)
            for (const char c : s) {
                if (c == 27) out.push_back({Qt::Key_Escape, QString()});
                else if (c == '\n') out.push_back({Qt::Key_Return, QString()});
                else out.push_back({0, QString(QChar(c))});
            }
        return out;
    };
    const auto named = [](int key, int times) { return std::vector<Key>(times, Key{key, QString()}); };
    const auto join = [](std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        bool vi;
        std::vector<Key> keys;
        std::size_t resizeAt;  // a size change arrives before this key; past the end: none
    } cases[] = {
        {"vi keys held down", true,
         join({chars("j", 80), chars("l", 25), chars("w", 30), chars("x", 15), chars("k", 20), chars("ixy\x1b"),
               chars("dd", 6), chars("p"), chars("u", 3), chars("J", 4), chars("9j", 6), chars("b", 12)}),
         SIZE_MAX},
        {"typing and editing keys", false,
         join({named(Qt::Key_Down, 40), named(Qt::Key_End, 1), chars("abc"), named(Qt::Key_Return, 3),
               chars("typed fast enough to queue"), named(Qt::Key_Backspace, 5), named(Qt::Key_Up, 10),
               named(Qt::Key_Home, 1), named(Qt::Key_Delete, 6), named(Qt::Key_PageDown, 3),
               named(Qt::Key_Right, 20), named(Qt::Key_Tab, 1), chars("zz"), named(Qt::Key_PageUp, 1)}),
         SIZE_MAX},
        {"a resize among the keys", false,
         join({named(Qt::Key_Down, 30), chars("xyz", 10), named(Qt::Key_PageDown, 2), chars("q", 20)}), 45},
    };
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (i % 7 == 3 ? std::string() : "line " + std::to_string(i) + " of /* some */ words, and more") + "\n";
    CCmdLineStatusBar& bar = Frame()->m_wndStatusBar;
    CChildFrame* frame = m_view->GetChildFrame();
    ASSERT_NE(frame, nullptr);
    RECT full;
    frame->GetClientRect(&full);
    QWidget* widget = m_view->GetWidget();
    struct End {
        QImage view;
        std::string text, position;
        int scroll = 0, top = 0, line = 0, offset = 0;
    };
    for (const Case& c : cases) {
        const auto post = [&](const Key& k, bool repeat) {
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, k.key, Qt::NoModifier, k.text, repeat));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, k.key, Qt::NoModifier, QString(), repeat));
        };
        const auto resize = [&] { frame->m_wndSplitter.MoveWindow(0, 0, full.right - 37, full.bottom - 45); };
        const auto run = [&](bool together) {
            frame->m_wndSplitter.MoveWindow(0, 0, full.right, full.bottom);
            Load(text, 120, 0);
            if (!c.vi) {
                theApp.m_pOptions->viOptions = 0;
                theApp.m_state &= ~kViStateCommandMode;
            }
            m_view->m_topLine = 100;
            m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            Pump();
            const unsigned viewPaints = PaintCountOf(m_view), barPaints = PaintCountOf(&bar);
            for (std::size_t i = 0; i < c.keys.size(); ++i) {
                if (i == c.resizeAt) {
                    if (together) QMetaObject::invokeMethod(qApp, resize, Qt::QueuedConnection);
                    else resize();
                }
                post(c.keys[i], i > 0 && c.keys[i].key == c.keys[i - 1].key && c.keys[i].text == c.keys[i - 1].text);
                if (!together) Pump();
            }
            Pump();
            if (together) {
                EXPECT_EQ(PaintCountOf(m_view) - viewPaints, 1u) << c.what << ": one paint for all the keys";
                EXPECT_LE(PaintCountOf(&bar) - barPaints, 1u) << c.what;
            } else {
                EXPECT_GT(PaintCountOf(m_view) - viewPaints, c.keys.size() / 2) << c.what << ": each key is painted";
            }
            End end{BackingImageOf(m_view)->copy(), Text(), bar.GetIndicatorText(kIndicatorCursorPos),
                    m_view->GetScrollPos(SB_VERT), m_view->m_topLine, m_view->m_cursor.line, m_view->m_cursor.offset};
            m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            EXPECT_TRUE(*BackingImageOf(m_view) == end.view) << c.what << (together ? ", together" : ", one by one")
                                                             << ": a full repaint differs";
            return end;
        };
        const End each = run(false), together = run(true);
        EXPECT_NE(together.text, text) << c.what << ": the keys edited";
        EXPECT_EQ(together.text, each.text) << c.what;
        EXPECT_EQ(together.line, each.line) << c.what;
        EXPECT_EQ(together.offset, each.offset) << c.what;
        EXPECT_EQ(together.top, each.top) << c.what;
        EXPECT_NE(together.top, 100) << c.what << ": the keys scrolled the view";
        EXPECT_EQ(together.scroll, each.scroll) << c.what;
        EXPECT_EQ(together.position, each.position) << c.what;
        EXPECT_TRUE(together.view == each.view) << c.what << ": the one paint shows what painting after every key shows";
        if (c.resizeAt < c.keys.size()) {
            EXPECT_EQ(together.view.size(), each.view.size());
            RECT client;
            m_view->GetClientRect(&client);
            EXPECT_LT(client.right, full.right) << "the size change was made";
        }
    }
    frame->m_wndSplitter.MoveWindow(0, 0, full.right, full.bottom);
    Pump();
    EXPECT_TRUE(Shot("vi_keys_delivered_together"));
}

// A key alone is painted as soon as the events delivered with it are handled, before any timer of the
// loop: the paint follows it at once, and shows what a full repaint shows.
TEST_F(ViCoreTest, AKeyAloneIsPaintedRightAfterItsPass) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "row " + std::to_string(i) + "\n";
    for (const bool vi : {true, false}) {
        Load(text, 10, 0);
        if (!vi) {
            theApp.m_pOptions->viOptions = 0;
            theApp.m_state &= ~kViStateCommandMode;
        }
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        const unsigned before = PaintCountOf(m_view);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, vi ? "x" : "q");
        QCoreApplication::sendEvent(m_view->GetWidget(), &press);
        // Only the events posted meanwhile are sent: no timer runs.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(PaintCountOf(m_view) - before, 1u) << (vi ? "vi" : "typing");
        const QImage shown = BackingImageOf(m_view)->copy();
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_TRUE(*BackingImageOf(m_view) == shown) << (vi ? "vi" : "typing");
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(m_view->GetWidget(), &release);
        Pump();
        EXPECT_EQ(std::string(m_view->GetDocument()->m_lines.GetLineText(10)).substr(0, 6), vi ? "ow 10\n" : "qrow 1")
            << (vi ? "vi" : "typing");
    }
}

// The ways keys stand queued: a key string, a register, a mapping; each paints its view once.
TEST_F(ViCoreTest, KeyStringsRegistersMappingsAndGlobalCommandsPaintOnce) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "word " + std::to_string(i) + " more words\n";
    std::string keys;
    for (int i = 0; i < 60; ++i) keys += i % 3 ? "jwx" : "3jrqJ";
    ASSERT_TRUE(theApp.m_viKeyMap.Add("Q", keys));
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"key string", [&] { m_view->ExecuteViKeys(keys.c_str()); }},
        {"register", [&] {
             theApp.m_settings.yankText[1] = keys;
             Keys("@a");
         }},
        {"mapping", [&] { Keys("Q"); }},
        // A global command's changes are painted together when it ends, not one by one.
        {"global command", [&] {
             int result = 0;
             m_view->ExecuteExCommand("g/1/m$", &result);
         }},
    };
    for (const Case& c : cases) {
        Load(text, 0, 0);
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        const unsigned before = PaintCountOf(m_view);
        c.run();
        Pump();
        EXPECT_EQ(PaintCountOf(m_view) - before, 1u) << c.what;
        EXPECT_GT(m_view->m_topLine, 0) << c.what;
        const QImage shown = BackingImageOf(m_view)->copy();
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        EXPECT_TRUE(*BackingImageOf(m_view) == shown) << c.what;
    }
    theApp.m_viKeyMap.RemoveAll();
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

// "#" and a digit store the stream selection as one of the type's short texts, which the registers 1-9
// and 0 put back without a kind.
TEST_F(ViCoreTest, HashStoresTheSelectionAsAShortText) {
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const auto saved = type->shortText;
    struct Row {
        const char* text;
        int offset;
        const char* keys;       // a selection, "#" and the digit, then a put of that register
        std::size_t slot;       // the short text written: '1' the first, '0' the tenth
        const char* stored;
        const char* status;     // after "#" and the digit
        const char* expected;   // the text after the put
    };
    const Row rows[] = {
        // The selection a "v" motion makes: up to the motion's end, not including it.
        {"abc def\n", 0, "v2l#1", 0, "ab", "yanked to '1' buffer.", "abc def\n"},
        {"abc def\n", 0, "vw#9", 8, "abc ", "yanked to '9' buffer.", "abc def\n"},
        {"ab\ncd\n", 1, "vj#0", 9, "b\nc", "yanked to '0' buffer.", "ab\ncd\n"},
    };
    for (const Row& row : rows) {
        Load(row.text, 0, row.offset);
        type->shortText.fill(std::string());
        Keys(row.keys);
        EXPECT_EQ(type->shortText[row.slot], row.stored) << row.keys;
        EXPECT_EQ(Status(), row.status) << row.keys;
        EXPECT_EQ(Text(), row.expected) << row.keys;
        EXPECT_EQ(theApp.m_vi.m_beepCount, 0u) << row.keys;
        EXPECT_EQ(theApp.m_viPendingOperator[0], 0) << row.keys;
    }
    // The stored text comes back through its register, before the cursor.
    Load("xy\n", 0, 1);
    type->shortText[0] = "abc";
    Keys("\"1P");
    EXPECT_EQ(Text(), "xabcy\n");
    // A key other than a digit fails and stores nothing; so does "#" over a box selection.
    Load("abc def\n", 0, 0);
    type->shortText.fill(std::string());
    Keys("v2l#x");
    EXPECT_EQ(theApp.m_vi.m_beepCount, 1u);
    EXPECT_EQ(type->shortText, decltype(type->shortText){});
    Load("abc\ndef\n", 0, 0);
    m_view->ClearSelection();
    m_view->m_bBoxSelection = 1;
    m_view->m_selStartLine = 0, m_view->m_selStartOffset = 0, m_view->m_selStartColumn = 0;
    m_view->m_selEndLine = 1, m_view->m_selEndOffset = 2, m_view->m_selEndColumn = 2;
    m_view->m_state |= kViewSelection;
    Keys("#1");
    EXPECT_EQ(Status(), Iconv("先に範囲指定してから # を入力してください。"));
    EXPECT_EQ(type->shortText, decltype(type->shortText){});
    m_view->m_bBoxSelection = 0;
    m_view->ClearSelection();
    type->shortText = saved;
}

// Ctrl keys pressed as a user presses them: in command mode, with the option of the fixed Ctrl-key
// table, they reach the view's page and scroll commands before the frame's key table takes them.
TEST_F(ViCoreTest, CtrlKeysPressedGoThroughTheViTableFirst) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    Load(text);
    m_view->SetTopLine(0);
    theApp.m_pOptions->viOptions = kViOptionAvailable | 0x200;
    struct Step {
        WORD key;
        const char* what;
        std::function<bool(int before, int after)> moved;
    };
    const Step steps[] = {
        {'F', "a page forward", [](int b, int a) { return a > b + 5; }},
        {'D', "half a page down", [](int b, int a) { return a > b; }},
        {'U', "half a page up", [](int b, int a) { return a < b; }},
        {'E', "one line down", [](int b, int a) { return a == b + 1; }},
        {'Y', "one line up", [](int b, int a) { return a == b - 1; }},
        {'B', "a page back", [](int b, int a) { return a < b - 5; }},
    };
    for (const Step& step : steps) {
        const int before = m_view->m_topLine;
        Press(m_view, step.key, Qt::ControlModifier);
        Pump();
        EXPECT_TRUE(step.moved(before, m_view->m_topLine)) << step.what << ": " << before << " -> " << m_view->m_topLine;
        EXPECT_EQ(Text(), text) << step.what;
        EXPECT_TRUE(theApp.m_state & kViStateCommandMode) << step.what;
    }
}

TEST_F(ViCoreTest, RightSideUnmapsOrRemapsItselfThroughEx) {
    // ":unmap" of its own left side while the right side runs: the rest of the right side still runs,
    // and the key is its own again afterwards.
    ASSERT_TRUE(theApp.m_viKeyMap.Add("W", ":unmap W\nx"));
    Load("abc def\n");
    CScriptedHooks hooks;
    Keys("W");
    EXPECT_EQ(Text(), "bc def\n");
    EXPECT_FALSE(theApp.m_viKeyMap.Lookup("W", nullptr));
    Keys("W");
    EXPECT_EQ(Text(), "bc def\n");
    EXPECT_EQ(m_view->m_cursor.offset, 3) << "W is the motion again";
    // ":map" of its own left side to another right side: the running one ends as it was read.
    ASSERT_TRUE(theApp.m_viKeyMap.Add("W", ":map W xx\nx"));
    Load("abcdef\n");
    Keys("W");
    EXPECT_EQ(Text(), "bcdef\n");
    Keys("W");
    EXPECT_EQ(Text(), "def\n");
    EXPECT_TRUE(hooks.MessageBoxes().empty());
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
        {"a foo b foo c\nfoo\n", 0, 0, "2/foo\n", "a foo b foo c\nfoo\n", 0, 2, nullptr, "a search line runs once"},
        {"x foo\nfoo y\n", 0, 0, "d/foo\n", "foo\nfoo y\n", 0, 0, "x "},
        {"x foo\nfoo y\n", 1, 4, "d?foo\n", "x foo\ny\n", 1, 0, "foo "},
    };
    RunRows(rows);
}

// ---- Vim as the judge of generated command sequences -------------------------------------------------

namespace {

// The texts the generated sequences start from: words, punctuation and brackets, empty lines. Each ends
// with a line end: the empty row behind it is then no line of Vim's (without one, Vim's buffer may end
// in an empty line of its own, which zuka's rows cannot tell from that row).
constexpr const char* kOracleTexts[] = {
    "one two three\nfour five six\n\nseven (eight) nine.\nten, eleven twelve\n",
    "a b c\nd e f\ng h i\nj k l\n",
    "int main(void) {\n\treturn f(a, b);\n}\n\nx = y + z; w\n",
    "alpha beta. Gamma delta! Epsilon\nzeta\n\neta theta\niota\n",
};

class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    std::string Count() {
        if (!Chance(30)) return {};
        return std::string(1, static_cast<char>('2' + Pick(3)));
    }
    std::string Word() {
        // No text that the view's automatic indent continues as a numbered item ("(m)" gives "(n)").
        static constexpr const char* kWords[] = {"xy", "q", "z z", "k.", "m(n)", "ab\ncd"};
        return kWords[Pick(6)];
    }
    char Target() {
        static constexpr const char kTargets[] = "aeoi ,.()t";
        return kTargets[Pick(10)];
    }
    // A motion that an operator may take, with its count.
    std::string Motion() {
        static constexpr const char* kMotions[] = {"h", "l", "j", "k", "w", "b", "e", "W", "B", "E", "0", "$",
                                                   "^", "+", "-", "}", "{", "%", "G", ";", ","};
        // "(" and ")" are left out: zuka's sentence scan (Japanese ends, the end of the text as the
        // row behind the last line end) is its own.
        const std::string m = kMotions[Pick(21)];
        // "{" and "}" take no count: with more than the paragraphs left zuka stops at the end of
        // the text, Vim fails.
        if (m == "0" || m == "$" || m == "%" || m == "G" || m == "{" || m == "}") return m;
        // Word motions stop on no empty line (the view's word motions); Vim's do.
        if (Chance(25)) return std::string(1, "fFtT"[Pick(4)]) + Target();
        return m;
    }

private:
    std::mt19937 m_rng;
};

}  // namespace

class ViOracleTest : public ViCoreTest {
protected:
    std::string LineText(int line) const {
        CZukaDoc* doc = m_view->GetDocument();
        if (line < 0 || line >= doc->m_lines.GetLineCount()) return {};
        std::string text(doc->m_lines.GetLineText(line));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    int Lines() const { return m_view->GetDocument()->m_lines.GetLineCount(); }
    std::string m_probe;  // the motion of the command just chosen, with its whole count
    bool m_probeOperator = false;  // an operator takes it
    char m_probeOp = 0;

    // Whether Vim's motion goes where zuka's does, by the rules zuka has of its own: an operator
    // over a motion that does not move fails in Vim (zuka's motions stop where they are, h at the
    // line start, b at the start of the text, and "c" inserts over the empty range); Vim's word motions
    // stop on empty lines, the view's do not; "}" from offset 0 is line-wise in zuka, also where it
    // ends on the last character of the text.
    bool ProbeAgrees(const DisplayPos& at, const DisplayPos& to) const {
        // An operator over an empty range empties its register (Vim keeps it), also where the motion
        // alone beeps and under the operator does not.
        if (m_probeOperator && at == to) return false;
        const char m = m_probe.back();
        // The column "j" and "k" keep is where the character under the cursor starts; Vim keeps
        // where a tab under the cursor ends.
        if (std::strchr("jk", m) && m_wantedOnTab) return false;
        // "e" and "E" with no word ahead stay where they are; Vim's go to the last blank of the text.
        if (std::strchr("eE", m) && at == to) return false;
        if (std::strchr("wWbB", m)) {
            const int from = std::min(at.line, to.line), till = std::max(at.line, to.line);
            for (int l = from; l <= till; ++l)
                if (l != at.line && LineText(l).empty()) return false;
            if (at.line != to.line && LineText(at.line).empty()) return false;
        }
        // "B" enters the line above at its full length, its line end counting as a non-blank: a line
        // that ends in blanks is a stop just after them (Vim goes on to the start of its last word).
        if (m == 'B')
            for (int l = to.line; l < at.line; ++l) {
                const std::string above = LineText(l);
                if (!above.empty() && (above.back() == ' ' || above.back() == '\t')) return false;
            }
        if (m == '}' && at.offset == 0 && !LineText(to.line).empty()) return false;
        // Vim's "{" on a text of one line goes to its end.
        if (m == '{' && Lines() <= 2) return false;
        if (m_probeOperator && at.line != to.line && !std::strchr("jk+-\nGH'LM", m) &&
            !(std::strchr("{}", m) && at.offset == 0)) {
            // A character-wise range over several lines. Vim makes it line-wise where zuka does
            // not: an exclusive motion ending at offset 0 that starts at or before the first
            // non-blank, and a "d" with only blanks before its start and after its end.
            const DisplayPos a = std::min(at, to), b = std::max(at, to);
            const std::string first = LineText(a.line), last = LineText(b.line);
            const bool blanksBefore = first.find_first_not_of(" \t") >= static_cast<std::size_t>(a.offset);
            const bool inclusive = std::strchr("fteE$%", m) != nullptr;
            if (!inclusive && b.offset == 0 && blanksBefore) return false;
            const std::size_t after = static_cast<std::size_t>(b.offset) + (inclusive ? 1 : 0);
            const bool blanksAfter = after >= last.size() || last.find_first_not_of(" \t", after) == std::string::npos;
            if (m_probeOp == 'd' && blanksBefore && blanksAfter) return false;
        }
        return true;
    }
    bool m_wantedOnTab = false;  // the column "j" and "k" keep was taken on a tab
    bool m_lastChanged = false;  // the last command changed the text
    bool m_afterUndo = false;    // the last command was "u"
    bool m_recordRegister = false;  // the change "." repeats was typed with a register
    bool m_unnamedOurs = true;   // the unnamed register was the last one written

    // A count for a line form ("3dd", "2>>"): only as many lines as there are from the cursor (with
    // more, zuka takes the lines there are, Vim fails).
    int LinesLeft() const {
        int left = Lines() - m_view->m_cursor.line;
        if (!Text().empty() && Text().back() == '\n') --left;  // the empty row behind the last line end
        return left;
    }
    std::string LineCount(Generator& g) {
        std::string count = g.Count();
        if (LinesLeft() <= 1) count.clear();
        return count;
    }

    // The next command of a run, chosen from the state zuka is in, leaving out only what zuka does
    // otherwise than Vim (each exception named where it is left out).
    std::string NextCommand(Generator& g) {
        m_probe.clear();
        // After "u" the cursor stands where the view's undo puts it (where the command started; Vim:
        // at the start of the change): both go to the first line before going on.
        if (m_afterUndo) return "1G";
        const int kind = g.Pick(100);
        const int line = m_view->m_cursor.line;
        if (kind < 30) {
            // A motion alone. "$" takes no count here (the count is not used); "G" with a number only
            // inside the text (past the end it fails).
            std::string m = g.Motion();
            if (m == "G" && g.Chance(50)) return std::to_string(1 + g.Pick(Lines())) + "G";
            if (m == "$" || m == "0" || m == "G" || m == "%" || m == "{" || m == "}") return m_probe = m;
            m_probe = g.Count() + m;
            m_probeOperator = false;
            return m_probe;
        }
        if (kind < 55) {
            // An operator over a motion, the counts in each position, a register now and then.
            const char op = "dcy"[g.Pick(3)];
            std::string reg;
            if (g.Chance(20)) reg = std::string("\"") + static_cast<char>("abAB"[g.Pick(4)]);
            std::string m = g.Motion();
            // Appending keeps the register's old text and adds the new one as it is (Vim gives a
            // character-wise text a line end when a line-wise one is appended, and the reverse): an
            // upper-case register only where both are of one kind.
            if (!reg.empty() && reg[1] >= 'A' && reg[1] <= 'Z') {
                const std::size_t r = static_cast<std::size_t>(reg[1] - 'A' + 1);
                const bool lineWise = std::strchr("jk+-G", m.back()) != nullptr;
                if (std::strchr("{}", m.back()) ||
                    (!theApp.m_settings.yankText[r].empty() && (theApp.m_settings.yankLineWise[r] != 0) != lineWise))
                    reg[1] = static_cast<char>(reg[1] | 0x20);
            }
            std::string before = g.Count(), after = g.Count();
            if (m == "0" || m == "$" || m == "%" || m == "G" || m == "{" || m == "}") before.clear(), after.clear();
            // A count on "w" that runs past the line end: zuka stops at the line end.
            if (m == "w" || m == "W") before.clear(), after.clear();
            std::string cmd = reg + before + op + after + m;
            if (op == 'c') cmd += g.Word() + "\x1b";
            const int count = (before.empty() ? 1 : before[0] - '0') * (after.empty() ? 1 : after[0] - '0');
            m_probe = (count > 1 ? std::to_string(count) : std::string()) + m;
            m_probeOperator = true;
            m_probeOp = op;
            return cmd;
        }
        if (kind < 62) {
            const char op = "dcy"[g.Pick(3)];
            std::string cmd = LineCount(g) + std::string(2, op);
            if (op == 'c') cmd += g.Word() + "\x1b";
            return cmd;
        }
        if (kind < 72) {
            static constexpr const char* kInserts[] = {"i", "a", "A", "I", "o", "O", "R", "s", "S", "C"};
            const std::string ins = kInserts[g.Pick(10)];
            std::string count = g.Count();
            // "C" and "S" take no count here: "C" as "D"; a counted "s" only inside its line (zuka's
            // "s" counts the line end as a character and goes on into the next line, Vim's stops).
            // "o" and "O" with a count repeat the text on the one new line.
            // "R" with a count repeats its text over the line break it typed.
            if (ins == "C" || ins == "S" || ins == "o" || ins == "O" || ins == "R") count.clear();
            if (ins == "C" && m_view->m_cursor.offset >= static_cast<int>(LineText(line).size())) return "l";
            // "s" with nothing under the cursor empties the register and inserts (Vim keeps the register).
            if (ins == "s" && m_view->m_cursor.offset >= static_cast<int>(LineText(line).size())) return "l";
            if (ins == "s" && !count.empty() &&
                static_cast<int>(LineText(line).size()) - m_view->m_cursor.offset < count[0] - '0')
                count.clear();
            return count + ins + g.Word() + "\x1b";
        }
        // "x" and "~" with nothing under the cursor, "X" at the line start: Vim fails, zuka does
        // nothing and starts the record "." repeats.
        const std::string here = LineText(line);
        const bool onChar = m_view->m_cursor.offset < static_cast<int>(here.size());
        switch (g.Pick(10)) {
            case 0: return onChar ? g.Count() + "x" : "l";
            case 1: return m_view->m_cursor.offset > 0 ? g.Count() + "X" : "l";
            // "D" ignores its count; with nothing to delete it empties the register (Vim keeps it).
            case 2: return onChar ? "D" : "l";
            case 3: {
                // "r" with nothing under the cursor fails in both; Vim drops its argument with the
                // rest of the line, zuka takes the argument as a command of its own ("x" there
                // deletes nothing and empties the register).
                const std::string r = g.Count() + "r" + std::string(1, "xyz"[g.Pick(3)]);
                return onChar ? r : "l";
            }
            case 4: return onChar ? g.Count() + "~" : "l";
            case 5: {
                // The join blank: zuka adds one blank after trailing blanks and before ")".
                const std::string upper = LineText(line), lower = LineText(line + 1);
                if (line + 1 >= Lines() || upper.empty() || lower.empty() || upper.back() == ' ' ||
                    upper.back() == '\t' || lower.find_first_not_of(" \t") == std::string::npos ||
                    lower[lower.find_first_not_of(" \t")] == ')')
                    return "l";
                return "J";
            }
            case 6: {
                const int reg = g.Chance(30) ? 1 + g.Pick(2) : 0;
                const std::string& text = theApp.m_settings.yankText[static_cast<std::size_t>(reg)];
                // A line-wise put leaves the cursor at offset 0 of the first put line (Vim: on its
                // first non-blank), and puts into an empty text without an empty line before.
                if (theApp.m_settings.yankLineWise[static_cast<std::size_t>(reg)] && !text.empty() &&
                    (text[0] == ' ' || text[0] == '\t' || Text().empty()))
                    return "l";
                // A named register written last: Vim's unnamed register names it.
                if (reg == 0 && !m_unnamedOurs) return "l";
                const std::string put = (reg ? std::string("\"") + static_cast<char>('a' + reg - 1) : std::string()) +
                                        g.Count() + (g.Chance(50) ? "p" : "P");
                // A put from an empty register does nothing (Vim fails, yet makes an undo step of
                // it, so that its next "u" undoes nothing).
                if (text.empty()) return "l";
                return put;
            }
            // After a command that changed nothing: zuka makes no undo step of it, Vim does.
            case 7: return m_lastChanged ? "u" : "l";
            case 8: {
                // "." over an insert re-inserts its recorded text once whatever count comes with it.
                const std::string& record = theApp.m_vi.m_viChangeKeys;
                // "D" and "C" ignore their count.
                if (!record.empty() && std::strchr("DC", record[0]) && !onChar) return "l";
                // The rules of "x", "~" and "X" above hold for their repeats: nothing under the
                // cursor, or the line start for "X", empties the register where Vim fails.
                if (!record.empty() && std::strchr("x~", record[0]) && !onChar) return "l";
                if (!record.empty() && record[0] == 'X' && m_view->m_cursor.offset == 0) return "l";
                // A counted "s" runs on over the line end, and one with nothing under the cursor empties
                // the register (the rules of the inserts above).
                if (!record.empty() && record[0] == 's' && !onChar) return "l";
                if (!record.empty() && record[0] == 's') {
                    if (m_recordRegister) return "l";
                    // A new count replaces the recorded one.
                    const std::string count = g.Count();
                    const int n = count.empty() ? std::max(theApp.m_vi.m_viLastChangeCount, 1) : count[0] - '0';
                    if (static_cast<int>(here.size()) - m_view->m_cursor.offset < n) return "l";
                    return count + ".";
                }
                // A line form repeated with a new count takes only the lines there are (LineCount);
                // "cc" is recorded as "S".
                if ((record.size() >= 2 && record[0] == record[1] && std::strchr("cdy<>", record[0])) ||
                    (!record.empty() && record[0] == 'S')) {
                    // The recorded count holds as a typed one does ("4dd" then "." on the last line).
                    const std::string count = LineCount(g);
                    if (count.empty() && theApp.m_vi.m_viLastChangeCount > 1 && LinesLeft() <= 1) return "l";
                    return count + ".";
                }
                // "." over "R" overwrites its recorded text at once: a line break in it covers the rest
                // of the line and its line end, and the text after the break covers the next line (Vim
                // breaks the line as the typed Enter did).
                if (!record.empty() && record[0] == 'R' &&
                    theApp.m_vi.m_viLastInsertText.find_first_of("\r\n") != std::string::npos)
                    return "l";
                if (!record.empty() && std::strchr("iaAIoORDC", record[0])) return ".";
                // The replay takes the register again only for "p" and "P" (Vim: for every change).
                if (m_recordRegister) return "l";
                if (record.size() >= 2 && std::strchr("cdy", record[0])) {
                    // "G" takes only a number typed directly before it: a count before the operator,
                    // or before ".", leaves it going to the last line.
                    if (record[1] == 'G') return ".";
                    // An operator over a motion: its motion, from here and with the count it now
                    // takes, must go where Vim's goes (the probe of the operators above).
                    // A new count on "w" or "W": the operator's rule (stopping at the line end) holds.
                    std::string count = g.Count();
                    if (std::strchr("wW", record.back())) count.clear();
                    // The motions that take no count where the operator is typed take none here ("3%"
                    // is another command in Vim).
                    if (std::strchr("0$%G{}", record.back())) count.clear();
                    // The digits typed after the operator ("0" alone is the motion).
                    std::size_t motion = 1;
                    if (record[1] >= '1' && record[1] <= '9')
                        while (motion < record.size() && record[motion] >= '0' && record[motion] <= '9') ++motion;
                    int n = std::max(theApp.m_vi.m_viLastChangeCount, 1);
                    if (motion > 1) n *= std::atoi(record.substr(1, motion - 1).c_str());
                    if (!count.empty()) n = count[0] - '0';
                    m_probe = (n > 1 ? std::to_string(n) : std::string()) + record.substr(motion);
                    m_probeOperator = true;
                    m_probeOp = record[0];
                    return count + ".";
                }
                return g.Count() + ".";
            }
            default: return LineCount(g) + (g.Chance(50) ? ">>" : "<<");
        }
    }

    // Whether `cmd` (or the change "." repeats) opens a new line and types on it, with the text typed
    // there; read before the command runs.
    bool OpensALine(const std::string& cmd, std::string& typed) const {
        const std::string& record = theApp.m_vi.m_viChangeKeys;
        const bool repeat = cmd.find_first_not_of("0123456789") == cmd.size() - 1 && cmd.back() == '.';
        const std::string text = repeat ? theApp.m_vi.m_viLastInsertText
                                        : (cmd.size() >= 2 && cmd.back() == '\x1b' ? cmd.substr(0, cmd.size() - 1) : std::string());
        const char first = repeat ? (record.empty() ? 0 : record[0]) : cmd[0];
        // The text of the last insert belongs to the record only where the record is an insert's.
        if (repeat && (first == 0 || !std::strchr("iaAIoOsSCcR", first))) return false;
        const std::size_t lineBreak = text.find_last_of('\n');
        if (lineBreak != std::string::npos) {
            typed = text.substr(lineBreak + 1);
            return true;
        }
        if (first != 'o' && first != 'O') return false;
        typed = repeat ? text : text.substr(1);
        return true;
    }
    // A new line opened by "o", "O" or a typed line break takes the view's automatic text: a line
    // that starts with a heading number or a bullet of the type's lists continues on the new line
    // ("m)" gives "n)" below and "l)" above). Vim's new line holds only what was typed: after the
    // insert the cursor stands on its last typed character.
    bool NewLineHoldsOnlyTyped(const std::string& typed) const {
        return m_view->m_cursor.offset == std::max(static_cast<int>(typed.size()) - 1, 0);
    }

    // What differs between zuka and Vim after `commands` over `text`, or "" when the two agree.
    std::string Difference(const std::string& text, const std::vector<std::string>& commands, bool checkUnnamed) {
        Load(text, 0, 0);
        for (const std::string& c : commands) Keys(c);
        const vioracle::VimResult vim = vioracle::RunVim(s_folder, text, 0, 0, commands);
        if (!vim.ran) return {};
        if (vim.text != Text()) return "text: zuka [" + Text() + "] vim [" + vim.text + "]";
        if (vim.line != m_view->m_cursor.line || vim.offset != m_view->m_cursor.offset)
            return "cursor: zuka (" + std::to_string(m_view->m_cursor.line) + "," + std::to_string(m_view->m_cursor.offset) +
                   ") vim (" + std::to_string(vim.line) + "," + std::to_string(vim.offset) + ")";
        for (std::size_t r = checkUnnamed ? 0 : 1; r < vim.registers.size(); ++r)
            if (theApp.m_settings.yankText[r] != vim.registers[r] ||
                (!vim.registers[r].empty() && (theApp.m_settings.yankLineWise[r] != 0) != vim.lineWise[r]))
                return "register " + std::to_string(r) + ": zuka [" + theApp.m_settings.yankText[r] + "] vim [" +
                       vim.registers[r] + "]";
        return {};
    }

    // The failing run cut down to the fewest commands and digits that still disagree with Vim, for the
    // report (what is left may need a rule the generator keeps: it is read, not trusted).
    std::string Shrink(const std::string& text, std::vector<std::string> commands, bool checkUnnamed) {
        std::string difference = Difference(text, commands, checkUnnamed);
        if (difference.empty()) return "(none: the difference needs the whole run)";
        // Only a difference of the same kind (text, cursor or register) stands for the one found.
        const std::string kind = difference.substr(0, difference.find(':'));
        const auto same = [&](const std::string& d) { return !d.empty() && d.compare(0, kind.size(), kind) == 0; };
        for (bool cut = true; cut;) {
            cut = false;
            for (std::size_t i = commands.size(); i-- > 0;) {
                std::vector<std::string> fewer = commands;
                fewer.erase(fewer.begin() + static_cast<long>(i));
                std::string d = Difference(text, fewer, checkUnnamed);
                if (!same(d)) {
                    // A count left out may still disagree.
                    const std::size_t digit = commands[i].find_first_of("23456789");
                    if (digit == std::string::npos) continue;
                    fewer.insert(fewer.begin() + static_cast<long>(i), commands[i]);
                    fewer[i].erase(digit, 1);
                    d = Difference(text, fewer, checkUnnamed);
                    if (!same(d)) continue;
                }
                commands = fewer;
                difference = d;
                cut = true;
            }
        }
        std::string shown;
        for (const std::string& c : commands) {
            std::string caret;
            MakeCaretNotation(caret, c);
            shown += caret + " | ";
        }
        return shown + "on [" + text + "]: " + difference;
    }

    // Runs `runs` sequences of `length` commands from `seed`; each compared with Vim, each command undone
    // once to show that "u" restores the text from before it.
    void RunSequences(unsigned seed, int runs, int length) {
        Generator g(seed);
        for (int run = 0; run < runs; ++run) {
            const std::string text = kOracleTexts[g.Pick(4)];
            Load(text, 0, 0);
            std::vector<std::string> commands;
            m_unnamedOurs = true;
            m_lastChanged = false;
            m_afterUndo = false;
            m_recordRegister = false;
            m_wantedOnTab = false;
            for (int i = 0; i < length; ++i) {
                // A command that fails before its last key is left out: Vim drops the rest of its
                // line at the beep, zuka takes the keys that follow as new commands.
                std::string cmd;
                const std::string before = Text();
                const auto registers = theApp.m_settings.yankText;
                const std::string record = theApp.m_vi.m_viChangeKeys;
                const DisplayPos cursorBefore = m_view->m_cursor;
                for (int attempt = 0;; ++attempt) {
                    // Where nothing chosen fits (an empty line fails most commands), a step right that
                    // both editors take or refuse alike.
                    cmd = attempt < 20 ? NextCommand(g) : "l";
                    if (attempt >= 20) m_probe.clear();
                    const auto replay = [&] {
                        Load(text, 0, 0);
                        for (const std::string& c : commands) Keys(c);
                    };
                    if (!m_probe.empty()) {
                        const DisplayPos at = m_view->m_cursor;
                        Keys(m_probe);
                        const bool agrees = ProbeAgrees(at, m_view->m_cursor);
                        replay();
                        if (!agrees) continue;
                    }
                    std::string typed;
                    const bool opens = OpensALine(cmd, typed);
                    const unsigned long beeps = theApp.m_vi.m_beepCount;
                    Keys(cmd);
                    if (attempt < 20 && opens && !NewLineHoldsOnlyTyped(typed)) {
                        replay();
                        continue;
                    }
                    if (theApp.m_vi.m_beepCount == beeps || cmd.size() == 1 || attempt >= 20) break;
                    replay();
                }
                commands.push_back(cmd);
                // "j", "k" and a step that did not move keep the column; every other command takes it
                // where it leaves the cursor.
                const bool counted = cmd.find_first_not_of("0123456789") == cmd.size() - 1;
                const bool vertical = counted && std::strchr("jk", cmd.back());
                const bool stepped = counted && std::strchr("hl", cmd.back());
                if (!vertical && !(stepped && m_view->m_cursor == cursorBefore)) {
                    const std::string here = LineText(m_view->m_cursor.line);
                    m_wantedOnTab = m_view->m_cursor.offset < static_cast<int>(here.size()) &&
                                    here[static_cast<std::size_t>(m_view->m_cursor.offset)] == '\t';
                }
                m_afterUndo = cmd == "u";
                if (theApp.m_vi.m_viChangeKeys != record) m_recordRegister = cmd[0] == '"';
                m_lastChanged = Text() != before;
                if (theApp.m_settings.yankText != registers) {
                    bool named = false;
                    for (std::size_t r = 1; r < registers.size(); ++r) named |= theApp.m_settings.yankText[r] != registers[r];
                    m_unnamedOurs = !named;
                }
                // A yank or a deletion into a named register: Vim's unnamed register names it, even
                // when what it appended was empty and the register did not change.
                if (cmd[0] == '"' && cmd.find_first_of("pP") == std::string::npos) m_unnamedOurs = false;
                // An emptied text keeps no line end (Vim's keeps its last one for the next line typed):
                // the run ends there.
                if (Text().empty()) break;
            }
            if (m_afterUndo) {
                commands.push_back("1G");
                Keys("1G");
            }
            std::string shown;
            for (const std::string& c : commands) {
                std::string caret;
                MakeCaretNotation(caret, c);
                shown += caret + " | ";
            }
            const std::string what = "seed " + std::to_string(seed) + " run " + std::to_string(run) + ": " + shown;
            ExpectVimAgrees(text, 0, 0, commands, what, m_unnamedOurs);
            if (HasFailure()) {
                // The first command after which the two differ, for the report.
                for (std::size_t n = 1; n <= commands.size(); ++n) {
                    Load(text, 0, 0);
                    for (std::size_t k = 0; k + 1 < n; ++k) Keys(commands[k]);
                    const std::string textBefore = Text();
                    const DisplayPos cursorBefore = m_view->m_cursor;
                    Keys(commands[n - 1]);
                    const std::vector<std::string> prefix(commands.begin(), commands.begin() + static_cast<long>(n));
                    const vioracle::VimResult vim = vioracle::RunVim(s_folder, text, 0, 0, prefix);
                    if (vim.text != Text() || vim.line != m_view->m_cursor.line || vim.offset != m_view->m_cursor.offset) {
                        std::string caret;
                        MakeCaretNotation(caret, commands[n - 1]);
                        std::string before;
                        for (std::size_t k = 0; k + 1 < n; ++k) {
                            std::string c;
                            MakeCaretNotation(c, commands[k]);
                            before += c + " | ";
                        }
                        ADD_FAILURE() << "after " << before << "\nat (" << cursorBefore.line << "," << cursorBefore.offset
                                      << ") [" << textBefore << "]\nfirst difference at command " << n << " '" << caret << "': zuka ("
                                      << m_view->m_cursor.line << "," << m_view->m_cursor.offset << ") [" << Text()
                                      << "] vim (" << vim.line << "," << vim.offset << ") [" << vim.text << "]";
                        break;
                    }
                }
                ADD_FAILURE() << "smallest disagreement: " << Shrink(text, commands, m_unnamedOurs);
                return;
            }
            // "u" after each command gives back the text from before it.
            for (std::size_t n = 0; n < commands.size(); ++n) {
                if (commands[n] == "u") continue;
                Load(text, 0, 0);
                for (std::size_t k = 0; k < n; ++k) Keys(commands[k]);
                const std::string before = Text();
                Keys(commands[n]);
                if (Text() == before) continue;
                Keys("u");
                EXPECT_EQ(Text(), before) << what << " undo of command " << n + 1;
            }
            if (HasFailure()) return;
        }
    }
};

TEST_F(ViOracleTest, GeneratedSequencesAgreeWithVimAndUndoRestores) {
    if (!s_vim) GTEST_SKIP() << "vim is not installed";
    RunSequences(19, 60, 12);
}

TEST_F(ViOracleTest, GeneratedSequencesFromTheEnvironmentsSeed) {
    if (!s_vim) GTEST_SKIP() << "vim is not installed";
    // The seed comes from the environment (a run explores new sequences); without it the test has
    // nothing to add to the fixed seed's.
    const char* env = std::getenv("ZUKA_VI_ORACLE_SEED");
    if (!env) GTEST_SKIP() << "set ZUKA_VI_ORACLE_SEED to run sequences from another seed";
    const unsigned seed = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    std::printf("vi oracle seed %u (ZUKA_VI_ORACLE_SEED repeats it)\n", seed);
    RunSequences(seed, 60, 12);
}

// Generated runs that once disagreed with Vim, each cut down to the keys that showed it; every row is
// judged by Vim as well.
TEST_F(ViCoreTest, ShrunkOracleDisagreementsStayFixed) {
    const std::vector<KeyRow> rows = {
        // "." over "R" overwrites without yanking what it covers (the unnamed register keeps "a ").
        {"a b c\n", 0, 0, "ywRxy\x1b.", "xxy c\n", 0, 2, "a "},
        {"a b c\nd e f\n", 0, 0, "yyRm(n)\x1bj0.", "m(n)c\nm(n)f\n", 1, 3, "a b c\n"},
        // "J" on the last line, typed or repeated, keeps the text's final line end.
        {"a\nb\n", 0, 0, "J.", "a b\n", 0, 1, nullptr},
        {"a\nb\nc\n", 2, 0, "3J", "a\nb\nc\n", 2, 0, nullptr},
        // Joined over empty lines, the cursor stands on the blank before the lowest line's text.
        {"a\nb\n\nc d\ne\n", 0, 0, "J3.", "a b c d\ne\n", 0, 3, nullptr},
        {"a\n\n\nb\n", 0, 0, "4J", "a b\n", 0, 1, nullptr},
        {"\n\nb c\n", 0, 0, "3J", "b c\n", 0, 0, nullptr},
        // A count typed before "." stays the record's count for the repeats after it, also where it
        // replaces digits typed after the operator.
        {"a b c d e f g h i j\n", 0, 0, "dw3..", "h i j\n", 0, 0, nullptr},
        {"a b c d e f g h i j\n", 0, 0, "d2w3..", "i j\n", 0, 0, nullptr},
        {"abcdefghij\n", 0, 0, "x3..", "hij\n", 0, 0, nullptr},
        // "h" or "l" that cannot move keeps the column "j" aims for.
        {"abc\n\nxyz\n", 0, 1, "jlj", "abc\n\nxyz\n", 2, 1, nullptr},
        {"abc\n\nxyz\n", 0, 2, "jhj", "abc\n\nxyz\n", 2, 2, nullptr},
        // "c{" from the start of a line changes the empty line above and types there.
        {"z z z\n\nq\n", 2, 0, "c{k.\x1b", "z z z\nk.\nq\n", 1, 1, "\n"},
        // A character-wise put that starts with a line break leaves the cursor on the character
        // before it, not on the line end.
        {"ab\n\ncd\n", 1, 0, "yeklP", "a\ncdb\n\ncd\n", 0, 0, "\ncd"},
    };
    RunRows(rows);
}

// Faults found against Vim on generated cases, one group of rows each, with Vim as the judge where it
// has the command: an ex command that ends at the last line leaves the cursor on that line, never on
// the empty row behind it, so the vi command after it acts on a line; a :v (or :g!) substitute keeps its
// own pattern test; an upper-case register takes every deletion appended; "." after an insert that
// typed nothing steps left as its Escape did; "b" and "B" at the start of the text have no target; a
// search that finds nothing leaves the cursor where it was; and a document's private type record
// (":lset") replaced by another is never read again through a view.
TEST_F(ViCoreTest, FaultsFoundAgainstVimStayMended) {
    const std::vector<KeyRow> rows = {
        // The cursor after an ex command that ends at the last line.
        {"a\nb\nc\n", 0, 0, ":$d\ndd", "a\n", 0, 0, "b\n"},
        {"a\nb\nc\n", 0, 0, ":$d\n", "a\nb\n", 1, 0, "c\n"},
        {"a\nb\nc\n", 0, 0, ":1t$\ndd", "a\nb\nc\n", 2, 0, "a\n"},
        {"a\nb\nc\n", 0, 0, ":1m$\nix\x1b", "b\nc\nxa\n", 2, 0, nullptr},
        {"a x\nb\nc x\n", 0, 0, ":g/x/t$\ndd", "a x\nb\nc x\na x\n", 3, 0, nullptr},
        {"  a\n  b\n", 0, 0, ":$d\nx", "  \n", 0, 1, "a"},
        {"  a\n  b\n  c\n", 0, 0, ":1t1\ndd", "  a\n  b\n  c\n", 1, 2, "  a\n"},
        {"  a\n  b\n  c\n", 2, 0, ":1,2m$\nx", "  c\n  a\n  \n", 2, 1, "b"},
        {"a\nb\n", 0, 0, ":1y\n:$pu\ndd", "a\nb\n", 1, 0, "a\n"},
        // :v and :g! with a substitute of the same or of no pattern: nothing matches on their lines.
        {"a pat\nb\nc pat\n", 0, 0, ":v/pat/s//X/\n1G", "a pat\nb\nc pat\n", 0, 0, nullptr},
        {"a pat\nb\nc pat\n", 0, 0, ":g!/pat/s/pat/X/\n1G", "a pat\nb\nc pat\n", 0, 0, nullptr},
        {"a pat\nb pa\nc pat\n", 0, 0, ":v/pat/s/pa/X/\n1G", "a pat\nb X\nc pat\n", 0, 0, nullptr},
        {"a pat\nb\nc pat\n", 0, 0, ":g/pat/s//X/\n1G", "a X\nb\nc X\n", 0, 0, nullptr},
        // :g judges each line on its own text: a negated set never takes the line end.
        {"a\na\nb\n", 0, 0, ":g/[^a]/s/^/X/\n1G", "a\na\nXb\n", 0, 0, nullptr},
        {"a\na\nb\n", 0, 0, ":v/[^a]/s/$/!/\n1G", "a!\na!\nb\n", 0, 0, nullptr},
        // Deletions into an upper-case register append to it.
        {"one\ntwo\n", 0, 0, "\"ayyj\"AccX\x1b", "one\nX\n", 1, 0, nullptr, nullptr, "one\ntwo\n"},
        {"one\ntwo\n", 0, 0, "\"ayyj\"ASX\x1b", "one\nX\n", 1, 0, nullptr, nullptr, "one\ntwo\n"},
        {"abcd\n", 0, 0, "\"ayll\"Ax", "acd\n", 0, 1, nullptr, nullptr, "ab"},
        {"abcd\n", 0, 2, "\"ayl\"AX", "acd\n", 0, 1, nullptr, nullptr, "cb"},
        {"abcd\n", 0, 0, "\"ayll\"AD", "a\n", 0, 0, nullptr, nullptr, "abcd"},
        {"abcd\n", 0, 0, "\"ayll\"ACX\x1b", "aX\n", 0, 1, nullptr, nullptr, "abcd"},
        {"abcd\n", 0, 0, "\"ayll\"AsX\x1b", "aXcd\n", 0, 1, nullptr, nullptr, "ab"},
        {"abcd\n", 0, 0, "\"ayl\"Ax\"Ax", "cd\n", 0, 0, nullptr, nullptr, "aab"},
        // "." after an insert that typed nothing.
        {"abc\n", 0, 0, "a\x1b.", "abc\n", 0, 0, nullptr},
        {"abc\n", 0, 0, "A\x1b" "0.", "abc\n", 0, 2, nullptr},
        {"abc\n", 0, 2, "i\x1b.", "abc\n", 0, 0, nullptr},
        {"ab cd ef\n", 0, 3, "cw\x1bw.", "ab  \n", 0, 3, nullptr},
        // "cb" and "cB" at the start of the text: no target, nothing changes.
        {"abc def\n", 0, 0, "cbX\x1b", "abc def\n", 0, 0, nullptr},
        {"abc def\n", 0, 0, "cBX\x1b", "abc def\n", 0, 0, nullptr},
        {"abc def\n", 0, 0, "db", "abc def\n", 0, 0, nullptr},
        {"abc def\n", 0, 5, "cbX\x1b", "abc Xef\n", 0, 4, nullptr},
        // "n" and "N" that find nothing from a line's last character.
        {"abc\nxyz\n", 0, 0, "/zz\n$n", "abc\nxyz\n", 0, 2, nullptr},
        {"abc\nxyz\n", 0, 0, "?zz\n$N", "abc\nxyz\n", 0, 2, nullptr},
        {"abc\nxyz\n", 0, 0, "/zz\n$dn", "abc\nxyz\n", 0, 2, nullptr},
    };
    RunRows(rows);
    // The failing motions beep, once.
    for (const char* keys : {"cb", "cB", "b", "B"}) {
        Load("abc def\n", 0, 0);
        Keys(keys);
        EXPECT_EQ(theApp.m_vi.m_beepCount, 1u) << keys;
        EXPECT_TRUE(theApp.m_state & kViStateCommandMode) << keys;
    }

    // ":lset" gives the document a private type record; a new name whose extension chooses another type
    // replaces it. Every view then holds the document's record (ASan: no read of the freed one).
    CZukaDoc* doc = m_view->GetDocument();
    DWORD& appOptions = theApp.m_pOptions->appOptions;
    const DWORD savedOptions = appOptions;
    appOptions |= kAppOptionTypeFromNewExtension;
    const std::string path = doc->GetPathName(), typeName = doc->m_typeName;
    const std::string renamed = s_folder + "/renamed.c", lines = ":lset ts=4\n:file " + renamed + "\n";
    ASSERT_NE(typeName, "c");
    const std::vector<KeyRow> typeRows = {
        {"abc\n", 0, 1, lines.c_str(), "abc\n", 0, 1, nullptr, "lset is zuka's"},
    };
    RunRows(typeRows);
    EXPECT_EQ(doc->GetPathName(), renamed);
    EXPECT_EQ(doc->m_typeName, "c");
    EXPECT_FALSE(doc->m_bOwnsTypeProp);
    EXPECT_EQ(m_view->m_pTypeProp, doc->GetTypeProp());
    Keys("x");
    EXPECT_EQ(Text(), "ac\n");
    // Back to the start file and its type.
    Keys(":file " + path + "\n");
    EXPECT_EQ(doc->m_typeName, typeName);
    EXPECT_EQ(m_view->m_pTypeProp, doc->GetTypeProp());
    appOptions = savedOptions;
    doc->SetModifiedFlag(FALSE);
}

// Faults of the next round against Vim, Vim judging every ASCII row: "." after an operator whose search
// found nothing or was given up repeats the change before it (or nothing); a count before "." types an
// insert or a replacement that many times; one "u" takes back a whole global command that moves or
// joins; a global join never visits a line it joined away, whatever its range; a count before a
// register is the command's. zuka's own: a backward range on a global command's line is refused.
TEST_F(ViCoreTest, RepeatsCountsAndGlobalCommandsAgreeWithVim) {
    const std::vector<KeyRow> rows = {
        // "." after a failed operator search, then a key that would have gone into a command line.
        {"abc foo / def\n", 0, 0, "d/zzz\n.x", "bc foo / def\n", 0, 0, "a"},
        {"abc foo / def\n", 0, 0, "c/zzz\n\x1b.x", "bc foo / def\n", 0, 0, "a"},
        {"abc foo / def\n", 0, 4, "d?zzz\n.x", "abc oo / def\n", 0, 4, "f"},
        {"abc foo / def\n", 0, 0, "d/zz\x1b.x", "bc foo / def\n", 0, 0, "a"},
        {"abc foo / def\n", 0, 0, "xd/zzz\n.", "c foo / def\n", 0, 0, "b"},
        {"abc foo / def\n", 0, 0, "dwd/zzz\n.", "/ def\n", 0, 0, "foo "},
        // A count before "." after an insert or a replacement.
        {"abc\ndef\n", 0, 0, "Iz\x1bj3.", "zabc\nzzzdef\n", 1, 2, nullptr},
        {"abc\ndef\n", 0, 0, "iz\x1bj3.", "zabc\nzzzdef\n", 1, 2, nullptr},
        {"abc\ndef\n", 0, 0, "az\x1bj3.", "azbc\ndezzzf\n", 1, 4, nullptr},
        {"abc\ndef\n", 0, 0, "Az\x1bj3.", "abcz\ndefzzz\n", 1, 5, nullptr},
        {"abcd\nefgh\n", 0, 0, "Rz\x1bj3.", "zbcd\nzzzh\n", 1, 2, nullptr},
        {"abc\ndef\n", 0, 0, "2ix\x1bj3.", "xxabc\ndxxxef\n", 1, 3, nullptr},
        {"abc\ndef\n", 0, 0, "2ix\x1bj.", "xxabc\ndxxef\n", 1, 2, nullptr},
        {"abc\ndef\n", 0, 0, "3ix\x1bj.", "xxxabc\ndexxxf\n", 1, 4, nullptr},
        {"abc\ndef\nghi\n", 0, 0, "Iz\x1bj3.j.", "zabc\nzzzdef\nzzzghi\n", 2, 2, nullptr},
        // One "u" after a global command that moves or joins.
        {"a1\nb2\na3\nb4\na5\nb6\n", 0, 0, ":g/a/m0\nu1G", "a1\nb2\na3\nb4\na5\nb6\n", 0, 0, nullptr},
        {"a1\nb2\na3\nb4\na5\nb6\n", 0, 0, ":g/a/m$\nu1G", "a1\nb2\na3\nb4\na5\nb6\n", 0, 0, nullptr},
        {"a1\nb2\na3\nb4\na5\nb6\n", 0, 0, ":v/a/m0\nu1G", "a1\nb2\na3\nb4\na5\nb6\n", 0, 0, nullptr},
        {"a1\nb2\na3\nb4\na5\nb6\n", 0, 0, ":g/a/j\nu1G", "a1\nb2\na3\nb4\na5\nb6\n", 0, 0, nullptr},
        {"a1\nb2\na3\nb4\na5\nb6\n", 0, 0, ":g/a/m0\n1G", "a5\na3\na1\nb2\nb4\nb6\n", 0, 0, nullptr},
        // A global join, with a range of its own.
        {"a1\na2\na3\na4\nb5\nb6\n", 0, 0, ":g/a/.,+1j\n1G", "a1 a2\na3 a4\nb5\nb6\n", 0, 0, nullptr},
        {"a1\na2\na3\na4\na5\nb6\n", 0, 0, ":g/a/.,+2j\n1G", "a1 a2 a3\na4 a5 b6\n", 0, 0, nullptr},
        {"a1\na2\na3\na4\nb5\nb6\n", 0, 0, ":g/a/j\n1G", "a1 a2\na3 a4\nb5\nb6\n", 0, 0, nullptr},
        // A count before a register.
        {"a\nb\nc\n", 0, 0, "2\"ayy", "a\nb\nc\n", 0, 0, nullptr, nullptr, "a\nb\n"},
        {"a\nb\nc\n", 0, 0, "2\"add", "c\n", 0, 0, nullptr, nullptr, "a\nb\n"},
        {"abcd\n", 0, 0, "3\"ax", "d\n", 0, 0, nullptr, nullptr, "abc"},
        // A backward range on a global command's line (its pattern address wrapped around the text) is
        // refused: the swapped range would delete lines the command never chose.
        {"bar\nx\n", 0, 0, ":g!/a/.,/bar/d\n1G", "bar\nx\n", 0, 0, nullptr, "Vim refuses the range in its own words"},
    };
    RunRows(rows);
    // The record a failed operator search began is gone: "." repeats the change before it.
    Load("abc abc\n", 0, 0);
    Keys("x");
    Keys("d/zzz\n");
    EXPECT_EQ(theApp.m_vi.m_viChangeKeys, "x");
    Keys("d/zz\x1b");
    EXPECT_EQ(theApp.m_vi.m_viChangeKeys, "x");
    EXPECT_EQ(theApp.m_cmdLineCaret, 0) << "the caret is never past the emptied line";
    // The backward range says why.
    Load("bar\nx\n", 0, 0);
    Keys(":g!/a/.,/bar/d\n");
    EXPECT_EQ(Status(), exmsg::kBadLineRange);
}

// A private type record (":lset") outlives no view that points at it: every way of closing its document
// leaves the views the shared record of its type before the record is freed, the views' last events
// included (ASan: no read of the freed record).
TEST_F(ViCoreTest, PrivateTypeRecordIsLeftBeforeItsDocumentCloses) {
    const std::string path = s_folder + "/closing.txt";
    // The ex line typed, its Enter given to the interpreter (the view it closes takes no key release).
    const auto ex = [&](const char* line) {
        return [this, line](CZukaView* view) {
            Keys(line);
            view->ViProcessKey('\n', 1, 0, nullptr);
        };
    };
    const std::vector<std::function<void(CZukaView*)>> closes = {
        ex(":q"), ex(":q!"), ex(":wq"), ex(":x"),
        // The File menu's close and the frame's own close.
        [](CZukaView*) { Command(kIdFileClose); },
        [](CZukaView* view) { view->GetParentFrame()->SendMessage(WM_CLOSE, 0, 0); },
        // A script's close reaches the view as this message.
        [](CZukaView* view) { view->SendMessage(UM_CLOSEDOCUMENT, 0, 0); },
        // Every window closes, the start document's too, whose changes the question is told not to keep.
        [&](CZukaView* view) {
            CScriptedHooks hooks;
            for (int i = 0; i < 8; ++i) hooks.AnswerMessageBox(IDNO);
            ex(":Q")(view);
            Pump();
        },
    };
    int n = 0;
    for (const auto& close : closes) {
        WriteFile(path, "text\n");
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        ASSERT_NE(doc, nullptr);
        Pump();
        m_view = FocusView();
        ASSERT_EQ(m_view->GetDocument(), doc);
        Keys(":lset ts=4\n");
        ASSERT_TRUE(doc->m_bOwnsTypeProp) << n;
        close(m_view);
        Pump();
        EXPECT_EQ(theApp.FindDocument(path.c_str()), nullptr) << "close " << n;
        ++n;
    }
    EXPECT_EQ(theApp.FindDocument(s_path.c_str()), nullptr) << ":Q leaves no document open";
    ASSERT_NE(theApp.OpenDocumentFile(s_path.c_str()), nullptr);
    Pump();
    m_view = FocusView();
    ASSERT_NE(m_view, nullptr);
}

// Generated ex commands whose ranges, destinations and put lines end anywhere, the last line included,
// each followed by the vi commands that act on the cursor's line ("dd", "x", "p" and "ix" with Escape):
// the text ends as Vim's, and no line but the last ever lacks its line end. Left out are the commands
// whose cursor follows a rule of zuka's own (":s" ends at its last replacement, ":>" and ":<" on the
// range's first line, ":j" at the join, ":m" into its own place keeps the cursor and a copy or move into
// its own range is refused, a global delete goes
// to the start of its line, which differs from the first non-blank only on an indented text), "x" on an
// empty line (zuka empties the register there, Vim keeps it) and an emptied text.
TEST_F(ViCoreTest, ExCommandsEndingAnywhereLeaveViOnARealLine) {
    if (!s_vim) GTEST_SKIP() << "vim is not installed";
    static constexpr const char* kTexts[] = {
        "one\ntwo x\nthree\nfour x\nfive\n",
        "a\nb\nc\n",
        "  p x\nq\n  r\n\ts x\n",
        "alpha beta\ngamma\n",
    };
    const char* env = std::getenv("ZUKA_VI_ORACLE_SEED");
    const unsigned seed = env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 23u;
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto lines = [&] {
        const std::string text = Text();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    // A line number as an address: the number, "$" for the last line, "." for the cursor's.
    const auto address = [&](int line, int count) {
        if (line == count && pick(2) == 0) return std::string("$");
        if (line == m_view->m_cursor.line + 1 && pick(3) == 0) return std::string(".");
        return std::to_string(line);
    };
    const auto lineEndsHeld = [&](const std::string& what) {
        CZukaDoc* doc = m_view->GetDocument();
        for (int i = 0; i + 1 < doc->m_lines.GetLineCount(); ++i) {
            const std::string_view line = doc->m_lines.GetLineText(i);
            if (line.empty() || line.back() != '\n') {
                ADD_FAILURE() << what << ": line " << i + 1 << " has no line end in [" << Text() << "]";
                return false;
            }
        }
        return true;
    };
    for (int run = 0; run < 40 && !HasFailure(); ++run) {
        const std::string text = kTexts[pick(4)];
        const bool indented = text.find_first_of(" \t") == 0;
        Load(text, 0, 0);
        std::vector<std::string> commands;
        std::string shown;
        for (int round = 0; round < 3 && !HasFailure(); ++round) {
            const int count = lines();
            if (count < 1) break;
            const int first = 1 + pick(count);
            // The range ends on the last line half of the time.
            const int last = pick(2) ? count : first + pick(count - first + 1);
            const std::string range =
                first == last && pick(2) ? address(first, count) : address(first, count) + "," + address(last, count);
            // A copy's destination inside its own range is refused (Vim copies there).
            const auto copyTarget = [&] {
                int d = pick(count + 1);
                while (d >= first && d < last) d = pick(count + 1);
                return address(d, count);
            };
            std::string ex;
            switch (pick(indented ? 6 : 8)) {
                case 0: ex = range + "d"; break;
                case 1: ex = range + "t" + (pick(3) ? copyTarget() : address(count, count)); break;
                case 2: ex = range + "co" + copyTarget(); break;
                case 3: {
                    // Not into the range nor next to it: those keep or refuse.
                    std::vector<int> targets;
                    for (int d = 0; d <= count; ++d)
                        if (d < first - 1 || d > last) targets.push_back(d);
                    if (targets.empty()) {
                        ex = range + "d";
                        break;
                    }
                    const int d = targets[static_cast<std::size_t>(pick(static_cast<int>(targets.size())))];
                    ex = range + "m" + (d == 0 ? "0" : address(d, count));
                    break;
                }
                case 4: ex = range + "y"; break;
                // A put of an empty register does nothing (Vim's goes to the line first).
                case 5:
                    ex = theApp.m_settings.yankText[0].empty() ? range + "y" : address(1 + pick(count), count) + "pu";
                    break;
                case 6: ex = std::string(pick(2) ? "g" : "v") + "/x/" + (pick(2) ? "d" : "t$"); break;
                default: ex = std::string("g/") + "aeiou"[pick(5)] + "/m0"; break;
            }
            std::vector<std::string> step = {":" + ex + "\n", "dd", "x", "p", "ix\x1b"};
            for (const std::string& c : step) {
                // The text emptied: the run ends (zuka keeps no line end where Vim keeps its last).
                if (Text().empty()) break;
                if (c == "x" && m_view->GetDisplayLineLengthNoEol(m_view->m_cursor.line) == 0) continue;
                Keys(c);
                commands.push_back(c);
                std::string caret;
                MakeCaretNotation(caret, c);
                shown += caret + " | ";
                if (!lineEndsHeld("seed " + std::to_string(seed) + " run " + std::to_string(run) + ": " + shown)) break;
            }
        }
        if (HasFailure()) break;
        const vioracle::VimResult vim = vioracle::RunVim(s_folder, text, 0, 0, commands);
        ASSERT_TRUE(vim.ran) << vim.error;
        EXPECT_EQ(Text(), vim.text) << "seed " << seed << " run " << run << ": " << shown << "on [" << text << "]";
        EXPECT_EQ(m_view->m_cursor.line, vim.line) << "seed " << seed << " run " << run << ": " << shown;
        EXPECT_EQ(m_view->m_cursor.offset, vim.offset) << "seed " << seed << " run " << run << ": " << shown;
        if (!HasFailure()) continue;
        // The first command after which the two differ, for the report.
        for (std::size_t n = 1; n <= commands.size(); ++n) {
            Load(text, 0, 0);
            for (std::size_t k = 0; k < n; ++k) Keys(commands[k]);
            const std::vector<std::string> prefix(commands.begin(), commands.begin() + static_cast<long>(n));
            const vioracle::VimResult v = vioracle::RunVim(s_folder, text, 0, 0, prefix);
            if (v.text != Text() || v.line != m_view->m_cursor.line || v.offset != m_view->m_cursor.offset) {
                std::string caret;
                MakeCaretNotation(caret, commands[n - 1]);
                ADD_FAILURE() << "first difference at command " << n << " '" << caret << "': zuka ("
                              << m_view->m_cursor.line << "," << m_view->m_cursor.offset << ") [" << Text() << "] vim ("
                              << v.line << "," << v.offset << ") [" << v.text << "]";
                break;
            }
        }
    }
}

// ---- Rows of the options, the arguments and the empty last row -----------------------------------------

// viOptions 0x10000: h, j, k, l and Space extend a selection, other keys leave it; without it the
// selection goes.
TEST_F(ViCoreTest, VimSelectionOptionExtendsAndKeepsTheSelection) {
    for (const bool vim : {true, false}) {
        theApp.m_pOptions->viOptions = vim ? (kViOptionAvailable | 0x10000) : kViOptionAvailable;
        Load("abcdef ghi\n", 0, 0);
        const DisplayPos a{0, 0}, b{0, 2};
        m_view->SelectRange(&a, &b, false);
        Keys("l");
        EXPECT_EQ(m_view->HasSelection(), vim) << vim;
        if (vim) {
            EXPECT_EQ(m_view->m_selEndOffset, 3);
        }
        Keys("j");
        EXPECT_EQ(m_view->HasSelection(), vim) << "j with " << vim;
        EXPECT_EQ(Text(), "abcdef ghi\n");
    }
}

// viOptions 0x20000: c, C, s, S and cc select the text they change; the first typed character replaces
// it. "." deletes as without the option.
TEST_F(ViCoreTest, SelectChangeOptionSelectsWhatChangeWouldDelete) {
    theApp.m_pOptions->viOptions = kViOptionAvailable | 0x20000;
    struct {
        const char* keys;
        int selStart, selEnd;
    } const rows[] = {{"cw", 0, 3}, {"C", 0, 11}, {"2s", 0, 2}, {"cc", 0, 11}, {"S", 0, 11}};
    for (const auto& row : rows) {
        Load("abc def ghi\n", 0, 0);
        Keys(row.keys);
        EXPECT_EQ(Text(), "abc def ghi\n") << row.keys << ": nothing deleted yet";
        ASSERT_TRUE(m_view->HasSelection()) << row.keys;
        EXPECT_EQ(m_view->m_selStartOffset, row.selStart) << row.keys;
        EXPECT_EQ(m_view->m_selEndOffset, row.selEnd) << row.keys;
        EXPECT_TRUE(m_view->m_bChangeSelected) << row.keys;
        Keys("X\x1b");
        EXPECT_EQ(Text().substr(0, 1), "X") << row.keys;
    }
    Load("abc def ghi\n", 0, 0);
    Keys("cwX\x1bw.");
    EXPECT_EQ(Text(), "X X ghi\n") << "the replay deletes";
}

// r with Tab (as a tab, or blanks to the next tab stop where Tab types blanks), with Enter and the
// indentation, and with Enter and noAutoIndent; r with a committed double-byte character.
TEST_F(ViCoreTest, ReplaceTakesTabEnterNoAutoIndentAndDoubleByteCharacters) {
    const std::vector<KeyRow> rows = {
        {"abcd\n", 0, 1, "r\t", "a\tcd\n", 0, 1, nullptr},
        {"abcd\n", 0, 1, "2r\t", "a\t\td\n", 0, 2, nullptr},
    };
    RunRows(rows);
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    type->option |= kTypeOptSoftTabs;
    Load("abcd\n", 0, 1);
    Keys("r\t");
    EXPECT_EQ(Text(), "a       cd\n") << "blanks up to the tab stop from column 1";
    Load("abcd\n", 0, 1);
    Keys("2r\t");
    EXPECT_EQ(Text(), "a               d\n") << "and one more tab width per count";
    type->option &= ~kTypeOptSoftTabs;
    type->option |= kTypeOptAutoIndent;
    Load("  abcd\n", 0, 3);
    Keys("r\n");
    EXPECT_EQ(Text(), "  a\n  cd\n") << "the new line's indentation";
    Load("  abcd\n", 0, 3);
    m_view->ViProcessKey('r', 1, 0, nullptr);
    m_view->ViProcessKey(10, 1, 1, nullptr);
    EXPECT_EQ(Text(), "  a\ncd\n") << "noAutoIndent: none";
    type->option &= ~kTypeOptAutoIndent;
    // あ typed through the input method as the replacement (reopened for the argument: viOptions 0x4000,
    // the method was open).
    theApp.m_pOptions->viOptions |= 0x4000;
    theApp.m_state |= kViStateImeWasOpen;
    Load("abcd\n", 0, 1);
    Keys("r");
    Commit(m_view, "あ");
    theApp.m_pOptions->viOptions &= ~0x4000u;
    EXPECT_EQ(Text(), "a\x82\xa0" "cd\n");
    EXPECT_TRUE(theApp.m_state & kViStateCommandMode);
}

// The empty row behind a final line end: no command there changes another line's text, and the line
// list keeps a line.
TEST_F(ViCoreTest, CommandsOnTheEmptyLastRowLeaveTheOtherLines) {
    const char* rule = "Vim has no such row";
    const std::vector<KeyRow> rows = {
        // The row goes with the line break before it; "b" keeps its text.
        {"a\nb\n", 2, 0, "dd", "a\nb", 1, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "ccx\x1b", "a\nb\nx", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "yy", "a\nb\n", 2, 0, "\n", rule},
        {"a\nb\n", 2, 0, "D", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "x", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "J", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "~", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, ">>", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "dj", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "dG", "a\nb\n", 2, 0, nullptr, rule},
        {"a\nb\n", 2, 0, "d}", "a\nb\n", 2, 0, nullptr, rule},
        // Up to the line above: that line is changed, its line end stays.
        {"a\nb\n", 2, 0, "ckx\x1b", "a\nx\n", 1, 0, nullptr, rule},
        {"", 0, 0, "dd", "", 0, 0, nullptr, rule},
        {"", 0, 0, "x", "", 0, 0, nullptr, rule},
        {"", 0, 0, "J", "", 0, 0, nullptr, rule},
    };
    RunRows(rows);
    // p there: the line goes in at the row, the lines above keep their text.
    Load("a\nb\n", 0, 0);
    Keys("yyG");
    m_view->m_cursor = DisplayPos{2, 0};
    Keys("p");
    EXPECT_EQ(Text().substr(0, 4), "a\nb\n");
    EXPECT_NE(Text().find("a\n", 4), std::string::npos);
    EXPECT_GE(m_view->GetDocument()->m_lines.GetLineCount(), 1);
}

// "1p puts the type's first short text, "0P the tenth.
TEST_F(ViCoreTest, ShortTextsAsRegistersOneToZero) {
    CTypeProp* type = m_view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const auto saved = type->shortText;
    type->shortText[0] = "SHORT";
    type->shortText[9] = "TENTH";
    Load("ab\n", 0, 0);
    Keys("\"1p");
    EXPECT_EQ(Text(), "aSHORTb\n");
    Keys("\"0P");
    EXPECT_EQ(Text(), "aSHORTENTHTb\n") << "0 is the tenth";
    type->shortText = saved;
}

// The second ":" over a stream selection puts its line range behind the first.
TEST_F(ViCoreTest, SecondColonOverASelectionGivesItsLineRange) {
    struct {
        DisplayPos a, b;
        const char* line;
    } const rows[] = {{{2, 0}, {4, 1}, ":3,5"}, {{2, 0}, {5, 0}, ":3,5"}, {{1, 1}, {1, 2}, ":2"}};
    for (const auto& row : rows) {
        Load("1\n2\n3\n4\n5\n6\n7\n", 0, 0);
        m_view->SelectRange(&row.a, &row.b, false);
        Keys("::");
        std::string line;
        theApp.GetCmdLine(line);
        EXPECT_EQ(line, row.line);
        Keys("\x1b");
        theApp.m_state &= ~kViStateCmdLineOpen;
        theApp.m_viPendingOperator[0] = theApp.m_viPendingOperator[1] = 0;
    }
}

// ZZ with viOptions 0x40 saves everything and exits; a save that fails keeps the program running and
// the document modified.
TEST_F(ViCoreTest, ZZWithAFailingSaveKeepsRunning) {
    theApp.m_pOptions->viOptions |= 0x40;
    Load("abc\n", 0, 0);
    Keys("x");
    CZukaDoc* doc = m_view->GetDocument();
    ASSERT_TRUE(doc->IsModified());
    const std::string path = doc->GetPathName();
    doc->SetPathName((TestFolder("vi-core") + "/no-such-folder/zz.txt").c_str(), FALSE);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        Keys("ZZ");
        Pump();
        EXPECT_FALSE(boxes.texts.empty()) << "the failed save is reported";
    }
    ASSERT_NE(Frame(), nullptr);
    EXPECT_NE(ActiveView(), nullptr);
    EXPECT_TRUE(doc->IsModified());
    doc->SetPathName(path.c_str(), FALSE);
    theApp.m_pOptions->viOptions &= ~0x40u;
}

// StartViInsert's fourth case: the document's on-save directive inserts as an "@" register does, once
// and up to an Escape that does not follow Ctrl+V.
TEST_F(ViCoreTest, OnSaveDirectiveInsertsOnceUpToItsEscape) {
    Load("abc\n", 0, 0);
    CZukaDoc* doc = m_view->GetDocument();
    doc->m_saveNotes.m_bOnSaveRunning = true;
    m_view->ExecuteViKeys("3ix\x16\x1by\x1bl");
    doc->m_saveNotes.m_bOnSaveRunning = false;
    EXPECT_EQ(Text(), "x\x16\x1by" "abc\n");
    EXPECT_EQ(m_view->m_cursor.offset, 4) << "behind the Escape, one left, then l";
    EXPECT_TRUE(theApp.m_state & kViStateCommandMode);
}
