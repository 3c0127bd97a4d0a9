// Text helpers of the editing operations that need no window (edit_text.h): the end and line count of a
// text, an indented append's lines, the fit of a string to a column, and the nearest box-drawing
// character on a line.
#include "zuka/view/edit/edit_text.h"

#include <algorithm>

#include "zuka/text/sjis.h"

namespace {

bool IsFullWidthBlank(const char* p, int left) {
    return left >= 2 && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40;
}

// A lead byte cut off at the end counts as one byte: at 4 of length 5 a size of 2 would reach 6,
// so 1 is returned. This keeps the scans below from stepping past the length.
int CharSizeAt(const char* text, int length, int at) {
    const int size = g_sjisCharSize[static_cast<unsigned char>(text[at])];
    return at + size <= length ? size : 1;
}

}  // namespace

TextPos EndOfText(const TextPos& start, std::string_view text) {
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) return TextPos{start.line, start.offset + static_cast<int>(text.size())};
    return TextPos{start.line + static_cast<int>(std::count(text.begin(), text.end(), '\n')),
                   static_cast<int>(text.size() - lastBreak - 1)};
}

int CountTextLines(const char* text) {
    int lines = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            // Skipping the LF makes the pair count once, so "a\r\nb\rc" gives 3. Reading p[1]
            // stays within the text because of its closing NUL.
            if (p[1] == '\n') ++p;
            ++lines;
        } else if (*p == '\n') {
            ++lines;
        }
    }
    return lines;
}

// With 2 blanks "a\r\nb" becomes "\n  a\r\n  b". An empty text leaves just "\n", and a final line
// end adds no further indented line. The text must not lie in out, which is overwritten first.
void IndentTextLines(const char* text, int blanks, std::string& out) {
    out = "\n";
    const std::string indent(static_cast<std::size_t>(blanks > 0 ? blanks : 0), ' ');
    const char* p = text;
    while (*p) {
        out += indent;
        while (*p && *p != '\r' && *p != '\n') out += *p++;
        if (*p == '\r') {
            out += *p++;
            if (*p == '\n') out += *p++;
        } else if (*p == '\n') {
            out += *p++;
        }
    }
}

void FitToColumn(std::string& s, int kept, int start, int target, const ColumnRules& rules) {
    const int length = static_cast<int>(s.size());
    // The end of the non-blank text: past its last character that is not a blank, tab or "　".
    int nonBlankEnd = 0;
    for (int i = 0; i < length;) {
        const int size = CharSizeAt(s.data(), length, i);
        const bool blank = s[i] == ' ' || s[i] == '\t' || IsFullWidthBlank(s.data() + i, length - i);
        i += size;
        if (!blank) nonBlankEnd = i;
    }
    int column = start;
    int i = 0;
    while (i < length) {
        // Only blanks beyond both limits may be cut. With "ab   " starting at column 4, nothing
        // kept and target 8, "ab" reaches 6 and two blanks reach 8, so the third is dropped.
        const bool free = i >= kept && i >= nonBlankEnd;
        if (free && column >= target) break;
        int size = 1;
        const int next = ColumnAdvance(rules, s.data(), length, i, column, &size);
        // A tab or full-width blank that would cross the target is dropped whole, and single
        // blanks fill the gap afterwards.
        if (free && next > target) break;
        column = next;
        i += size;
    }
    s.resize(static_cast<std::size_t>(i));
    if (column < target) s.append(static_cast<std::size_t>(target - column), ' ');
}

int FindNextRuleCharInText(const char* text, int length, int from, int start, bool* other) {
    // The part before `from` is scanned only for other; a box-drawing character there sets it but
    // is not returned. A tab counts as non-blank here.
    for (int i = start < from ? start : from; i < length;) {
        const int size = CharSizeAt(text, length, i);
        const bool blank = text[i] == ' ' || IsFullWidthBlank(text + i, length - i);
        if (i >= from && size == 2 && IsRuleChar(text + i)) return i;
        if (!blank && other) *other = true;
        i += size;
    }
    return -1;
}

int FindPrevRuleCharInText(const char* text, int offset) {
    int at = offset;
    while (at > 0) {
        --at;
        // Moves from a trail byte to its lead, so a character is tested from its first byte and
        // two bytes are readable.
        if (at > 0 && GetByteKind(text, at) == kByteTrail) --at;
        if (GetByteKind(text, at) == kByteLead && IsRuleChar(text + at)) return at;
    }
    return -1;
}
