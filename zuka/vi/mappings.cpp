// The user's key mappings as the interpreter expands them: the keys typed so far are matched against
// the left sides, and a hit runs its right side as typed keys.
#include <set>
#include <string>

#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"

using namespace vi;

namespace {

// Expansions running inside each other end here: a chain of different mappings would otherwise nest
// without bound on the stack.
constexpr int kMaxMappingDepth = 1000;

// The left sides whose right side runs now. Kept by left side rather than in the entry, so that a right
// side that unmaps or remaps its own left side never touches a freed entry.
std::set<std::string>& RunningMappings() {
    static std::set<std::string> running;
    return running;
}

void ReportRecursion() {
    ViewServices().ShowMessage("recursive mapping.", MB_OK);
}

}  // namespace

bool CZukaView::ViExpandMapping(BYTE key) {
    CViState& st = State();
    CViKeyMap& map = ZukaAppCore().m_viKeyMap;
    if (ZukaAppCore().m_state & kViStateCmdLineOpen) return false;
    const bool digit = key >= '0' && key <= '9';
    if (digit && map.pendingKeys.empty()) return false;
    if (map.Count() == 0) return false;
    map.pendingKeys.push_back(static_cast<char>(key));
    CViKeyMapEntry* entry = nullptr;
    if (!map.Lookup(map.pendingKeys, &entry) || !entry) return false;
    const std::string lhs = map.pendingKeys;
    const std::string rhs = entry->rhs;  // the run may remove or replace the entry
    map.pendingKeys.clear();
    PendingOp() = 0;
    MotionKey() = 0;
    if (st.m_mappingAborted) return true;
    std::set<std::string>& running = RunningMappings();
    if (running.count(lhs) || st.m_mappingDepth >= kMaxMappingDepth) {
        // Shown once for the whole chain; the keys it left pending go.
        st.m_mappingAborted = true;
        map.pendingKeys.clear();
        ReportRecursion();
        return true;
    }
    running.insert(lhs);
    ++st.m_mappingDepth;
    FeedKeys(this, rhs);
    --st.m_mappingDepth;
    running.erase(lhs);
    if (st.m_mappingDepth == 0 && !(ZukaAppCore().m_state & kViStateRunningKeys)) {
        // The outermost expansion of typed keys: the next key starts afresh.
        if (st.m_mappingAborted) map.pendingKeys.clear();
        st.m_mappingAborted = false;
    }
    return true;
}
