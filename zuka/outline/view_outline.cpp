// The view's side of the outline: its type's rules applied to its document, and the branch refreshed
// in the pane.
#include <string>

#include "platform/ui/commands/cmdtarget.h"
#include "zuka/shell/view_commands.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_commands.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/head_symbol.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

// Keeps the outline pane's branch for a view's document in step with its text. AnalyzeOutline
// drives it: lines become records under the type's rules, the records update the branch, and the
// child frame stores the change count and rules they came from, so a later call can skip the work.
// The pane is reached through one shared slot, null until someone assigns through the returned
// reference, so it is tested before use. The command table at the end maps menu commands to the
// view and its services.
COutlinePaneOps*& OutlinePane() {
    static COutlinePaneOps* pane = nullptr;
    return pane;
}

int CZukaView::ParseHeadSymbolAt(const char* p, const char* end, HeadSymbolInfo& info) const {
    return ParseHeadSymbol(p, end, info, m_pTypeProp);
}

bool CZukaView::ClassifyOutlineLine(const std::string& line, HeadingInfo& info, std::string& label,
                                    std::string& className) const {
    // The leading :: selects the free function; without it the name would find this member first.
    return ::ClassifyOutlineLine(m_pTypeProp, line, info, label, className);
}

void CZukaView::BuildOutlineRecords(OutlineRecordList& list) const {
    // Cleared before the document test, so a view without a document yields an empty list rather
    // than the caller's old records.
    list.clear();
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    CWaitCursor wait;
    ::BuildOutlineRecords(m_pTypeProp, doc->m_lines, list);
}

bool IsOutlineUpToDate(const CZukaView& view) {
    const CChildFrame* frame = view.GetChildFrame();
    const CZukaDoc* doc = view.GetDocument();
    // Both stamps must match: a branch built at count 7 is stale at count 8, and also at 7 if the
    // rules differ.
    return frame && doc && frame->m_outlineChangeCount == doc->m_changeCount &&
           frame->m_outlineRules == OutlineRulesOf(view.m_pTypeProp);
}

void CZukaView::AnalyzeOutline() {
    CViewServices& services = ViewServices();
    // Done before the checks below, so the bar is shown even when nothing can be analysed.
    if (!services.IsOutlineBarVisible()) services.ShowOutlineBar();
    COutlinePaneOps* pane = OutlinePane();
    CChildFrame* frame = GetChildFrame();
    CZukaDoc* doc = GetDocument();
    if (!pane || !frame || !doc) return;
    CWaitCursor wait;
    OutlineNode docNode = pane->FindDocumentNode(frame);
    // Matching stamps are not enough: without a node in the pane the branch has to be built
    // anyway.
    if (docNode && IsOutlineUpToDate(*this)) {
        // A selection already inside this document's branch is left where it is.
        if (pane->GetDocumentNodeOf(pane->GetSelectedNode()) != docNode) pane->SelectNode(docNode);
        pane->SetAnalysed(true);
        return;
    }
    OutlineRecordList records;
    BuildOutlineRecords(records);
    if (!docNode) {
        std::string title;
        doc->GetPlainTitle(&title);
        docNode = pane->AddDocumentNode(frame, title, doc->GetPathName(),
                                        m_pTypeProp && (m_pTypeProp->option & kTypeOptProject));
        // Leaves before the stamps are written, so the next call tries again.
        if (!docNode) return;
    }
    // Must be paired with the reset below; an early return in between would leave the pane in its
    // updating state.
    pane->SetUpdating(true);
    UpdateOutlineBranch(pane->Tree(), docNode, records, m_pTypeProp);
    pane->SetUpdating(false);
    frame->m_outlineChangeCount = doc->m_changeCount;
    frame->m_outlineRules = OutlineRulesOf(m_pTypeProp);
    pane->SetAnalysed(true);
}

namespace {

class COutlineViewCommands : public CViewCommandTarget {
public:
    void OnAnalyzeOutline() { m_view->AnalyzeOutline(); }
    void OnToggleOutline() {
        CViewServices& services = ViewServices();
        if (services.IsOutlineBarVisible())
            services.HideOutlineBar();
        else
            services.ShowOutlineBar();
    }
    void OnUpdateToggleOutline(CCmdUI* cmdUI) {
        cmdUI->Enable(TRUE);
        cmdUI->SetCheck(ViewServices().IsOutlineBarVisible() ? 1 : 0);
    }
    // Between the text and the pane: from the pane to the selected document's view, else to the pane
    // at the caret's heading.
    void OnOutlineFocus() {
        CViewServices& services = ViewServices();
        if (services.OutlineHasFocus()) {
            if (CZukaView* view = services.GetOutlineSelectedView()) view->SetFocus();
            return;
        }
        if (!services.HasOutlineBar()) return;
        if (!services.IsOutlineBarVisible()) services.ShowOutlineBar();
        // The caret's heading is selected before focus moves to the bar.
        services.SyncOutlineSelection(m_view, false);
        if (HWND bar = services.GetOutlineBarWindow())
            if (CWnd* wnd = CWnd::FromHandle(bar)) wnd->SetFocus();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COutlineViewCommands, CViewCommandTarget)
ON_COMMAND(CZukaView::kIdAnalyzeOutline, &COutlineViewCommands::OnAnalyzeOutline)
ON_COMMAND(CZukaView::kIdToggleOutline, &COutlineViewCommands::OnToggleOutline)
ON_UPDATE_COMMAND_UI(CZukaView::kIdToggleOutline, &COutlineViewCommands::OnUpdateToggleOutline)
ON_COMMAND(CZukaView::kIdOutlineFocus, &COutlineViewCommands::OnOutlineFocus)
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& OutlineViewCommands() {
    // Built on the first call and shared by all callers, so per-view data does not belong in it;
    // handlers go through m_view.
    static COutlineViewCommands table;
    return table;
}
