// Printing of the editor view on the print protocol of CView: the page geometry from the file type's
// print settings and the paper, the page table, and the drawing of one sheet (header and footer, line
// numbers, comparison marks, one or two columns of text, backspace overstrike, ruled lines as strokes).
// Printing does not reproduce the screen: it lays the text into a grid of cells that fills the sheet.
#include "zuka/view/print/print.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ui/paint/dc.h"
#include "platform/ui/print/print.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/rules/rule_arms.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"
#include "zkutil/zkutil.h"

namespace {

// Lays the editor's display lines into a grid of equal cells filling the sheet and draws it page
// by page. OnPreparePrinting works out the grid from the type's settings and the paper, may rewrap
// the text to the print width, and fills m_printPageStarts; OnPrint reads the grid and the table
// for one sheet at a time, and OnEndPrinting frees the table and puts the screen's layout and
// positions back. The m_print members and g_printSavedLayout carry the job's state between these
// calls, so they must run in that order. Ruled-line characters are blanked out of the text,
// collected as segments and drawn as strokes.
constexpr const char* kPaperSizeQuestion =
    "\x83\x79\x81\x5b\x83\x57\x83\x54\x83\x43\x83\x59\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42\n"
    /* ページサイズの取得に失敗しました。 */
    "\x88\xf3\x8d\xfc\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48\n"
    /* 印刷を中止しますか？ */
    "\x81\x75\x82\xa2\x82\xa2\x82\xa6\x81\x76\x82\xc5\x82\xcd A4 \x82\xc5\x88\xf3\x8d\xfc\x82\xb5\x82\xdc\x82\xb7\x81"
    "\x42" /* 「いいえ」では A4 で印刷します。 */;
constexpr const char* kPrintStopped =
    "\x88\xf3\x8d\xfc\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 印刷を中止しました。 */;
constexpr const char* kDefaultJapaneseFace = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */;
constexpr const char* kDefaultWesternFace = "Courier New";

constexpr UINT kIdAppExit = 57665;
constexpr DWORD kAppStatePrintAndEnd = 0x4000000;
constexpr int kPageTableStep = 100;

// The type's layout bit as it was when the last job was prepared.
std::uint8_t g_printSavedLayout = 0;

// The function lives in a local static, so it is built on first use whatever the order of static
// initialisation. While it is empty, Now reads the system clock.
std::function<std::time_t()>& PrintClock() {
    static std::function<std::time_t()> clock;
    return clock;
}

std::time_t Now() { return PrintClock() ? PrintClock()() : std::time(nullptr); }

// Appends the local time in the given format. strftime returns 0 when the result does not fit the
// buffer, and then nothing is appended.
void AppendTime(std::string& out, const char* format, std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &parts);
    out.append(text, n);
}

// A lead byte counts only when another byte follows inside the length. Callers can therefore take
// two bytes without running past the end; a lone lead byte at the end is handled as a single byte.
bool IsLead(const char* text, int i, int length) {
    return i + 1 < length && isDBCSLeadByte(static_cast<unsigned char>(text[i]));
}

// The next tab stop after a column: the type's positions (the first one beyond the column, else one
// column on) or the next multiple of its width.
int NextTabStop(const CTypeProp& type, int column) {
    if (type.tabStop == kTabStopExplicit) {
        // The first match in list order is returned, so the positions have to be in ascending
        // order.
        for (int position : type.GetTabPositions())
            if (position > column) return position;
        return column + 1;
    }
    // A width below 1 would divide by zero in the next step. With width 8, column 5 goes to 8 and
    // column 8 goes to 16: a tab moves at least one column.
    const int width = std::max<int>(type.TabStop(), 1);
    return (column / width + 1) * width;
}

// Both height and width are given, so that the font fills the cell of the grid instead of taking
// its own average width.
LOGFONT PrintFont(const std::string& face, int height, int width, int weight) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
    // std::string::copy writes no terminator. The structure was zeroed and at most LF_FACESIZE - 1
    // bytes are copied, so a long name is cut and still ends in a zero.
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return lf;
}

// Text written in one font on the grid of cells collected while it runs on, so that a run goes to the
// DC in one call: one glyph run on a printer.
class TextRun {
public:
    TextRun(CDC* dc, int y, int charW) : m_dc(dc), m_y(y), m_charW(charW) {}
    // Writes what is still collected, so the DC and the fonts passed to Add must outlive the run.
    ~TextRun() { Flush(); }
    // Text joins the run when it has the same font and starts exactly where the run ends: with
    // cells of 10 units, a run of 3 bytes begun at x 100 accepts x 130. Any other position or font
    // writes the old run first.
    void Add(CFont* font, int x, const char* bytes, int count) {
        if (font != m_font || x != m_x + Cells() * m_charW) {
            Flush();
            m_font = font;
            m_x = x;
        }
        m_text.append(bytes, static_cast<std::size_t>(count));
    }
    void Flush() {
        if (m_text.empty()) return;
        CFont* old = m_dc->SelectObject(m_font);
        m_dc->TextOut(m_x, m_y, m_text.data(), static_cast<int>(m_text.size()));
        if (old) m_dc->SelectObject(old);
        m_text.clear();
    }

private:
    // Bytes stand for cells here because a double-byte character takes two bytes and two cells.
    int Cells() const { return static_cast<int>(m_text.size()); }
    CDC* m_dc;
    int m_y, m_charW;
    CFont* m_font = nullptr;
    int m_x = 0;
    std::string m_text;
};

}  // namespace

