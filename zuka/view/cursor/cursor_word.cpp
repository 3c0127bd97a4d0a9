// Word motion: the character classes of code page 932, the word engine that finds the next word
// start, the previous word start and the word end on display rows, the motions built on it, and the
// blank-delimited words of vi's W, B and E.
#include <algorithm>
#include <string_view>

#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/cursor/word_class.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

// ---- Classes -----------------------------------------------------------------------------------------

namespace {

using view_internal::AppOptions;
using view_internal::IsBlank;
using view_internal::IsDigit;

struct DoubleByteRange {
    unsigned first, last;
    WordClass cls;
};

// Searched in order; the holes of the ranges (0x817F, 0x837F) fall through to "other".
constexpr DoubleByteRange kDoubleByteClasses[] = {
    {0x8140, 0x8140, WordClass::kIdeographicSpace},
    {0x8141, 0x817E, WordClass::kJisSymbol},
    {0x8180, 0x81AC, WordClass::kJisSymbol},
    {0x824F, 0x8258, WordClass::kFullWidthDigit},
    {0x8260, 0x829A, WordClass::kFullWidthLatin},
    {0x829F, 0x82F1, WordClass::kHiragana},
    {0x8340, 0x837E, WordClass::kKatakana},
    {0x8380, 0x8396, WordClass::kKatakana},
    {0x889F, 0x9872, WordClass::kKanji},
    {0x989F, 0xEA9E, WordClass::kKanji},
};

constexpr bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsHalfWidthKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

}  // namespace

bool IsLegalDoubleByte(unsigned char lead, unsigned char trail) {
    const bool legalLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    const bool legalTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
    return legalLead && legalTrail;
}

WordClass DoubleByteWordClass(unsigned code) {
    for (const DoubleByteRange& range : kDoubleByteClasses)
        if (code >= range.first && code <= range.last) return range.cls;
    return WordClass::kOtherDouble;
}

bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsWordStartChar(unsigned char c) { return IsWordChar(c); }
bool IsBlankOrLineEnd(unsigned char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

bool IsWordSymbolChar(unsigned char c) {
    if (c == 0xFE || c == 0xFF) return true;
    return c < 0x80 && !IsWordChar(c) && !IsBlankOrLineEnd(c);
}

bool IsKanji(unsigned code) {
    return IsLegalDoubleByte(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)) &&
           DoubleByteWordClass(code) == WordClass::kKanji;
}

WordClass SingleByteWordClass(unsigned char c) {
    if (IsBlank(c)) return WordClass::kBlank;
    if (c == '\r' || c == '\n') return WordClass::kLineEnd;
    if (IsWordChar(c)) return WordClass::kAsciiWord;
    if (IsHalfWidthKana(c)) return WordClass::kHalfWidthKana;
    if (IsWordSymbolChar(c)) return WordClass::kAsciiSymbol;
    return WordClass::kOtherSingle;
}

// ---- Runs --------------------------------------------------------------------------------------------

