// Ex ranges: addresses with their offsets, marks and patterns, and the row helpers of the line
// commands.
#include <algorithm>
#include <cstdint>
#include <string>

#include "zkfind/zkfind.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/vi_internal.h"

namespace {

// Addresses add up without a bound in what is typed; they stop here, far outside every text, so the
// range check reports them instead of their wrapping round into a valid line.
constexpr std::int64_t kAddressLimit = 0x3fffffff;

// Takes a 64-bit value so that a sum or difference of two addresses is formed without overflow
// first and narrowed to int only after the clamp.
int Saturate(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, -kAddressLimit, kAddressLimit)); }

bool CountsDisplayRows(const CZukaView& v) { return v.IsLayoutMode() && !v.IsLogicalNumbering(); }

// Never below 1, even without a document, so callers can use count - 1 as an index and take a
// remainder by the count.
int LogicalLineCount(const CZukaView& v) {
    const CZukaDoc* doc = v.GetDocument();
    return doc ? std::max(doc->m_lines.GetLineCount(), 1) : 1;
}

}  // namespace

// One-based number of the last line that "$" can mean. An empty last line is left out: five lines
// with the fifth empty give 4, while a text of one empty line still gives 1.
int CZukaView::ExLastLine() const {
    int count;
    bool lastEmpty;
    if (IsLogicalNumbering()) {
        count = LogicalLineCount(*this);
        const CZukaDoc* doc = GetDocument();
        lastEmpty = doc && doc->m_lines.GetLineText(count - 1).empty();
    } else {
        count = vi::LineCount(this);
        lastEmpty = GetDisplayLineLength(count - 1) == 0;
    }
    return count > 1 && lastEmpty ? count - 1 : count;
}

// The cursor holds a zero-based display row; under logical numbering it is mapped to its logical
// line before the step to one-based.
int CZukaView::ExCurrentLine() const {
    return (IsLogicalNumbering() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line) + 1;
}

// Returns true with *first <= *last once an address was read. False has two meanings, so callers
// must look at *error: without an error both results are the current line, with one they are left
// untouched.
bool CZukaView::ParseExRange(bool* error, const char** cursor, int* first, int* last, int current, int lastLine) {
    // Cleared first, because some failures, such as an unset mark, set only the status and would
    // otherwise show the message of an earlier range.
    ExState().addressError.clear();
    *error = false;
    int count = 0, end = 0, start = 0;
    for (;;) {
        BYTE status = 0;
        int line = current;
        ParseExAddress(&status, count, cursor, &line, current, lastLine);
        if (status != 0) {
            if (status == 1) *error = true;
            break;
        }
        ++count;
        // Only the last two addresses survive: "1,2,3" ends with start 2 and end 3.
        start = end;
        end = line;
        const char c = **cursor;
        if (c != ',' && c != ';') break;
        if (c == ';') current = line;
        ++*cursor;
    }
    if (*error) return false;
    count = std::min(count, 2);
    if (count == 0) {
        *first = *last = current;
        return false;
    }
    // With a single address, start still holds the initial 0 and must be set to the same line.
    if (count == 1) start = end;
    // A backward range is taken the other way round, except on a global command's line: its pattern
    // address may have wrapped around the text, and the swapped range would reach lines the global
    // command never chose (a whole text deleted for one line's command).
    if (start > end && vi::InsideGlobal()) {
        ExState().addressError = exmsg::kBadLineRange;
        *error = true;
        return false;
    }
    if (start > end) std::swap(start, end);
    *first = start;
    *last = end;
    return true;
}

// Reads one term and then any number of signed offsets, so "$-3" in a text of 20 lines gives 17.
// The result is not checked against the text here and may be zero, negative or past the end; *line
// is written only on success.
void CZukaView::ParseExAddress(BYTE* status, int count, const char** cursor, int* line, int current, int lastLine) {
    BYTE st = 0;
    int value = current;
    ParseExAddressTerm(&st, cursor, &value, current, current, lastLine);
    if (st == 1) {
        *status = 1;
        return;
    }
    if (st == 2) {
        // Nothing there: the range has no first address, while after a separator the default stands
        // (so "1," runs to the current line and ",5" from it).
        if (count == 0 && **cursor != '+' && **cursor != '-') {
            *status = 2;
            return;
        }
        value = current;
    }
    std::int64_t sum = value;
    while (**cursor == '+' || **cursor == '-') {
        const bool minus = **cursor == '-';
        ++*cursor;
        BYTE termStatus = 0;
        int step = 1;
        // An offset is read as a full term with a default of 1, so a bare sign counts one line:
        // "5++" gives 7. A mark or pattern after a sign adds or subtracts its line number.
        ParseExAddressTerm(&termStatus, cursor, &step, 1, current, lastLine);
        if (termStatus == 1) {
            *status = 1;
            return;
        }
        if (termStatus == 2) step = 1;
        sum = Saturate(minus ? sum - step : sum + step);
    }
    *line = Saturate(sum);
    *status = 0;
}

