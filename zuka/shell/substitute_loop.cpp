// The substitute loop over the line list, shared by the replace dialog and ex's ":s": every match of a
// range replaced in place, one undo record per replacement inside one undo group, with the count and
// the time reported.
#include "zuka/shell/substitute_loop.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/document/doc.h"
#include "zuka/document/undo_records.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/search_shared.h"
#include "zuka/shell/vi_state.h"
#include "zuka/view/view.h"

namespace {

int TextLength(std::string_view line) { return static_cast<int>(EndWithoutNewline(line) - line.data()); }

// The offset one character after offset in the line (a double-byte character as a whole).
int StepOneChar(std::string_view line, int offset) {
    const int length = TextLength(line);
    if (offset >= length) return offset + 1;
    const unsigned char c = static_cast<unsigned char>(line[static_cast<std::size_t>(offset)]);
    return offset + ((isDBCSLeadByte(c) && offset + 1 < length) ? 2 : 1);
}

// The loop itself, over the document's lines with the finder set up and the undo group open: the
// number of replacements, *lastEndOut where the last one ended.
int SubstituteInLines(CZukaView& view, CZkFind& finder, const SubstituteRequest& request, CSubstituteSteps* steps,
                      TextPos* lastEndOut) {
    CLineList& lines = view.GetDocument()->m_lines;
    CUndoManager& undo = view.GetDocument()->m_undo;
    const DWORD findOptions = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findOptions : 0;
    const bool expand = (findOptions & kFindOptionReplaceEscapes) != 0;
    const std::string plain = request.replacement ? request.replacement : "";
    const int nth = static_cast<int>(request.flags & kSubstituteCountMask);
    const bool every = (request.flags & kSubstituteEvery) != 0;
    // ^ and $ match once a line.
    const bool anchored = finder.m_beginLine || finder.m_endLine;
    const int linesAtStart = lines.GetLineCount();
    int endLine = request.end.line;
    const int endOffset = request.end.offset;
    const bool markedOnly = request.markedOnly;
    int line = std::max(request.start.line, 0);
    int offset = std::max(request.start.offset, 0);
    bool stopped = false;
    int count = 0;
    TextPos lastEnd{-1, 0};
    std::string expanded, matched, removed;

    while (!stopped && line < lines.GetLineCount() && (line < endLine || (line == endLine && endOffset > 0))) {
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
        int n = nth;
        bool changedLine = false;
        TextPos previousEnd{-1, 0};  // the end of this line's last replacement
        for (;;) {
            const std::string_view text = lines.GetLineText(line);
            if (offset > static_cast<int>(text.size())) break;
            if (!finder.doSearch(text.data(), text.data() + text.size(), text.data() + offset)) break;
            const int textLength = TextLength(text);
            const int matchStart = std::min(static_cast<int>(finder.m_matchBegin - text.data()), textLength);
            const int matchEnd = std::max(static_cast<int>(finder.m_matchEnd - text.data()), matchStart);
            if (line == endLine && matchStart > endOffset) break;
            const bool empty = matchEnd == matchStart;
            const bool tookLineEnd = matchEnd > textLength && line + 1 < lines.GetLineCount();
            // An empty match where the last replacement ended is the same place again (as sed sees it).
            if (empty && previousEnd == TextPos{line, matchStart}) {
                if (matchStart >= textLength) break;
                offset = StepOneChar(text, matchStart);
                continue;
            }
            // A match passed over: the next search starts after it (one character on after an empty one).
            const auto passOver = [&] {
                offset = empty ? StepOneChar(text, matchStart) : matchEnd;
                return anchored || tookLineEnd || (empty && matchStart >= textLength);
            };
            if (--n >= 1) {
                if (passOver()) break;
                continue;
            }
            const TextPos from{line, matchStart};
            const TextPos to = tookLineEnd ? TextPos{line + 1, 0} : TextPos{line, std::min(matchEnd, textLength)};
            if (steps) {
                const SubstituteAnswer answer = steps->BeforeReplace(from, to);
                if (answer == SubstituteAnswer::kStop) {
                    stopped = true;
                    break;
                }
                if (answer == SubstituteAnswer::kSkip) {
                    if (passOver() || !every) break;
                    continue;
                }
            }
            const std::string* newText = &plain;
            if (expand) {
                matched.assign(text.data() + matchStart, static_cast<std::size_t>(matchEnd - matchStart));
                ExpandReplacement(&expanded, plain.c_str(), matched.c_str(), &view, &finder);
                newText = &expanded;
            }
            if (empty && newText->empty()) {
                // Nothing to replace: one character on, never onto a trail byte.
                if (matchStart >= textLength) break;
                offset = StepOneChar(text, matchStart);
                continue;
            }
            const int linesBefore = lines.GetLineCount();
            TextPos newEnd;
            // A line that would grow past the line list's limit ends the run.
            if (!lines.ReplaceText(from, to, &newEnd, *newText, &removed)) {
                stopped = true;
                break;
            }
            undo.AddUndo(std::make_unique<CUndoReplace>(0, from, to, newEnd, std::move(removed)));
            removed.clear();
            ++count;
            changedLine = true;
            lastEnd = previousEnd = newEnd;
            endLine += lines.GetLineCount() - linesBefore;
            if (steps) steps->AfterReplace(newEnd, linesBefore);
            line = newEnd.line;
            offset = empty ? StepOneChar(lines.GetLineText(line), newEnd.offset) : newEnd.offset;
            if (!every || anchored || tookLineEnd) break;
            if (empty && newEnd.offset >= TextLength(lines.GetLineText(line))) break;
        }
        if (steps && changedLine && steps->AfterChangedLine(lastEnd, linesAtStart)) stopped = true;
        ++line;
        offset = 0;
    }
    *lastEndOut = lastEnd;
    return count;
}

}  // namespace

