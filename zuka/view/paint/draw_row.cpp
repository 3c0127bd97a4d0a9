// Drawing one display row into the paint's one-row bitmap: the colouring scan hands over runs of one
// colour, DrawRun writes each with the selection laid over it, and the row ends with its mark. The
// colouring state at a row's start comes from the row itself (the layout keeps what the row above
// handed on), so a paint may begin at any row and colour it as a paint from the document's start would.
#include <algorithm>

#include "platform/ui/paint/dc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/paint/colour_scan.h"
#include "zuka/view/view.h"

COLORREF TypeColour(const CTypeProp* type, int n);

namespace {

constexpr int kColourSelectedText = 2;
constexpr int kColourSelection = 4;
constexpr int kColourLineEndMark = 5;
constexpr int kColourWrapMark = 6;
constexpr int kColourEndOfText = 8;
constexpr int kRowLast = 0x2;
// Outside layout mode a line longer than this is coloured from the colour memo near the window's left
// edge: a shorter one costs less than keeping the memo.
constexpr int kWideRowBytes = 4096;
constexpr int kRowNoLineEnd = 0x4;

ColourScanState CarryOf(const LayoutLine& row) {
    ColourScanState st;
    st.state = row.lexState;
    st.pendingQuote = row.pendingQuote;
    st.tokenLength = row.tokenLength;
    st.tokenColour = row.tokenColour;
    st.tokenBold = row.tokenBold != 0;
    return st;
}

// The record of a row's start state; a state that rests on where the line ends now is not kept.
LayoutLine CarryRecord(const ColourScanState& st, std::uint16_t basis) {
    LayoutLine carry;
    if (st.readToLineEnd) return carry;
    carry.lexState = static_cast<std::uint16_t>(st.state & 0x7FFF);
    carry.lexBasis = basis;
    carry.pendingQuote = st.pendingQuote;
    carry.tokenLength = st.tokenLength;
    carry.tokenColour = st.tokenColour;
    carry.tokenBold = st.tokenBold ? 1 : 0;
    return carry;
}

// The state a line starts with, as its record keeps it.
std::uint16_t LineStartState(const CLineList& lines, int line) {
    const CLineRecord* record = lines.GetLineNode(line);
    if (!record || record->GetState() == kLexNotComputed) return 0;
    return static_cast<std::uint16_t>(record->GetState() & kLexLineStartBits);
}

// Draws each run of the scan into the row DC.
class RowPainter : public CColourRunSink {
public:
    RowPainter(CDC* dc, const CZukaView& view, int selStart, int selEnd)
        : m_dc(dc), m_view(view), m_selStart(selStart), m_selEnd(selEnd) {}
    void Run(const ColourRun& run) override;

private:
    void Write(int column, const char* text, int length, COLORREF colour, bool bold);
    CDC* m_dc;
    const CZukaView& m_view;
    int m_selStart, m_selEnd;
};

void RowPainter::Write(int column, const char* text, int length, COLORREF colour, bool bold) {
    if (length <= 0) return;
    const int x = (column - m_view.m_leftColumn) * m_view.m_charWidth;
    m_dc->SetTextColor(colour);
    m_dc->TextOut(x, 0, text, length);
    if (bold) m_dc->TextOut(x + 1, 0, text, length);
}

void RowPainter::Run(const ColourRun& run) {
    const int left = m_view.m_leftColumn;
    const int right = left + m_view.m_columnsPerPage;
    if (run.endColumn <= left || run.startColumn >= right + 1) return;
    const int w = m_view.m_charWidth;
    const CTypeProp* type = m_view.m_pTypeProp;
    const bool selected = run.startColumn < m_selEnd && run.endColumn > m_selStart;
    if (selected) {
        const int from = std::max(run.startColumn, m_selStart);
        const int to = std::min(run.endColumn, m_selEnd);
        m_dc->FillSolidRect((from - left) * w, 0, (to - from) * w, m_view.LinePitch(), TypeColour(type, kColourSelection));
    }
    if (run.kind != RunKind::Text) {
        // A mark sits at the run's first column whatever columns the run covers.
        const bool inSelection = selected && run.startColumn >= m_selStart && run.startColumn < m_selEnd;
        Write(run.startColumn, run.text, run.length, inSelection ? TypeColour(type, kColourSelectedText) : run.colour,
              false);
        if (run.invert) {
            const RECT cells{(run.startColumn - left) * w, 0, (run.endColumn - left) * w,
                             m_view.PointsToPixels(type->fontHeightPnt)};
            m_dc->InvertRect(&cells);
        }
        return;
    }
    // Text: every character takes one or two columns, so a column is found by walking characters.
    // Characters wholly left of the window are skipped; a double-byte character cut by the left edge
    // is drawn half outside it.
    const char* p = run.text;
    const char* end = run.text + run.length;
    int column = run.startColumn;
    while (p < end) {
        const int bytes = (IsSjisLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
        if (column + bytes > left) break;
        column += bytes;
        p += bytes;
    }
    const char* stop = p;
    int stopColumn = column;
    while (stop < end && stopColumn <= right) {
        const int bytes = (IsSjisLeadByte(static_cast<unsigned char>(*stop)) && stop + 1 < end) ? 2 : 1;
        stop += bytes;
        stopColumn += bytes;
    }
    if (!selected) {
        Write(column, p, static_cast<int>(stop - p), run.colour, run.bold);
    } else {
        // Three pieces: before, inside and after the selection.
        const char* q = p;
        int c = column;
        while (q < stop) {
            const bool in = c >= m_selStart && c < m_selEnd;
            const char* pieceStart = q;
            const int pieceColumn = c;
            while (q < stop && ((c >= m_selStart && c < m_selEnd) == in)) {
                const int bytes = (IsSjisLeadByte(static_cast<unsigned char>(*q)) && q + 1 < stop) ? 2 : 1;
                q += bytes;
                c += bytes;
            }
            Write(pieceColumn, pieceStart, static_cast<int>(q - pieceStart),
                  in ? TypeColour(type, kColourSelectedText) : run.colour, run.bold);
        }
    }
    if (run.invert) {
        const RECT cells{(column - left) * w, 0, (stopColumn - left) * w, m_view.PointsToPixels(type->fontHeightPnt)};
        m_dc->InvertRect(&cells);
    }
}

// The bent arrow of a line end: a stroke down the right, across the bottom to the left, and the head.
void DrawLineEndMark(CDC* dc, int x, int y, int w, int h, COLORREF colour) {
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    const int yTop = y + h / 3;
    const int yBottom = y + h - h / 3;
    dc->MoveTo(x + w, yTop);
    dc->LineTo(x + w, yBottom);
    dc->LineTo(x, yBottom);
    dc->MoveTo(x, yBottom);
    dc->LineTo(x + w / 3 + 1, yBottom - (w / 3 + 1));
    dc->MoveTo(x, yBottom);
    dc->LineTo(x + w / 3 + 1, yBottom + (w / 3 + 1));
    dc->SelectObject(old);
}

}  // namespace

ColourScanState CZukaView::RowStartState(int row) {
    ColourScanState st;
    CZukaDoc* doc = GetDocument();
    if (!doc || !m_pTypeProp) return st;
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    if (!layout || row >= layout->GetCount() || row < 0) {
        st.state = LineStartState(doc->m_lines, row);
        return st;
    }
    const LayoutLine entry = layout->GetEntry(row);
    const int line = static_cast<int>(entry.logicalLine);
    const std::uint16_t basis = LineStartState(doc->m_lines, line);
    if (entry.startOffset == 0) {
        st.state = basis;
        return st;
    }
    // The nearest row above, in the same logical line, whose kept state still rests on the line's
    // present start state; the line's first row when none does.
    int from = row;
    CLayoutList::Node node = layout->GetNode(row);
    while (node) {
        const LayoutLine e = node.Entry();
        if (e.startOffset == 0) {
            st = ColourScanState{};
            st.state = basis;
            break;
        }
        if (e.lexState != kLexNotComputed && e.lexBasis == basis) {
            st = CarryOf(e);
            break;
        }
        node = node.Prev();
        --from;
    }
    if (!node) return st;
    // Catch up to the row, keeping each row's state with it on the way.
    const std::string_view text = doc->m_lines.GetLineText(line);
    while (from < row) {
        const LayoutLine e = node.Entry();
        const std::size_t start = std::min<std::size_t>(e.startOffset, text.size());
        const int length = static_cast<int>(std::min<std::size_t>(e.length, text.size() - start));
        ScanLayoutLine(*m_pTypeProp, st, text.data() + start, length, static_cast<int>(text.size() - start), e.indent,
                       static_cast<int>(e.startOffset), nullptr);
        node = node.Next();
        ++from;
        if (!node) break;
        node.SetColourCarry(CarryRecord(st, basis));
    }
    return st;
}

int CZukaView::ScanShownPart(int line, const char* text, int length, ColourScanState& st, CColourRunSink& sink) {
    const std::uint32_t generation = GetDocument()->m_generation;
    const std::uint32_t startState = st.state & kLexLineStartBits;
    ColourMemo& memo = m_colourMemo;
    int from = 0, column = 0;
    ColourScanState at{startState};
    if (memo.text == text && memo.line == line && memo.generation == generation && memo.startState == startState &&
        memo.offset <= length && memo.column <= m_leftColumn) {
        from = memo.offset;
        column = memo.column;
        at = memo.state;
    }
    // Caught up to the left edge without drawing, and kept there for the next paint.
    int stopped = 0;
    column = ScanLayoutLineTo(*m_pTypeProp, at, text + from, length - from, length - from, column, from, nullptr,
                              m_leftColumn, stopped);
    from += stopped;
    if (from > 0 && !at.readToLineEnd) memo = ColourMemo{text, line, generation, startState, from, column, at};
    // Drawn up to the right edge: what lies beyond it shows nothing.
    column = ScanLayoutLineTo(*m_pTypeProp, at, text + from, length - from, length - from, column, from, &sink,
                              m_leftColumn + m_columnsPerPage + 1, stopped);
    from += stopped;
    // The next line starts in the state this one ends with, as its whole scan would leave it.
    if (from < LengthWithoutNewline(text, length))
        at.state = LexLineEndState(*m_pTypeProp, startState, std::string_view(text, static_cast<std::size_t>(length)));
    st = at;
    return column;
}

void CZukaView::DrawRow(CDC* rowDC, int row, ColourScanState& st, int selStartColumn, int selEndColumn,
                        COLORREF background) {
    const int pitch = LinePitch();
    rowDC->FillSolidRect(0, 0, std::max(m_clientWidth, 1), pitch, background);
    rowDC->SetBkMode(TRANSPARENT);
    CZukaDoc* doc = GetDocument();
    if (!doc || !m_pTypeProp) return;
    int length, rest, indent;
    const char* text = GetDisplayLine(row, length, rest, indent);
    if (!text) return;
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    int rowStart = 0;
    bool continues = false;  // the next row carries on this row's logical line
    if (layout && row < layout->GetCount()) {
        rowStart = static_cast<int>(layout->GetEntry(row).startOffset);
        continues = layout->CountSegmentsAfter(row) > 0;
    }
    if (rowStart == 0) {
        // A logical line begins: its record's state, once computed, is authoritative; before that the
        // state the line above ended with goes on.
        const int line = layout ? static_cast<int>(layout->GetEntry(row).logicalLine) : row;
        std::uint32_t start = st.state & kLexLineStartBits;
        if (const CLineRecord* record = doc->m_lines.GetLineNode(line); record && record->GetState() != kLexNotComputed)
            start = record->GetState() & kLexLineStartBits;
        st = ColourScanState{};
        st.state = start;
    }
    RowPainter painter(rowDC, *this, selStartColumn, selEndColumn);
    // A long line (a row of its own outside layout mode) is coloured from near the window's left edge to
    // its right edge, not from its start to its end.
    const bool wide = !layout && length > kWideRowBytes && !GetColumnRules().overstrike;
    const int column = wide ? ScanShownPart(row, text, length, st, painter)
                            : ScanLayoutLine(*m_pTypeProp, st, text, length, rest, indent, rowStart, &painter);
    if (continues) {
        if (CLayoutList::Node next = layout->GetNode(row + 1)) {
            const std::uint16_t basis =
                LineStartState(doc->m_lines, static_cast<int>(layout->GetEntry(row).logicalLine));
            next.SetColourCarry(CarryRecord(st, basis));
        }
    }

    // The end of the row.
    const int x = (column - m_leftColumn) * m_charWidth;
    const int textLength = LengthWithoutNewline(text, length);
    const bool hasLineEnd = textLength < length;
    const bool lastRow = row == m_displayLineCount - 1;
    if (lastRow) {
        static constexpr char kEof[] = "[EOF]";
        static constexpr char kMore[] = "[TO BE CONTINUED]";
        const bool more = (m_state & kViewDelayedRead) != 0;
        rowDC->SetTextColor(TypeColour(m_pTypeProp, kColourEndOfText));
        rowDC->TextOut(x, 0, more ? kMore : kEof, more ? sizeof kMore - 1 : sizeof kEof - 1);
    } else if (m_pTypeProp->option & kTypeOptLineEndMarks) {
        if (!hasLineEnd) {
            rowDC->SetTextColor(TypeColour(m_pTypeProp, kColourWrapMark));
            rowDC->TextOut(x + 1, 0, "<", 1);
        } else {
            if (column < selEndColumn)
                rowDC->FillSolidRect(x, 0, m_charWidth, pitch, TypeColour(m_pTypeProp, kColourSelection));
            DrawLineEndMark(rowDC, x, 0, m_charWidth / 2, m_pTypeProp->fontHeightPnt,
                            TypeColour(m_pTypeProp, kColourLineEndMark));
        }
    }
}
