// The motions vi adds to the view's own: the character search of f, F, t and T with the Japanese
// punctuation equivalents, sections, paragraphs and sentences with the Japanese sentence ends, and the
// message of a yank or a delete.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"

using namespace vi;

namespace {

// While this bit is clear in the vi options, a character search matches only the typed character
// itself.
constexpr DWORD kViOptionPunctuation = 0x40000;

// 、，
constexpr const char* kCommaEquivalents = "\x81\x41\x81\x43";
// 。．
constexpr const char* kPeriodEquivalents = "\x81\x42\x81\x44";
// （〔［｛〈《「『【
constexpr const char* kOpenEquivalents = "\x81i\x81k\x81m\x81o\x81q\x81s\x81u\x81w\x81y";
// ）〕］｝〉》」』】
constexpr const char* kCloseEquivalents = "\x81j\x81l\x81n\x81p\x81r\x81t\x81v\x81x\x81z";
// 。．？！
constexpr const char* kWideSentenceEnds = "\x81\x42\x81\x44\x81H\x81I";

// Gives a list of two-byte characters laid end to end, or null when there are none. A double-byte
// target has length 2 and so never has equivalents, which ViFindChar relies on when it compares
// sizes.
const char* EquivalentsOf(const char* target) {
    if (!(ViOptions() & kViOptionPunctuation) || std::strlen(target) != 1) return nullptr;
    switch (target[0]) {
    case ',': return kCommaEquivalents;
    case '.': return kPeriodEquivalents;
    case '[': return kOpenEquivalents;
    case ']': return kCloseEquivalents;
    default: return nullptr;
    }
}

// True for a wrapped row, whose logical line goes on in the row below.
bool RowContinuesLine(const CZukaView& v, int row) { return !RowOf(v, row).EndsLine(); }

// A position of the sentence scan: a display row and an offset in it.
struct ScanPos {
    int line;
    int offset;
};

// Steps by two bytes because each entry is one double-byte character. The second byte of p is read
// only when the first matches, which a terminating zero never does.
bool IsWideSentenceEnd(const char* p) {
    for (const char* e = kWideSentenceEnds; *e; e += 2)
        if (p[0] == e[0] && p[1] == e[1]) return true;
    return false;
}

// The character at `at` of `row` ends a sentence: ".", "?" or "!" before a blank or the line end, or
// one of the full-width ends.
bool EndsSentence(const CursorRow& row, int at) {
    const unsigned char c = row.At(at);
    // A lead byte whose trail byte would lie beyond the row's text is no sentence end. A
    // full-width end needs no blank behind it, unlike the single-byte ones below.
    if (g_sjisCharSize[c] == 2) return at + 1 < row.textLength && IsWideSentenceEnd(row.text + at);
    if (c != '.' && c != '?' && c != '!') return false;
    // In "3.14" the period is followed by a digit and ends nothing; in "end. Next" it is followed
    // by a blank and does.
    return at + 1 >= row.textLength || ViIsBlankAt(row.text + at + 1);
}

}  // namespace

bool ViIsBlankAt(const char* at) {
    const auto c = static_cast<unsigned char>(at[0]);
    // 0x81 0x40 is the full-width space in Shift-JIS. The second byte is looked at only after
    // 0x81, so a string ending at the first byte is not read past its terminator.
    return c == ' ' || c == '\t' || (c == 0x81 && static_cast<unsigned char>(at[1]) == 0x40);
}

// The caller must make sure that targetLength bytes can be read at `at`, and two bytes when
// equivalents are given.
bool ViMatchCharAt(const char* at, const char* target, std::uint32_t targetLength, const char* equivalents) {
    if (std::memcmp(at, target, targetLength) == 0) return true;
    if (!equivalents) return false;
    for (const char* e = equivalents; e[0] && e[1]; e += 2)
        if (at[0] == e[0] && at[1] == e[1]) return true;
    return false;
}