// Passing an empty function brings the system clock back.
void SetPrintClock(std::function<std::time_t()> clock) { PrintClock() = std::move(clock); }

// ---- The job -------------------------------------------------------------------------------------------

void CZukaView::GetPrintRange(int& first, int& last) const {
    if ((m_state & kViewSelection) && !(ZukaApp().state & kAppStateBoxSelect) && m_selStartOffset == 0 &&
        m_selEndOffset == 0) {
        first = m_selStartLine;
        last = m_selEndLine - 1;
        return;
    }
    first = 0;
    last = m_displayLineCount - 1;
    if (last > 0 && GetDisplayLineLength(last) == 0) last = m_displayLineCount - 2;
}

BOOL CZukaView::OnPreparePrinting(CPrintInfo* pInfo) {
    CZukaDoc* doc = GetDocument();
    CTypeProp* type = m_pTypeProp;
    if (!doc || !type || !pInfo) return FALSE;
    CViewServices& services = ViewServices();
    // Taken before the rewrap below; OnEndPrinting decides from it which layout to restore.
    g_printSavedLayout = (type->option & kTypeOptLayout) ? 1 : 0;
    const bool portrait = (type->prtOption & kPrintPortrait) != 0;
    // The orientation is set before the paper size is asked for, as width and height depend on it.
    services.SetPrintOrientation(portrait ? 1 : 2);
    int paperW = 0, paperH = 0;
    if (!services.GetPaperSize(paperW, paperH) || paperW < 1 || paperH < 1) {
        // Only No goes on, with A4 in tenths of a millimetre; Yes and Cancel both end the job
        // before anything of it is stored.
        if (services.ShowMessage(kPaperSizeQuestion, MB_YESNOCANCEL | MB_ICONQUESTION) != IDNO) return FALSE;
        paperW = portrait ? 2100 : 2970;
        paperH = portrait ? 2970 : 2100;
    }
    // All in 64 bits: the factors are bytes, but their products with the paper size are not small.
    const std::int64_t W = paperW, H = paperH;
    const std::int64_t LS = type->printLineSpace, FS = type->printFontSize;
    const std::int64_t HL = type->printHeadLines, FL = type->printFootLines;
    const std::int64_t TM = type->printTopMargin, BM = type->printBottomMargin;
    const std::int64_t LM = type->printLeftMargin, RM = type->printRightMargin, CM = type->printCenterMargin;
    const bool twoColumns = (type->prtOption & kPrintTwoColumns) != 0;
    // The number's digits plus two cells for the colon and blank that OnPrint writes after it.
    const std::int64_t lnCols = ((type->prtOption & kPrintLineNumbers) && !IsOutputView()) ? type->lineNumWidth + 2 : 0;
    std::int64_t lines = 0, chars = 0;
    std::int64_t totalLines = m_printTotalLineCount, totalChars = m_printTotalCharCount;
    bool valid = true;
    // A cell is half as wide as the font is high, and the font height is the row height without
    // the extra line space. For A4 upright (2100 by 2970), line space 0 and 84 rows this gives 100
    // * 84 * 2100 / (2970 * 50) = 118 cells across. With two columns the margins come off first,
    // the rest is halved, and each half then gives up its own line number cells.
    auto charsFromLines = [&] {
        totalChars = (LS + 100) * totalLines * W / (H * 50);
        chars = twoColumns ? (totalChars - RM - LM - CM) / 2 : totalChars - RM - LM;
        chars -= lnCols;
    };
    switch (type->fs_lc_cc) {
    // The font size in points fixes the row pitch, in tenths of a millimetre.
    case 0: {
        // A font size of 0 gives no line pitch: nothing can be laid out.
        const std::int64_t pitch = (LS + 100) * FS * 254 / 7200;
        if (pitch < 1) {
            valid = false;
            break;
        }
        // Margins, header and footer are counted in rows of the same pitch. On a height of 2970
        // with 5 such rows, (2970 - 175) / 35 leaves 79 text lines and 84 rows in all.
        const std::int64_t fixed = HL + FL + TM + BM;
        lines = (H - fixed * pitch) / pitch;
        totalLines = fixed + lines;
        charsFromLines();
        break;
    }
    // The number of text lines is given; the cells across follow from it.
    case 1:
        lines = type->printLineCount;
        totalLines = HL + FL + lines + TM + BM;
        charsFromLines();
        break;
    // The characters per line are given and the rows follow by the inverse of the formula in
    // charsFromLines. 80 characters with margins of 5 and 5 make 90 cells, and 2970 * 90 * 50 /
    // (100 * 2100) makes 63 rows on upright A4.
    case 2:
        chars = type->printCharCount;
        totalChars = twoColumns ? 2 * chars + RM + LM + CM + 2 * lnCols : chars + RM + LM + lnCols;
        totalLines = H * totalChars * 50 / ((LS + 100) * W);
        lines = totalLines - BM - TM - FL - HL;
        break;
    // Another value leaves lines and chars at 0, which the check below refuses.
    default:
        break;
    }
    // Margins wider than the sheet, or no font size: the job stops before any page.
    if (!valid || lines < 1 || chars < 1 || totalLines < 1 || totalChars < 1 || totalLines > INT_MAX ||
        totalChars > INT_MAX || lines > INT_MAX || chars > INT_MAX) {
        services.ShowMessage(kPrintStopped, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The totals are stored after the check, so a refused setting leaves those of the previous
    // computation untouched. OnPrint divides by both and relies on their being at least 1.
    m_printTotalLineCount = static_cast<int>(totalLines);
    m_printTotalCharCount = static_cast<int>(totalChars);
    m_printPageCount = 0;
    m_printLinesPerPage = 0;

    CLayoutList* layout = GetLayout();
    if ((type->prtOption & kPrintRewrap) && layout) {
        // The preview can prepare the same job again while the print layout is in force. The
        // positions saved the first time are kept until OnEndPrinting clears the flag.
        if (!m_printSavedPositions) {
            // The display positions change with the width: keep them as logical ones for the job's end.
            const bool wrapped = IsLayoutMode();
            auto logical = [&](DisplayPos shown) {
                return wrapped ? layout->ToLogicalPosAt(shown) : UnwrappedLogicalPos(shown);
            };
            // These conversions read the screen's layout and must come before BuildLayout replaces
            // it.
            m_printSavedCursor = logical(m_cursor);
            m_printSavedSelStart = logical({m_selStartLine, m_selStartOffset});
            m_printSavedSelEnd = logical({m_selEndLine, m_selEndOffset});
            m_printSavedTopLine = logical({m_topLine, 0}).line;
            m_printSavedPositions = true;
        }
        ++doc->m_generation;
        BuildLayout(*doc, *layout, static_cast<int>(chars));
        m_displayLineCount = std::max(layout->GetCount(), 1);
        m_bForceLayout = 1;
        // The display fields follow the print layout, so that a selection prints the lines it holds.
        m_cursor = layout->ToLayoutPos(m_printSavedCursor);
        const DisplayPos start = layout->ToLayoutPos(m_printSavedSelStart);
        const DisplayPos end = layout->ToLayoutPos(m_printSavedSelEnd);
        m_selStartLine = start.line;
        m_selStartOffset = start.offset;
        m_selEndLine = end.line;
        m_selEndOffset = end.offset;
        // The top line is held inside the new line count, since a wider print layout can have
        // fewer rows than the screen's.
        m_topLine = std::min(layout->ToLayoutPos(TextPos{m_printSavedTopLine, 0}).line, m_displayLineCount - 1);
    }

    // The page table: the first display line of each page column, and one past the last line.
    const int perPage = static_cast<int>(lines);
    const bool formFeeds = (type->prtOption & kPrintFormFeeds) != 0;
    std::vector<std::uint32_t>& starts = m_printPageStarts;
    starts.assign(kPageTableStep, 0);
    int pageCount = 1;
    int first = 0, last = 0;
    // Asked for after the rewrap, because the range is in display lines of the layout now in
    // force.
    GetPrintRange(first, last);
    starts[0] = static_cast<std::uint32_t>(first);
    int n = 0;
    for (int i = first; i < last; ++i) {
        ++n;
        int length = 0;
        const char* text = GetDisplayLineTextLen(i, length);
        const int bare = text ? LengthWithoutNewline(text, length) : 0;
        const bool leadingFeed = formFeeds && bare > 0 && text[0] == '\x0c';
        // A page column ends when it is full or when form feeds are honoured and the line begins
        // or ends with one.
        const bool endsPage = n >= perPage || (formFeeds && bare > 0 && (text[bare - 1] == '\x0c' || text[0] == '\x0c'));
        if (!endsPage) continue;
        int next = i + 1;
        // A leading feed with text after it sends the line itself to the next page column, where
        // it already counts as the first line, hence n = 1. A line holding the feed alone stays on
        // the page it ends, and counting starts again from 0.
        if (leadingFeed && bare >= 2) {
            next = i;
            // A page column that would hold nothing (its first line begins with the feed) is not ended.
            if (static_cast<int>(starts[static_cast<std::size_t>(pageCount - 1)]) == i) {
                n = 1;
                continue;
            }
            n = 1;
        } else {
            n = 0;
        }
        // Growing here also keeps room for the closing entry behind the new start.
        if (pageCount + 1 >= static_cast<int>(starts.size())) starts.resize(starts.size() + kPageTableStep, 0);
        starts[static_cast<std::size_t>(pageCount)] = static_cast<std::uint32_t>(next);
        ++pageCount;
    }
    if (pageCount + 1 > static_cast<int>(starts.size())) starts.resize(static_cast<std::size_t>(pageCount) + 1, 0);
    // The closing entry lets OnPrint take a column's row count as the difference of two
    // neighbours. An empty range still gets one row: first 0 and last -1 give 1.
    starts[static_cast<std::size_t>(pageCount)] = static_cast<std::uint32_t>(last < first ? first + 1 : last + 1);
    m_printPageCount = static_cast<std::uint32_t>(pageCount);
    m_printLinesPerPage = static_cast<std::uint32_t>(lines);
    m_printCharsPerLine = static_cast<std::uint32_t>(chars);
    // The table counts page columns while the print job counts sheets: with two columns, 5 entries
    // make (5 + 1) / 2 = 3 sheets.
    pInfo->SetMaxPage(twoColumns ? static_cast<UINT>((pageCount + 1) / 2) : static_cast<UINT>(pageCount));

    if (!DoPreparePrinting(pInfo)) {
        // A job that does not start must still give back the screen's layout and positions.
        // Without a CPrintInfo no PDF name is written, but the exit command is still posted in the
        // print-and-end state.
        OnEndPrinting(nullptr, nullptr);
        return FALSE;
    }
    return TRUE;
}

void CZukaView::OnBeginPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) { m_bPrinting = 1; }

void CZukaView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) { CView::OnPrepareDC(pDC, pInfo); }

