// The view's number statistics, character-code dump, control codes and further commands through the
// real view of the running application. Outside programs judge where they can: a python3 program of
// the statistics rules, `iconv | xxd` for the dump.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input/input.h"
#include "platform/ui/window/ui_internal.h"
#include "zuka/app/app.h"
#include "zuka/app/frame/word_select_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/commands/code_dump_dialog.h"
#include "zuka/view/commands/control_code_dialog.h"
#include "zuka/view/commands/number_stats.h"
#include "zuka/view/commands/reserved_words.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Makes a string one word for the shell. Inside single quotes nothing is special but the quote
// itself, so each quote closes the string, adds an escaped one and opens it again: it's becomes
// 'it'\''s'. OracleDump needs this for the path it puts into an sh command line.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the stored text from the first byte up to a line number no document reaches, so the range
// covers the whole document whatever its length. The line ends come along, so tests can compare
// with the bytes they opened.
std::string DocBytes(CZukaView* view) {
    std::string out;
    view->GetDocument()->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

// Tells three states apart: "<not open>" when the clipboard could not be opened, an empty string
// when it holds no text, and otherwise the text up to its first NUL. The text is copied before the
// block is unlocked and the clipboard closed, because the pointer is good only until then.
std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "<not open>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        if (p) text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Replaces the whole content by one format; with empty bytes the clipboard is just left empty. The
// function returns void because the ASSERT macros leave it with a plain return. Such a return ends
// the helper and not the test that called it.
void PutClipboard(UINT format, const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    if (!bytes.empty()) SetClipboardData(format, GlobalFromBytes(bytes.data(), bytes.size()));
    CloseClipboard();
}

std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Presses the Qt button behind the control instead of ending the dialog directly, so the path from
// the button to the dialog's handler is tested as well. If the control is missing, the failure
// names its id and nothing is clicked.
void ClickButton(CDialog* dlg, int id) {
    ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}

// What an update-UI handler says of a command.
struct UpdateState : CCmdUI {
    // -1 means that the handler did not call the setter. A test that expects 0 therefore fails
    // when no handler answered at all, and does not mistake silence for "disabled".
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};
// Sends the update request through the view's command routing, with the id set in the state object
// as well as passed as an argument. The answer comes back in the overridden setters.
UpdateState AskUpdate(CZukaView* view, UINT id) {
    UpdateState state;
    state.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    return state;
}

class ViewCmdsTest : public ::testing::Test {
protected:
    // The application is started once for all tests of the suite. The result is kept in a static,
    // and SetUp asserts it before each test.
    static void SetUpTestSuite() {
        s_folder = TestFolder("view-cmds");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() {
        // The clipboard gives back the blocks it holds.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        StopApp();
    }

    // A fatal failure here makes gtest skip the test body, so no test touches a view of an
    // application that did not start.
    void SetUp() override { ASSERT_TRUE(s_started); }
    // Runs after each test, and several tests also call it themselves between the rounds of a
    // loop, so it has to work with no document open. The browse bit belongs to the application and
    // would make the next test's documents read-only. Comparisons are ended before the documents
    // close; ending one clears both partners, so the second document of a pair is skipped by the
    // check.
    void TearDown() override {
        ZukaApp().state &= ~kAppStateBrowse;
        for (CZukaDoc* doc : m_docs.Opened())
            if (doc->GetComparePartner()) doc->EndCompare();
        m_docs.CloseAll();
    }

    CZukaView* Open(const std::string& name, const std::string& bytes) { return m_docs.Open(s_folder, name, bytes); }

    // Builds a box selection by setting the view's fields, as no mouse is involved. Both corners
    // belong to the box: columns 0 to 1 take two characters. The column is also stored as the byte
    // offset, which is right only where the two are equal, as in the single-byte texts used here.
    // Any earlier selection is cleared first so that none of it is mixed in.
    static void SelectBox(CZukaView* view, int line1, int column1, int line2, int column2) {
        view->ClearSelection();
        view->m_bBoxSelection = 1;
        view->m_boxAnchorLine = view->m_selStartLine = line1;
        view->m_boxAnchorColumn = view->m_selStartColumn = view->m_selStartOffset = column1;
        view->m_boxLine = view->m_selEndLine = line2;
        view->m_boxColumn = view->m_selEndColumn = view->m_selEndOffset = column2;
        view->m_state |= kViewSelection;
    }

    TestDocuments m_docs;
    static inline std::string s_folder;
    static inline bool s_started = false;
};

// ---- Number statistics --------------------------------------------------------------------------------

TEST(ParseNumberInRange, OnlyDigitsAndThePointCount) {
    struct Case {
        const char* text;
        double value;
        // Separates "no number" from the number zero: the empty text gives 0 with found 0, while
        // "0" gives 0 with found 1.
        int found;
    };
    // Characters other than digits and points are skipped and do not end the number: "x1y2" reads
    // 12, "1,234" reads 1234 and "-5" reads 5. A second point does end it, so "1.2.3" reads 1.2. A
    // point alone is no number, since no digit was seen.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"12.34", 12.34, 1},
        {"12.", 12, 1},
        {".5", 0.5, 1},
        {"1.2.3", 1.2, 1},
        {"-5", 5, 1},
        {"+7", 7, 1},
        {"1,234", 1234, 1},
        {"1 2", 12, 1},
        {"x1y2", 12, 1},
        {".", 0, 0},
        {"0", 0, 1},
        {"\x82\x50\x82\x51", 0, 0},  // full-width digits are no digits
        // More decimals than a 32-bit power of ten holds: counted, so the value stays right.
        {"0.1234567891", 0.1234567891, 1},
        {"3.000000000001", 3.000000000001, 1},
        {"12345.678901234567", 12345.678901234567, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value the function does not return, so a case without a number also proves
        // that the flag was written.
        int found = -1;
        const std::string text = c.text;
        const double value = ParseNumberInRange(text.data(), text.data() + text.size(), &found);
        // The tolerance is relative to the expected value. Where 0 is expected it becomes 0 too,
        // and the result must be exact.
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-15);
        EXPECT_EQ(found, c.found);
        // The flag may be null when a caller wants the value alone; the value must not change
        // because of that.
        EXPECT_EQ(ParseNumberInRange(text.data(), text.data() + text.size(), nullptr), value);
    }
}

// The rules in python3: only digits and '.', a second '.' ends the number, the population standard
// deviation, "%g"; its output lines are the clipboard texts of sum, average, deviation (or "-" when
// nothing is written) and the differences inserted behind each line.
constexpr const char* kStatsReference = R"PY(
import math, sys
fields = open(sys.argv[1], 'rb').read().split(b'\n')[:-1]
def parse(b):
    value, point, dec, found = 0.0, False, 0, False
    for c in b:
        if 48 <= c <= 57:
            value = value * 10 + (c - 48); found = True
            if point: dec += 1
        elif c == 46:
            if point: break
            point = True
    return (value / 10.0 ** dec if dec else value), found
nums = [parse(f) for f in fields]
total = 0.0
for v, f in nums: total += v
print('%g' % total)
n = 0; s = 0.0; ss = 0.0
for v, f in nums:
    if f: n += 1; s += v; ss += v * v
print('%g' % (s / n) if n else '-')
print('%g' % math.sqrt(max(0.0, (ss - s * s / n) / n)) if n else '-')
prev = 0.0
for i, (v, f) in enumerate(nums):
    d = v - prev; prev = v
    print('' if i == 0 else ' %g' % d)
)PY";