// Searches right for "f" and "t", left for the other commands. m_cursor is written only once the
// hit number `count` is found, so a failed search returns false with the cursor where it was.
bool CZukaView::ViFindChar(const char* target, BYTE command, UINT count) {
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(target));
    if (length == 0 || count == 0) return false;
    const char* equivalents = EquivalentsOf(target);
    // With logical numbering the search goes on through the wrapped rows of the same logical line;
    // otherwise it ends with the display row.
    const bool logical = IsLogicalNumbering();
    int line = m_cursor.line;
    int offset = m_cursor.offset;
    UINT found = 0;
    // A whole character of the row matches: the target itself, or an equivalent two-byte character.
    const auto Matches = [&](const char* at, int size) {
        // The sizes are compared first, so that a one-byte target is never matched against half of
        // a double-byte character.
        if (size == static_cast<int>(length)) return ViMatchCharAt(at, target, length, size == 2 ? equivalents : nullptr);
        // Here a one-byte target meets a two-byte character, as "," meets its full-width form. The
        // 0xFF pair stands in for the target because no Shift-JIS character has these bytes, which
        // leaves the decision to the equivalents.
        return size == 2 && equivalents && ViMatchCharAt(at, "\xff\xff", 2, equivalents);
    };
    if (command == 'f' || command == 't') {
        CursorRow row = RowOf(*this, line);
        // Starts behind the character under the cursor, so that one is never a hit. A cursor at or
        // past the text end goes straight to the row-end case.
        int at = offset < row.textLength ? offset + g_sjisCharSize[row.At(offset)] : row.textLength;
        // Trails the scan by one character and is where "t" stops. It keeps its row, so a hit at
        // the start of a wrapped row stops "t" on the last character of the row above.
        DisplayPos before = m_cursor;
        for (;;) {
            if (at >= row.textLength) {
                if (!logical || row.EndsLine() || line + 1 >= m_displayLineCount) return false;
                row = RowOf(*this, ++line);
                at = 0;
                continue;
            }
            // A lead byte cut off by the row end counts as one byte, which keeps the scan inside
            // the text.
            const int size = std::min<int>(g_sjisCharSize[row.At(at)], row.textLength - at);
            if (Matches(row.text + at, size))
                    if (++found == count) {
                        const DisplayPos hit{line, at};
                        // In "a,b,c" from offset 0 with count 2, the commas are hits at 1 and 3:
                        // "f" stops at 3 and "t" at 2.
                        const DisplayPos stop = command == 'f' ? hit : before;
                        if (command == 't' && stop == m_cursor && count == 1 && ZukaAppCore().m_vi.m_findRepeat) {
                            // ";" after "t" right before its target would move nowhere; it looks on for
                            // the next one. A typed "t" there stays where it is.
                            --found;
                        } else {
                            InvalidateCursor();
                            m_cursor = stop;
                            break;
                        }
                    }
            before = DisplayPos{line, at};
            at += size;
        }
    } else {
        CursorRow row = RowOf(*this, line);
        // `at` is the end of the text still to be searched, itself excluded, so the character
        // under the cursor is no hit here either.
        int at = std::min(offset, row.textLength);
        // The position just right of the character being tested, where "T" stops.
        DisplayPos after = m_cursor;
        for (;;) {
            if (at <= 0) {
                // It is the row above that must be unfinished: only then do both rows belong to
                // one logical line.
                if (!logical || line == 0 || !RowContinuesLine(*this, line - 1)) return false;
                row = RowOf(*this, --line);
                at = row.textLength;
                // A "T" hit on the last character of this row therefore stops behind it, at the
                // row's text length, and not at the start of the row below.
                after = DisplayPos{line, at};
                continue;
            }
            // One character back, over a double-byte character as a unit.
            int back = at - 1;
            // A trail byte can have the value of an ASCII letter, so the byte before the cursor
            // cannot be judged alone; without this step a search for that letter could hit half a
            // character.
            if (back > 0 && GetByteKind(row.text, back) == kByteTrail) --back;
            const int size = at - back;
            if (Matches(row.text + back, size))
                if (++found == count) {
                    const DisplayPos stop = command == 'F' ? DisplayPos{line, back} : after;
                    // Mirrors the "t" case. In ",a,b" a repeated "T" at offset 3 finds the comma
                    // at 2, whose stop is 3 again; it is not counted, and the comma at 0 gives the
                    // stop 1.
                    if (command == 'T' && stop == m_cursor && count == 1 && ZukaAppCore().m_vi.m_findRepeat) {
                        --found;
                    } else {
                        InvalidateCursor();
                        m_cursor = stop;
                        break;
                    }
                }
            after = DisplayPos{line, back};
            at = back;
        }
    }
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    return true;
}