namespace {

// The legal double-byte character at `at` of text[0, limit) as lead * 256 + trail; 0 when there is none.
unsigned DoubleByteAt(const CursorRow& row, int at, int limit) {
    if (at + 1 >= limit) return 0;
    const unsigned char lead = row.At(at), trail = row.At(at + 1);
    if (!IsSjisLeadByte(lead) || !IsLegalDoubleByte(lead, trail)) return 0;
    return lead * 256u + trail;
}

// Bytes a character the engine does not know takes: a lead byte keeps the byte that the byte tables
// pair with it, so that no position lands between them.
int UnknownCharSize(const CursorRow& row, int at, int limit) {
    return IsSjisLeadByte(row.At(at)) && at + 1 < limit && IsSjisTrailByte(row.At(at + 1)) ? 2 : 1;
}

// Bytes of the character at `at`: 2 for a legal double-byte character, else as the unknown ones.
int RowCharSizeAt(const CursorRow& row, int at, int limit) {
    return DoubleByteAt(row, at, limit) ? 2 : UnknownCharSize(row, at, limit);
}

// A run of double-byte characters over text[at, limit): the end of the run and the start of its
// last character.
struct Run {
    int end;
    int lastChar;
};

// Consumes the run that the double-byte character at `at` starts, under the word options. With
// forWordEnd the run is vi's "e" run: the long-vowel mark starts a katakana run, an ideographic space
// is a word by itself and an iteration mark that comes first is a run of one.
Run DoubleByteRun(const CursorRow& row, int at, int limit, bool forWordEnd) {
    const DWORD options = AppOptions();
    Run run{at, at};
    auto take = [&](auto accepts) {
        for (unsigned code; (code = DoubleByteAt(row, run.end, limit)) != 0 && accepts(code);) {
            run.lastChar = run.end;
            run.end += 2;
        }
    };
    auto takeOne = [&] {
        run.lastChar = run.end;
        run.end += 2;
    };
    auto is = [](WordClass cls) { return [cls](unsigned code) { return DoubleByteWordClass(code) == cls; }; };
    auto hiraganaRule = [&] {
        if (options & kAppOptionWordTakesOkurigana)
            take([](unsigned code) {
                return DoubleByteWordClass(code) == WordClass::kHiragana || IsIterationMark(code);
            });
    };
    auto symbolRule = [&] {
        if (options & kAppOptionWordTakesSymbols) take(is(WordClass::kJisSymbol));
    };

    const unsigned first = DoubleByteAt(row, at, limit);
    WordClass cls = DoubleByteWordClass(first);
    if (forWordEnd && first == kLongVowelMark) cls = WordClass::kKatakana;
    if (forWordEnd && cls == WordClass::kIdeographicSpace) cls = WordClass::kOtherDouble;
    switch (cls) {
    case WordClass::kJisSymbol:
        if (forWordEnd && IsIterationMark(first)) {
            takeOne();
            break;
        }
        take(is(WordClass::kJisSymbol));
        break;
    case WordClass::kHiragana:
        take([](unsigned code) { return DoubleByteWordClass(code) == WordClass::kHiragana || IsIterationMark(code); });
        symbolRule();
        break;
    case WordClass::kKatakana:
        take([](unsigned code) {
            return DoubleByteWordClass(code) == WordClass::kKatakana || code == kLongVowelMark || IsIterationMark(code);
        });
        hiraganaRule();
        symbolRule();
        break;
    case WordClass::kKanji:
        for (unsigned code;
             (code = DoubleByteAt(row, run.end, limit)) != 0 && (IsKanji(code) || IsIterationMark(code));) {
            takeOne();
            if (code == kKanjiTeki && (options & kAppOptionWordEndsAfterTeki)) break;
        }
        hiraganaRule();
        symbolRule();
        break;
    case WordClass::kFullWidthLatin:
    case WordClass::kFullWidthDigit:
        take(is(cls));
        hiraganaRule();
        symbolRule();
        break;
    case WordClass::kIdeographicSpace:
        take(is(WordClass::kIdeographicSpace));
        symbolRule();
        break;
    default:
        takeOne();
        symbolRule();
        break;
    }
    return run;
}

int SkipBlanks(const CursorRow& row, int at, int limit) {
    while (at < limit && IsBlank(row.At(at))) ++at;
    return at;
}

}  // namespace

// ---- The word engine ---------------------------------------------------------------------------------