void CZukaView::OnEndPrinting(CDC* /*pDC*/, CPrintInfo* pInfo) {
    // Swapping with an empty vector releases the memory, which clear() need not do. The empty
    // table also makes a later OnPrint return at once.
    std::vector<std::uint32_t>().swap(m_printPageStarts);
    CZukaDoc* doc = GetDocument();
    CLayoutList* layout = GetLayout();
    if (doc && m_pTypeProp) {
        // With the layout bit off at the start, display lines are the document's own lines again;
        // otherwise the layout is rebuilt at the screen's wrap column.
        if (g_printSavedLayout == 0) {
            m_pTypeProp->option &= ~kTypeOptLayout;
            ++doc->m_generation;
            m_bForceLayout = 0;
            m_displayLineCount = std::max(doc->m_lines.GetLineCount(), 1);
        } else {
            m_pTypeProp->option |= kTypeOptLayout;
            ++doc->m_generation;
            if (layout) {
                BuildLayout(*doc, *layout, GetWrapColumn());
                m_displayLineCount = std::max(layout->GetCount(), 1);
            }
        }
    }
    // Cleared before the positions are mapped back, because IsLayoutMode is asked next and must
    // answer for the screen.
    m_bForceLayout = 0;
    m_bPrinting = 0;
    if (m_printSavedPositions) {
        // The positions back on the screen's layout.
        m_printSavedPositions = false;
        const bool wrapped = IsLayoutMode() && layout;
        // Without wrapping, a logical position is already a display position and only its line is
        // held within the document.
        auto display = [&](TextPos logical) {
            if (wrapped) return layout->ToLayoutPos(logical);
            return DisplayPos{std::min(logical.line, m_displayLineCount - 1), logical.offset};
        };
        m_cursor = display(m_printSavedCursor);
        const DisplayPos start = display(m_printSavedSelStart), end = display(m_printSavedSelEnd);
        m_selStartLine = start.line;
        m_selStartOffset = start.offset;
        m_selEndLine = end.line;
        m_selEndOffset = end.offset;
        m_topLine = std::min(display(TextPos{m_printSavedTopLine, 0}).line, std::max(m_displayLineCount - 1, 0));
    }
    UpdateScrollBars();
    if (ZukaApp().state & kAppStatePrintAndEnd) {
        // Printed from the command line with no printer: the user is told where the PDF went.
        if (pInfo && !pInfo->m_bPreview && !pInfo->m_strPdfFile.empty()) {
            std::fprintf(stdout, "%s\n", pInfo->m_strPdfFile.c_str());
            std::fflush(stdout);
        }
        ViewServices().PostCommandToMainFrame(kIdAppExit);
    }
}