// Each round builds random fields, gives them to the python program as a file and to the view as a
// column between bars, and then compares the results of the three statistics commands and of the
// difference command. The program and the view must see the same characters, so the fields are cut
// to the box width before either gets them.
TEST_F(ViewCmdsTest, StatisticsOverGeneratedColumnsAgreeWithPython) {
    // The seed is fixed, so a failing round comes back on the next run with the same library.
    std::mt19937 rng(20261216);
    const int kWidth = 22;
    // Draws one field. Of ten kinds, one is empty, one has no digits, two begin with a sign and
    // the other six begin with a digit. The later draws add commas, decimals and a unit.
    auto field = [&]() {
        std::uniform_int_distribution<int> kind(0, 9), digits(1, 7), decimals(1, 12), digit(0, 9);
        std::string f;
        switch (kind(rng)) {
        case 0: return std::string();                     // an empty field
        case 1: return std::string("  n/a ");             // letters and blanks only
        case 2: f = "-"; break;                           // a sign (skipped)
        case 3: f = "+"; break;
        default: break;
        }
        const int n = digits(rng);
        for (int i = 0; i < n; ++i) {
            f += static_cast<char>('0' + digit(rng));
            // A comma follows about one digit in ten but not the last one, so it stands inside the
            // number and must be skipped without splitting it.
            if (kind(rng) == 0 && i + 1 < n) f += ',';     // thousands commas
        }
        // Six fields in ten get a fraction of 1 to 12 decimals. Eleven and more lead to a power of
        // ten beyond 32 bits.
        if (kind(rng) < 6) {
            f += '.';
            for (int i = decimals(rng); i > 0; --i) f += static_cast<char>('0' + digit(rng));
        }
        if (kind(rng) == 1) f += "kg";
        return f;
    };
    // Answers any message box with OK, so that none stays open waiting for a user.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> fields;
        std::string text, fieldFile;
        // The rounds have 5, 12, 19 and 26 lines. In the first one the empty line, index 4, is
        // also the last line of the box.
        const int lines = 5 + round * 7;
        for (int i = 0; i < lines; ++i) {
            // An empty line among the others: the box reads nothing from it.
            const bool empty = i % 9 == 4;
            std::string f = empty ? std::string() : field();
            // A field can reach 29 characters: a sign, 7 digits with 6 commas, a point, 12
            // decimals and "kg". What passes 22 is cut here, before the field goes to either side.
            if (static_cast<int>(f.size()) > kWidth) f.resize(kWidth);
            fields.push_back(f);
            fieldFile += f + "\n";
            // "ab|" takes columns 0 to 2, so the field lies in columns 3 to 24. The padding keeps
            // the right bar in one column on all lines that are not empty. The 9.9 behind it is a
            // trap: a box that read too far to the right would change the sums.
            text += empty ? std::string("\n") : "ab|" + f + std::string(kWidth - f.size(), ' ') + "|9.9\n";
        }
        const std::string in = s_folder + "/fields.txt";
        WriteFile(in, fieldFile);
        const ProcessResult r =
            RunProcess({"python3", "-c", kStatsReference, in}, EnvironmentWithout({}));
        ASSERT_EQ(r.status, 0) << r.output;
        // Cuts the output into lines. The first three are sum, average and deviation; from index 3
        // on there is one difference for each field, where an empty output line means that nothing
        // is inserted.
        std::vector<std::string> expect;
        for (std::size_t start = 0; start < r.output.size();) {
            const std::size_t nl = r.output.find('\n', start);
            expect.push_back(r.output.substr(start, nl - start));
            start = nl + 1;
        }
        // Checked before the indexing below, which would otherwise run past the end if the program
        // printed less than expected.
        ASSERT_EQ(expect.size(), 3u + fields.size());

        CZukaView* view = Open("stats.txt", text);
        ASSERT_NE(view, nullptr);
        struct StatCommand {
            UINT id;
            const char* label;
            // Refers to a string in expect, so that vector must not change while the table is in
            // use.
            const std::string& expected;
        };
        const StatCommand commands[] = {
            {CZukaView::kIdSumNumbers, "\x8d\x87\x8c\x76\x81\x46" /* 合計： */, expect[0]},
            {CZukaView::kIdAverageNumbers, "\x95\xbd\x8b\xcf\x81\x46" /* 平均： */, expect[1]},
            {CZukaView::kIdStdDevNumbers, "\x95\x57\x8f\x80\x95\xce\x8d\xb7\x81\x46" /* 標準偏差： */, expect[2]},
        };
        for (const StatCommand& c : commands) {
            SCOPED_TRACE(c.label);
            // A marker text. When the box holds no number, finding it again proves that the
            // command left the clipboard alone.
            PutClipboard(CF_TEXT, "before");
            Frame()->m_lastStatusText.clear();
            // Set anew for each command, so no command depends on the selection the one before it
            // left behind.
            SelectBox(view, 0, 3, lines - 1, 3 + kWidth - 1);
            EXPECT_EQ(AskUpdate(view, c.id).enabled, 1);
            Command(c.id);
            // The program prints "-" for average and deviation when no field holds a digit. The
            // sum has no such case; it is then "0" and is still copied.
            if (c.expected == "-") {
                EXPECT_EQ(ClipboardText(), "before");
                continue;
            }
            EXPECT_EQ(ClipboardText(), c.expected);
            EXPECT_EQ(Frame()->m_lastStatusText, std::string(c.label) + " " + c.expected);
            EXPECT_TRUE(view->HasSelection() && view->m_bBoxSelection);  // the box stays
        }
        // Differences: behind each line right of the box, each its own undo step.
        SelectBox(view, 0, 3, lines - 1, 3 + kWidth - 1);
        Command(CZukaView::kIdInsertDifferences);
        EXPECT_FALSE(view->HasSelection());
        const CLineList& list = view->GetDocument()->m_lines;
        // The first line gets nothing, as it has no line before it. A field without a number
        // counts as 0 here, unlike in the average: after 10, a field "n/a" gives " -10" and a
        // following 20 gives " 20". On an empty line the difference is the whole line.
        for (int i = 0; i < lines; ++i) {
            SCOPED_TRACE(i);
            const std::string_view line = list.GetLineText(i);
            const std::string before = i % 9 == 4 ? std::string() : "ab|" + fields[i] + std::string(kWidth - fields[i].size(), ' ');
            const std::string after = i % 9 == 4 ? std::string() : "|9.9";
            // The stored line includes its line end, which is taken off before the comparison.
            EXPECT_EQ(std::string(line.substr(0, LengthWithoutNewline(line.data(), static_cast<int>(line.size())))),
                      before + expect[3 + i] + after);
        }
        // Undoes until the original text is back or nothing is left to undo. The first line got no
        // difference, so 12 lines need 11 steps; a count other than that means that steps were
        // merged or that an empty one was added.
        int undone = 0;
        while (DocBytes(view) != text && view->Undo()) ++undone;
        EXPECT_EQ(DocBytes(view), text);
        EXPECT_EQ(undone, lines - 1);
        // Closes the document now, because the next round writes and opens the same file name
        // again.
        TearDown();
    }
}