// ---- Sections and paragraphs ---------------------------------------------------------------------------

bool CZukaView::ViSectionBackward() {
    // Refuses on the first row only. Further down it succeeds even with too few sections above:
    // the loop then runs out at row 0 and the cursor goes there.
    if (m_cursor.line == 0) return false;
    ClearSelection();
    // The pending count is read from the application state, where 0 means that none was typed.
    const UINT count = std::max<UINT>(ZukaAppCore().m_viCount, 1);
    int line = m_cursor.line;
    UINT found = 0;
    while (line > 0) {
        --line;
        // Only a "{" in the first column opens a section. In layout mode a wrapped row that
        // happens to begin with "{" is skipped, since that character stands in the middle of its
        // logical line. The count is raised last, so only real sections add to it.
        if (RowOf(*this, line).At(0) == '{' && !(IsLayoutMode() && line > 0 && RowContinuesLine(*this, line - 1)) &&
            ++found == count)
            break;
    }
    InvalidateCursor();
    m_cursor = DisplayPos{line, 0};
    m_cursorColumn = 0;
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    return true;
}

bool CZukaView::ViSectionForward() {
    const int last = LineCount(this) - 1;
    if (m_cursor.line >= last) return false;
    ClearSelection();
    const UINT count = std::max<UINT>(ZukaAppCore().m_viCount, 1);
    int line = m_cursor.line;
    UINT found = 0;
    while (line < last) {
        // Advancing before the test leaves out a "{" on the cursor's own row and makes line - 1 a
        // valid row. With sections on rows 4 and 9, a cursor on row 4 goes to 9; with none left,
        // it goes to the last row.
        ++line;
        if (RowOf(*this, line).At(0) == '{' && !(IsLayoutMode() && RowContinuesLine(*this, line - 1)) &&
            ++found == count)
            break;
    }
    InvalidateCursor();
    m_cursor = DisplayPos{line, 0};
    m_cursorColumn = 0;
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    return true;
}

bool CZukaView::ViParagraphBackward(UINT count) {
    if (m_cursor.line == 0) {
        // On the first line only its start is left to go to.
        if (m_cursor.offset == 0) return false;
        ClearSelection();
        InvalidateCursor();
        m_cursor.offset = 0;
        m_cursorColumn = 0;
        UpdateDesiredColumn();
        return true;
    }
    ClearSelection();
    int line = m_cursor.line;
    const int from = m_cursor.line;
    // Holds whether the row tested before had text, so a run of empty rows counts once, at the row
    // the scan meets first.
    bool previousNonEmpty = RowOf(*this, line).textLength != 0;
    // From the start of a row the scan begins one row up; from within a row it begins with that
    // row, which has text and cannot stop it.
    if (m_cursor.offset == 0) --line;
    UINT found = 0;
    // With rows "a", "", "", "b", "c" and the cursor at the start of row 4, count 1 stops at row
    // 2. Row 1 is not counted, as the row before it in the scan was empty, so count 2 runs on to
    // row 0.
    for (; line > 0; --line) {
        const bool empty = RowOf(*this, line).textLength == 0;
        if (empty && previousNonEmpty && ++found == count) break;
        previousNonEmpty = !empty;
    }
    if (line != from) {
        char text[48];
        std::snprintf(text, sizeof text, "%d lines jumped.", from - line);
        ViStatusText() = text;
    }
    InvalidateCursor();
    m_cursor = DisplayPos{line, 0};
    m_cursorColumn = 0;
    UpdateDesiredColumn();
    return true;
}

