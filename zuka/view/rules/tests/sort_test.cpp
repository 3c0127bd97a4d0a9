// Line sorting, reversing and the block sort through the real view of the running application, judged
// by the outside tools on the same lines: `LC_ALL=C sort -s` (and -r, and a key from a byte column),
// `tac`, and a python3 reference whose blocks start at `grep -n`'s matches. Each change is undone to
// the original bytes and redone.
#include <QAbstractButton>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/dialog.h"
#include "zkfind/zkfind.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/rules/block_sort_dialog.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"

using namespace apptest;

namespace {

// Pieces the generated lines are made of: kanji, hiragana, katakana, half-width katakana (0xA1-0xDF,
// between the two lead-byte ranges), ASCII, tabs and blanks, and texts that are prefixes of others.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = {
        "\x8a\xbf\x8e\x9a",  // 漢字
        "\x82\xa9\x82\xc8",  // かな
        "\x83\x4a\x83\x69",  // カナ
        "\xb6\xc5",          // ｶﾅ
        "\xe0\x40",          // 蠅 (lead byte 0xE0)
        "\x88\x9f",          // 亜
        "abc", "ab", "a", "B", "z", "0", "9", "\t", " ", "  ", "-", "~", "@",
    };
    return pieces;
}

// Lines of 0 to 5 pieces; many share their first pieces so that keys tie and prefix one another.
std::vector<std::string> GenerateLines(std::mt19937& rng, int count) {
    const std::vector<std::string>& pieces = Pieces();
    std::uniform_int_distribution<int> length(0, 5), piece(0, static_cast<int>(pieces.size()) - 1), coin(0, 3);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        if (!lines.empty() && coin(rng) == 0) line = lines[static_cast<std::size_t>(rng() % lines.size())];
        for (int n = length(rng); n > 0; --n) line += pieces[static_cast<std::size_t>(piece(rng))];
        lines.push_back(line);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& eol, bool finalEol) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalEol) text += eol;
    }
    return text;
}

std::vector<std::string> SplitLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The lines after a shell pipeline over them, written with LF ends.
std::vector<std::string> Oracle(const std::string& folder, const std::vector<std::string>& lines,
                                const std::string& pipeline) {
    const std::string in = folder + "/oracle-in.txt";
    WriteFile(in, Join(lines, "\n", true));
    const ProcessResult r = RunProcess({"sh", "-c", pipeline + " < " + Quote(in)}, EnvironmentWithout({}));
    EXPECT_EQ(r.status, 0) << pipeline << "\n" << r.output;
    return SplitLf(r.output);
}

// The block sort in python3: blocks start at the lines grep -n reports, lines above the first stay,
// the blocks ordered stably by their first line's bytes.
std::vector<std::string> BlockOracle(const std::string& folder, const std::vector<std::string>& lines,
                                     const std::string& pattern, bool descending) {
    const std::string in = folder + "/block-in.txt", script = folder + "/block.py";
    WriteFile(in, Join(lines, "\n", true));
    WriteFile(script,
              "import sys\n"
              "lines = open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]\n"
              "starts = [int(x.split(b':')[0]) - 1 for x in sys.stdin.buffer.read().split(b'\\n') if x]\n"
              "if len(starts) < 2:\n"
              "    out = lines\n"
              "else:\n"
              "    blocks = [lines[s:e] for s, e in zip(starts, starts[1:] + [len(lines)])]\n"
              "    blocks.sort(key=lambda b: b[0], reverse=sys.argv[2] == '1')\n"
              "    out = lines[:starts[0]] + [l for b in blocks for l in b]\n"
              "sys.stdout.buffer.write(b''.join(l + b'\\n' for l in out))\n");
    const std::string pipeline = "LC_ALL=C grep -n -a -e " + Quote(pattern) + " " + Quote(in) + " | python3 " +
                                 Quote(script) + " " + Quote(in) + (descending ? " 1" : " 0");
    const ProcessResult r = RunProcess({"sh", "-c", pipeline}, EnvironmentWithout({}));
    EXPECT_EQ(r.status, 0) << r.output;
    return SplitLf(r.output);
}