TEST_F(ViewCmdsTest, StatisticsEdgeCasesAndTheUpdateRule) {
    CZukaView* view = Open("edges.txt", "10\nx\n20\n123\n");
    ASSERT_NE(view, nullptr);
    view->ClearSelection();
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdSumNumbers).enabled, 0);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdInsertDifferences).enabled, 0);
    // An ordinary selection on one line. The statistics commands ask for a box, so having some
    // selection is not enough to enable them.
    DisplayPos a{0, 0}, b{0, 1};
    view->SelectRange(&a, &b, false);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdAverageNumbers).enabled, 0);  // a stream selection

    // The box covers "10", "x" and "20". The x adds nothing to the sum and does not count as a
    // number, so the average is 30 / 2 = 15. The deviation is the root of (500 - 900 / 2) / 2 =
    // 25, which is 5.
    SelectBox(view, 0, 0, 2, 1);
    Command(CZukaView::kIdSumNumbers);
    EXPECT_EQ(ClipboardText(), "30");
    Command(CZukaView::kIdAverageNumbers);
    EXPECT_EQ(ClipboardText(), "15");
    Command(CZukaView::kIdStdDevNumbers);
    EXPECT_EQ(ClipboardText(), "5");
    // The first two digits of 123 read 12.
    SelectBox(view, 3, 0, 3, 1);
    Command(CZukaView::kIdSumNumbers);
    EXPECT_EQ(ClipboardText(), "12");
    // With a single number the population formula gives 0; the sample formula would divide by
    // zero.
    Command(CZukaView::kIdStdDevNumbers);
    EXPECT_EQ(ClipboardText(), "0");
    // A clipboard held open elsewhere: the message, and the status bar untouched.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Cleared so that a text left by an earlier command is not taken for one written by the
    // failing command.
    Frame()->m_lastStatusText.clear();
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        Command(CZukaView::kIdSumNumbers);
        // Compares the whole list, so exactly one box with exactly this text must have appeared.
        EXPECT_EQ(boxes.texts, std::vector<std::string>({"OpenClipboard \x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"}));
    }
    CloseClipboard();
    EXPECT_EQ(Frame()->m_lastStatusText, "");
    SelectBox(view, 0, 0, 2, 1);
    Command(CZukaView::kIdInsertDifferences);
    EXPECT_EQ(DocBytes(view), "10\nx -10\n20 20\n123\n");
}

// ---- The metafile image ---------------------------------------------------------------------------------

TEST_F(ViewCmdsTest, MetafileImageIsWrittenWholeAndTaggedOrReportedWithoutTag) {
    CZukaView* view = Open("image-doc.txt", "one\ntwo\n");
    ASSERT_NE(view, nullptr);
    PutClipboard(CF_TEXT, "text only");
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdPasteMetafileImage).enabled, 0);
    // The length is given because the image has NUL bytes inside. Code that treated it as a C
    // string would stop after the first byte.
    const std::string image("\x01\x00\x00\x00 EMF\0bytes", 15);
    PutClipboard(CF_ENHMETAFILE, image);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdPasteMetafileImage).enabled, 1);

    struct Case {
        // The tag names the bare file when the picture is in the document's own folder and the
        // full path otherwise.
        std::string chosen;
        std::string tag;  // empty: the write fails
    };
    const Case cases[] = {
        {s_folder + "/pic.emf", "## img=\"pic.emf\""},
        {TestFolder("view-cmds-other") + "/pic2.emf", "## img=\"" + TestFolder("view-cmds-other") + "/pic2.emf\""},
        // Folders compare with case: another case is another folder.
        {TestFolder("VIEW-CMDS") + "/pic3.emf", "## img=\"" + TestFolder("VIEW-CMDS") + "/pic3.emf\""},
        {s_folder + "/no-such-folder/pic.emf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        view->m_cursor = DisplayPos{1, 1};
        const std::string before = DocBytes(view);
        // Installing empty hooks hands back those in force. One copy is kept to put back later,
        // and in the other only the file name prompt is replaced.
        UiHooks hooks = InstallUiHooks(UiHooks{});
        UiHooks saved = hooks;
        // Answers the file prompt without showing a dialog. It holds references to this round's
        // variables, so it must be taken out again before the round ends.
        hooks.fileNamePrompt = [&](HWND, FileNamePrompt& prompt) {
            prompt.fileName = c.chosen;
            prompt.chosen = {c.chosen};
            return true;
        };
        InstallUiHooks(hooks);
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        Command(CZukaView::kIdPasteMetafileImage);
        InstallUiHooks(saved);
        // When the write fails there is one message that names the path, and the document gets no
        // tag, as it would point to a picture that does not exist.
        if (c.tag.empty()) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find(c.chosen), std::string::npos);
            EXPECT_EQ(DocBytes(view), before);
            continue;
        }
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(ReadFile(c.chosen), image);
        EXPECT_EQ(std::string(view->GetDocument()->m_lines.GetLineText(1)), c.tag + "\n");
        EXPECT_EQ(view->m_cursor.line, 1);
        // The cursor ends behind the last character of the tag and before the line end.
        EXPECT_EQ(view->m_cursor.offset, static_cast<int>(c.tag.size()));
        ASSERT_TRUE(view->Undo());  // one group
        EXPECT_EQ(DocBytes(view), before);
    }
    // Without a document path there is no folder to compare with, so the full path is used.
    EXPECT_EQ(CZukaView::MetafileTagText("/a/b/c.emf", ""), "## img=\"/a/b/c.emf\"");

    // Another program's "image/x-emf" stands for the metafile too.
    auto* data = new QMimeData;
    data->setData("image/x-emf", QByteArray("XEMF", 4));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdPasteMetafileImage).enabled, 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_ENHMETAFILE);
    ASSERT_NE(h, nullptr);
    // The size comes from the block itself, as a metafile is binary and has no terminator to
    // search for.
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(h)), GlobalSize(h)), "XEMF");
    GlobalUnlock(h);
    CloseClipboard();
}

// ---- The character-code dump ------------------------------------------------------------------------------

// What `iconv -f CP932 -t code | xxd -p -c16` gives, in the dump's own shape.
std::string OracleDump(const std::string& folder, const std::string& sjis, const char* code) {
    const std::string in = folder + "/dump-in.txt";
    WriteFile(in, sjis);
    // The conversion runs in a shell because it needs a pipe and an input file. xxd prints two hex
    // digits for each byte and 16 bytes to a line.
    const ProcessResult r = RunProcess(
        {"sh", "-c", std::string("iconv -f CP932 -t ") + code + " < " + Quote(in) + " | xxd -p -c16"}, EnvironmentWithout({}));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string dump;
    // Turns a line such as "93fa" into "93 fa ". A line of 32 digits is a full row of 16 bytes and
    // gets a CR LF, even when it is the last one; a shorter last line gets none.
    for (std::size_t i = 0; i < r.output.size();) {
        const std::size_t nl = r.output.find('\n', i);
        const std::string line = r.output.substr(i, nl - i);
        for (std::size_t k = 0; k + 1 < line.size(); k += 2) dump += line.substr(k, 2) + " ";
        if (line.size() == 32) dump += "\r\n";
        i = nl + 1;
    }
    return dump;
}