bool CZukaView::ViParagraphForward(UINT count) {
    // The empty row behind a final line end holds no paragraph: the last one ends with the text of the
    // line before it, so that an operator up to there keeps the final line end.
    int last = LineCount(this) - 1;
    if (last > 0 && GetDisplayLineLength(last) == 0) --last;
    // The cursor may stand on the empty row that was just left out of the range; nothing lies
    // ahead of it.
    if (m_cursor.line > last) return false;
    // On the last line only its end is left to go to.
    if (m_cursor.line == last) {
        const int length = GetDisplayLineLengthNoEol(last);
        int end = length;
        // With an operator pending the end is exclusive, so "abc" gives offset 3. The cursor alone
        // goes to the start of the last character, offset 2, one byte further back if that byte is
        // a trail byte.
        if (!vi::IsOperator(vi::PendingOp()) && end > 0) {
            end = length - 1;
            if (end > 0 && GetByteKind(RowOf(*this, last).text, end) == kByteTrail) --end;
        }
        // Reports failure when the cursor could not move forward, also on an empty last row.
        if (length == 0 || m_cursor.offset >= end) return false;
        ClearSelection();
        InvalidateCursor();
        m_cursor.offset = end;
        m_cursorColumn = OffsetToColumn(last, end);
        UpdateDesiredColumn();
        return true;
    }
    ClearSelection();
    const int from = m_cursor.line;
    int line = m_cursor.line + 1;
    UINT found = 0;
    // When the cursor is on an empty row, the rest of that empty run is passed over and the next
    // run after some text is the first to count.
    bool previousNonEmpty = RowOf(*this, m_cursor.line).textLength != 0;
    // The last row is not tested: the loop ends there when too few paragraphs remain, and the code
    // below places the cursor in its text.
    for (; line < last; ++line) {
        const bool empty = RowOf(*this, line).textLength == 0;
        if (empty && previousNonEmpty && ++found == count) break;
        previousNonEmpty = !empty;
    }
    if (line != from) {
        char text[48];
        std::snprintf(text, sizeof text, "%d lines jumped.", line - from);
        ViStatusText() = text;
    }
    InvalidateCursor();
    m_cursor = DisplayPos{line, 0};
    // At the last line the paragraph ends with its text.
    if (line == last && RowOf(*this, line).textLength != 0) {
        m_cursor.offset = GetDisplayLineLengthNoEol(line);
        const CursorRow row = RowOf(*this, line);
        // An operator takes the last character too; the cursor alone stands on it.
        if (m_cursor.offset > 0 && !vi::IsOperator(vi::PendingOp())) {
            // Steps back to the start of the last character, which for a double-byte one is two
            // bytes before the end.
            int back = m_cursor.offset - 1;
            if (back > 0 && GetByteKind(row.text, back) == kByteTrail) --back;
            m_cursor.offset = back;
        }
    }
    m_cursorColumn = OffsetToColumn(line, m_cursor.offset);
    UpdateDesiredColumn();
    return true;
}

// ---- Sentences -----------------------------------------------------------------------------------------

bool CZukaView::ViSentenceForward(UINT count) {
    const int last = LineCount(this) - 1;
    int line = m_cursor.line;
    CursorRow row = RowOf(*this, line);
    int at = std::min(m_cursor.offset, row.textLength);
    // Back over the blanks under and before the cursor.
    while (at > 0 && at <= row.textLength && at < row.textLength && ViIsBlankAt(row.text + at)) --at;
    // Set once a sentence end has been passed; the next character that is no blank then starts a
    // sentence. It survives the change of row, so a sentence ended at a row end is followed by one
    // that starts in a later row.
    bool inBlank = false;
    UINT found = 0;
    DisplayPos target{line, at};
    for (;;) {
        if (at >= row.textLength) {
            if (line >= last) {
                // With too few sentences left the cursor goes to the end of the last row's text,
                // and the motion still succeeds.
                target = DisplayPos{line, row.textLength};
                break;
            }
            row = RowOf(*this, ++line);
            at = 0;
            // A line end ends a blank run's start as a blank does.
            if (!inBlank && row.textLength == 0) inBlank = true;
            continue;
        }
        const int size = std::min<int>(g_sjisCharSize[row.At(at)], row.textLength - at);
        if (inBlank) {
            if (!ViIsBlankAt(row.text + at)) {
                inBlank = false;
                // In "Hi. Yo. Me" from offset 0, the period at 2 sets inBlank and "Y" at 4 is the
                // first find; the period at 6 leads to "M" at 8, the second.
                if (++found == count) {
                    target = DisplayPos{line, at};
                    break;
                }
                // The first character of a sentence can itself be an ending one, as in a row of
                // full-width periods, and must be tested before it is stepped over.
                if (EndsSentence(row, at)) inBlank = true;
            }
        } else if (EndsSentence(row, at)) {
            inBlank = true;
        }
        at += size;
    }
    InvalidateCursor();
    m_cursor = target;
    m_cursorColumn = OffsetToColumn(target.line, target.offset);
    UpdateDesiredColumn();
    return true;
}