// Status 0 means a term was read, 1 an error, 2 that no address starts here. The end of the text,
// a sign or a separator yields the default with status 0 and is not consumed. The cursor moves on
// success and past a malformed pattern; otherwise it stays where it was.
void CZukaView::ParseExAddressTerm(BYTE* status, const char** cursor, int* line, int dflt, int current, int lastLine) {
    const char* p = *cursor;
    const char c = *p;
    *status = 0;
    if (c >= '0' && c <= '9') {
        std::int64_t n = 0;
        while (*p >= '0' && *p <= '9') n = std::min<std::int64_t>(n * 10 + (*p++ - '0'), kAddressLimit);
        *line = static_cast<int>(n);
    } else if (c == '.') {
        *line = current;
        ++p;
    } else if (c == '$') {
        *line = lastLine;
        ++p;
    } else if (c == '\0' || c == '+' || c == '-' || c == ',' || c == ';') {
        *line = dflt;
    } else if (c == '\'' || c == '`') {
        const char letter = p[1];
        const bool isLetter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
        const CZukaDoc* doc = GetDocument();
        if (!isLetter || !doc) {
            *status = 1;
            return;
        }
        // Setting bit 0x20 folds the case, so 'a and 'A name the same mark: index 1 for a, up to
        // 26 for z.
        const int index = (letter | 0x20) - 'a' + 1;
        const TextPos mark = doc->m_lines.GetMark(index);
        if (mark.line < 0) {
            *status = 1;
            return;
        }
        *line = (CountsDisplayRows(*this) ? LogicalToLayoutPos(mark).line : mark.line) + 1;
        p += 2;
    } else if (c == '/' || c == '?') {
        ++p;
        std::string pattern;
        if (!ScanDelimitedText(&p, c, &pattern)) {
            ExState().addressError = exmsg::kBadPatternSyntax;
            *status = 1;
            *cursor = p;
            return;
        }
        // The cursor passes the pattern only after a match; a failed search leaves it on the
        // opening delimiter.
        FindPatternLine(status, line, &pattern, current, c == '/');
        if (*status != 0) return;
    } else {
        *line = dflt;
        *status = 2;
        return;
    }
    *cursor = p;
}

// Searches from the line next to the current one, wraps round the text and tries the current line
// last. A pattern that is not empty becomes the remembered one before it is compiled, so it stays
// remembered even if it is malformed or matches nothing.
void CZukaView::FindPatternLine(BYTE* status, int* line, std::string* pattern, int current, bool forward) {
    std::string& last = LastExPattern();
    if (!pattern->empty())
        last = *pattern;
    else if (last.empty()) {
        ExState().addressError = exmsg::kNoPattern;
        *status = 1;
        return;
    }
    CZkFind finder;
    if (!finder.setup(last.c_str(), FIND_REGEX)) {
        ExState().addressError = finder.m_errorMessage;
        *status = 1;
        return;
    }
    const bool rows = CountsDisplayRows(*this);
    const CZukaDoc* doc = GetDocument();
    const int total = rows ? vi::LineCount(this) : LogicalLineCount(*this);
    // The current line may lie outside the text after something like "999;/x/", so it is pulled in
    // before it serves as an index.
    const int here = std::clamp(current - 1, 0, total - 1);
    for (int n = 1; n <= total; ++n) {
        // With 5 lines and here = 1, forward visits 2, 3, 4, 0, 1 and backward 0, 4, 3, 2, 1. The
        // remainder of a negative number is negative in C++, hence the added total.
        const int i = forward ? (here + n) % total : ((here - n) % total + total) % total;
        const char* text;
        int length;
        if (rows) {
            text = GetDisplayLineTextLen(i, length);
        } else {
            const std::string_view lineText = doc ? doc->m_lines.GetLineText(i) : std::string_view();
            text = lineText.data();
            length = static_cast<int>(lineText.size());
        }
        if (text && finder.doSearch(text, length, 0)) {
            *line = i + 1;
            *status = 0;
            return;
        }
    }
    ExState().addressError = exmsg::kNoMatch;
    *status = 1;
}

// Turns one-based line numbers into zero-based display rows: 3 and 5 become 2 and 4 where lines
// are rows. A zero first stands for the cursor's row, which needs no mapping, and a zero last for
// a single line. On false the arguments may already be changed, so they must not be used.
bool CZukaView::NormalizeExLineRange(int* first, int* last) {
    if (*first == 0) {
        *first = *last = m_cursor.line;
        return true;
    }
    if (*last == 0) *last = *first;
    if (*first > *last) std::swap(*first, *last);
    --*first;
    --*last;
    const int rows = vi::LineCount(this);
    if (*first < 0 || *last >= rows) return false;
    if (IsLogicalNumbering()) {
        if (*last >= LogicalLineCount(*this)) return false;
        *first = LogicalToLayoutLine(*first);
        *last = LogicalToLayoutLine(*last);
    }
    return true;
}

// Gives the exclusive end of the line holding the row: the start of the next line, or the end of
// the text on the last one. Under logical numbering it steps over all the rows of a wrapped line.
void CZukaView::GetLineRangeEnd(DisplayPos* end, int row) {
    const int rows = vi::LineCount(this);
    row = std::clamp(row, 0, rows - 1);
    if (IsLogicalNumbering()) {
        const int logical = LayoutToLogicalLine(row);
        if (logical + 1 < LogicalLineCount(*this)) {
            *end = DisplayPos{LogicalToLayoutLine(logical + 1), 0};
            return;
        }
        // The last logical line has no successor, so its end is the end of the last display row.
        row = rows - 1;
    }
    if (row + 1 < rows)
        *end = DisplayPos{row + 1, 0};
    else
        *end = DisplayPos{row, GetDisplayLineLengthNoEol(row)};
}
