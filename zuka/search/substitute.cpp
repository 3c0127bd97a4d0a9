// The replace dialog's replace-all over whole lines (and ex's quick ":s", through the shell services):
// the substitute loop both share (zuka/shell/substitute_loop.h) run without asking.
#include <algorithm>

#include "zuka/shell/search_shared.h"
#include "zuka/shell/substitute_loop.h"
#include "zuka/view/view.h"

int CZukaView::FastSubstitute(TextPos* start, TextPos* end, const char* pattern, const char* replacement,
                              DWORD findFlags, DWORD flags, bool markedOnly) {
    if (!start || !end) {
        g_bPatternError = false;
        return 0;
    }
    const SubstituteRequest request{*start, *end, pattern, replacement, findFlags, flags, markedOnly, true};
    return std::max(RunSubstitute(*this, request), 0);
}