namespace {

// The next word start as FindNextWord finds it, without the column, which costs a walk from the row
// start: a walk over many words takes it once, at its end.
int NextWordStart(CZukaView& view, int& line, int& offset, bool crossLines, bool skipBlanks, bool failAtLineEnd) {
    const int last = view.m_displayLineCount - 1;
    CursorRow row = RowOf(view, line);
    int at = offset;
    bool fromRowEnd = false;
    if (at >= row.textLength) {
        if (line >= last || failAtLineEnd) return -1;
        fromRowEnd = true;
    } else {
        // Words run on over the wrap points of their logical line; symbol runs end with the row.
        const int limit = row.restTextLength;
        const unsigned char c = row.At(at);
        bool skipAfter = skipBlanks;
        if (IsBlank(c)) {
            at = SkipBlanks(row, at, limit);
        } else if (DoubleByteAt(row, at, limit)) {
            at = DoubleByteRun(row, at, limit, false).end;
        } else if (IsWordStartChar(c)) {
            while (at < limit && IsWordChar(row.At(at))) ++at;
        } else if (IsHalfWidthKana(c)) {
            while (at < limit && IsHalfWidthKana(row.At(at))) ++at;
        } else if (IsWordSymbolChar(c)) {
            while (at < row.textLength && IsWordSymbolChar(row.At(at))) ++at;
        } else {
            at += UnknownCharSize(row, at, limit);
            skipAfter = false;
        }
        if (skipAfter) at = SkipBlanks(row, at, limit);
        while (row.length > 0 && (at > row.length || (at == row.length && !row.EndsLine())) && line < last) {
            at -= row.length;
            row = RowOf(view, ++line);
        }
    }
    const bool onLineEnd = !fromRowEnd && at == row.textLength && row.IsLineEndAt(at);
    if (crossLines && (fromRowEnd || onLineEnd) && line < last) {
        row = RowOf(view, ++line);
        at = SkipBlanks(row, 0, row.textLength);
        while (row.textLength == 0 && line < last) {
            row = RowOf(view, ++line);
            at = SkipBlanks(row, 0, row.textLength);
        }
    } else if (fromRowEnd) {
        ++line;
        at = 0;
    }
    offset = at;
    return 0;
}

// Whether the forward walk from the start of the logical line has a word start at `at` of `row`,
// whatever came before it, judged from the bytes just before: a character after a blank (no run holds
// a blank), or one after a JIS symbol that only a symbol run or a run's closing symbols can hold, when
// it is no symbol itself.
bool IsSureWordStart(const CursorRow& row, int at) {
    const unsigned char c = row.At(at);
    if (at < 1 || IsBlank(c)) return false;
    if (IsBlank(row.At(at - 1))) return true;
    if (at < 2 || !IsSjisLeadByte(row.At(at - 2))) return false;
    const unsigned code = row.At(at - 2) * 256u + row.At(at - 1);
    if (!IsLegalDoubleByte(row.At(at - 2), row.At(at - 1)) || DoubleByteWordClass(code) != WordClass::kJisSymbol ||
        IsIterationMark(code) || code == kLongVowelMark)
        return false;
    // The symbol's lead byte starts a character: after the last byte that cannot lead one, lead bytes
    // pair off, so an odd count of them up to it makes it a lead.
    int leads = 0;
    for (int i = at - 2; i >= 0 && IsSjisLeadByte(row.At(i)); --i) ++leads;
    if (leads % 2 == 0) return false;
    const unsigned next = DoubleByteAt(row, at, row.restTextLength);
    return !next || DoubleByteWordClass(next) != WordClass::kJisSymbol;
}

// The word starts a forward scan meets from `from` (at a row start), up to the position `before`:
// the last one strictly before it, or `from` when there is none. The scan starts at the nearest sure
// word start of the row before `before`, which it would pass through anyway.
DisplayPos LastWordStartBefore(CZukaView& view, DisplayPos from, DisplayPos before) {
    const CursorRow row = RowOf(view, before.line);
    for (int q = std::min(before.offset, row.textLength) - 1; q > 0; --q)
        if (IsSureWordStart(row, q)) {
            if (from < DisplayPos{before.line, q}) from = DisplayPos{before.line, q};
            break;
        }
    DisplayPos result = from;
    DisplayPos at = from;
    for (;;) {
        int line = at.line, offset = at.offset;
        if (NextWordStart(view, line, offset, false, true, false) != 0) break;
        const DisplayPos next{line, offset};
        if (!(next < before) || !(at < next)) break;
        result = at = next;
    }
    return result;
}

// The first row of the logical line that display line n belongs to.
int FirstRowOfLine(const CZukaView& view, int n) {
    if (!view.IsLayoutMode()) return n;
    CLayoutList* layout = view.GetLayout();
    return layout && layout->GetCount() > 0 ? layout->GetSegmentStart(n) : n;
}

// The previous word start as FindPrevWord finds it, without the column.
int PrevWordStart(CZukaView& view, int& line, int& offset, bool skipBlanks) {
    if (line == 0 && offset == 0) return -1;
    int l = line, o = offset;
    if (skipBlanks) {
        for (;;) {
            const CursorRow row = RowOf(view, l);
            o = std::min(o, row.textLength);
            while (o > 0 && IsBlank(row.At(o - 1))) --o;
            if (o > 0) break;
            if (l == 0) {
                line = 0;
                offset = 0;
                return 0;
            }
            o = RowOf(view, --l).textLength;
        }
    }
    const bool firstRow = FirstRowOfLine(view, l) == l;
    if (o == 0 && firstRow) {
        // Only without blank skipping: the word before a line start is the end of the line above.
        --l;
        o = RowOf(view, l).textLength;
        if (!skipBlanks || o == 0) {
            line = l;
            offset = o;
            return 0;
        }
    }
    const DisplayPos found = LastWordStartBefore(view, DisplayPos{FirstRowOfLine(view, l), 0}, DisplayPos{l, o});
    line = found.line;
    offset = found.offset;
    return 0;
}

// The word end as FindWordEnd finds it, without the column.
int WordEnd(CZukaView& view, int& line, int& offset) {
    const int last = view.m_displayLineCount - 1;
    int l = line;
    CursorRow row = RowOf(view, l);
    // Step over the character under the cursor, then over blanks and the line end.
    int at = offset;
    if (at < row.restTextLength) at += RowCharSizeAt(row, at, row.restTextLength);
    while (at < row.rest && IsBlankOrLineEnd(row.At(at))) ++at;
    while (at >= row.restTextLength) {
        const int next = view.NextLogicalLineStart(l);
        if (next > last) return -1;
        l = next;
        while (l < last && view.IsDisplayLineEmpty(l)) ++l;
        row = RowOf(view, l);
        if (row.textLength == 0) return -1;
        at = SkipBlanks(row, 0, row.restTextLength);
    }
    // Onto the last character of the run that begins at `at`.
    const int limit = row.restTextLength;
    const unsigned char c = row.At(at);
    int end = at;
    if (DoubleByteAt(row, at, limit)) {
        end = DoubleByteRun(row, at, limit, true).lastChar;
    } else if (IsWordStartChar(c)) {
        while (end + 1 < limit && IsWordChar(row.At(end + 1))) ++end;
    } else if (IsHalfWidthKana(c)) {
        while (end + 1 < limit && IsHalfWidthKana(row.At(end + 1))) ++end;
    } else if (IsWordSymbolChar(c)) {
        while (end + 1 < row.textLength && IsWordSymbolChar(row.At(end + 1))) ++end;
    }
    while (row.length > 0 && end >= row.length && !row.EndsLine() && l < last) {
        end -= row.length;
        row = RowOf(view, ++l);
    }
    line = l;
    offset = end;
    return 0;
}

}  // namespace

