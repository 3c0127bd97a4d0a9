// The view, its document window and splitter, driven in a real main frame under the offscreen
// platform: editability, the title, splitting, geometry, scroll targets, painting and its screenshots.
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/ui/paint/dc.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/paint/colour_scan.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

class ViewTest : public ViewHarness {};

std::string Lines(int count, const char* stem = "line") {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(stem) + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(ViewTest, OpensInADocumentWindowWithOnePaneAndPaints) {
    CZukaDoc* doc = Open("abc\r\ndef\r\n");
    ASSERT_NE(doc, nullptr);
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(view->m_displayLineCount, 3);
    EXPECT_GT(view->m_linesPerPage, 3);
    EXPECT_EQ(view->m_bFirstPaint, 0) << "the first paint ran";
    const QImage shot = Shot(view);
    EXPECT_FALSE(shot.isNull());
}

}  // namespace

namespace {

// Editing permission: browse mode, the protection option with a write-protected document, and the
// rest of a file still being read.
TEST_F(ViewTest, CanEditFollowsBrowseModeProtectionAndTheDelayedRead) {
    CZukaDoc* doc = Open("abc\r\n");
    CZukaView* view = ActiveView();
    struct Case {
        DWORD appState;
        DWORD editOptions;
        std::uint8_t protect;
        std::uint8_t delay;
        bool canEdit;
        int readOnlyState;
    } cases[] = {
        {0, 0, 0, kDelayNone, true, 0},
        {kAppStateBrowse, 0, 0, kDelayNone, false, 2},
        {0, 0, kProtectNotWritable, kDelayNone, true, 1},       // editable, only not saved under its name
        {0, kEditOptionReadOnlyNoEdit, kProtectNotWritable, kDelayNone, false, 1},
        {0, kEditOptionReadOnlyNoEdit, kProtectReadOnlyRequest, kDelayNone, false, 1},
        {0, kEditOptionReadOnlyNoEdit, 0, kDelayNone, true, 0},
        {0, 0, 0, kDelayWaiting, false, 0},
        {0, 0, 0, kDelayReading, false, 0},
    };
    const DWORD savedState = ZukaApp().state;
    for (const Case& c : cases) {
        ZukaApp().state = savedState | c.appState;
        options.editOptions = c.editOptions;
        doc->m_file.m_protect = c.protect;
        doc->m_delayState = c.delay;
        EXPECT_EQ(view->CanEdit(), c.canEdit) << c.appState << " " << c.editOptions << " " << int(c.protect) << " "
                                              << int(c.delay);
        EXPECT_EQ(view->GetReadOnlyState(), c.readOnlyState);
    }
    ZukaApp().state = savedState;
    doc->m_delayState = kDelayNone;
    doc->m_file.m_protect = 0;
}

TEST_F(ViewTest, TitleShowsPathModifiedMarkCodeAndWindowNumber) {
    CZukaDoc* doc = Open("abc\r\n", "Default", "title.txt");
    CChildFrame* frame = ActiveFrame();
    struct Case {
        DWORD appOptions;
        bool modified;
        std::uint8_t code;
        const char* title;  // the document title before the frame composes
        int window;
        std::string expected;
    } cases[] = {
        {0, false, kCharCodeSjis, "title.txt", 0, "title.txt"},
        {0, true, kCharCodeSjis, "title.txt", 0, "title.txt *"},
        {0, true, kCharCodeSjis, "title.txt *", 0, "title.txt *"},  // never doubled
        {kAppOptionCodeInTitle, false, kCharCodeSjis, "title.txt", 0, "title.txt (SJIS)"},
        {kAppOptionCodeInTitle, false, kCharCodeEuc, "title.txt", 0, "title.txt (EUC)"},
        {kAppOptionCodeInTitle, false, kCharCodeJis, "title.txt", 0, "title.txt (JIS)"},
        {kAppOptionCodeInTitle, false, kCharCodeUtf16Le, "title.txt", 0, "title.txt (Unicode)"},
        {kAppOptionCodeInTitle, false, kCharCodeUtf8, "title.txt", 2, "title.txt (UTF-8):2"},
        {kAppOptionCodeInTitle, false, kCharCodeAuto, "title.txt", 0, "title.txt"},  // no code of a file
        {kAppOptionPathInTitle, false, kCharCodeSjis, "title.txt", 0, folder + "/title.txt"},
    };
    for (const Case& c : cases) {
        options.appOptions = c.appOptions;
        doc->SetModifiedFlag(c.modified);
        doc->SetTitle(c.title);
        doc->m_file.m_charCode = c.code;
        frame->m_nWindow = c.window;
        EXPECT_EQ(frame->ComposeTitle(), c.expected);
        frame->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(frame->GetWindowText(), c.expected);
    }
    frame->m_nWindow = 0;
    doc->SetModifiedFlag(false);
}

TEST_F(ViewTest, SetModifiedMarksTheTitleOnceAndCountsTheChange) {
    CZukaDoc* doc = Open("abc\r\n", "Default", "mark.txt");
    CZukaView* view = ActiveView();
    const std::uint32_t count = doc->m_changeCount;
    view->SetModified(true);
    view->SetModified(true);
    EXPECT_EQ(doc->GetTitle(), "mark.txt *");
    EXPECT_TRUE(doc->IsModified());
    view->SetModified(false);
    EXPECT_EQ(doc->GetTitle(), "mark.txt");
    EXPECT_EQ(doc->m_changeCount, count + 3);
    doc->SetTitle("x");
    view->SetModified(true);
    EXPECT_EQ(doc->GetTitle(), "x *");
    // Edits of a document already modified leave its state alone, but the window's title still
    // follows what changed meanwhile (here the character code it names).
    CChildFrame* frame = view->GetChildFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowText(), frame->ComposeTitle());
    const DWORD appOptions = options.appOptions;
    options.appOptions |= kAppOptionCodeInTitle;
    frame->OnUpdateFrameTitle(TRUE);
    const std::string before = frame->GetWindowText();
    const std::uint8_t code = doc->m_file.m_charCode;
    doc->m_file.m_charCode = code == kCharCodeEuc ? kCharCodeUtf8 : kCharCodeEuc;
    view->SetModified(true);
    EXPECT_NE(frame->GetWindowText(), before);
    EXPECT_EQ(frame->GetWindowText(), frame->ComposeTitle());
    EXPECT_EQ(doc->GetTitle(), "x *");
    doc->m_file.m_charCode = code;
    options.appOptions = appOptions;
    view->SetModified(false);
    EXPECT_EQ(frame->GetWindowText(), frame->ComposeTitle());
}

