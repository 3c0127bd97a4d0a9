// The substitution engine over the line list: every match of a range replaced in place, one undo
// record per replacement inside one undo group, with the count and the time reported.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/undo_records.h"
#include "zuka/search/search.h"
#include "zuka/search/search_internal.h"
#include "zuka/shell/vi_state.h"
#include "zuka/view/view.h"

namespace {

using search_internal::TextLength;

// The offset one character after offset in the line (a double-byte character as a whole).
int StepOneChar(std::string_view line, int offset) {
    // At or past the end of the text the result is offset + 1, so a scan that steps from there
    // leaves the text: length 3 and offset 3 give 4.
    const int length = TextLength(line);
    if (offset >= length) return offset + 1;
    const unsigned char c = static_cast<unsigned char>(line[static_cast<std::size_t>(offset)]);
    // A lead byte that is the last byte of the text counts as one character, so the step does not
    // run into the line end.
    return offset + ((isDBCSLeadByte(c) && offset + 1 < length) ? 2 : 1);
}

}  // namespace

// Positions are logical and the return value is the number of replacements, 0 on each early exit.
// The low four bits of flags choose which match of a line comes first, and 0x10 carries on with
// the later ones. With 3 the third match of each line is replaced, with 0x13 the third and those
// after it; 0 and 1 both start at the first.
int CZukaView::FastSubstitute(TextPos* start, TextPos* end, const char* pattern, const char* replacement,
                              DWORD findFlags, DWORD flags, bool markedOnly) {
    // Cleared before the first return, so that after a result of 0 a set flag means the pattern
    // was refused.
    g_bPatternError = false;
    CZukaDoc* doc = GetDocument();
    CViewServices& services = ViewServices();
    if (!doc || !start || !end) return 0;
    // Browse mode, a read-only document under the protect option, a document still being read.
    if (!CanEdit()) {
        services.SetStatusText(kMsgNoEdit);
        return 0;
    }
    // The pattern is set up before the undo group opens, so a refused pattern can return without
    // leaving a group open.
    auto finder = std::make_unique<CZkFind>();
    if (!finder->setup(pattern, static_cast<int>(findFlags))) {
        services.SetStatusText(finder->m_errorMessage.empty() ? kMsgBadPattern : finder->m_errorMessage);
        g_bPatternError = true;
        return 0;
    }
    const DWORD startTick = GetTickCount();
    CUndoManager& undo = doc->m_undo;
    // A global command has its own group open; its substitutions join it.
    const bool ownGroup = undo.GetOpenGroup() == nullptr;
    // Whoever opens the group closes it: the same ownGroup decides about EndUndoGroup after the
    // loop.
    if (ownGroup) undo.BeginUndoGroup(0);

    const DWORD findOptions = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findOptions : 0;
    const bool expand = (findOptions & kFindOptionReplaceEscapes) != 0;
    const std::string plain = replacement ? replacement : "";
    const int nth = static_cast<int>(flags & 0x0F);
    const bool every = (flags & 0x10) != 0;
    // A pattern tied to the line's start or end gets one try per line; the loop leaves the line
    // after it.
    const bool anchored = finder->m_beginLine || finder->m_endLine;

    CLineList& lines = doc->m_lines;
    const int linesBefore = lines.GetLineCount();
    // A copy, because the last line of the range moves as replacements add or remove lines.
    int endLine = end->line;
    const int endOffset = end->offset;
    int line = std::max(start->line, 0);
    int offset = std::max(start->offset, 0);
    int count = 0;
    bool tooLong = false;
    TextPos lastEnd{-1, 0};
    std::string expanded, matched, removed;

    while (!tooLong && line < lines.GetLineCount() && (line < endLine || (line == endLine && endOffset > 0))) {
        // The empty line after a final line end holds no text: an empty match there would add a line.
        if (line > 0 && line == lines.GetLineCount() - 1 && lines.GetLineText(line).empty()) break;
        if (markedOnly) {
            const CLineRecord* node = lines.GetLineNode(line);
            if (!node || !(node->GetMarkBits() & kMarkBitSearchMatch)) {
                ++line;
                offset = 0;
                continue;
            }
        }
        // The count starts again on each line.
        int n = nth;
        TextPos previousEnd{-1, 0};  // the end of this line's last replacement
        for (;;) {
            // Fetched anew on each pass, since ReplaceText changes the line that the previous view
            // pointed into.
            const std::string_view text = lines.GetLineText(line);
            if (offset > static_cast<int>(text.size())) break;
            if (!finder->doSearch(text.data(), text.data() + text.size(), text.data() + offset)) break;
            const int textLength = TextLength(text);
            // A match that starts inside the line end is pulled back to the end of the text, so
            // that no replacement begins between the bytes of a line end.
            const int matchStart = std::min(static_cast<int>(finder->m_matchBegin - text.data()), textLength);
            const int matchEnd = static_cast<int>(finder->m_matchEnd - text.data());
            // Just the start is compared: a match that begins before the end of the range and runs
            // past it is still replaced.
            if (line == endLine && matchStart > endOffset) break;
            const bool empty = matchEnd <= matchStart;
            // In "ab\n" a match of the line end covers 2 to 3, and 3 is more than the text length
            // 2. The replacement then reaches to offset 0 of the next line and joins the two. The
            // last line has no next line to join.
            const bool tookLineEnd = matchEnd > textLength && line + 1 < lines.GetLineCount();
            // An empty match where the last replacement ended is the same place again (as sed sees it).
            if (empty && previousEnd == TextPos{line, matchStart}) {
                // With "x*" replaced by "-" throughout "xab", the first match gives "-ab" and ends
                // at 1. The empty match at 1 is passed over, those at 2 and at the end are
                // replaced, and the line becomes "-a-b-".
                offset = StepOneChar(text, matchStart);
                if (matchStart >= textLength) break;
                continue;
            }
            --n;
            if (n >= 1) {
                offset = empty ? StepOneChar(text, matchStart) : matchEnd;
                if (anchored || tookLineEnd || (empty && matchStart >= textLength)) break;
                continue;
            }
            const std::string* newText = &plain;
            if (expand) {
                // Copied out while the line is unchanged; the expansion also gets the finder,
                // whose match points into the same text.
                matched.assign(text.data() + matchStart, static_cast<std::size_t>(std::max(matchEnd, matchStart) - matchStart));
                ExpandReplacement(&expanded, plain.c_str(), matched.c_str(), this, finder.get());
                newText = &expanded;
            }
            if (empty && newText->empty()) {
                // Nothing to replace: one character on, never onto a trail byte.
                offset = StepOneChar(text, matchStart);
                if (matchStart >= textLength) break;
                continue;
            }
            const TextPos from{line, matchStart};
            const TextPos to = tookLineEnd ? TextPos{line + 1, 0}
                                           : TextPos{line, std::min(std::max(matchEnd, matchStart), textLength)};
            const int countBefore = lines.GetLineCount();
            TextPos newEnd;
            // A refused replacement ends the whole run, not just this line. Those made before it
            // stay, are counted and can be undone.
            if (!lines.ReplaceText(from, to, &newEnd, *newText, &removed)) {
                tooLong = true;
                break;
            }
            undo.AddUndo(std::make_unique<CUndoReplace>(0, from, to, newEnd, std::move(removed)));
            // The string was moved from, so its content is unspecified until it is cleared for the
            // next ReplaceText.
            removed.clear();
            ++count;
            lastEnd = newEnd;
            previousEnd = newEnd;
            // A replacement that holds one line end moves endLine from 4 to 5; one that joins two
            // lines moves it from 4 to 3.
            endLine += lines.GetLineCount() - countBefore;
            line = newEnd.line;
            // The search resumes behind the new text, so replacing "a" by "aa" does not find its
            // own result. After an empty match it goes one character further, or the same place
            // would match again.
            offset = empty ? StepOneChar(lines.GetLineText(line), newEnd.offset) : newEnd.offset;
            if ((n < 1 && !every) || anchored || tookLineEnd) break;
            if (empty && newEnd.offset >= TextLength(lines.GetLineText(line))) break;
        }
        // Counted from the line where the last replacement ended, so lines that the replacement
        // text brought in are not searched.
        ++line;
        offset = 0;
    }

    if (ownGroup) undo.EndUndoGroup();
    if (count > 0) {
        ClearSelection();
        // The line counts and the layout are renewed before LogicalToDisplay below, which has to
        // map lastEnd onto the new lines.
        m_logicalLineCount = lines.GetLineCount();
        if (IsLayoutMode()) {
            RelayoutNow();
        } else {
            m_displayLineCount = std::max(m_logicalLineCount, 1);
            m_layoutGeneration = doc->m_generation;
        }
        if (linesBefore != lines.GetLineCount()) UpdateScrollBars();
        m_cursor = LogicalToDisplay(lastEnd);
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
        EnsureCursorVisible(false);
        UpdateCaret(false);
        RedrawNow();
        RedrawOtherPanes();
        doc->RedrawOtherFrames(this);
        SetModified(true);
    }
    char report[160];
    // Sent even when nothing was replaced. The format has to take an int and then a double: 250
    // ticks are passed as 0.25 seconds.
    std::snprintf(report, sizeof report, kMsgReplacedFormat, count, (GetTickCount() - startTick) * 0.001);
    services.SetStatusText(report);
    ViStatusText() = report;
    return count;
}