// ---- One sheet -----------------------------------------------------------------------------------------

void CZukaView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    CViewServices& services = ViewServices();
    CZukaDoc* doc = GetDocument();
    CTypeProp* type = m_pTypeProp;
    if (!pDC || !pInfo || !doc || !type || m_printPageStarts.empty()) return;
    if (m_printTotalLineCount < 1) {
        services.ShowMessage("m_printTotalLineCount <= 0", MB_OK);
        return;
    }
    if (m_printTotalCharCount < 1) {
        services.ShowMessage("m_printTotalCharCount <= 0", MB_OK);
        return;
    }
    // Set after the early returns, so that each path that sets it also reaches the line that
    // clears it.
    m_state |= kViewPrintingPage;
    const std::int64_t W = pInfo->m_rectDraw.right, H = pInfo->m_rectDraw.bottom;
    const std::int64_t LS = type->printLineSpace, TM = type->printTopMargin, HL = type->printHeadLines;
    const std::int64_t FL = type->printFootLines, LM = type->printLeftMargin, CM = type->printCenterMargin;
    const std::int64_t totalLines = m_printTotalLineCount, totalChars = m_printTotalCharCount;
    // The same grid is scaled to the device, whatever its resolution. With a height of 6600 units,
    // 84 rows and line space 50, a row is 78 units and the font 660000 / (150 * 84) = 52; the
    // other 26 are the gap between rows. Divisions round down, so the remainder stays at the
    // sheet's edge.
    const int lineH = static_cast<int>(H / totalLines);
    const int fontH = static_cast<int>(H * 100 / ((LS + 100) * totalLines));
    const int charW = static_cast<int>(W / totalChars);

    // The default face is stored in the type itself, so it remains there after the job.
    if (type->print_eFontFace.empty()) type->print_eFontFace = kDefaultWesternFace;
    if (type->print_jFontFace.empty()) type->print_jFontFace = kDefaultJapaneseFace;
    CFont en, eb, jn, jb;
    LOGFONT lf = PrintFont(type->print_eFontFace, fontH, charW, 400);
    en.CreateFontIndirect(&lf);
    lf = PrintFont(type->print_eFontFace, fontH, charW, 700);
    eb.CreateFontIndirect(&lf);
    lf = PrintFont(type->print_jFontFace, fontH, charW, 400);
    jn.CreateFontIndirect(&lf);
    lf = PrintFont(type->print_jFontFace, fontH, charW, 700);
    jb.CreateFontIndirect(&lf);
    // DrawHeaderFooter writes in whatever font is selected, so this comes before it. The old font
    // goes back in at the end, before these local fonts are destroyed.
    CFont* oldFont = pDC->SelectObject(&jn);

    DrawHeaderFooter(pDC, pInfo, doc, static_cast<int>(W), static_cast<int>(H));

    const bool twoColumns = (type->prtOption & kPrintTwoColumns) != 0;
    const bool lineNumbers = (type->prtOption & kPrintLineNumbers) && !IsOutputView();
    const std::int64_t lnCols = lineNumbers ? type->lineNumWidth + 2 : 0;
    const int pageCount = static_cast<int>(m_printPageCount);
    // Page numbers start at 1 and the table at 0. Sheet 3 shows entry 2 with one column, and
    // entries 4 and 5 with two.
    const int index = twoColumns ? 2 * static_cast<int>(pInfo->m_nCurPage) - 2 : static_cast<int>(pInfo->m_nCurPage) - 1;
    const int y0 = static_cast<int>((TM + HL) * lineH);

    auto pageColumn = [&](int column, int x) {
        if (column < 0 || column >= pageCount) return;
        const int start = static_cast<int>(m_printPageStarts[static_cast<std::size_t>(column)]);
        const int count = static_cast<int>(m_printPageStarts[static_cast<std::size_t>(column) + 1]) - start;
        if (lineNumbers) {
            CFont* before = pDC->SelectObject(&en);
            pDC->SetTextColor(RGB(0, 0, 0));
            // Logical numbers put a number on the first row of each logical line only.
            CLayoutList* layout = (type->prtOption & kPrintLogicalNumbers) && IsLayoutMode() ? GetLayout() : nullptr;
            int previous = -1;
            // Starting from the row above the page keeps a logical line that runs over from the
            // previous page from being numbered a second time.
            if (layout && start > 0) previous = static_cast<int>(layout->GetEntry(start - 1).logicalLine);
            char buffer[32];
            for (int r = 0; r < count; ++r) {
                int number = start + r;
                if (layout) {
                    const int line = static_cast<int>(layout->GetEntry(start + r).logicalLine);
                    if (line == previous) continue;
                    previous = line;
                    number = line;
                }
                const int len = std::snprintf(buffer, sizeof buffer, "%*d: ", static_cast<int>(type->lineNumWidth), number + 1);
                // snprintf returns the length the full text would have had, so the count is held
                // to what the buffer can contain.
                pDC->TextOut(x, y0 + r * lineH, buffer, std::min<int>(len, sizeof buffer - 1));
            }
            if (before) pDC->SelectObject(before);
            // Multiplying before dividing keeps the rounding error from growing with the columns:
            // 7 columns of 118 on 4800 units are 284, against 7 * 40 = 280 by the rounded cell
            // width.
            x += static_cast<int>(type->GetPrintLineNumberColumns() * W / totalChars);
        }
        std::vector<std::unique_ptr<RuleSegment>> segments;
        std::vector<RuleSegment*> prevOpen, curOpen;
        for (int r = 0; r < count; ++r) {
            int length = 0, rest = 0, indent = 0;
            const char* text = GetDisplayLine(start + r, length, rest, indent);
            // ExtractRuleSegments overwrites ruled-line characters with blanks, so it works on a
            // copy and the line text itself stays intact.
            std::string copy(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
            // PrintLine reads the comparison marks from this global, so the value belonging to the
            // line just fetched is kept and put back before the call.
            const std::uint16_t marks = g_lastLineMarks;
            ExtractRuleSegments(segments, prevOpen, curOpen, copy, indent, r);
            // The verticals left open by this row are the ones the next row may continue.
            prevOpen.swap(curOpen);
            curOpen.clear();
            g_lastLineMarks = marks;
            PrintLine(pDC, x, y0 + r * lineH, copy.data(), LengthWithoutNewline(copy.data(), static_cast<int>(copy.size())),
                      indent, &en, &jn, &eb, &jb, charW, start + r);
        }
        // These point into segments, which DrawRuleSegments empties.
        prevOpen.clear();
        // Drawn after all rows, because a vertical stroke can span many of them and its end is not
        // known earlier.
        if (type->prtOption & kPrintRuledLines) DrawRuleSegments(pDC, x, segments, charW, fontH, lineH);
    };

    pageColumn(index, static_cast<int>(LM * W / totalChars));
    const std::int64_t perLine = m_printCharsPerLine, linesPerPage = std::max<std::int64_t>(m_printLinesPerPage, 1);
    if (twoColumns && (type->prtOption & kPrintSeparator)) {
        // The separator stands in the middle of the centre margin. With a left margin of 5, no
        // line numbers, 50 characters a column and a centre margin of 4 it is at cell 57, and the
        // second column starts at cell 59.
        const int xs = static_cast<int>(static_cast<double>(W) * (LM + lnCols + perLine + CM * 0.5) / totalChars);
        pDC->MoveTo(xs, static_cast<int>((TM + HL) * H * 100 / ((LS + 100) * linesPerPage)));
        pDC->LineTo(xs, static_cast<int>(H - FL * H * 100 / ((LS + 100) * linesPerPage)));
    }
    if (twoColumns && index + 1 < pageCount)
        pageColumn(index + 1, static_cast<int>(static_cast<double>(W) * (LM + lnCols + perLine + CM) / totalChars));

    m_state &= ~kViewPrintingPage;
    if (oldFont) pDC->SelectObject(oldFont);
}