int CZukaView::FindNextWord(int& line, int& offset, int& column, bool crossLines, bool skipBlanks, bool failAtLineEnd) {
    if (NextWordStart(*this, line, offset, crossLines, skipBlanks, failAtLineEnd) != 0) return -1;
    column = OffsetToColumn(line, offset);
    return 0;
}

int CZukaView::FindPrevWord(int& line, int& offset, int& column, bool skipBlanks) {
    if (PrevWordStart(*this, line, offset, skipBlanks) != 0) return -1;
    column = OffsetToColumn(line, offset);
    return 0;
}

int CZukaView::FindWordEnd(int& line, int& offset, int& column) {
    if (WordEnd(*this, line, offset) != 0) return -1;
    column = OffsetToColumn(line, offset);
    return 0;
}

int CZukaView::FindWordStart(int& line, int& offset, int& column) {
    if (line == 0 && offset == 0) return -1;
    const DisplayPos cursor{line, offset};
    const DisplayPos from{FirstRowOfLine(*this, line), 0};
    if (cursor == from) return 0;
    // A word start at the cursor leaves it there: the scan stops short of it, so look one step on.
    const DisplayPos before = LastWordStartBefore(*this, from, cursor);
    int l = before.line, o = before.offset;
    if (NextWordStart(*this, l, o, false, true, false) == 0 && DisplayPos{l, o} == cursor) {
        column = OffsetToColumn(line, offset);
        return 0;
    }
    line = before.line;
    offset = before.offset;
    column = OffsetToColumn(line, offset);
    return 0;
}

// ---- Word motions ------------------------------------------------------------------------------------