// The grid: the ruler strip and the rows under it.
TEST_F(ViewTest, RulerStripShiftsRowsAndYToRowSeesIt) {
    Open(Lines(10));
    CZukaView* view = ActiveView();
    CTypeProp* type = view->m_pTypeProp;
    type->option |= kTypeOptRuler;
    const int strip = view->PointsToPixels(type->fontHeightPnt);
    EXPECT_EQ(view->LineToY(view->m_topLine), strip + 1);
    EXPECT_EQ(view->YToRow(strip + 1), 0);
    EXPECT_EQ(view->YToRow(strip - 1), -1) << "inside the ruler";
    type->option &= ~kTypeOptRuler;
    EXPECT_EQ(view->LineToY(view->m_topLine), 0);
    EXPECT_EQ(view->YToRow(0), 0);
    EXPECT_EQ(view->XToColumn(view->ColumnToX(7)), 7);
}

TEST_F(ViewTest, ColumnsOverDoubleByteCharactersAndTabs) {
    // "a漢\tb": 漢 on columns 1-2, the tab from 3 to 8.
    Open("a\x8a\xbf\tb\r\n");
    CZukaView* view = ActiveView();
    view->m_pTypeProp->tabStop = 8;
    struct Case {
        int column;
        int offset;
        int snapped;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 3, 3}, {5, 3, 3}, {8, 4, 8}, {9, 5, 9}, {40, 5, 9}};
    for (const Case& c : cases) {
        int column = c.column;
        EXPECT_EQ(view->ColumnToOffset(0, column), c.offset) << c.column;
        EXPECT_EQ(column, c.snapped) << c.column;
    }
    EXPECT_EQ(view->OffsetToColumn(0, 4), 8);
    EXPECT_EQ(view->GetDisplayLineWidth(0), 9);
    EXPECT_EQ(view->GetDisplayLineLengthNoEol(0), 5);
    EXPECT_EQ(view->GetDisplayLineLength(0), 7);
    // Readers outside the document get an empty text, never a read past a line.
    int length = -1;
    EXPECT_NE(view->GetDisplayLineTextLen(99, length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(view->GetCharAt(0, 99), 0);
}

TEST_F(ViewTest, ScrollBarIsScaledWhenTheLinesOutnumberTheScreensPixels) {
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    Open(Lines(screen + 500, "l"));
    CZukaView* view = ActiveView();
    EXPECT_GT(view->m_scrollScale, 1.0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    view->GetScrollInfo(SB_VERT, &info);
    EXPECT_EQ(info.nMax, screen);
    EXPECT_DOUBLE_EQ(view->m_scrollScale,
                     double(view->m_displayLineCount + view->m_linesPerPage - 2) / screen);
}

TEST_F(ViewTest, ScrollToShowTargets) {
    Open(Lines(100) + std::string(300, 'x'));
    CZukaView* view = ActiveView();
    const int page = view->m_linesPerPage;
    ASSERT_GT(page, 10);
    struct Case {
        int top, left;      // before
        int line, column;   // target
        int newTop, newLeft;
    } cases[] = {
        {0, 0, page, 0, 1, 0},                  // one line below: one line
        {0, 0, 60, 0, 56, 0},                   // further: four lines of context
        {0, 0, 100, 0, 100 - page + 2, 0},      // the last line two rows above the bottom
        {50, 0, 10, 0, 6, 0},
        {0, 0, 5, 0, 0, 0},                     // visible: nothing
    };
    for (const Case& c : cases) {
        view->m_topLine = c.top;
        view->m_leftColumn = c.left;
        view->ScrollToShow(c.line, c.column, false, -1);
        EXPECT_EQ(view->m_topLine, c.newTop) << c.line;
        EXPECT_EQ(view->m_leftColumn, c.newLeft) << c.line;
    }
    const int columns = view->m_columnsPerPage;
    view->m_topLine = 90;
    view->m_leftColumn = 0;
    view->ScrollToShow(100, 200, false, -1);
    EXPECT_EQ(view->m_leftColumn, 200 - columns + 12) << "12 columns from the right edge";
    view->ScrollToShow(100, 100, false, -1);
    EXPECT_EQ(view->m_leftColumn, 92) << "8 columns right of the left edge";
    // The four rightmost columns do not count as visible.
    view->m_leftColumn = 0;
    EXPECT_FALSE(view->IsPosVisible(95, columns - 2));
    EXPECT_TRUE(view->IsPosVisible(95, columns - 5));
    Pump();
}

TEST_F(ViewTest, StreamSelectionOrdersItsEndsAndDropsWhenTheyMeet) {
    Open("abcdef\r\nghijkl\r\n");
    CZukaView* view = ActiveView();
    auto moveTo = [&](int line, int offset) {
        const DisplayPos old = view->m_cursor;
        const int oldColumn = view->m_cursorColumn;
        view->m_cursor = DisplayPos{line, offset};
        view->m_cursorColumn = view->OffsetToColumn(line, offset);
        view->ExtendSelection(old.line, old.offset, oldColumn);
    };
    view->m_cursor = DisplayPos{0, 3};
    view->m_cursorColumn = 3;
    moveTo(1, 2);
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->m_selStartLine, 0);
    EXPECT_EQ(view->m_selStartOffset, 3);
    EXPECT_EQ(view->m_selEndLine, 1);
    EXPECT_FALSE(view->m_state & kViewCursorAtStart);
    // Backwards past the anchor: the ends swap, the cursor is at the start.
    moveTo(0, 1);
    EXPECT_EQ(view->m_selStartOffset, 1);
    EXPECT_EQ(view->m_selEndLine, 0);
    EXPECT_EQ(view->m_selEndOffset, 3);
    EXPECT_TRUE(view->m_state & kViewCursorAtStart);
    // Back onto the anchor: no empty selection is kept.
    moveTo(0, 3);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->m_bBoxSelection, 0);
}