void ExpandPrintTemplate(CZukaDoc* doc, CPrintInfo* pInfo, const std::string& tmpl, std::string& left,
                         std::string& centre, std::string& right) {
    left.clear();
    centre.clear();
    right.clear();
    // Text goes to the part this points at, the left one until a code changes it: "&f&cA&r&p" puts
    // the title left, A in the centre and the page number right. A code may return to an earlier
    // part, and its text is then appended there.
    std::string* out = &left;
    // When the file time is not known, the codes u, U and v add nothing.
    const bool fileTime = doc && doc->m_file.m_bFileTimeKnown;
    const std::time_t modified = fileTime ? static_cast<std::time_t>(doc->m_file.m_modTime) : 0;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        if (c != '&') {
            out->push_back(c);
            continue;
        }
        if (i + 1 >= tmpl.size()) {
            // An ampersand with nothing after it is kept as text.
            out->push_back('&');
            break;
        }
        const char code = tmpl[++i];
        char number[16];
        switch (code) {
        case 'l': out = &left; break;
        case 'c': out = &centre; break;
        case 'r': out = &right; break;
        case 'f':
            if (doc) {
                std::string title;
                doc->GetPlainTitle(&title);
                out->append(title);
            }
            break;
        case 'F':
            if (doc) out->append(doc->GetPathName());
            break;
        case 'p':
            std::snprintf(number, sizeof number, "%u", pInfo ? pInfo->m_nCurPage : 0u);
            out->append(number);
            break;
        case 'P':
            std::snprintf(number, sizeof number, "%u", pInfo ? pInfo->GetMaxPage() : 0u);
            out->append(number);
            break;
        case 'd': AppendTime(*out, "%y/%m/%d", Now()); break;
        case 'D': AppendTime(*out, "%Y/%m/%d", Now()); break;
        case 't': AppendTime(*out, "%H:%M:%S", Now()); break;
        case 'u':
            if (fileTime) AppendTime(*out, "%y/%m/%d", modified);
            break;
        case 'U':
            if (fileTime) AppendTime(*out, "%Y/%m/%d", modified);
            break;
        case 'v':
            if (fileTime) AppendTime(*out, "%H:%M:%S", modified);
            break;
        // An unknown code stands for its own character, which is how "&&" gives one ampersand.
        default: out->push_back(code); break;
        }
    }
}