namespace {

// What every word motion does first: a running vi insert ended, the selection dropped; the count,
// the pending one when the caller gave none.
unsigned BeginWordMotion(CZukaView& view, unsigned n) {
    ViewServices().EndViInsert(&view);
    view.ClearSelection();
    n = n ? n : ViewServices().TakeRepeatCountAndClear();
    view.InvalidateCursor();
    return n;
}

// And last: the caret, the window brought to the cursor only when it is off screen, the position.
void EndWordMotion(CZukaView& view) {
    view.UpdateCaret(false);
    if (!view.IsCursorVisible()) view.EnsureCursorVisible(false);
    view.ShowCursorPosition();
}

// n steps of a word search; a step that leaves the window scrolls it by one line. The column is
// measured once, where the steps end.
template <typename Find>
void StepWords(CZukaView& view, unsigned n, Find find) {
    n = BeginWordMotion(view, n);
    bool moved = false;
    for (unsigned i = 0; i < n; ++i) {
        int line = view.m_cursor.line, offset = view.m_cursor.offset;
        if (find(line, offset) != 0) break;
        view.m_cursor = DisplayPos{line, offset};
        moved = true;
        if (view.m_cursor.line >= view.m_topLine + view.m_linesPerPage)
            view.ScrollForward(1);
        else if (view.m_cursor.line < view.m_topLine)
            view.ScrollBack(1);
    }
    if (moved) {
        view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
        view.UpdateDesiredColumn();
    }
    EndWordMotion(view);
}

}  // namespace

void CZukaView::MoveWordRight(unsigned n, bool crossLines) {
    StepWords(*this, n, [&](int& line, int& offset) {
        return NextWordStart(*this, line, offset, crossLines, true, false);
    });
}

void CZukaView::MoveWordEnd(unsigned n, bool /*crossLines*/) {
    StepWords(*this, n, [&](int& line, int& offset) { return WordEnd(*this, line, offset); });
}

void CZukaView::MoveWordLeft(unsigned n, bool skipBlanks) {
    StepWords(*this, n, [&](int& line, int& offset) { return PrevWordStart(*this, line, offset, skipBlanks); });
}

// ---- Blank-delimited words ---------------------------------------------------------------------------

namespace {

// The lines a blank-delimited word motion walks: logical lines (outside layout mode, and in layout mode
// when a big word runs on over the wrap points of its logical line), else display rows.
class BigWordLines {
public:
    BigWordLines(CZukaView& view, bool logical) : m_view(view), m_logical(logical || !view.IsLayoutMode()) {}

    int Count() const {
        const CZukaDoc* doc = m_view.GetDocument();
        if (m_logical) return doc ? std::max(doc->m_lines.GetLineCount(), 1) : 1;
        return m_view.m_displayLineCount;
    }
    // The whole line, its line end included.
    std::string_view Text(int n) const {
        if (m_logical) {
            const CZukaDoc* doc = m_view.GetDocument();
            return doc ? doc->m_lines.GetLineText(n) : std::string_view();
        }
        int length;
        const char* text = m_view.GetDisplayLineTextLen(n, length);
        return text ? std::string_view(text, length) : std::string_view();
    }
    int TextLength(int n) const {
        const std::string_view text = Text(n);
        return LengthWithoutNewline(text.data(), static_cast<int>(text.size()));
    }
    // The walk's positions are logical ones when it walks logical lines in layout mode, and the rows'
    // own numbers otherwise.
    TextPos FromCursor() const {
        if (m_logical && m_view.IsLayoutMode()) return m_view.LayoutToLogicalPos(m_view.m_cursor);
        return UnwrappedLogicalPos(m_view.m_cursor);
    }
    void ToCursor(TextPos pos) const {
        m_view.m_cursor =
            m_logical && m_view.IsLayoutMode() ? m_view.LogicalToLayoutPos(pos) : UnwrappedDisplayPos(pos);
        m_view.m_cursorColumn = m_view.OffsetToColumn(m_view.m_cursor.line, m_view.m_cursor.offset);
    }

private:
    CZukaView& m_view;
    bool m_logical;
};

unsigned char ByteAt(std::string_view text, int i) {
    return i >= 0 && i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
}

}  // namespace