int RunSubstitute(CZukaView& view, const SubstituteRequest& request, CSubstituteSteps* steps) {
    g_bPatternError = false;
    CZukaDoc* doc = view.GetDocument();
    CViewServices& services = ViewServices();
    if (!doc) return -1;
    // Browse mode, a read-only document under the protect option, a document still being read.
    if (!view.CanEdit()) {
        services.SetStatusText(kMsgNoEdit);
        return -1;
    }
    auto finder = std::make_unique<CZkFind>();
    if (!finder->setup(request.pattern, static_cast<int>(request.findFlags))) {
        services.SetStatusText(finder->m_errorMessage.empty() ? kMsgBadPattern : finder->m_errorMessage);
        g_bPatternError = true;
        return -1;
    }
    const DWORD startTick = GetTickCount();
    CUndoManager& undo = doc->m_undo;
    // A global command has its own group open; its substitutions join it.
    const bool ownGroup = undo.GetOpenGroup() == nullptr;
    if (ownGroup) undo.BeginUndoGroup(0);
    const int linesAtStart = doc->m_lines.GetLineCount();
    TextPos lastEnd;
    const int count = SubstituteInLines(view, *finder, request, steps, &lastEnd);
    if (ownGroup) undo.EndUndoGroup();
    if (count > 0) {
        CatchUpWithLines(view, lastEnd, linesAtStart);
        view.RedrawNow();
        view.RedrawOtherPanes();
        doc->RedrawOtherFrames(&view);
        view.SetModified(true);
    }
    char report[160];
    std::snprintf(report, sizeof report, kMsgReplacedFormat, count, (GetTickCount() - startTick) * 0.001);
    services.SetStatusText(report);
    if (request.reportToVi) ViStatusText() = report;
    return count;
}

void CatchUpWithLines(CZukaView& view, TextPos cursorLogical, int linesBefore) {
    CZukaDoc* doc = view.GetDocument();
    CLineList& lines = doc->m_lines;
    view.ClearSelection();
    view.m_logicalLineCount = lines.GetLineCount();
    cursorLogical.line = std::clamp(cursorLogical.line, 0, std::max(lines.GetLineCount() - 1, 0));
    if (view.IsLayoutMode()) {
        view.RelayoutNow();
    } else {
        view.m_displayLineCount = std::max(view.m_logicalLineCount, 1);
        view.m_layoutGeneration = doc->m_generation;
    }
    if (linesBefore != lines.GetLineCount()) view.UpdateScrollBars();
    view.m_cursor = view.LogicalToDisplay(cursorLogical);
    view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
    view.UpdateDesiredColumn();
    view.EnsureCursorVisible(false);
    view.UpdateCaret(false);
}