// Header and footer use the same grid as the text: the header is on the first row below the top
// margin, the footer on the last row above the bottom margin.
void CZukaView::DrawHeaderFooter(CDC* pDC, CPrintInfo* pInfo, CZukaDoc* doc, int W, int H) {
    CTypeProp* type = m_pTypeProp;
    if (!type || m_printTotalLineCount < 1 || m_printTotalCharCount < 1) return;
    const std::int64_t lineH = H / m_printTotalLineCount;
    const std::int64_t left = type->printLeftMargin * W / m_printTotalCharCount;
    const std::int64_t right = type->printRightMargin * W / m_printTotalCharCount;
    auto write = [&](const std::string& tmpl, std::int64_t y) {
        std::string parts[3];
        ExpandPrintTemplate(doc, pInfo, tmpl, parts[0], parts[1], parts[2]);
        for (int k = 0; k < 3; ++k) {
            const std::string& text = parts[k];
            if (text.empty()) continue;
            // One cell per byte, as in the text. With 4800 units and 118 cells, a text of 20 bytes
            // is 813 units wide, so centred it starts at 1993.
            const std::int64_t width = static_cast<std::int64_t>(text.size()) * W / m_printTotalCharCount;
            // The left and right texts keep to the margins the text lines keep.
            const std::int64_t x = k == 0 ? left : k == 1 ? (W - width) / 2 : W - right - width;
            pDC->TextOut(static_cast<int>(x), static_cast<int>(y), text.data(), static_cast<int>(text.size()));
        }
    };
    write(type->printHeader, type->printTopMargin * lineH);
    // The extra row is there because y is the top of the text: with a height of 6600, a bottom
    // margin of 3 and rows of 78 the footer starts at 6288.
    write(type->printFooter, H - (type->printBottomMargin + 1) * lineH);
}