// The document's bytes, every line with its stored line end.
std::string DocBytes(CZukaView* view) {
    std::string out;
    view->GetDocument()->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

// The texts of lines first..last without their line ends, and whether each has one.
std::vector<std::string> LineTexts(CZukaView* view, int first, int last, bool* allEnded = nullptr) {
    const CLineList& lines = view->GetDocument()->m_lines;
    std::vector<std::string> out;
    if (allEnded) *allEnded = true;
    for (int i = first; i <= last; ++i) {
        const std::string_view t = lines.GetLineText(i);
        const int n = LengthWithoutNewline(t.data(), static_cast<int>(t.size()));
        if (allEnded && n == static_cast<int>(t.size())) *allEnded = false;
        out.emplace_back(t.substr(0, static_cast<std::size_t>(n)));
    }
    return out;
}

void ClickButton(CDialog* dlg, int id) {
    ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}

class SortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("view-sort");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override { ASSERT_TRUE(s_started); }
    void TearDown() override {
        for (CZukaDoc* doc : m_opened) {
            doc->m_file.m_protect = 0;
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        Pump();
    }

    CZukaView* Open(const std::string& name, const std::string& bytes) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, bytes);
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        m_opened.push_back(doc);
        Pump();
        CZukaView* view = FocusView();
        if (view && view->m_pTypeProp) view->m_pTypeProp->option &= ~kTypeOptLayout;
        return view;
    }

    // One undo gives the original bytes back, one redo the changed ones.
    static void ExpectUndoRedo(CZukaView* view, const std::string& before, const std::string& after) {
        ASSERT_TRUE(view->Undo());
        EXPECT_EQ(DocBytes(view), before);
        ASSERT_TRUE(view->Redo());
        EXPECT_EQ(DocBytes(view), after);
    }

    static void SelectLines(CZukaView* view, int first, int endLine, int endOffset) {
        DisplayPos a{first, 0}, b{endLine, endOffset};
        view->SelectRange(&a, &b, false);
    }
    static void SelectBox(CZukaView* view, int line1, int column1, int line2, int column2) {
        view->ClearSelection();
        view->m_bBoxSelection = 1;
        view->m_selStartLine = line1;
        view->m_selStartColumn = column1;
        view->m_selStartOffset = column1;
        view->m_selEndLine = line2;
        view->m_selEndColumn = column2;
        view->m_selEndOffset = column2;
        view->m_state |= kViewSelection;
    }

    std::vector<CZukaDoc*> m_opened;
    static inline std::string s_folder;
    static inline bool s_started = false;
};

// ---- The sorts and the reverse against the outside tools ----------------------------------------------

struct Shape {
    const char* name;
    const char* eol;
    bool finalEol;
};
constexpr Shape kShapes[] = {
    {"lf-final", "\n", true},
    {"lf-open", "\n", false},
    {"crlf-final", "\r\n", true},
    {"crlf-open", "\r\n", false},
};

struct Operation {
    const char* name;
    const char* pipeline;  // the oracle over the lines; empty for the block sort
    std::function<void(CZukaView*, int last)> run;
};