TEST_F(ViewTest, StatusColumnOfAWrappedLineIsMeasuredInTheLogicalLine) {
    CTypeProp* type = Type("Wrap");
    type->option = (type->option | kTypeOptLayout | kTypeOptLogicalNumbers) & ~kTypeOptWrapAtWindow;
    type->option &= ~0x20000u;  // no continuation indent
    type->lineLength = 20;
    Open(std::string(25, 'a') + "\r\nb\r\n", "Wrap");
    CZukaView* view = ActiveView();
    ASSERT_TRUE(view->IsLayoutMode());
    ASSERT_EQ(view->m_displayLineCount, 4);
    view->m_cursor = DisplayPos{1, 5};
    view->m_cursorColumn = view->OffsetToColumn(1, 5);
    view->ShowCursorPosition();
    EXPECT_EQ(services.position, "     1,  26");
}

TEST_F(ViewTest, StatusColumnOfAnIndentedContinuationRowIsTheLogicalOne) {
    CTypeProp* type = Type("Indent");
    type->option = (type->option | kTypeOptLayout | kTypeOptLogicalNumbers | 0x20000u) & ~kTypeOptWrapAtWindow;
    type->lineLength = 20;
    // Four blanks and 40 letters: the continuation rows stand at column 4, 16 letters each.
    Open("    " + std::string(40, 'a') + "\r\n", "Indent");
    CZukaView* view = ActiveView();
    ASSERT_EQ(view->GetDisplayLineIndent(1), 4);
    view->m_cursor = DisplayPos{1, 5};
    view->m_cursorColumn = view->OffsetToColumn(1, 5);
    ASSERT_EQ(view->m_cursorColumn, 9);
    view->ShowCursorPosition();
    EXPECT_EQ(services.position, "     1,  26") << "byte 25 of the line, not wrap x rows + column";
}

TEST_F(ViewTest, SplittingStartsTheNewPaneAtTheSplitAndJoiningKeepsTheOtherPane) {
    Open(Lines(200));
    CZukaView* upper = ActiveView();
    CChildFrame* frame = ActiveFrame();
    CChildSplitterWnd& splitter = frame->m_wndSplitter;
    upper->m_cursor = DisplayPos{2, 1};
    upper->m_cursorColumn = 1;
    const int above = (upper->m_linesPerPage - 1) / 2;
    upper->SendMessage(WM_COMMAND, kIdSplitPane);
    Pump();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    auto* lower = dynamic_cast<CZukaView*>(splitter.GetPane(1, 0));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->GetLayout(), upper->GetLayout()) << "one table for both panes";
    EXPECT_EQ(lower->m_topLine, above);
    EXPECT_EQ(lower->m_cursor.line, above) << "the start of its top line";
    EXPECT_EQ(upper->m_cursor.line, 2) << "the cursor above the split stays";
    EXPECT_FALSE(CZukaView::PendingSplitPosition().pending);
    // Joining from the lower pane keeps the lower pane.
    lower->SendMessage(WM_COMMAND, kIdSplitPane);
    Pump();
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), lower);
}

TEST_F(ViewTest, ASplitOfAPaneShowingFewerThanThreeLinesDoesNothing) {
    Open(Lines(50));
    CZukaView* view = ActiveView();
    view->m_linesPerPage = 2;
    view->SplitPane(nullptr, -1);
    EXPECT_EQ(ActiveFrame()->m_wndSplitter.GetRowCount(), 1);
    EXPECT_FALSE(CZukaView::PendingSplitPosition().pending);
    view->RecalcMetrics();
}

TEST_F(ViewTest, NextPaneIsEnabledOnlyWhenSplitOrWithTheOutlinePane) {
    Open(Lines(50));
    CZukaView* view = ActiveView();
    struct Probe : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on = TRUE) override { enabled = on; }
    } probe;
    view->OnUpdateNextPane(&probe);
    EXPECT_FALSE(probe.enabled);
    view->SplitPane(nullptr, -1);
    Pump();
    view->OnUpdateNextPane(&probe);
    EXPECT_TRUE(probe.enabled);
}