bool CZukaView::ViSentenceBackward(UINT count) {
    int line = m_cursor.line;
    CursorRow row = RowOf(*this, line);
    int at = std::min(m_cursor.offset, row.textLength);
    // The leftmost character other than a blank seen so far in the sentence being crossed; line -1
    // means none yet. It becomes the result when the end of the sentence before it turns up.
    DisplayPos candidate{-1, 0};
    UINT found = 0;
    for (;;) {
        if (at <= 0) {
            // The start of the document ends the scan whatever the count, leaving the first text
            // found there as the result.
            if (line == 0) break;
            row = RowOf(*this, --line);
            at = row.textLength;
            if (row.textLength == 0) {
                // An empty row ends the sentence.
                if (candidate.line >= 0 && candidate != m_cursor && ++found == count) break;
                // The empty row is now a possible stop itself. Text above that does not end a
                // sentence replaces it as the scan goes on; a sentence end or another empty row
                // directly above confirms it.
                candidate = DisplayPos{line, 0};
            }
            continue;
        }
        int back = at - 1;
        if (back > 0 && GetByteKind(row.text, back) == kByteTrail) --back;
        // In "Hi. Yo. Me" from offset 8, the period at 6 is met with no candidate and only starts
        // one. The candidate moves down to "Y" at 4, and the period at 2 then makes 4 the stop for
        // count 1.
        if (EndsSentence(row, back) && candidate.line >= 0 && candidate != m_cursor) {
            if (++found == count) break;
            // The ending character belongs to the sentence before, so the candidate is dropped
            // and, just below, starts again at that character.
            candidate = DisplayPos{-1, 0};
        }
        if (!ViIsBlankAt(row.text + back)) candidate = DisplayPos{line, back};
        at = back;
    }
    // Reached with only blanks, or nothing, between the cursor and the document start.
    if (candidate.line < 0) candidate = DisplayPos{0, 0};
    InvalidateCursor();
    m_cursor = candidate;
    m_cursorColumn = OffsetToColumn(candidate.line, candidate.offset);
    UpdateDesiredColumn();
    return true;
}

// ---- The range message ---------------------------------------------------------------------------------

void CZukaView::ViFormatRangeMessage(std::string* out, const char* verb, const DisplayPos* a, const DisplayPos* b) {
    // Counted in the lines the numbering shows: the logical ones, or the rows.
    const bool logical = IsLogicalNumbering();
    // Both ends are converted the same way, or their lines could not be compared. `a` must not lie
    // behind `b`, since the counts are plain differences.
    const TextPos from = logical ? LayoutToLogicalPos(*a) : UnwrappedLogicalPos(*a);
    const TextPos to = logical ? LayoutToLogicalPos(*b) : UnwrappedLogicalPos(*b);
    char text[96];
    if (from.line == to.line) {
        // Bytes are counted, not characters: one double-byte character gives "2 bytes".
        const int n = to.offset - from.offset;
        std::snprintf(text, sizeof text, "%d byte%s %s.", n, n >= 2 ? "s" : "", verb);
    } else if (from.offset == 0 && to.offset == 0) {
        const int n = to.line - from.line;
        std::snprintf(text, sizeof text, "%d line%s %s.", n, n >= 2 ? "s" : "", verb);
    } else {
        std::snprintf(text, sizeof text, "a couple of bytes %s.", verb);
    }
    *out = text;
}