TEST_F(SortTest, WholeDocumentAgreesWithSortTacAndPythonAndUndoesToTheOriginalBytes) {
    std::mt19937 rng(20261216);
    // 漢 or ab; no trail byte of the pieces is a lead byte of 漢 or an "a", so grep's bytes agree.
    const char* blockPattern = "(\x8a\xbf|ab)";
    const std::vector<Operation> operations = {
        {"ascending", "LC_ALL=C sort -s", [](CZukaView* v, int last) { v->SortLines(false, 0, last, 0); }},
        {"descending", "LC_ALL=C sort -s -r", [](CZukaView* v, int last) { v->SortLines(true, 0, last, 0); }},
        // The key from byte 3 on: a field separator absent from the text keeps the line one field.
        {"column 3", "LC_ALL=C sort -s -t \"$(printf '\\001')\" -k1.4",
         [](CZukaView* v, int last) { v->SortLines(false, 0, last, 3); }},
        {"column 2 descending", "LC_ALL=C sort -s -r -t \"$(printf '\\001')\" -k1.3",
         [](CZukaView* v, int last) { v->SortLines(true, 0, last, 2); }},
        {"reverse", "tac", [](CZukaView* v, int last) { v->ReverseLines(0, last); }},
        {"block", "", [&](CZukaView* v, int last) { EXPECT_TRUE(v->BlockSort(blockPattern, FIND_REGEX, false, 0, last)); }},
        {"block descending", "",
         [&](CZukaView* v, int last) { EXPECT_TRUE(v->BlockSort(blockPattern, FIND_REGEX, true, 0, last)); }},
    };
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    for (const Shape& shape : kShapes) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(shape.name) + " " + op.name);
            const std::vector<std::string> lines = GenerateLines(rng, 120);
            const std::string before = Join(lines, shape.eol, shape.finalEol);
            CZukaView* view = Open(std::string("gen-") + shape.name + ".txt", before);
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(DocBytes(view), before);
            const int n = static_cast<int>(lines.size());
            op.run(view, n - 1);
            const std::vector<std::string> expected =
                *op.pipeline ? Oracle(s_folder, lines, op.pipeline)
                             : BlockOracle(s_folder, lines, "\x8a\xbf\\|ab", std::string(op.name) == "block descending");
            ASSERT_NE(expected, lines) << "the generated lines must need reordering";
            bool ended = false;
            EXPECT_EQ(LineTexts(view, 0, n - 1, &ended), expected);
            // Every moved line keeps a line end of the document's kind; the text then ends with an
            // empty line, also when the file had no final line end.
            EXPECT_TRUE(ended);
            const CLineList& list = view->GetDocument()->m_lines;
            ASSERT_EQ(list.GetLineCount(), n + 1);
            EXPECT_TRUE(list.GetLineText(n).empty());
            const std::string after = DocBytes(view);
            EXPECT_EQ(after.size(), before.size() + (shape.finalEol ? 0 : std::string(shape.eol).size()));
            EXPECT_EQ(std::count(after.begin(), after.end(), '\r'),
                      static_cast<std::ptrdiff_t>(std::string(shape.eol) == "\r\n" ? n : 0));
            EXPECT_TRUE(view->GetDocument()->IsModified());
            ExpectUndoRedo(view, before, after);
            EXPECT_TRUE(boxes.texts.empty());
            TearDown();
            m_opened.clear();
        }
    }
}

// A range inside the document moves only its own lines; the ex commands give the same as the tools.
TEST_F(SortTest, ExSortsWithAColumnAndExReverseAgreeOnARange) {
    std::mt19937 rng(7);
    struct Case {
        const char* command;  // run over lines 11..70 (1-based)
        const char* pipeline;
    };
    const Case cases[] = {
        {"11,70sort", "LC_ALL=C sort -s"},
        {"11,70rsort", "LC_ALL=C sort -s -r"},
        {"11,70sort 3", "LC_ALL=C sort -s -t \"$(printf '\\001')\" -k1.3"},
        {"11,70rsort 5", "LC_ALL=C sort -s -r -t \"$(printf '\\001')\" -k1.5"},
        {"11,70reverse", "tac"},
    };
    theApp.m_pOptions->viOptions = kViOptionAvailable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<std::string> lines = GenerateLines(rng, 80);
        const std::string before = Join(lines, "\n", true);
        CZukaView* view = Open("ex.txt", before);
        ASSERT_NE(view, nullptr);
        ExExit exit = ExExit::kSuccess;
        int result = 0;
        view->ExecuteExCommand(c.command, &result, &exit);
        EXPECT_EQ(exit, ExExit::kSuccess);
        const std::vector<std::string> middle(lines.begin() + 10, lines.begin() + 70);
        std::vector<std::string> expected(lines.begin(), lines.begin() + 10);
        for (const std::string& l : Oracle(s_folder, middle, c.pipeline)) expected.push_back(l);
        expected.insert(expected.end(), lines.begin() + 70, lines.end());
        EXPECT_EQ(LineTexts(view, 0, 79), expected);
        ExpectUndoRedo(view, before, DocBytes(view));
        TearDown();
        m_opened.clear();
    }
}