TEST_F(ViewTest, TheLastViewClosingPostsANewDocumentUnlessTheMainFrameCloses) {
    options.appOptions |= kAppOptionKeepDocumentOpen;
    CZukaDoc* doc = Open("abc\r\n");
    tmpl->CloseDocument(doc);
    Pump();
    ASSERT_EQ(services.postedCommands.size(), 1u);
    EXPECT_EQ(services.postedCommands[0], kIdFileNew);
    services.postedCommands.clear();
    doc = Open("abc\r\n");
    ZukaApp().state |= kAppStateExiting;
    tmpl->CloseDocument(doc);
    Pump();
    ZukaApp().state &= ~kAppStateExiting;
    EXPECT_TRUE(services.postedCommands.empty());
}

}  // namespace

// ---- Painting, checked on the backing image and kept as screenshots ------------------------------------
namespace {

constexpr COLORREF kInk[] = {
    RGB(0, 0, 0),       // 1 text
    RGB(0, 128, 0),     // 17 block comment
    RGB(128, 128, 0),   // 13 line comment
    RGB(160, 0, 0),     // 26 double-quoted
    RGB(200, 0, 200),   // 27 single-quoted
    RGB(0, 0, 255),     // 23 URL and link
    RGB(255, 96, 0),    // the reserved words
    RGB(0, 160, 160),   // the "#include" regular expression
};
enum Ink { kText, kBlock, kLine, kDouble, kSingle, kLink, kWord, kDirective };

QRgb Rgb(COLORREF c) { return 0xFF000000u | ColorRefToRgb(c); }

// A C type in the test's colours: comments, strings with escapes, a reserved-word set and a rule.
CTypeProp* SetUpCType(ViewHarness& h, CTypeProp* type, CAppOptions& options) {
    type->SetCCommentDefaults();
    type->openCmntStr = "/*";
    type->closeCmntStr = "*/";
    type->lineCmntStr = "//";
    type->option |= 0x4;  // backslash escapes
    type->colors[1 - 1] = kInk[kText];
    type->colors[17 - 1] = kInk[kBlock];
    type->colors[13 - 1] = kInk[kLine];
    type->colors[26 - 1] = kInk[kDouble];
    type->colors[27 - 1] = kInk[kSingle];
    type->colors[23 - 1] = kInk[kLink];
    auto set = std::make_unique<CResWordSet>();
    set->SetWords({"int", "return", "void"});
    options.resWordSets.SetAt("C", std::move(set));
    char word[80], directive[80];
    std::snprintf(word, sizeof word, "keyword\tC\t%08x\t0000", static_cast<unsigned>(kInk[kWord]));
    std::snprintf(directive, sizeof directive, "regexp\t^#[a-z]+\t%08x\t0000", static_cast<unsigned>(kInk[kDirective]));
    type->SetKeywordRuleTexts({directive, word});
    type->BindKeywordRuleSets(&options.resWordSets);
    (void)h;
    return type;
}

// The ink a cell of the backing image is written in: the pixel that stands farthest from the cell's
// background is a stroke's core, and of the test's inks the one that explains it as a blend of ink and
// background (glyphs are antialiased) is the cell's. Empty for a cell of background only.
std::vector<Ink> InksOfCell(const QImage& image, CZukaView* view, int row, int column, int cells = 1) {
    const int x0 = view->ColumnToX(column), y0 = view->LineToY(row);
    const QRgb bg = image.pixel(x0, y0 + view->LinePitch() - 1);
    auto distance = [](QRgb a, QRgb b) {
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        return dr * dr + dg * dg + db * db;
    };
    QRgb core = bg;
    for (int y = y0; y < y0 + view->LinePitch(); ++y)
        for (int x = x0; x < x0 + cells * view->m_charWidth; ++x)
            if (image.valid(x, y) && distance(image.pixel(x, y), bg) > distance(core, bg)) core = image.pixel(x, y);
    if (distance(core, bg) < 40 * 40) return {};
    int best = kText;
    double bestResidual = 1e18;
    for (int ink = kText; ink <= kDirective; ++ink) {
        const QRgb c = Rgb(kInk[ink]);
        const double v[3] = {double(qRed(c) - qRed(bg)), double(qGreen(c) - qGreen(bg)), double(qBlue(c) - qBlue(bg))};
        const double p[3] = {double(qRed(core) - qRed(bg)), double(qGreen(core) - qGreen(bg)),
                             double(qBlue(core) - qBlue(bg))};
        const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const double a = vv > 0 ? std::clamp((p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) / vv, 0.0, 1.0) : 0;
        double residual = 0;
        for (int k = 0; k < 3; ++k) residual += (p[k] - a * v[k]) * (p[k] - a * v[k]);
        if (residual < bestResidual) {
            bestResidual = residual;
            best = ink;
        }
    }
    return {static_cast<Ink>(best)};
}

TEST_F(ViewTest, ACFileIsColouredCellByCell) {
    CTypeProp* type = SetUpCType(*this, Type("C"), options);
    type->option &= ~(kTypeOptLayout | kTypeOptRuler);
    const std::string text =
        "#include <x.h>\r\n"                                // 0
        "int main(void) { // done\r\n"                       // 1
        "  /* see http://x.jp */ \"s\\\"t\" 'c' x\r\n"       // 2
        "go http://example.com/a and [[Link]] ok\r\n"        // 3
        "/* open\r\n"                                        // 4
        "still */ return 0;\r\n";                            // 5
    Open(text, "C", "main.c");
    CZukaView* view = ActiveView();
    const QImage shot = Shot(view);
    Save(shot, "c_file");
    struct Cell {
        int row, column;
        Ink ink;
    } cells[] = {
        {0, 1, kDirective}, {0, 10, kText},                      // "#include", then plain text
        {1, 0, kWord},      {1, 4, kText},   {1, 9, kWord},      // int, main, void
        {1, 17, kLine},     {1, 21, kLine},                      // the line comment
        {2, 3, kBlock},     {2, 9, kBlock},  {2, 13, kBlock},    // the URL inside a comment stays comment
        {2, 24, kDouble},   {2, 27, kDouble}, {2, 28, kDouble},  // "s\"t": the escaped quote stays inside
        {2, 31, kSingle},   {2, 32, kSingle}, {2, 35, kText},
        {3, 3, kLink},      {3, 20, kLink},  {3, 24, kText},     // the URL up to the blank
        {3, 28, kLink},     {3, 33, kLink},  {3, 37, kText},     // [[Link]]
        {4, 0, kBlock},     {4, 3, kBlock},
        {5, 0, kBlock},     {5, 6, kBlock},  {5, 9, kWord},      // the comment ends on the next line
    };
    for (const Cell& c : cells) {
        const std::vector<Ink> inks = InksOfCell(shot, view, c.row, c.column);
        EXPECT_EQ(inks, std::vector<Ink>{c.ink}) << "row " << c.row << " column " << c.column;
    }
}

// A wrapped C text whose comments and strings cross row ends: painting from any top row gives each row
// the same pixels as painting from the first.
TEST_F(ViewTest, RowsKeepTheirColoursWhateverRowIsAtTheTop) {
    CTypeProp* type = SetUpCType(*this, Type("CWrap"), options);
    type->option = (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptRuler | 0x20000u);
    type->lineLength = 12;
    options.lineCursor = 0;
    const std::string text =
        "x = 'single quoted string that wraps' + 1;\r\n"
        "y = \"double quoted string over rows\";\r\n"
        "int z; // a line comment that runs on and on\r\n"
        "/* a block comment over many rows */ return\r\n"
        "see http://example.com/long/path/here ok\r\n";
    Open(text, "CWrap", "wrap.c");
    CZukaView* view = ActiveView();
    ASSERT_GT(view->m_displayLineCount, 20);
    const int pitch = view->LinePitch();
    auto band = [&](const QImage& image, int row) {
        return image.copy(view->GetTextLeft(), view->LineToY(row), image.width() - view->GetTextLeft(), pitch);
    };
    const QImage reference = Shot(view);
    Save(reference, "wrapped_colours");
    for (int top = 1; top < view->m_displayLineCount - 1; ++top) {
        // Forget every kept state, as a fresh table would have it, then paint from this row.
        view->m_layoutGeneration = ~0u;
        view->GetLayout()->m_generation = ~0u;
        view->m_topLine = top;
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_EQ(view->m_topLine, top);
        const QImage shot = Shot(view);
        // Every row both pictures show.
        for (int row = top; row < std::min(top + view->m_linesPerPage, view->m_linesPerPage); ++row) {
            const QImage got = band(shot, row);
            const int saved = view->m_topLine;
            view->m_topLine = 0;
            const QImage want = band(reference, row);
            view->m_topLine = saved;
            EXPECT_EQ(got, want) << "row " << row << " painted with top " << top;
        }
    }
}

// Text added piece by piece at the end of a long line, as received text comes, and erased there, is
// painted as a paint that knows nothing of the line colours it: with the line wrapped (the rows before
// keep their colouring states) and as one row (its paint goes on from where the last one caught up to
// the left edge). The pieces close a string that opened rows before them, open and close a comment and
// a URL; the erasing opens a string again, and the last quote closes the one open from the start.
TEST_F(ViewTest, TextAddedOrErasedAtTheEndOfALongLineIsPaintedAsAFreshPaintWould) {
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "wrapped" : "one row");
        const std::string name = wrapped ? "CLongWrap" : "CLong";
        CTypeProp* type = SetUpCType(*this, Type(name), options);
        char word[80];
        std::snprintf(word, sizeof word, "keyword\tC\t%08x\t0000", static_cast<unsigned>(kInk[kWord]));
        type->SetKeywordRuleTexts({word});  // no regular expression: every state that may be kept is
        type->BindKeywordRuleSets(&options.resWordSets);
        type->option &= ~(kTypeOptWrapAtWindow | kTypeOptRuler | 0x20000u);
        if (wrapped) type->option |= kTypeOptLayout;
        else type->option &= ~kTypeOptLayout;
        type->lineLength = 40;
        type->maxLineLength = 16;  // the window scrolls as far as the line's end
        options.lineCursor = 0;
        std::string line;
        while (line.size() < 9000) line += "int a = 's' + x; /* c */ see http://x.jp/p and more ";
        Open("int x;\r\n" + line + "\" which no quote closes yet, over rows and rows of the window, until ", name,
             wrapped ? "long_wrap.c" : "long.c");
        CZukaView* view = ActiveView();
        ASSERT_NE(view, nullptr);
        view->MoveToTextEnd();
        Pump();
        // Text added, then erased as a host erases it: Backspaces, and the end cut off a little before it.
        const auto insert = [&](const char* piece) {
            return [&, piece] { view->InsertAtCursor(piece, static_cast<int>(std::strlen(piece)), 1, 0); };
        };
        const auto erase = [&](int count) { return [&, count] { view->DeleteBackward(count, 0, 1); }; };
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"int b", insert("int b")}, {" str", insert(" str")}, {"ing\" ", insert("ing\" ")},
            {"/* x", insert("/* x")}, {" */ ", insert(" */ ")}, {"http://a.b/", insert("http://a.b/")},
            {"c d", insert("c d")}, {" return 'q'", insert(" return 'q'")},
            {"Backspace", erase(1)}, {"3 Backspaces", erase(3)},
            {"the end cut off", [&] {
                 view->MoveLeft(4);
                 view->DeleteToLineEnd(0);
             }},
            {"2 Backspaces", erase(2)}, {"back over the closing quote", erase(26)}, {"a quote", insert("\"")},
        };
        for (const auto& [what, step] : steps) {
            SCOPED_TRACE(what);
            step();
            Pump();
            const QImage shot = Shot(view);
            // What a paint finds with nothing kept: the table built anew, no memo.
            view->m_colourMemo = {};
            view->m_layoutGeneration = ~0u;
            if (view->GetLayout()) view->GetLayout()->m_generation = ~0u;
            view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            const QImage fresh = Shot(view);
            EXPECT_EQ(shot, fresh);
            if (shot != fresh) Save(shot, wrapped ? "long_wrap_appended" : "long_appended");
            EXPECT_TRUE(view->IsPosVisible(view->m_cursor.line, view->m_cursorColumn));
        }
        Save(Shot(view), wrapped ? "long_wrap_end" : "long_end");
    }
}

}  // namespace

