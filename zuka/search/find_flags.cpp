// The search flags composed from the find options, the mode bits of a call and the pattern, and the
// case mode the dialogs show.
#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/search.h"

// Turns the stored find options, a call's mode bits and the pattern into one flag word for the
// search engine. The stages depend on order: the fuzzy word seeds the flags, and the later options
// add to it. Case handling comes from IsIgnoreCase, which may look at the pattern itself through
// HasLowerCaseOnly. SetCaseMode writes the option bits that those two steps read.
DWORD CZukaAppCore::GetFindFlags(DWORD mode, const char* pattern) const {
    const DWORD options = m_pOptions ? m_pOptions->findOptions : 0;
    DWORD flags = 0;
    // The fuzzy word carries its own case and width bits, which the options below decide instead.
    if ((options & kFindOptionFuzzy) && !(options & kFindOptionRegex) && m_pOptions)
        flags = m_pOptions->fazyOptions & ~static_cast<DWORD>(FIND_IGNORE_CASE | FIND_FOLD_WIDTH);
    const bool forcedPlain = (m_state & kAppStatePlainSearch) || (mode & kSearchPlainText);
    const bool regexWanted = (options & kFindOptionRegex) || (mode & kSearchViStyle);
    if (regexWanted && !forcedPlain) flags |= FIND_REGEX;
    if (!(mode & kSearchViStyle) && (options & kFindOptionWholeWord)) flags |= FIND_WORD_START | FIND_WORD_END;
    if (options & kFindOptionViGroups) flags |= FIND_VI_GROUPING;
    if (IsIgnoreCase(pattern)) flags |= FIND_IGNORE_CASE;
    if (options & kFindOptionFoldWidth) flags |= FIND_FOLD_WIDTH;
    if (mode & kSearchSubmatch) flags |= FIND_SUBMATCH;
    return flags;
}

bool CZukaAppCore::IsIgnoreCase(const char* pattern) const {
    const DWORD options = m_pOptions ? m_pOptions->findOptions : 0;
    // Under this rule "foo" ignores case, while "Foo" and "123" leave case significant. Without a
    // pattern the plain option decides.
    if ((options & kFindOptionLowerCaseRule) && pattern) return HasLowerCaseOnly(pattern);
    return (options & kFindOptionIgnoreCase) != 0;
}

bool CZukaAppCore::HasLowerCaseOnly(const char* text) {
    bool lower = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p;) {
        // A Shift-JIS trail byte can equal an ASCII letter, as 0x41 does in 0x83 0x41, so the pair
        // is skipped whole.
        if (isDBCSLeadByte(*p) && p[1]) {
            p += 2;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z') return false;
        if (*p >= 'a' && *p <= 'z') lower = true;
        ++p;
    }
    return lower;
}

void CZukaAppCore::SetCaseMode(int mode) {
    if (!m_pOptions) return;
    DWORD& options = m_pOptions->findOptions;
    switch (mode) {
    case 0: options &= ~(kFindOptionIgnoreCase | kFindOptionLowerCaseRule); break;
    // The ignore-case bit may stay set here, since the lower-case rule is tested first when there
    // is a pattern.
    case 1: options |= kFindOptionLowerCaseRule; break;
    case 2: options = (options | kFindOptionIgnoreCase) & ~kFindOptionLowerCaseRule; break;
    default: break;
    }
}