TEST_F(SortTest, ExBlockSortsAgreeWithThePythonReference) {
    std::mt19937 rng(11);
    for (const bool descending : {false, true}) {
        std::vector<std::string> lines = GenerateLines(rng, 60);
        const std::string before = Join(lines, "\n", false);
        CZukaView* view = Open("exblock.txt", before);
        ASSERT_NE(view, nullptr);
        ExExit exit = ExExit::kSuccess;
        int result = 0;
        view->ExecuteExCommand(descending ? "%brsort ^a" : "%bsort ^a", &result, &exit);
        EXPECT_EQ(exit, ExExit::kSuccess);
        EXPECT_EQ(LineTexts(view, 0, 59), BlockOracle(s_folder, lines, "^a", descending));
        ExpectUndoRedo(view, before, DocBytes(view));
        TearDown();
        m_opened.clear();
    }
}

// ---- The key's rules ----------------------------------------------------------------------------------

TEST_F(SortTest, KeysAreWholeUnsignedTextsWithoutTheLineEnd) {
    struct Case {
        const char* name;
        std::string text;  // LF lines with a final line end
        int keyOffset;
        std::string sorted;
    };
    const Case cases[] = {
        // A line that is a prefix of another sorts before it, whatever byte follows in the longer one.
        {"prefix before tab", "a\tb\na\n", 0, "a\na\tb\n"},
        {"prefix before blank", "a b\na\n", 0, "a\na b\n"},
        // A NUL is a byte like the others: the key goes on after it.
        {"nul inside", std::string("x\0b\nx\0a\n", 8), 0, std::string("x\0a\nx\0b\n", 8)},
        // Unsigned bytes: half-width katakana between the two lead-byte ranges, ASCII before both.
        {"byte ranges", "\xe0\x40\n\xb1\n\x88\x9f\nz\n", 0, "z\n\x88\x9f\n\xb1\n\xe0\x40\n"},
        // Lines shorter than the offset have the empty key and come first, in their order.
        {"short lines", "zzz1\nb\nyyy0\na\n", 3, "b\na\nyyy0\nzzz1\n"},
        // Equal keys keep their order.
        {"stable", "q1 k\nq2 k\nq0 a\nq3 k\n", 2, "q0 a\nq1 k\nq2 k\nq3 k\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open("keys.txt", c.text);
        ASSERT_NE(view, nullptr);
        const int n = view->GetDocument()->m_lines.GetLineCount() - 1;
        view->SortLines(false, 0, n - 1, c.keyOffset);
        EXPECT_EQ(DocBytes(view), c.sorted);
        TearDown();
        m_opened.clear();
    }
}

// ---- The commands over a selection --------------------------------------------------------------------

TEST_F(SortTest, CommandsTakeTheSelectionsLinesAndTheBoxColumn) {
    const std::string text = "d3\nc4\nb1\na2\nz0\n";
    struct Case {
        const char* name;
        UINT command;
        bool box;
        int first, endLine, endOffset;  // stream: first line to (endLine, endOffset); box: corners' lines
        int boxColumn;
        std::string expected;
    };
    const Case cases[] = {
        {"ascending, end at a line start", CZukaView::kIdSortAscending, false, 0, 3, 0, 0, "b1\nc4\nd3\na2\nz0\n"},
        {"descending, end inside a line", CZukaView::kIdSortDescending, false, 2, 4, 1, 0, "d3\nc4\nz0\nb1\na2\n"},
        {"ascending by the box's column", CZukaView::kIdSortAscending, true, 0, 4, 0, 1, "z0\nb1\na2\nd3\nc4\n"},
        {"descending by the box's column", CZukaView::kIdSortDescending, true, 4, 1, 0, 1, "d3\nc4\na2\nb1\nz0\n"},
        {"reverse, stream", CZukaView::kIdReverseLines, false, 1, 4, 0, 0, "d3\na2\nb1\nc4\nz0\n"},
        // A box reverses its own lines, as the sorts take them.
        {"reverse, box", CZukaView::kIdReverseLines, true, 3, 1, 0, 1, "d3\na2\nb1\nc4\nz0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open("commands.txt", text);
        ASSERT_NE(view, nullptr);
        if (c.box)
            SelectBox(view, c.first, c.boxColumn, c.endLine, c.boxColumn + 1);
        else
            SelectLines(view, c.first, c.endLine, c.endOffset);
        EXPECT_TRUE(view->HasMultiLineSelection());
        Command(c.command);
        EXPECT_EQ(DocBytes(view), c.expected);
        ExpectUndoRedo(view, text, c.expected);
        TearDown();
        m_opened.clear();
    }
}

TEST_F(SortTest, HasMultiLineSelectionAndTheCommandsState) {
    CZukaView* view = Open("state.txt", "a\nb\nc\n");
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* name;
        std::function<void()> select;
        bool multi;
    } cases[] = {
        {"none", [&] { view->ClearSelection(); }, false},
        {"within a line", [&] { SelectLines(view, 0, 0, 1); }, false},
        {"to the next line's start", [&] { SelectLines(view, 0, 1, 0); }, false},
        {"into the next line", [&] { SelectLines(view, 0, 1, 1); }, true},
        {"box on one line", [&] { SelectBox(view, 1, 0, 1, 1); }, false},
        {"box over two lines", [&] { SelectBox(view, 2, 0, 1, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        EXPECT_EQ(view->HasMultiLineSelection(), c.multi);
        for (UINT id : {CZukaView::kIdSortAscending, CZukaView::kIdSortDescending, CZukaView::kIdReverseLines,
                        CZukaView::kIdBlockSort}) {
            struct Probe : CCmdUI {
                bool enabled = false;
                void Enable(BOOL on) override { enabled = on != 0; }
            } ui;
            ui.m_nID = id;
            view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
            EXPECT_EQ(ui.enabled, c.multi) << id;
        }
        // Disabled or not, a command with one line selected changes nothing.
        const std::string before = DocBytes(view);
        if (!c.multi) Command(CZukaView::kIdSortDescending);
        EXPECT_EQ(DocBytes(view), before);
    }
}

// ---- The last line ------------------------------------------------------------------------------------

TEST_F(SortTest, TheLastLineIsNeverGluedToTheNext) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(CZukaView*)> run;
        std::string expected;
    };
    const Case cases[] = {
        // The empty row after a final line end stays out of the range (the range names it).
        {"sort past the final line end", "b\na\n", [](CZukaView* v) { v->SortLines(false, 0, 2, 0); }, "a\nb\n"},
        {"reverse past the final line end", "b\na\n", [](CZukaView* v) { v->ReverseLines(0, 2); }, "a\nb\n"},
        {"block past the final line end", "b\nx\na\nx\n",
         [](CZukaView* v) { v->BlockSort("[ab]", FIND_REGEX, false, 0, 4); }, "a\nx\nb\nx\n"},
        // A last line with text gets its line end first: one undo step with the sort.
        {"sort, open last line", "b\na", [](CZukaView* v) { v->SortLines(false, 0, 1, 0); }, "a\nb\n"},
        {"reverse, open last line", "b\na", [](CZukaView* v) { v->ReverseLines(0, 1); }, "a\nb\n"},
        {"block, open last line", "b\nx\na", [](CZukaView* v) { v->BlockSort("[ab]", FIND_REGEX, false, 0, 2); },
         "a\nb\nx\n"},
        {"crlf, open last line", "b\r\na", [](CZukaView* v) { v->SortLines(false, 0, 1, 0); }, "a\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open("last.txt", c.text);
        ASSERT_NE(view, nullptr);
        c.run(view);
        EXPECT_EQ(DocBytes(view), c.expected);
        ExpectUndoRedo(view, c.text, c.expected);
        TearDown();
        m_opened.clear();
    }
}

TEST_F(SortTest, BlockSortEdgesAndItsBadPattern) {
    const std::string text = "head\n#2 two\nb\n#1 one\na\n";
    struct Case {
        const char* name;
        const char* pattern;
        int flags;
        bool compiles;
        std::string expected;
        bool message;
    };
    const Case cases[] = {
        {"lines above the first block stay", "#", 0, true, "head\n#1 one\na\n#2 two\nb\n", false},
        {"one matching line changes nothing", "#1", 0, true, text, false},
        {"no matching line changes nothing", "none", 0, true, text, false},
        {"a bad expression gives its message", "[ab", FIND_REGEX, false, text, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open("block.txt", text);
        ASSERT_NE(view, nullptr);
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_EQ(view->BlockSort(c.pattern, c.flags, false, 0, 4), c.compiles);
        EXPECT_EQ(DocBytes(view), c.expected);
        EXPECT_EQ(!boxes.texts.empty(), c.message);
        if (c.expected == text) EXPECT_FALSE(view->GetDocument()->m_undo.CanUndo());
        TearDown();
        m_opened.clear();
    }
}

// ---- The dialog ---------------------------------------------------------------------------------------

TEST_F(SortTest, BlockSortDialogTakesPatternRegexAndOrderByControlNumbers) {
    const std::string text = "top\n* b\n1\n* c\n2\n* a\n3\n";
    CZukaView* view = Open("dialog.txt", text);
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions |= 0x40;
    SelectLines(view, 0, 6, 1);
    bool regexShown = false, ascendingShown = false, shot = false;
    WhenModal([&](CDialog* dlg) {
        regexShown = dlg->IsDlgButtonChecked(kBlockSortRegexCheck) == BST_CHECKED;
        ascendingShown = dlg->IsDlgButtonChecked(kBlockSortAscendingRadio) == BST_CHECKED;
        dlg->SetDlgItemText(kBlockSortPatternEdit, "^\\*");
        ClickButton(dlg, kBlockSortDescendingRadio);
        shot = Shot("block_sort_dialog", dlg);
        ClickButton(dlg, IDOK);
    });
    Command(CZukaView::kIdBlockSort);
    EXPECT_TRUE(regexShown);
    EXPECT_TRUE(ascendingShown);
    EXPECT_TRUE(shot);
    EXPECT_EQ(DocBytes(view), "top\n* c\n2\n* b\n1\n* a\n3\n");
    EXPECT_FALSE(view->HasSelection());

    // The box left off: the pattern is plain text, and the option remembers the box.
    view->Undo();
    SelectLines(view, 0, 6, 1);
    WhenModal([&](CDialog* dlg) {
        ClickButton(dlg, kBlockSortRegexCheck);
        dlg->SetDlgItemText(kBlockSortPatternEdit, "* ");
        ClickButton(dlg, IDOK);
    });
    Command(CZukaView::kIdBlockSort);
    EXPECT_EQ(DocBytes(view), "top\n* a\n3\n* b\n1\n* c\n2\n");
    EXPECT_EQ(theApp.m_pOptions->findOptions & 0x40, 0u);

    // Cancel changes nothing.
    const std::string sorted = DocBytes(view);
    SelectLines(view, 0, 6, 1);
    WhenModal([&](CDialog* dlg) { ClickButton(dlg, IDCANCEL); });
    Command(CZukaView::kIdBlockSort);
    EXPECT_EQ(DocBytes(view), sorted);
}

}  // namespace