TEST_F(ViewCmdsTest, DumpEqualsIconvAndXxdForEveryCodeChoice) {
    // 日本語のテキスト、ｶﾀｶﾅ and ASCII over CR LF lines, longer than 64 bytes.
    const std::string withKana =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\xb6\xc0\xb6\xc5 abc\r\n"
        "second \x8a\xbf\x8e\x9a line\r\nthird line with more text\r\n";
    // The same without half-width kana, which ISO-2022-JP cannot carry.
    const std::string plain =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41 abc\r\n"
        "second \x8a\xbf\x8e\x9a line\r\nthird line with more text\r\n";
    struct Code {
        int docCode;
        const char* iconv;
        const char* name;
    };
    const Code codes[] = {
        {kCharCodeSjis, "CP932", "SJIS"},     {kCharCodeEuc, "EUC-JP", "EUC"},
        {kCharCodeJis, "ISO-2022-JP", "JIS"}, {kCharCodeUtf16Le, "UTF-16LE", "Unicode"},
        {kCharCodeUtf8, "UTF-8", "UTF-8"},
    };
    // Type 0 follows the document's own code, 1 means SJIS and 2 means EUC. 7 stands for a value
    // outside the known ones, which falls back to SJIS.
    for (int dumpType : {0, 1, 2, 7}) {
        for (const Code& doc : codes) {
            const Code& used = dumpType == 0 ? doc : dumpType == 2 ? codes[1] : codes[0];
            // The text depends on the code the dump uses and not on the document's code. A JIS
            // document dumped as SJIS can therefore keep its half-width kana.
            const std::string& text = used.docCode == kCharCodeJis ? plain : withKana;
            SCOPED_TRACE(std::to_string(dumpType) + " " + doc.name);
            const CharCodeDump dump = MakeCharCodeDump(text, dumpType, doc.docCode);
            // Both texts are longer than 64 bytes and have plain ASCII at the cut, so exactly 64
            // bytes remain. The outside programs are given this cut text, since the dump covers no
            // more than that.
            ASSERT_EQ(dump.text, text.substr(0, 64));
            EXPECT_EQ(dump.dump, OracleDump(s_folder, dump.text, used.iconv));
            EXPECT_EQ(dump.label, std::string("\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81\x69") + used.name + "\x81\x6a\x81\x46");
        }
    }
}

TEST(CharCodeDump, TheCutFallsOnACharacterBoundary) {
    // 63 ASCII bytes then 漢: the 64th byte is a lead byte whose trail lies beyond the cut.
    const std::string lead = std::string(63, 'a') + "\x8a\xbf" + "z";
    // One byte less than the limit: half a character could not be converted, so its lead byte is
    // dropped too.
    EXPECT_EQ(MakeCharCodeDump(lead, 1, 0).text, std::string(63, 'a'));
    // 62 bytes then 漢: the character ends the 64 bytes whole.
    const std::string whole = std::string(62, 'a') + "\x8a\xbf" + "z";
    EXPECT_EQ(MakeCharCodeDump(whole, 1, 0).text, std::string(62, 'a') + "\x8a\xbf");
    // A trail byte that is '\' (表) at the end is no lead byte to drop.
    const std::string trail = std::string(62, 'a') + "\x95\x5c" + "zz";
    // The last byte alone does not tell whether it is a lead or a trail byte. The text has to be
    // read from its start, which shows 0x5c here as the second half of a pair.
    EXPECT_EQ(MakeCharCodeDump(trail, 1, 0).text.size(), 64u);
    EXPECT_EQ(MakeCharCodeDump("", 0, 0).dump, "");
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "41 ";
    // The row end is written as soon as 16 bytes are full, not when a 17th arrives, so a text of
    // exactly 16 bytes also ends with a CR LF.
    EXPECT_EQ(MakeCharCodeDump(std::string(16, 'A'), 1, 0).dump, sixteen + "\r\n");
    EXPECT_EQ(MakeCharCodeDump(std::string(17, 'A'), 1, 0).dump, sixteen + "\r\n41 ");
}

TEST_F(ViewCmdsTest, DumpDialogShowsTextDumpAndLabelThroughItsControls) {
    const std::string text = "\x93\xfa\x96\x7b\x8c\xea abc\r\nline two\r\n";  // 日本語 abc
    CZukaView* view = Open("dump.txt", text);
    ASSERT_NE(view, nullptr);
    view->ClearSelection();
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdCharCodeDump).enabled, 0);
    DisplayPos a{0, 0}, b{1, 4};
    view->SelectRange(&a, &b, false);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdCharCodeDump).enabled, 1);
    // Chooses EUC although the document is SJIS, so that the label and the bytes show the option
    // at work and not the document's code.
    theApp.m_pOptions->dumpCodeType = 2;
    std::string shownText, shownDump, shownLabel, caption;
    bool shot = false;
    // Must be set up before the command, because the command does not return until the dialog is
    // closed. The control texts are copied out here, while the dialog still exists.
    WhenModal([&](CDialog* dlg) {
        dlg->GetDlgItemText(kCodeDumpTextEdit, shownText);
        dlg->GetDlgItemText(kCodeDumpEdit, shownDump);
        dlg->GetDlgItemText(kCodeDumpLabel, shownLabel);
        shot = Shot("code_dump_dialog", dlg);
        ClickButton(dlg, IDOK);
    });
    Command(CZukaView::kIdCharCodeDump);
    // The options belong to the application and outlive this test, so the value is put back.
    theApp.m_pOptions->dumpCodeType = 0;
    // The stored line end goes with the text (the edit controls show a CR LF as one line break).
    const std::string selected = "\x93\xfa\x96\x7b\x8c\xea abc\r\nline";
    EXPECT_EQ(shownText, WithoutCr(selected));
    EXPECT_EQ(shownDump, WithoutCr(OracleDump(s_folder, selected, "EUC-JP")));
    EXPECT_EQ(shownLabel, "\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81\x69" "EUC\x81\x6a\x81\x46");
    EXPECT_TRUE(shot);
}

// ---- Control codes ------------------------------------------------------------------------------------

TEST_F(ViewCmdsTest, ControlCodeDialogListsThirtyOneCodesAndInsertsTheChosenOne) {
    CZukaView* view = Open("control.txt", "ab\n");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdInsertControlCode).enabled, 1);
    struct Run {
        // Index i stands for code i + 1, as the list begins at 0x01 and leaves out NUL.
        int choose;  // the list index, -1 none
        int button;
        std::string expect;
    };
    // The runs share one document, so each expected text includes what the earlier runs inserted.
    // Index 2 inserts 0x03; index 30 then puts 0x1f before it, because the cursor is set back to
    // offset 1 each time.
    const Run runs[] = {
        {2, IDOK, "a\x03" "b\n"},
        {30, IDOK, "a\x1f\x03" "b\n"},
        {-1, IDOK, "a\x1f\x03" "b\n"},  // OK without a choice inserts nothing (no NUL)
        {5, IDCANCEL, "a\x1f\x03" "b\n"},
    };
    bool first = true;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.choose);
        view->m_cursor = DisplayPos{0, 1};
        int count = 0;
        std::string last, edit;
        WhenModal([&](CDialog* dlg) {
            auto* list = static_cast<CListBox*>(dlg->GetDlgItem(kControlCodeList));
            count = list->GetCount();
            list->GetText(count - 1, last);
            if (run.choose >= 0) {
                list->SetCurSel(run.choose);
                // Setting the selection by code sends no notification in Windows, so the message a
                // user's click would cause is sent by hand. The edit field is read after it.
                dlg->SendMessage(WM_COMMAND, MAKELONG(kControlCodeList, LBN_SELCHANGE), 0);
                dlg->GetDlgItemText(kControlCodeEdit, edit);
            }
            if (first) {
                EXPECT_TRUE(Shot("control_code_dialog", dlg));
            }
            first = false;
            ClickButton(dlg, run.button);
        });
        Command(CZukaView::kIdInsertControlCode);
        EXPECT_EQ(count, 31);
        EXPECT_EQ(last, "0x1f\x81\x40" "Ctrl+_");  // 0x1f　Ctrl+_
        if (run.choose >= 0) {
            char entry[32];
            // The letter lies 64 above the code: index 2 gives 0x03 and Ctrl+C, index 30 gives
            // 0x1f and Ctrl+_.
            std::snprintf(entry, sizeof entry, "0x%02x\x81\x40" "Ctrl+%c", run.choose + 1, run.choose + 65);
            EXPECT_EQ(edit, entry);
        }
        EXPECT_EQ(DocBytes(view), run.expect);
    }
}