namespace {

// The pixels of the client area that differ between two shots.
QRect Changed(const QImage& a, const QImage& b) {
    QRect r;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

// A typed key repaints only what it changed; what it leaves on the screen equals a full repaint, also
// when the key opens a comment that colours every later line.
TEST_F(ViewTest, TypingPaintsWhatItChangedAsAFullRepaintWould) {
    CTypeProp* type = SetUpCType(*this, Type("CWrap"), options);
    type->option = (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptRuler | 0x20000u);
    type->lineLength = 16;
    options.lineCursor = 0;
    options.editOptions |= 0x4;  // no ruled-line protection
    Open("int a = 1; /* a comment over rows */\r\nint b = 2; // the line to type in\r\n"
         "char* s = \"a string\";\r\nreturn a + b;\r\n",
         "CWrap", "typing.c");
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    view->GetWidget()->activateWindow();
    view->SetFocus();
    const int line = view->LogicalToLayoutLine(1);
    view->GotoLine(line, 1, 4, false);
    Pump();
    const QImage before = Shot(view);
    auto type_ = [&](const char* text) {
        for (const char* p = text; *p; ++p) {
            sendKey(view->GetWidget(), QEvent::KeyPress, 0, Qt::NoModifier, QString(QLatin1Char(*p)));
            sendKey(view->GetWidget(), QEvent::KeyRelease, 0, Qt::NoModifier, QString(QLatin1Char(*p)));
        }
    };
    type_("x");
    const QImage typed = Shot(view);
    const QRect changed = Changed(before, typed);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_GE(changed.top(), view->LineToY(line)) << "nothing above the typed line changes";
    EXPECT_LE(changed.bottom(), view->LineToY(view->LogicalToLayoutLine(2))) << "nor below its rows";
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Shot(view), typed);

    type_("/*");
    const QImage opened = Shot(view);
    EXPECT_GT(Changed(typed, opened).bottom(), view->LineToY(view->LogicalToLayoutLine(3)))
        << "the later lines turn into the comment";
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Shot(view), opened);
}