void CZukaView::PrintLine(CDC* pDC, int x, int y, const char* text, int length, int indent, CFont* en, CFont* jn,
                          CFont* eb, CFont* jb, int charW, int line) {
    CTypeProp* type = m_pTypeProp;
    CZukaDoc* doc = GetDocument();
    if (!type || !pDC) return;
    // Comparison marks in the margin before the text.
    if (doc && doc->GetComparePartner()) {
        const std::uint16_t marks = g_lastLineMarks;
        // A wrapped line shows the triangle on its first row alone; on its other rows the
        // remaining mark bits are tested instead.
        bool startsLine = true;
        if (IsLayoutMode())
            if (CLayoutList* layout = GetLayout()) startsLine = layout->CountSegmentsBefore(line) == 0;
        if ((marks & 0x02) && startsLine) {
            const POINT corners[3] = {{x - 8 * charW / 10, y - charW / 2}, {x, y}, {x - 8 * charW / 10, y + charW / 2}};
            pDC->Polygon(corners, 3);
        } else if (marks & 0x08) {
            pDC->TextOut(x - charW, y, "+", 1);
        } else if (marks & 0x10) {
            pDC->TextOut(x - charW, y, "!", 1);
        }
    }
    // The page table has already acted on the feed, so it is dropped instead of being printed. If
    // the line ends with one, a leading feed is not looked at.
    if ((type->prtOption & kPrintFormFeeds) && length > 0) {
        if (text[length - 1] == '\x0c') --length;
        else if (text[0] == '\x0c') {
            ++text;
            --length;
        }
    }
    // Overstruck characters share a cell, and an opaque background would wipe out what was drawn
    // there first.
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(0, 0, 0));
    const bool western = (type->prtOption & kPrintWesternFont) != 0;
    const bool overstrike = (type->option & kTypeOptOverstrike) != 0;
    x += indent * charW;
    // Counts cells from the start of the text, without the indent, and tab stops are measured from
    // it. It has to move in step with x.
    int column = 0;
    int previousWidth = 1;  // of the character before the current byte, for a backspace after it
    TextRun run(pDC, y, charW);
    for (int i = 0; i < length && text[i] != '\0';) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A backspace overstrikes when something precedes it and a character follows; otherwise it
        // falls through and is printed as an ordinary byte.
        if (c == 0x08 && column >= 1 && overstrike && i + 1 < length && text[i + 1] != '\0') {
            const bool afterUnderscore = i >= 1 && text[i - 1] == '_';
            const int nextBytes = IsLead(text, i + 1, length) ? 2 : 1;
            const char* next = text + i + 1;
            run.Flush();
            // An underscore, a backspace and a character make the character underlined: it is
            // drawn over the underscore's cell. With cells of 10, x goes from 110 back to 100 and
            // returns to 110, and the column does not change.
            if (afterUnderscore) {
                x -= charW;
                if (nextBytes == 1) {
                    run.Add(western ? en : jn, x, next, 1);
                    x += charW;
                } else {
                    // The underscore covered one cell, so both cells of a double-byte character
                    // get a new one, written out before the character is laid on top.
                    run.Add(jn, x, "__", 2);
                    run.Flush();
                    run.Add(jn, x, next, 2);
                    x += 2 * charW;
                }
                column += nextBytes - 1;
            } else {
                // After any other character, the one behind the backspace is drawn in bold over
                // it, whether or not the two are equal. Going back by previousWidth covers a
                // double-byte character: two cells back, two forward, column unchanged.
                x -= previousWidth * charW;
                CFont* bold = western ? (nextBytes == 1 ? eb : jb) : jb;
                run.Add(bold, x, next, nextBytes);
                x += nextBytes * charW;
                column += nextBytes - previousWidth;
            }
            run.Flush();
            i += 1 + nextBytes;
            previousWidth = nextBytes;
            continue;
        }
        if (c == 0x09) {
            // A tab writes nothing. The jump in x makes the next Add begin a new run: from column
            // 5 to stop 8 it is 3 cells.
            const int stop = NextTabStop(*type, column);
            x += (stop - column) * charW;
            column = stop;
            previousWidth = 1;
            ++i;
            continue;
        }
        if (IsLead(text, i, length)) {
            run.Add(jn, x, text + i, 2);
            x += 2 * charW;
            column += 2;
            i += 2;
            previousWidth = 2;
            continue;
        }
        // The western font is used for ASCII bytes alone; single bytes from 0x80 up stay in the
        // Japanese font.
        run.Add(western && c < 0x80 ? en : jn, x, text + i, 1);
        x += charW;
        ++column;
        ++i;
        previousWidth = 1;
    }
}

// ---- Ruled lines as strokes ----------------------------------------------------------------------------

void CZukaView::ExtractRuleSegments(std::vector<std::unique_ptr<RuleSegment>>& segments,
                                    std::vector<RuleSegment*>& prevOpen, std::vector<RuleSegment*>& curOpen,
                                    std::string& text, int indent, int row) {
    CTypeProp* type = m_pTypeProp;
    // With the option off the text is left as it is, and ruled-line characters are printed as
    // characters.
    if (!type || !(type->prtOption & kPrintRuledLines)) return;
    // Segment columns are counted from the left of the page column, so the indent is included
    // here.
    int column = indent;
    RuleSegment* h = nullptr;
    // Both lists are in ascending column order, because curOpen is filled from left to right. One
    // forward pass therefore finds the matches of a whole row.
    std::size_t head = 0;  // prevOpen is read front to back
    auto thick = [](std::uint8_t arm) { return arm == 2; };
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (!IsLead(text.data(), i, length)) {
            // Anything but a ruled-line character breaks the horizontal stroke.
            column = lead == 0x09 ? NextTabStop(*type, column) : column + 1;
            h = nullptr;
            ++i;
            continue;
        }
        const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
        if (!rule::IsRuleChar(lead, trail)) {
            column += 2;
            h = nullptr;
            i += 2;
            continue;
        }
        const std::uint8_t arms = rule::ArmsOf(lead, trail);
        // Two bits for each arm: right, down, left and up from the lowest. 0 is no arm and 2 a
        // thick one, so 0x05 has a right and a down arm, a top left corner.
        const std::uint8_t R = arms & 0x3, D = (arms >> 2) & 0x3, L = (arms >> 4) & 0x3, U = (arms >> 6) & 0x3;
        // Horizontal.
        if (L && h && thick(L) == ((h->flags & RuleSegment::kThick) != 0)) {
            // A left arm of the same thickness lengthens the open stroke. Without a right arm the
            // stroke stops at this character's centre and is closed.
            h->endColumn = column;
            if (!R) {
                h->flags |= RuleSegment::kToCentre;
                h = nullptr;
            }
        } else if (R) {
            // A stroke starts here because none is open or the thickness changes. It begins at the
            // cell's edge if there is also a left arm, otherwise at the centre.
            auto segment = std::make_unique<RuleSegment>();
            segment->flags = static_cast<std::uint8_t>((thick(R) ? RuleSegment::kThick : 0) | (L ? 0 : RuleSegment::kFromCentre));
            segment->startColumn = segment->endColumn = column;
            segment->startRow = segment->endRow = row;
            h = segment.get();
            segments.push_back(std::move(segment));
        } else if (L) {
            // A left arm with nothing to join becomes a short stroke from the edge to the centre.
            auto segment = std::make_unique<RuleSegment>();
            segment->flags = static_cast<std::uint8_t>((thick(L) ? RuleSegment::kThick : 0) | RuleSegment::kToCentre);
            segment->startColumn = segment->endColumn = column;
            segment->startRow = segment->endRow = row;
            segments.push_back(std::move(segment));
            h = nullptr;
        } else {
            h = nullptr;
        }
        // Vertical: the open segment of the row above in this column, if any.
        while (head < prevOpen.size() && prevOpen[head]->startColumn < column) ++head;
        RuleSegment* p = nullptr;
        // An open vertical is used up by the first character in its column; one that is passed
        // over simply ends in the row above.
        if (head < prevOpen.size() && prevOpen[head]->startColumn == column) p = prevOpen[head++];
        if (U && p && thick(U) == ((p->flags & RuleSegment::kThick) != 0)) {
            // An up arm of the same thickness carries the stroke into this row. It stays open for
            // the next row only if there is a down arm too.
            p->endRow = row;
            if (D) curOpen.push_back(p);
            else p->flags |= RuleSegment::kToCentre;
        } else if (D) {
            auto segment = std::make_unique<RuleSegment>();
            segment->flags = static_cast<std::uint8_t>(RuleSegment::kVertical | (thick(D) ? RuleSegment::kThick : 0) |
                                                       (U ? 0 : RuleSegment::kFromCentre));
            segment->startColumn = segment->endColumn = column;
            segment->startRow = segment->endRow = row;
            // The raw pointer stays valid while segments grows, since the vector moves the owning
            // pointers and not the segments themselves.
            curOpen.push_back(segment.get());
            segments.push_back(std::move(segment));
        } else if (U) {
            auto segment = std::make_unique<RuleSegment>();
            segment->flags = static_cast<std::uint8_t>(RuleSegment::kVertical | (thick(U) ? RuleSegment::kThick : 0) |
                                                       RuleSegment::kToCentre);
            segment->startColumn = segment->endColumn = column;
            segment->startRow = segment->endRow = row;
            segments.push_back(std::move(segment));
        }
        // Two blanks for two bytes: PrintLine draws nothing visible here, yet the text after it
        // keeps its place.
        text[static_cast<std::size_t>(i)] = ' ';
        text[static_cast<std::size_t>(i) + 1] = ' ';
        column += 2;
        i += 2;
    }
}