void CZukaView::MoveBigWordRight(unsigned n, bool continueAtLineEnd) {
    n = BeginWordMotion(*this, n);
    const BigWordLines lines(*this, IsLogicalNumbering());
    const int last = lines.Count() - 1;
    TextPos pos = lines.FromCursor();
    TextPos before{-1, -1};
    // A step that moved nowhere stands at the end of the text: the rest of the count would not move either.
    for (unsigned i = 0; i < n && pos != before; ++i) {
        before = pos;
        std::string_view text = lines.Text(pos.line);
        int end = lines.TextLength(pos.line);
        const bool startedAtEnd = pos.offset >= end;
        while (pos.offset < end && !IsBlank(ByteAt(text, pos.offset))) ++pos.offset;
        while (pos.offset < end && IsBlank(ByteAt(text, pos.offset))) ++pos.offset;
        // An operator stops at the line end: it must not take the line break with the word. From the
        // line end itself the motion goes on, or it would never leave it.
        if (!continueAtLineEnd && !startedAtEnd && pos.offset == end &&
            (ByteAt(text, end) == '\r' || ByteAt(text, end) == '\n'))
            continue;
        while (pos.offset >= end && pos.line < last) {
            ++pos.line;
            text = lines.Text(pos.line);
            end = lines.TextLength(pos.line);
            pos.offset = 0;
            while (pos.offset < end && IsBlank(ByteAt(text, pos.offset))) ++pos.offset;
        }
    }
    lines.ToCursor(pos);
    UpdateDesiredColumn();
    EndWordMotion(*this);
}

void CZukaView::MoveBigWordLeft(unsigned n) {
    n = BeginWordMotion(*this, n);
    const BigWordLines lines(*this, true);
    TextPos pos = lines.FromCursor();
    for (unsigned i = 0; i < n; ++i) {
        std::string_view text = lines.Text(pos.line);
        pos.offset = std::min(pos.offset, static_cast<int>(text.size()));
        bool stopped = false;
        for (;;) {
            while (pos.offset > 0 && IsBlank(ByteAt(text, pos.offset - 1))) --pos.offset;
            if (pos.offset > 0) {
                // Back to the start of the word; CR and LF are no blanks, so a line above that ends in
                // blanks stops right after them and an empty one at its start.
                while (pos.offset > 0 && !IsBlank(ByteAt(text, pos.offset - 1))) --pos.offset;
                break;
            }
            if (pos.line == 0) {
                stopped = true;
                break;
            }
            text = lines.Text(--pos.line);
            pos.offset = static_cast<int>(text.size());
        }
        if (stopped) break;
    }
    lines.ToCursor(pos);
    UpdateDesiredColumn();
    EndWordMotion(*this);
}

void CZukaView::MoveBigWordEnd(unsigned n) {
    n = BeginWordMotion(*this, n);
    const BigWordLines lines(*this, IsLogicalNumbering());
    const int last = lines.Count() - 1;
    TextPos pos = lines.FromCursor();
    for (unsigned i = 0; i < n; ++i) {
        TextPos at = pos;
        std::string_view text = lines.Text(at.line);
        int end = lines.TextLength(at.line);
        if (at.offset < end) at.offset += g_sjisCharSize[ByteAt(text, at.offset)];
        while (at.offset < end && IsBlank(ByteAt(text, at.offset))) ++at.offset;
        bool stuck = false;
        while (at.offset >= end) {
            if (at.line >= last) {
                stuck = true;
                break;
            }
            ++at.line;
            text = lines.Text(at.line);
            end = lines.TextLength(at.line);
            at.offset = 0;
            while (at.offset < end && IsBlank(ByteAt(text, at.offset))) ++at.offset;
        }
        if (stuck) break;
        // Onto the last byte of the word: blanks are single bytes, so stepping bytes lands on a
        // character boundary wherever a blank stops it, and the word's last character is found by size.
        for (int next;
             (next = at.offset + g_sjisCharSize[ByteAt(text, at.offset)]) < end && !IsBlank(ByteAt(text, next));)
            at.offset = next;
        pos = at;
    }
    lines.ToCursor(pos);
    UpdateDesiredColumn();
    EndWordMotion(*this);
}