TEST_F(ViewTest, ABoxSelectionInvertsExactlyItsCells) {
    Open(Lines(10, "abcdefghij"));
    CZukaView* view = ActiveView();
    view->m_pTypeProp->option &= ~kTypeOptRuler;
    options.lineCursor = 0;
    // The caret goes away with a box selection; the rows compared lie above it.
    view->m_cursor = DisplayPos{9, 0};
    view->m_cursorColumn = 0;
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const QImage before = Shot(view);
    view->m_state |= kViewSelection;
    view->m_bBoxSelection = 1;
    view->m_boxAnchorLine = 1;
    view->m_boxAnchorColumn = 2;
    view->m_boxLine = 3;
    view->m_boxColumn = 4;
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const QImage after = Shot(view);
    Save(after, "box_selection");
    const QRect box(view->ColumnToX(2), view->LineToY(1), view->ColumnToX(4) + 1 - view->ColumnToX(2),
                    view->LineToY(4) - view->LineToY(1));
    const int above = view->LineToY(9);
    EXPECT_EQ(Changed(before.copy(0, 0, before.width(), above), after.copy(0, 0, after.width(), above)), box);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ASSERT_EQ(after.pixel(x, y) & 0xFFFFFF, ~before.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    // Moving the corner inverts only the strips that changed, and matches a full repaint.
    const int oldLine = view->m_boxLine, oldColumn = view->m_boxColumn;
    view->m_cursor = DisplayPos{6, 6};
    view->m_cursorColumn = 6;
    view->ExtendBoxSelection(oldLine, oldColumn);
    const QImage moved = BackingImageOf(view)->copy();
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Changed(moved, Shot(view)), QRect());
}

TEST_F(ViewTest, OnlyTheFocusedPaneOfASplitWindowShowsTheCaret) {
    Open(Lines(100));
    CZukaView* upper = ActiveView();
    options.lineCursor = 0;
    upper->m_pTypeProp->option &= ~kTypeOptRuler;
    upper->GetWidget()->activateWindow();
    upper->SplitPane(nullptr, -1);
    Pump();
    CChildSplitterWnd& splitter = ActiveFrame()->m_wndSplitter;
    ASSERT_EQ(splitter.GetRowCount(), 2);
    auto* lower = dynamic_cast<CZukaView*>(splitter.GetPane(1, 0));
    // The caret colour where each pane's cursor stands.
    const COLORREF caret = upper->m_pTypeProp->colors[15 - 1];
    auto caretShown = [&](CZukaView* view) {
        const QImage shot = Shot(view);
        const int x = view->ColumnToX(view->m_cursorColumn), y = view->LineToY(view->m_cursor.line) + 2;
        return shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) == ColorRefToRgb(caret);
    };
    for (CZukaView* focused : {upper, lower}) {
        focused->SetFocus();
        ::InvalidateRect(upper->m_hWnd, nullptr, FALSE);
        ::InvalidateRect(lower->m_hWnd, nullptr, FALSE);
        Pump();
        ASSERT_EQ(CWnd::GetFocus(), focused);
        EXPECT_TRUE(caretShown(focused));
        EXPECT_FALSE(caretShown(focused == upper ? lower : upper));
        Save(Shot(focused), focused == upper ? "split_upper_focused" : "split_lower_focused");
    }
}