// Turns cell coordinates into strokes and empties the list, also when it cannot draw, so pointers
// into it are invalid afterwards.
void CZukaView::DrawRuleSegments(CDC* pDC, int x0, std::vector<std::unique_ptr<RuleSegment>>& segments, int cw,
                                 int fontH, int lineH) {
    CTypeProp* type = m_pTypeProp;
    if (!type || !pDC) {
        segments.clear();
        return;
    }
    // The same offset OnPrint gives the text rows, so that strokes and text line up.
    const std::int64_t base = type->printTopMargin + type->printHeadLines;
    CPen thickPen(PS_SOLID, 2, RGB(0, 0, 0));
    for (const std::unique_ptr<RuleSegment>& s : segments) {
        // Thin strokes use the pen already in the DC. A thick one selects its own pen and takes it
        // out again before thickPen is destroyed.
        CPen* old = (s->flags & RuleSegment::kThick) ? pDC->SelectObject(&thickPen) : nullptr;
        if (s->flags & RuleSegment::kVertical) {
            // The middle of a character two cells wide: column 4 with cells of 10 and x0 100 gives
            // 150.
            const int x = (s->startColumn + 1) * cw + x0;
            int y1 = static_cast<int>((base + s->startRow) * lineH);
            if (s->flags & RuleSegment::kFromCentre) y1 += fontH / 2;
            const int y2 = static_cast<int>((base + s->endRow) * lineH) +
                           ((s->flags & RuleSegment::kToCentre) ? fontH / 2 : fontH);
            pDC->MoveTo(x, y1);
            pDC->LineTo(x, y2);
        } else {
            int x1 = s->startColumn * cw + x0;
            if (s->flags & RuleSegment::kFromCentre) x1 += cw;
            // A character covers two cells, so the end lies two past its column. For columns 4 to
            // 8, centre to centre, with cells of 10 and x0 100, the stroke runs from 150 to 190.
            int x2 = (s->endColumn + 2) * cw + x0;
            if (s->flags & RuleSegment::kToCentre) x2 -= cw;
            // Half the font height is also where verticals start or stop at a centre, so that
            // corners meet.
            const int y = static_cast<int>((base + s->startRow) * lineH) + fontH / 2;
            pDC->MoveTo(x1, y);
            pDC->LineTo(x2, y);
        }
        if (old) pDC->SelectObject(old);
    }
    segments.clear();
}

// ---- Commands ------------------------------------------------------------------------------------------

void CZukaView::OnFilePrint() {
    CView::OnFilePrint(FALSE);
    // The job may have replaced the display lines and the scroll position for a time, so the whole
    // window is painted again.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZukaView::OnFilePrintDirect() {
    CView::OnFilePrint(TRUE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZukaView::OnFilePrintSetup() {
    CPrintDialog dialog(TRUE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE);
    if (dialog.DoModal() != IDOK || !m_pTypeProp) return;
    // The orientation is copied into the type because OnPreparePrinting sets the printer from the
    // type, which would otherwise override the choice made here.
    if (AppPrinterSettings().orientation == DMORIENT_LANDSCAPE) m_pTypeProp->prtOption &= ~kPrintPortrait;
    else m_pTypeProp->prtOption |= kPrintPortrait;
}

void CZukaView::OnPrintPageSettings() {
    ViewServices().EditTypeProperties(GetDocument(), this, 7, 0);
    RefreshCaret();
}

void CZukaView::OnDocPrintPageSettings() {
    ViewServices().EditTypeProperties(GetDocument(), this, 7, 1);
    RefreshCaret();
}
