// The substitute loop that the replace dialog's replace-all and ex's ":s" share: over a range of
// logical lines it finds each match, expands the replacement, replaces the match with one undo record
// inside one undo group, and steps on, then brings the view up to date and reports the count and the
// time. What differs between its callers (asking before each replacement, showing each line as it
// changes, stopping at a key) comes in through CSubstituteSteps. User-interface thread only.
#pragma once

#include "platform/base/types.h"
#include "zuka/text/text_pos.h"

class CZukaView;

// The flags of a substitution: the count N in the low four bits (the N-th match of a line is the first
// replaced; 0 and 1 the first match), kSubstituteEvery every match from that one on.
inline constexpr DWORD kSubstituteCountMask = 0x0F;
inline constexpr DWORD kSubstituteEvery = 0x10;

enum class SubstituteAnswer { kReplace, kSkip, kStop };

// What a caller does between the loop's steps; the plain substitution does nothing there.
class CSubstituteSteps {
public:
    // Before the match [from, to) is replaced: replace it, pass over it, or stop the whole run.
    virtual SubstituteAnswer BeforeReplace(const TextPos& /*from*/, const TextPos& /*to*/) {
        return SubstituteAnswer::kReplace;
    }
    // A replacement made, ending at newEnd; the document had linesBefore lines before it.
    virtual void AfterReplace(const TextPos& /*newEnd*/, int /*linesBefore*/) {}
    // A line in which something was replaced is done (lastEnd the last replacement's end, linesAtStart
    // the document's lines before the run); true stops the run.
    virtual bool AfterChangedLine(const TextPos& /*lastEnd*/, int /*linesAtStart*/) { return false; }

protected:
    ~CSubstituteSteps() = default;
};

// What a substitution is asked to do. The range is [start, end) in logical positions (an end of {n, 0}
// stops before line n); markedOnly tries only the lines whose match bit is set.
struct SubstituteRequest {
    TextPos start, end;
    const char* pattern = nullptr;
    const char* replacement = nullptr;
    DWORD findFlags = 0;
    DWORD flags = 0;
    bool markedOnly = false;
    // The report ("N 箇所を置換しました。") is also the status text vi shows after its command.
    bool reportToVi = false;
};

// Runs the substitution in the view's document: the number of replacements, or -1 when nothing was
// tried (the view may not be edited, or the pattern does not compile: g_bPatternError set), with the
// message shown.
int RunSubstitute(CZukaView& view, const SubstituteRequest& request, CSubstituteSteps* steps = nullptr);

// The view catches up with lines its document's line list changed under it: counts, layout, cursor at
// cursorLogical (clamped onto a line); linesBefore is the line count the view last knew.
void CatchUpWithLines(CZukaView& view, TextPos cursorLogical, int linesBefore);