TEST_F(ViewTest, MarksLineNumbersAndTheRuler) {
    CTypeProp* type = Type("Marks");
    type->option |= kTypeOptRuler | kTypeOptLineNumbers | kTypeOptTabMarks | kTypeOptLineEndMarks |
                    kTypeOptWideSpaceMarks;
    type->tabStop = 4;
    // A tab, a full-width space and a control byte; the last line without a line end.
    Open("a\tb\x81\x40" "c\x1b" "d\r\n\r\nlast", "Marks");
    CZukaView* view = ActiveView();
    const QImage shot = Shot(view);
    Save(shot, "marks");
    auto inked = [&](int row, int column, int cells = 1) {
        return !InksOfCell(shot, view, row, column, cells).empty();
    };
    EXPECT_TRUE(inked(0, 1)) << "the tab mark at the tab's first column";
    EXPECT_FALSE(inked(0, 2)) << "nothing over the rest of the tab";
    EXPECT_TRUE(inked(0, 5, 2)) << "the full-width space mark";
    EXPECT_TRUE(inked(0, 8)) << "the control byte as an inverted letter";
    EXPECT_TRUE(inked(0, 10)) << "the line-end mark after the text";
    EXPECT_TRUE(inked(1, 0)) << "the empty line's line-end mark";
    EXPECT_TRUE(inked(2, 4, 5)) << "[EOF] after the last line";
    EXPECT_FALSE(inked(2, 10)) << "nothing after [EOF]";
    // The ruler strip above the text and line numbers left of it.
    const int rulerY = view->PointsToPixels(type->fontHeightPnt) / 2;
    bool rulerInk = false;
    for (int x = view->GetTextLeft(); x < view->GetTextLeft() + 10 * view->m_charWidth; ++x)
        rulerInk |= qGray(shot.pixel(x, rulerY)) < 80;
    EXPECT_TRUE(rulerInk);
    bool numberInk = false;
    for (int y = view->LineToY(0); y < view->LineToY(1); ++y)
        for (int x = 0; x < view->GetTextLeft(); ++x) numberInk |= qGray(shot.pixel(x, y)) < 120;
    EXPECT_TRUE(numberInk);
    // Below the text: background, no line numbers.
    for (int y = view->LineToY(4); y < view->LineToY(5); ++y)
        for (int x = 0; x < shot.width(); ++x) ASSERT_EQ(shot.pixel(x, y), shot.pixel(0, view->LineToY(6))) << x;
}

TEST_F(ViewTest, AWrappedJapaneseParagraphKeepsKinsokuAndEachGlyphAsDrawnAlone) {
    CTypeProp* type = Type("Jwrap");
    type->option = (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptRuler | kTypeOptLineEndMarks);
    type->lineLength = 20;
    type->kinsoku = 1;
    options.lineCursor = 0;
    // 「日本語の文章は、行末で折り返されます。句読点は行頭に来ません。」 several times.
    std::string sentence =
        "\x81\x75\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x82\xcd\x81\x41\x8d\x73\x96\x96\x82\xc5\x90\xdc"
        "\x82\xe8\x95\xd4\x82\xb3\x82\xea\x82\xdc\x82\xb7\x81\x42\x8b\xe5\x93\xc7\x93\x5f\x82\xcd\x8d\x73\x93\xaa"
        "\x82\xc9\x97\x88\x82\xdc\x82\xb9\x82\xf1\x81\x42\x81\x76";
    std::string text;
    for (int i = 0; i < 4; ++i) text += sentence;
    Open(text + "\r\n", "Jwrap");
    CZukaView* view = ActiveView();
    CLayoutList* layout = view->GetLayout();
    ASSERT_GT(layout->GetCount(), 6);
    for (int row = 1; row < layout->GetCount() - 1; ++row) {
        const LayoutLine entry = layout->GetEntry(row);
        const std::string_view line = view->GetDocument()->m_lines.GetLineText(entry.logicalLine);
        const int kind = GetKinsokuClass(&options, line.data() + entry.startOffset, line.data() + line.size());
        EXPECT_TRUE(kind != kKinsokuHanging && kind != kKinsokuNotAtStart) << "row " << row;
    }
    const QImage shot = Shot(view);
    Save(shot, "japanese_paragraph");
    // Each glyph cell of row 1 equals the character drawn alone in the same font and colours.
    CClientDC screen(view);
    CFont font;
    font.CreateFontIndirect(&type->GetLogFont());
    int length, rest, indent;
    const char* row = view->GetDisplayLine(1, length, rest, indent);
    int column = indent;
    for (int i = 0; i < LengthWithoutNewline(row, length) && column < 20; i += 2, column += 2) {
        CDC cellDC;
        cellDC.CreateCompatibleDC(&screen);
        CBitmap cell;
        const int w = 2 * view->m_charWidth, h = view->LinePitch();
        cell.CreateCompatibleBitmap(&screen, w, h);
        cellDC.SelectObject(&cell);
        cellDC.SelectObject(&font);
        cellDC.FillSolidRect(0, 0, w, h, type->colors[3 - 1]);
        cellDC.SetBkMode(TRANSPARENT);
        cellDC.SetTextColor(type->colors[1 - 1]);
        cellDC.TextOut(0, 0, row + i, 2);
        const QImage alone = cell.image()->copy();
        const QImage inShot = shot.copy(view->ColumnToX(column), view->LineToY(1), w, h);
        EXPECT_EQ(inShot.convertToFormat(QImage::Format_RGB32), alone.convertToFormat(QImage::Format_RGB32))
            << "glyph at column " << column;
    }
}