// ---- Further view commands -----------------------------------------------------------------------------

TEST(DiffBoundary, TablesOfNextAndPrevious) {
    const std::vector<CompareBlock> one = {{10, 10}};
    const std::vector<CompareBlock> two = {{0, 10}, {20, 10}};
    const std::vector<CompareBlock> adjacent = {{0, 10}, {10, 5}};
    struct Case {
        const std::vector<CompareBlock>* blocks;
        // n is the number of lines, so 30 makes 29 the last one. The table has n before from,
        // while the functions take them the other way round.
        int n, from, next, prev;
    };
    // With the block {10, 10}, going forward from 5 stops at 10, where the block starts, and from
    // 12 at 20, the first line behind it. From 25 no boundary is left, so the last line, 29, is
    // the target; from 29 it wraps to 0. Going back from 0 wraps to 29.
    const Case cases[] = {
        {&one, 30, 5, 10, 0},   {&one, 30, 12, 20, 10}, {&one, 30, 25, 29, 0}, {&one, 30, 20, 29, 0},
        {&one, 30, 29, 0, 0},   {&one, 30, 0, 10, 29},  {&one, 30, 10, 20, 0},
        {&two, 30, 20, 29, 10}, {&two, 30, 10, 20, 0},  {&two, 30, 5, 10, 0},  {&two, 30, 15, 20, 10},
        {&two, 30, 29, 0, 20},
        // A block that starts where the one before ends: no difference between them.
        {&adjacent, 20, 10, 15, 0}, {&adjacent, 20, 12, 15, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks->size()) + " blocks from " + std::to_string(c.from));
        EXPECT_EQ(CZukaView::NextDiffBoundary(*c.blocks, c.from, c.n), c.next);
        EXPECT_EQ(CZukaView::PrevDiffBoundary(*c.blocks, c.from, c.n), c.prev);
    }
}

TEST_F(ViewCmdsTest, ComparedDocumentsBoundariesPartnerAndTakingItsLines) {
    struct Shape {
        const char* name;
        std::string here, there;
        // In all three shapes the lines above this one are common, so it is also the first
        // boundary met when going down from the top.
        int line;  // a line of the difference
    };
    const Shape shapes[] = {
        {"middle", "a\nb\nX\nc\nd\n", "a\nb\nY\nZ\nc\nd\n", 2},
        {"end with line end", "a\nb\nc\nX\n", "a\nb\nc\nY\nZ\n", 3},
        {"end without line end", "a\nb\nc\nX", "a\nb\nc\nY\nZ", 3},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // The partner is opened first. The second document is then the active one, and the search
        // for the other view finds the first.
        CZukaView* there = Open("there.txt", s.there);
        CZukaView* here = Open("here.txt", s.here);
        ASSERT_TRUE(here && there);
        ASSERT_EQ(here->FindOtherDocumentView(), there);
        EXPECT_EQ(AskUpdate(here, CZukaView::kIdCompareDocuments).enabled, 1);
        EXPECT_EQ(AskUpdate(here, CZukaView::kIdNextDiffBoundary).enabled, 0);
        Command(CZukaView::kIdCompareDocuments);
        ASSERT_EQ(here->GetDocument()->GetComparePartner(), there->GetDocument());
        EXPECT_EQ(AskUpdate(here, CZukaView::kIdNextDiffBoundary).enabled, 1);

        // Next boundary from the top: the first line after the common run, the partner in step.
        here->GotoLine(0, 0, 0, false);
        Command(CZukaView::kIdNextDiffBoundary);
        EXPECT_EQ(here->m_cursor.line, s.line);
        // The line is mapped through the comparison and not copied, since the two documents can
        // differ in their number of lines.
        EXPECT_EQ(there->m_cursor.line, here->GetDocument()->GetPartnerLine(s.line));
        Command(CZukaView::kIdPrevDiffBoundary);
        EXPECT_EQ(here->m_cursor.line, 0);
        here->GotoLine(1, 0, 0, false);
        Command(CZukaView::kIdGoToPartnerLine);
        EXPECT_EQ(there->m_cursor.line, 1);
        EXPECT_EQ(ActiveView(), there);  // the partner's window is activated
        // The command above moved the activation to the partner. Commands are meant for the view
        // in front, so this one has to come back before the next command is sent.
        here->GetChildFrame()->MDIActivate();
        Pump();
        ASSERT_EQ(FocusView(), here);

        // Take the partner's lines: disabled on a common line, then undone to the original bytes.
        here->GotoLine(0, 0, 0, false);
        EXPECT_EQ(AskUpdate(here, CZukaView::kIdTakeFromPartner).enabled, 0);
        here->GotoLine(s.line, 0, 0, false);
        EXPECT_EQ(AskUpdate(here, CZukaView::kIdTakeFromPartner).enabled, 1);
        Command(CZukaView::kIdTakeFromPartnerAndCompare);
        // The shapes have a single difference, so taking its lines makes the whole text equal to
        // the partner's, including a last line without a line end.
        EXPECT_EQ(DocBytes(here), s.there);
        // The view keeps its own line counts. After lines were replaced they must match the
        // document again, and the cursor must lie on a line that exists.
        EXPECT_EQ(here->m_logicalLineCount, here->GetDocument()->m_lines.GetLineCount());
        EXPECT_LT(here->m_cursor.line, here->m_displayLineCount);
        // One undo brings back all the replaced lines, so deletion and insertion form one step.
        ASSERT_TRUE(here->Undo());
        EXPECT_EQ(DocBytes(here), s.here);
        ASSERT_TRUE(here->Redo());
        EXPECT_EQ(DocBytes(here), s.there);
        TearDown();
    }
}

// With four documents open the partner is the window that was active last before this one, however
// the focus came back to this one; 比較結果をクリア ends the comparison.
TEST_F(ViewCmdsTest, ThePartnerIsTheLastActiveOtherWindowAndClearingEndsTheComparison) {
    CZukaView* a = Open("four-a.txt", "a\nx\n");
    CZukaView* b = Open("four-b.txt", "b\nx\n");
    CZukaView* c = Open("four-c.txt", "c\nx\n");
    CZukaView* d = Open("four-d.txt", "d\nx\n");
    ASSERT_TRUE(a && b && c && d);
    // The message queue is emptied after each step, so that the activation is complete, and its
    // place in the order recorded, before the next window's turn.
    auto activate = [](CZukaView* view) {
        view->GetChildFrame()->MDIActivate();
        Pump();
        view->SetFocus();
        Pump();
    };
    activate(b);
    activate(a);
    activate(d);
    // The focus goes to the outline pane and back to the text of the same window.
    if (CWnd* pane = CWnd::FromHandle(theApp.GetOutlineBarWindow())) {
        // Moves the focus out of the text without activating another document, which must not
        // change who the partner is.
        pane->SetFocus();
        Pump();
    }
    d->SetFocus();
    Pump();
    ASSERT_EQ(ActiveView(), d);
    // The windows were activated in the order b, a, d, so a is the last one before d, although c
    // was opened after it.
    EXPECT_EQ(d->FindOtherDocumentView(), a);
    Command(CZukaView::kIdCompareDocuments);
    EXPECT_EQ(d->GetDocument()->GetComparePartner(), a->GetDocument());
    // b before c: the windows follow their activation, not the order they were opened in.
    activate(c);
    activate(b);
    EXPECT_EQ(b->FindOtherDocumentView(), c);

    activate(d);
    ASSERT_NE(d->GetDocument()->GetComparePartner(), nullptr);
    EXPECT_EQ(AskUpdate(d, CZukaView::kIdClearCompare).enabled, 1);
    Command(CZukaView::kIdClearCompare);
    EXPECT_EQ(d->GetDocument()->GetComparePartner(), nullptr);
    // Clearing from one side must end the comparison on the other side as well, or a would still
    // name d as its partner.
    EXPECT_EQ(a->GetDocument()->GetComparePartner(), nullptr);
    EXPECT_EQ(AskUpdate(d, CZukaView::kIdClearCompare).enabled, 0);
}

// The commands that take long on a large text show the wait cursor while they run.
TEST_F(ViewCmdsTest, SortAndAnalysisShowTheWaitCursor) {
    std::string text;
    // The numbers run down from 2000, so an ascending sort has to move the lines.
    for (int i = 2000; i > 0; --i) text += std::to_string(i) + ". line\n";
    struct Case {
        const char* name;
        UINT command;
    };
    const Case cases[] = {{"sort", CZukaView::kIdSortAscending}, {"analysis", CZukaView::kIdAnalyzeOutline}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open("wait.txt", text);
        ASSERT_NE(view, nullptr);
        Command(CZukaView::kIdSelectAll);
        // The counter keeps running for the whole program, so only its growth during the command
        // says anything. The cursor itself is gone again when the command returns.
        const unsigned before = WaitCursorsShown();
        Command(c.command);
        EXPECT_GT(WaitCursorsShown(), before);
        TearDown();
    }
}

TEST_F(ViewCmdsTest, JoinCountsFollowTheSelection) {
    struct Case {
        bool select;
        int first, endLine, endOffset;
        int cursorLine;
        int joined;  // lines that become one
    };
    const Case cases[] = {
        {true, 3, 5, 0, 0, 2},   // ends at the start of line 5: lines 3 and 4
        {true, 3, 5, 2, 0, 3},   // lines 3, 4 and 5
        {false, 0, 0, 0, 2, 2},  // the cursor line and the next
        {true, 3, 5, 0, -1, 2},  // selected upwards: the cursor at the start
    };
    const std::string text = "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.endLine));
        CZukaView* view = Open("join.txt", text);
        ASSERT_NE(view, nullptr);
        view->m_cursor = DisplayPos{std::max(0, c.cursorLine), 0};
        if (c.select) {
            DisplayPos a{c.first, 0}, b{c.endLine, c.endOffset};
            view->SelectRange(&a, &b, c.cursorLine < 0);
        }
        Command(CZukaView::kIdJoinLinesCommand);
        const int top = c.select ? c.first : c.cursorLine;
        const CLineList& lines = view->GetDocument()->m_lines;
        // Eight lines with a line end count as nine, because the empty line behind the last one is
        // included. Joining k lines removes k - 1: two lines leave 8, three leave 7.
        EXPECT_EQ(lines.GetLineCount(), 9 - (c.joined - 1));
        std::string joined(lines.GetLineText(top));
        // Looks for each line's text and not for one exact result, so the test does not depend on
        // what is put between joined lines. The check after the loop makes sure that the next line
        // was not drawn in.
        for (int k = 0; k < c.joined; ++k) {
            EXPECT_NE(joined.find("l" + std::to_string(top + k)), std::string::npos) << joined;
        }
        EXPECT_EQ(joined.find("l" + std::to_string(top + c.joined)), std::string::npos) << joined;
        TearDown();
    }
    {
        // In layout mode the selection's rows name logical lines: rows 1 and 2 lie in lines 0 and 1.
        CZukaView* view = Open("join-layout.txt", std::string(15, 'a') + "\nbb\ncc\n");
        ASSERT_NE(view, nullptr);
        view->m_pTypeProp->option |= kTypeOptLayout;
        view->m_pTypeProp->lineLength = 10;
        // The option and the line length were written straight into the settings, so the view has
        // to work out its rows again before row numbers mean anything.
        view->RecalcLayout();
        Pump();
        ASSERT_TRUE(view->IsLayoutMode());
        // At 10 columns the fifteen letters fill rows 0 and 1, and "bb" is row 2. Taken as line
        // numbers, rows 1 and 2 would join "bb" with "cc" instead, which the checks below exclude.
        DisplayPos a{1, 0}, b{2, 1};
        view->SelectRange(&a, &b, false);
        Command(CZukaView::kIdJoinLinesCommand);
        const CLineList& lines = view->GetDocument()->m_lines;
        EXPECT_EQ(lines.GetLineCount(), 3);
        const std::string joined(lines.GetLineText(0));
        EXPECT_EQ(joined.rfind(std::string(15, 'a'), 0), 0u) << joined;
        EXPECT_NE(joined.find("bb"), std::string::npos) << joined;
        EXPECT_EQ(joined.find("cc"), std::string::npos) << joined;
        // The layout option is switched off again so that later documents of this type do not open
        // wrapped.
        view->m_pTypeProp->option &= ~kTypeOptLayout;
        TearDown();
    }
    CZukaView* view = Open("join-box.txt", text);
    SelectBox(view, 0, 0, 2, 1);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdJoinLinesCommand).enabled, 0);
}

TEST_F(ViewCmdsTest, FontMinimumAndRestore) {
    CZukaView* view = Open("font.txt", "abc\n");
    ASSERT_TRUE(view && view->m_pTypeProp);
    const BYTE size = view->m_pTypeProp->fontHeightPnt;
    // At a size of 2 the command would change nothing, and the checks below would prove nothing.
    ASSERT_GT(size, 2);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdFontRestore).enabled, 0);
    Command(CZukaView::kIdFontMinimum);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, 2);
    EXPECT_EQ(view->m_savedFontHeight, size);
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdFontMinimum).enabled, 0);  // the saved size is never the minimum
    EXPECT_EQ(AskUpdate(view, CZukaView::kIdFontRestore).enabled, 1);
    Command(CZukaView::kIdFontRestore);
    EXPECT_EQ(view->m_pTypeProp->fontHeightPnt, size);
    // 0 means that no size is saved, which is also what disables the restore command at the start.
    EXPECT_EQ(view->m_savedFontHeight, 0);
}

TEST_F(ViewCmdsTest, JumpBackAlternatesBetweenTwoLinesAtTheirStart) {
    CZukaView* view = Open("jump.txt", "zero\none\ntwo\nthree\nfour\nfive\n");
    ASSERT_NE(view, nullptr);
    // Line -1 marks the position as unset. A jump then leaves the cursor where it is.
    view->GetDocument()->m_lines.SetMark(0, TextPos{-1, 0});
    view->m_cursor = DisplayPos{1, 2};
    Command(CZukaView::kIdJumpBack);
    EXPECT_EQ(view->m_cursor.line, 1);  // unset: nothing
    view->m_cursor = DisplayPos{4, 3};
    view->SetMark(0);
    view->GotoLine(1, 0, 2, false);
    Command(CZukaView::kIdJumpBack);
    EXPECT_EQ(view->m_cursor.line, 4);
    EXPECT_EQ(view->m_cursor.offset, 0);
    Command(CZukaView::kIdJumpBack);
    EXPECT_EQ(view->m_cursor.line, 1);
    EXPECT_EQ(view->m_cursor.offset, 0);
}