TEST_F(ViewTest, AViewOpenedAtTheLastLineShowsItOnceItHasASize) {
    ZukaViewApp().pendingStartLine = -1;
    Open(Lines(300));
    CZukaView* view = ActiveView();
    EXPECT_EQ(view->m_cursor.line, 300);
    EXPECT_TRUE(view->IsCursorVisible());
    EXPECT_EQ(view->m_topLine, 300 - view->m_linesPerPage + 2);
}

}  // namespace

namespace {

// Wrapping at the window width: a change of height keeps the rows; a change of width lays the
// document out again at the new width, as a full build would.
TEST_F(ViewTest, OnlyAWidthChangeLaysAWindowWrappedDocumentOutAgain) {
    CTypeProp* type = Type("WinWrap");
    type->option |= kTypeOptLayout | kTypeOptWrapAtWindow;
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word " + std::to_string(i) + " and some more words after it, " ;
    Open(text + "\r\nshort\r\n", "WinWrap");
    CZukaView* view = ActiveView();
    CChildFrame* frame = ActiveFrame();
    CLayoutList* layout = view->GetLayout();
    ASSERT_GT(layout->GetCount(), 3);
    const std::uint32_t generation = view->GetDocument()->m_generation;
    RECT rc;
    frame->GetClientRect(&rc);
    frame->m_wndSplitter.MoveWindow(0, 0, rc.right, rc.bottom - 40);
    Pump();
    EXPECT_EQ(view->GetDocument()->m_generation, generation) << "a height change keeps the layout";
    const int rowsBefore = layout->GetCount();
    frame->m_wndSplitter.MoveWindow(0, 0, rc.right / 2, rc.bottom - 40);
    Pump();
    ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
    Pump();
    EXPECT_NE(view->GetDocument()->m_generation, generation);
    EXPECT_GT(layout->GetCount(), rowsBefore);
    EXPECT_EQ(view->m_layoutWrapColumn, view->LayoutWrapWidth());
    CLayoutList rebuilt;
    BuildLayoutRows(view->GetDocument()->m_lines, type, view->LayoutWrapWidth(), rebuilt);
    ASSERT_EQ(rebuilt.GetCount(), layout->GetCount());
    for (int row = 0; row < rebuilt.GetCount(); ++row) {
        EXPECT_EQ(rebuilt.GetEntry(row).logicalLine, layout->GetEntry(row).logicalLine);
        EXPECT_EQ(rebuilt.GetEntry(row).startOffset, layout->GetEntry(row).startOffset);
        EXPECT_EQ(rebuilt.GetEntry(row).length, layout->GetEntry(row).length);
    }
    EXPECT_EQ(view->m_displayLineCount, layout->GetCount());
}

TEST_F(ViewTest, TheLastLineSaysWhetherTheRestIsStillBeingRead) {
    Open("one\r\ntwo");
    CZukaView* view = ActiveView();
    auto lastRowInk = [&] {
        const QImage shot = Shot(view);
        int dark = 0;
        for (int y = view->LineToY(1); y < view->LineToY(2); ++y)
            for (int x = view->ColumnToX(3); x < view->ColumnToX(20); ++x) dark += qGray(shot.pixel(x, y)) < 160;
        return dark;
    };
    const int eof = lastRowInk();
    view->m_state |= kViewDelayedRead;
    ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
    const int more = lastRowInk();
    view->m_state &= ~kViewDelayedRead;
    EXPECT_GT(eof, 0);
    EXPECT_GT(more, eof * 2) << "\"[TO BE CONTINUED]\" is longer than \"[EOF]\"";
}

}  // namespace

namespace {

// A document in two windows: an edit seen through one window lays the other window out anew.
TEST_F(ViewTest, AnEditInOneWindowLaysTheDocumentsOtherWindowOutAgain) {
    CTypeProp* type = Type("Two");
    type->option = (type->option | kTypeOptLayout) & ~kTypeOptWrapAtWindow;
    type->lineLength = 10;
    CZukaDoc* doc = Open("short\r\n", "Two");
    CZukaView* first = ActiveView();
    EXPECT_EQ(doc->GetMainPaneView(), static_cast<CEditorView*>(first));
    CFrameWnd* second = tmpl->CreateNewFrame(doc, ActiveFrame());
    ASSERT_NE(second, nullptr);
    tmpl->InitialUpdateFrame(second, doc);
    Pump();
    auto* other = dynamic_cast<CZukaView*>(second->GetActiveView());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetLayout(), first->GetLayout()) << "each window has its own table";
    EXPECT_EQ(other->m_displayLineCount, 2);
    TextPos at{0, 5};
    doc->m_lines.InsertText(&at, " and a much longer tail");
    first->SetModified(true);
    CLayoutList rebuilt;
    BuildLayoutRows(doc->m_lines, type, 10, rebuilt);
    ASSERT_EQ(rebuilt.GetCount(), 4);
    EXPECT_EQ(other->GetLayout()->GetCount(), 4);
    EXPECT_EQ(other->m_displayLineCount, 4);
    EXPECT_EQ(other->m_layoutGeneration, doc->m_generation);
    doc->SetModifiedFlag(false);
}

}  // namespace