TEST(ReservedWords, PrefixStartsAndCollecting) {
    struct Case {
        std::string text;
        std::string prefix;
    };
    const Case cases[] = {
        {"  #inc", "#inc"},
        {"x\\beg", "\\beg"},
        {"a.b_c9", "b_c9"},
        {"   ", ""},
        {"", ""},
        {"##if", "#if"},  // one '#' only
        // ASCII letters and '\' as second bytes of double-byte characters end the prefix.
        {"\x83\x41" "bc", "bc"},      // アbc
        {"\x95\x5c" "abc", "abc"},    // 表abc
        {"\x8a\xbf#def", "#def"},     // 漢#def
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is a byte offset into the text: 2 for "a.b_c9" and 1 for "##if". When no word
        // stands before the cursor it equals the length, so the rest is empty.
        const int start = CZukaView::ReservedWordPrefixStart(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(c.text.substr(static_cast<std::size_t>(start)), c.prefix);
    }
    CResWordSet set;
    set.SetWords({"#include", "#if", "int", "Int", "include"});
    std::vector<std::string> words;
    CollectResWords(&set, "#inc", words);
    // The '#' takes part in the comparison: "#inc" does not find "include", and "in" below does
    // not find "#include".
    EXPECT_EQ(words, std::vector<std::string>({"#include"}));
    words.clear();
    CollectResWords(&set, "in", words);
    EXPECT_EQ(words, std::vector<std::string>({"int", "include"}));  // with case
    words.clear();
    CollectResWords(&set, "", words);
    EXPECT_EQ(words.size(), 5u);
    // A null set adds nothing. The list is not emptied either, so the five words from the call
    // before are still there; collecting appends, which lets several sets go into one list.
    CollectResWords(nullptr, "", words);
    EXPECT_EQ(words.size(), 5u);
}

TEST_F(ViewCmdsTest, ReservedWordCompletionReplacesThePrefixThroughTheRealView) {
    CZukaView* view = Open("words.txt", "x #inc\ny \n");
    ASSERT_TRUE(view && view->m_pTypeProp);
    auto set = std::make_unique<CResWordSet>();
    set->SetWords({"#include", "#if", "int"});
    theApp.m_pOptions->resWordSets.SetAt("vcwords", std::move(set));
    // The rules belong to the document type and not to this test, so they are kept and written
    // back at the end.
    std::vector<std::string> savedRules;
    view->m_pTypeProp->GetKeywordRuleTexts(savedRules);
    // A rule naming the set, and one naming no set (it gives no words).
    view->m_pTypeProp->SetKeywordRuleTexts({"keyword\tvcwords\t00000000\t0000", "keyword\tnosuchset\t00000000\t0000"});

    // One word for "#inc": it replaces the prefix, one undo step.
    view->m_cursor = DisplayPos{0, 6};
    Command(CZukaView::kIdInsertReservedWord);
    EXPECT_EQ(DocBytes(view), "x #include\ny \n");
    // The cursor moves behind the inserted word: "x #include" has 10 characters.
    EXPECT_EQ(view->m_cursor.offset, 10);
    ASSERT_TRUE(view->Undo());
    EXPECT_EQ(DocBytes(view), "x #inc\ny \n");

    // Nothing word-like before the cursor: every word is offered in the picker.
    struct Pick {
        int button;
        std::string expect;
    };
    // Cancel comes first and must leave the text alone, so the OK run starts from the same text.
    const Pick picks[] = {{IDCANCEL, "x #inc\ny \n"}, {IDOK, "x #inc\ny int\n"}};
    for (const Pick& p : picks) {
        view->m_cursor = DisplayPos{1, 2};
        int offered = -1;
        WhenModal([&](CDialog* dlg) {
            offered = static_cast<CListBox*>(dlg->GetDlgItem(kWordSelectList))->GetCount();
            // The word is typed into the edit field and not chosen in the list, so OK has to take
            // what the field contains.
            dlg->SetDlgItemText(kWordSelectEdit, "int");
            ClickButton(dlg, p.button);
        });
        Command(CZukaView::kIdInsertReservedWord);
        EXPECT_EQ(offered, 3);
        EXPECT_EQ(DocBytes(view), p.expect);
    }
    // The old rules go back before the set is removed, so that no rule names a set that is gone.
    view->m_pTypeProp->SetKeywordRuleTexts(savedRules);
    theApp.m_pOptions->resWordSets.RemoveKey("vcwords");
}

TEST_F(ViewCmdsTest, RedrawScrollToEndAndTheOutlineFocus) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
    CZukaView* view = Open("redraw.txt", text);
    ASSERT_NE(view, nullptr);
    // Drawing is switched off by hand. The redraw command has to switch it on again, or the view
    // would stay frozen.
    view->m_bNoRedraw = 1;
    Command(CZukaView::kIdRedraw);
    EXPECT_EQ(view->m_bNoRedraw, 0);
    // Accepts a status text made of a number and "sec.", such as "0.01 sec.". The value depends on
    // the machine, so only the form and the sign are checked. Seven characters and the NUL fill
    // the buffer exactly.
    auto secondsShown = [] {
        const std::string& s = Frame()->m_lastStatusText;
        double seconds = -1;
        char rest[8] = {};
        return std::sscanf(s.c_str(), "%lf %7s", &seconds, rest) == 2 && seconds >= 0 && std::string(rest) == "sec.";
    };
    view->m_cursor = DisplayPos{0, 0};
    Frame()->m_lastStatusText.clear();
    Command(CZukaView::kIdScrollToEndTiming);
    // Display lines count from 0, so the last one is the count minus 1.
    EXPECT_EQ(view->m_cursor.line, view->m_displayLineCount - 1);
    EXPECT_TRUE(secondsShown()) << Frame()->m_lastStatusText;
    Frame()->m_lastStatusText.clear();
    Command(CZukaView::kIdRedrawTiming);
    EXPECT_TRUE(secondsShown()) << Frame()->m_lastStatusText;
    // The focus in the view, not in the outline pane.
    EXPECT_FALSE(view->IsOutlineFocusView());
}

TEST_F(ViewCmdsTest, BrowseModeHoldsInEveryView) {
    CZukaView* a = Open("browse-a.txt", "a\n");
    CZukaView* b = Open("browse-b.txt", "b\n");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->CanEdit() && b->CanEdit());
    // The command goes to one view, but the state it switches belongs to the application. That is
    // why the other view must refuse edits too, and why the same command sent again frees both.
    Command(CZukaView::kIdBrowseMode);
    EXPECT_FALSE(a->CanEdit());
    EXPECT_FALSE(b->CanEdit());
    EXPECT_EQ(a->GetReadOnlyState(), 2);
    EXPECT_EQ(AskUpdate(b, CZukaView::kIdBrowseMode).checked, 1);
    EXPECT_EQ(AskUpdate(b, CZukaView::kIdInsertControlCode).enabled, 0);
    Command(CZukaView::kIdBrowseMode);
    EXPECT_TRUE(a->CanEdit() && b->CanEdit());
    EXPECT_EQ(AskUpdate(a, CZukaView::kIdBrowseMode).checked, 0);
}

TEST_F(ViewCmdsTest, ExternalHelpHandsTheFileAloneToTheDesktop) {
    CZukaView* view = Open("help.txt", "word here\nnext\n");
    ASSERT_NE(view, nullptr);
    std::vector<std::vector<std::string>> launched;
    // Takes the place of the real launcher: it records the arguments and reports success, so no
    // outside program is started.
    SetDesktopLauncher([&](const std::vector<std::string>& args) {
        launched.push_back(args);
        return true;
    });
    const std::string help = s_folder + "/manual; rm -rf x.chm";  // a name a shell would split
    WriteFile(help, "help");
    struct Case {
        std::string file;
        bool selectWord, twoLines;
        // With no help file set, or with one that does not exist, one message appears and nothing
        // is launched.
        int boxes;
        bool keywordStatus;
    };
    const Case cases[] = {
        {"", false, false, 1, false},
        {s_folder + "/missing.chm", false, false, 1, false},
        {help, true, false, 0, true},
        {help, true, true, 0, false},
        {help, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        theApp.m_pOptions->extHelpFile = c.file;
        view->ClearSelection();
        if (c.selectWord) {
            // Selects "word" on the first line, or continues to offset 4 on the second. A
            // selection across lines is no keyword, so the status bar must not show it, but the
            // file is opened all the same.
            DisplayPos a{0, 0}, b{c.twoLines ? 1 : 0, 4};
            view->SelectRange(&a, &b, false);
        }
        launched.clear();
        Frame()->m_lastStatusText.clear();
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        Command(CZukaView::kIdExternalHelp);
        EXPECT_EQ(static_cast<int>(boxes.texts.size()), c.boxes);
        if (c.boxes) {
            EXPECT_TRUE(launched.empty());
            continue;
        }
        ASSERT_EQ(launched.size(), 1u);
        // The path must arrive as one argument with its blanks and semicolon untouched, which
        // shows that no shell split it.
        EXPECT_EQ(launched[0], std::vector<std::string>({"xdg-open", help}));
        EXPECT_EQ(Frame()->m_lastStatusText.find("word") != std::string::npos, c.keywordStatus) << Frame()->m_lastStatusText;
    }
    theApp.m_pOptions->extHelpFile.clear();
    // The launcher writes into a local vector of this test, so it must be removed before the test
    // returns.
    SetDesktopLauncher(nullptr);
}

// The items of the popup menu open now, and the popup's top-left corner; the menu is closed.
struct ShownMenu {
    bool shown = false;
    QPoint at;
    int height = 0, screenBottom = 0;
    std::vector<UINT> ids;
    std::vector<QString> texts;
};
void WhenMenuShown(ShownMenu& shown) {
    // A popup runs its own event loop and holds up the code that opened it. The timer is therefore
    // set before the menu is asked for and fires inside that loop. It writes through a reference,
    // so the caller's object must live until the timer has run.
    QTimer::singleShot(0, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup the object stays as it was, with shown false.
        if (!menu) return;
        shown.shown = true;
        shown.at = menu->pos();
        shown.height = menu->height();
        // QRect gives the last row inside the rectangle as its bottom, so 1 is added to get the
        // edge below it.
        shown.screenBottom = menu->screen()->availableGeometry().bottom() + 1;
        for (QAction* action : menu->actions()) shown.texts.push_back(action->text());
        // Ends the popup's loop, so that the call that opened the menu can return.
        menu->close();
    });
}

TEST_F(ViewCmdsTest, ContextMenuFromDefinitionTwoOrTheFallbackAndNoneWithCtrl) {
    std::vector<MenuItemEntry> items;
    ASSERT_TRUE(BuildDefinedContextMenu(items));
    std::vector<UINT> ids;
    for (const MenuItemEntry& item : items) ids.push_back(item.id);
    // Definition 2 begins 57635, 32901, 57634 and ends ... 33154, 32783.
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ(ids[0], 57635u);
    EXPECT_EQ(ids[1], 32901u);
    EXPECT_EQ(ids.back(), 32783u);
    const std::vector<MenuItemEntry>& fallback = FallbackContextMenu();
    ASSERT_EQ(fallback.size(), 16u);
    EXPECT_EQ(fallback.front().id, 57635u);
    EXPECT_EQ(fallback[8].submenu.size(), 16u);  // 文字変換
    // The text has the access key after '&' and the shortcut after a tab, both inside the one
    // string.
    EXPECT_EQ(fallback[9].submenu[0].text, "\x91\x53\x8a\x70\x8b\xf3\x94\x92(&S)\tF11");
    EXPECT_EQ(fallback[10].submenu.size(), 10u);
    EXPECT_EQ(fallback.back().id, 32791u);

    CZukaView* view = Open("menu.txt", "abc\n");
    ASSERT_NE(view, nullptr);
    // From the keyboard: 5 pixels right and down from the client's corner.
    ShownMenu shown;
    WhenMenuShown(shown);
    // A position of -1, -1 is how Windows marks a context menu asked for by the keyboard, so the
    // view has to choose the place itself.
    view->SendMessage(WM_CONTEXTMENU, 0, MAKELONG(0xFFFF, 0xFFFF));
    ASSERT_TRUE(shown.shown);
    POINT corner{0, 0};
    view->ClientToScreen(&corner);
    EXPECT_EQ(shown.at.x(), corner.x + 5);
    // Lower down than the screen allows, the menu is moved up to fit.
    if (corner.y + 5 + shown.height <= shown.screenBottom) {
        EXPECT_EQ(shown.at.y(), corner.y + 5);
    } else {
        EXPECT_EQ(shown.at.y() + shown.height, shown.screenBottom);
    }
    EXPECT_EQ(shown.texts.size(), items.size());
    // With Ctrl held there is no menu.
    ui_internal::NoteKey(VK_CONTROL, true);
    ShownMenu none;
    WhenMenuShown(none);
    view->SendMessage(WM_CONTEXTMENU, 0, MAKELONG(0xFFFF, 0xFFFF));
    // The key state is kept outside this test. If it were not released, later commands would run
    // as if Ctrl were held.
    ui_internal::NoteKey(VK_CONTROL, false);
    // With no menu there was no inner loop, so the timer is still waiting. It has to run now,
    // while its target exists and before the result is read.
    Pump();
    EXPECT_FALSE(none.shown);
}

TEST_F(ViewCmdsTest, ClosingTheMainPaneHandsItToTheOtherPane) {
    CZukaView* view = Open("split.txt", "one\ntwo\n");
    ASSERT_NE(view, nullptr);
    CChildSplitterWnd* splitter = view->GetSplitter();
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(splitter->SplitRow(40));
    Pump();
    auto* upper = dynamic_cast<CZukaView*>(splitter->GetPane(0, 0));
    auto* lower = dynamic_cast<CZukaView*>(splitter->GetPane(1, 0));
    ASSERT_TRUE(upper && lower);
    // Makes the upper pane the main one explicitly, so that removing row 0 is sure to remove the
    // main pane.
    splitter->m_pMainPane = upper;
    splitter->DeleteRow(0);
    Pump();
    // The field must name the remaining pane, as the one it pointed to went with its row. The
    // accessor is checked too, so that both give the same answer.
    EXPECT_EQ(splitter->m_pMainPane, lower);
    EXPECT_EQ(splitter->GetMainPane(), lower);
}

}  // namespace
