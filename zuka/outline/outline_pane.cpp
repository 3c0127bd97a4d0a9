// The frame's outline host and the application's seams of the pane: how the views, the child frames
// and the frame reach the pane.
#include <algorithm>
#include <vector>

#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/outline/outline_host.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

// ---- The frame's host ----------------------------------------------------------------------------------

COutlineFrameHost::COutlineFrameHost() = default;
// Defined here and not in the header, because unique_ptr needs the complete types of the pane and
// the image list to delete them, and the header only declares their names.
COutlineFrameHost::~COutlineFrameHost() = default;

// The host and the frame window are sibling bases of the main frame, so this casts across the
// object. The cast throws std::bad_cast if the object is not an MDI frame, and that includes calls
// made while the host's own constructor or destructor runs.
CMDIFrameWnd& COutlineFrameHost::HostFrame() { return dynamic_cast<CMDIFrameWnd&>(*this); }

// A dynamic_cast of a null pointer gives null, so a missing main window and one that is no host
// end the same way.
COutlineFrameHost* MainOutlineHost() { return dynamic_cast<COutlineFrameHost*>(ZukaAppCore().m_pMainWnd); }

// Must run once the frame has a window, as it reads the client area and makes the pane a child of
// it. The pane object exists before its window does, which is why other methods here test
// GetSafeHwnd as well as the pointer.
BOOL COutlineFrameHost::CreateOutlineBar() {
    CMDIFrameWnd& frame = HostFrame();
    m_outlineImages = std::make_unique<CImageList>();
    CBitmap strip;
    // Green is the colour made transparent in the strip. If the strip cannot be loaded the pane is
    // still made, only without pictures in the list.
    if (LoadOutlineButtonImages(strip) && m_outlineImages->Create(13, 13, ILC_MASK | ILC_COLOR24, 6, 1))
        m_outlineImages->Add(&strip, RGB(0, 255, 0));
    m_wndOutlineBar = std::make_unique<COutlineBar>();
    m_wndOutlineBar->SetButtonImageList(m_outlineImages.get());
    RECT client{};
    frame.GetClientRect(&client);
    int percent = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->obwdPercent : 25;
    // A stored share outside 1 to 70 falls back to 25, the same as when there are no options.
    if (percent <= 0 || percent > 70) percent = 25;
    // The share is taken of the client width, with a floor of 32 pixels: 1000 pixels at 25 percent
    // give 250, while 100 pixels give 25 and so become 32.
    const SIZE size{std::max<LONG>(32, (client.right - client.left) * percent / 100), 200};
    if (!m_wndOutlineBar->Create(&frame, kOutlineBarId, "Outline Bar", size, WS_CHILD | WS_VISIBLE | CBRS_TOP)) {
        // The pointer goes back to null, so later calls to show, hide or resize find no pane and
        // do nothing.
        m_wndOutlineBar.reset();
        return FALSE;
    }
    m_wndOutlineBar->SetBarStyle(m_wndOutlineBar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_wndOutlineBar->EnableDocking(CBRS_ALIGN_ANY);
    // The pane may be docked at any side later; it starts in the left dock bar.
    frame.DockControlBar(m_wndOutlineBar.get(), AFX_IDW_DOCKBAR_LEFT);
    return TRUE;
}

void COutlineFrameHost::ShowOutlineBar() {
    if (m_wndOutlineBar && m_wndOutlineBar->GetSafeHwnd()) HostFrame().ShowControlBar(m_wndOutlineBar.get(), TRUE, FALSE);
}

void COutlineFrameHost::HideOutlineBar() {
    if (!m_wndOutlineBar || !m_wndOutlineBar->GetSafeHwnd()) return;
    // The focus goes back to the text before the pane disappears with it.
    if (ZukaAppCore().OutlineHasFocus())
        if (CZukaView* view = ZukaViewApp().activeView) view->SetFocus();
    HostFrame().ShowControlBar(m_wndOutlineBar.get(), FALSE, FALSE);
}

BOOL COutlineFrameHost::IsOutlineBarVisible() const {
    return m_wndOutlineBar && m_wndOutlineBar->GetSafeHwnd() && m_wndOutlineBar->IsVisible();
}

void COutlineFrameHost::ResizeOutlineBar(bool widen, int count) {
    if (m_wndOutlineBar) m_wndOutlineBar->ChangeWidth(widen, count);
}

// Builds the list of frames anew at each call from the tree, so the order is the one the user sees
// and closed documents are not in it.
void COutlineFrameHost::CycleDocuments(bool next) {
    COutlineBar* bar = m_wndOutlineBar.get();
    if (!bar) return;
    std::vector<CChildFrame*> frames;
    const CTreeWnd& tree = bar->m_tree;
    for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
        // A document may stand at the top level by itself; any other top node is taken as a
        // folder, whose direct children are searched.
        if (bar->m_tree.GetNodeKind(root) == kNodeDocument) {
            if (CChildFrame* f = bar->FrameOfNode(root)) frames.push_back(f);
            continue;
        }
        for (HTREEITEM doc = tree.GetChildItem(root); doc; doc = tree.GetNextSiblingItem(doc))
            if (CChildFrame* f = bar->FrameOfNode(doc)) frames.push_back(f);
    }
    if (frames.empty()) return;
    CMDIFrameWnd& frame = HostFrame();
    CWnd* active = frame.MDIGetActive();
    auto it = std::find(frames.begin(), frames.end(), active);
    // An active frame that is not in the list, or no active frame, counts as position 0.
    std::size_t at = it == frames.end() ? 0 : static_cast<std::size_t>(it - frames.begin());
    // The size is added before 1 is taken off because the index is unsigned: with three frames,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2, the last one.
    at = next ? (at + 1) % frames.size() : (at + frames.size() - 1) % frames.size();
    frame.MDIActivate(frames[at]);
    if (CView* view = frames[at]->GetActiveView()) view->SetFocus();
}

// ---- The application's seams ---------------------------------------------------------------------------

namespace {
// Gives null both when there is no pane and when its window is not there yet or no longer, so the
// methods below need one test before they send messages to it.
COutlineBar* Bar() {
    COutlineBar* bar = TheOutlineBar();
    return bar && bar->GetSafeHwnd() ? bar : nullptr;
}
}  // namespace

bool CZukaAppCore::IsOutlineBarVisible() {
    COutlineFrameHost* frame = MainOutlineHost();
    return frame && frame->IsOutlineBarVisible();
}
void CZukaAppCore::ShowOutlineBar() {
    if (COutlineFrameHost* frame = MainOutlineHost()) frame->ShowOutlineBar();
}
void CZukaAppCore::HideOutlineBar() {
    if (COutlineFrameHost* frame = MainOutlineHost()) frame->HideOutlineBar();
}

// Title and path stay empty for a frame without a document, and the node is added all the same.
// The special icon depends on an option bit of the document's type.
void CZukaAppCore::AddDocumentNode(CChildFrame* frame) {
    COutlineBar* bar = Bar();
    if (!bar || !frame) return;
    CZukaDoc* doc = frame->GetZukaDocument();
    std::string title, path;
    if (doc) {
        doc->GetPlainTitle(&title);
        path = doc->GetPathName();
    }
    const bool special = doc && doc->GetTypeProp() && (doc->GetTypeProp()->option & kTypeOptProject);
    bar->AddDocumentNode(frame, title, path, special);
}

void CZukaAppCore::UpdateDocumentNode(CChildFrame* frame, CZukaDoc* doc, const std::string& title,
                                  const std::string& path) {
    if (COutlineBar* bar = Bar()) bar->UpdateDocumentNode(frame, doc, title, path);
}
void CZukaAppCore::RemoveDocumentNode(CChildFrame* frame) {
    if (COutlineBar* bar = Bar()) bar->RemoveDocumentNode(frame);
}
void CZukaAppCore::SelectDocumentNode(CChildFrame* frame) {
    if (COutlineBar* bar = Bar()) bar->SelectDocumentNode(frame);
}
void CZukaAppCore::SyncOutlineSelection(CZukaView* view, bool collapseOthers) {
    if (COutlineBar* bar = Bar()) bar->SyncSelection(view, collapseOthers);
}
CZukaView* CZukaAppCore::GetOutlineSelectedView() {
    COutlineBar* bar = Bar();
    return bar ? bar->GetSelectedView() : nullptr;
}
// The tree is a window of its own inside the pane, so both have to be compared.
bool CZukaAppCore::IsOutlinePane(CWnd* wnd) {
    COutlineBar* bar = Bar();
    return bar && wnd && (wnd == bar || wnd == &bar->m_tree);
}
void CZukaAppCore::OutlineCursorLeft() {
    // The cursor methods go through the pane's command handling, so a key in the view and a
    // command in the pane take the same path. SendMessage returns only after the pane has handled
    // it, so the caller sees the new selection.
    if (COutlineBar* bar = Bar()) bar->SendMessage(WM_COMMAND, 32910, 0);
}
void CZukaAppCore::OutlineCursorRight() {
    if (COutlineBar* bar = Bar()) bar->SendMessage(WM_COMMAND, 32911, 0);
}
void CZukaAppCore::OutlineCursorUp() {
    if (COutlineBar* bar = Bar()) bar->SendMessage(WM_COMMAND, 32912, 0);
}
void CZukaAppCore::OutlineCursorDown() {
    if (COutlineBar* bar = Bar()) bar->SendMessage(WM_COMMAND, 32913, 0);
}
void CZukaAppCore::OutlineSelectBranch(bool next) {
    if (COutlineBar* bar = Bar()) bar->SendMessage(WM_COMMAND, next ? 32934 : 32933, 0);
}
void CZukaAppCore::ScrollOutlineTree(int position) {
    if (COutlineBar* bar = Bar()) bar->m_tree.SetHScroll(position);
}
void CZukaAppCore::NoteLineInserted(CZukaView* view, int line, int) {
    if (COutlineBar* bar = Bar()) bar->NoteLineInserted(view, line);
}
// True for the pane and for its tree. HideOutlineBar uses it to decide whether the text view has
// to take the focus back.
bool CZukaAppCore::OutlineHasFocus() {
    COutlineBar* bar = Bar();
    CWnd* focus = CWnd::GetFocus();
    return bar && focus && (focus == bar || focus == &bar->m_tree);
}
void CZukaAppCore::OutlineOnNewline() {
    if (COutlineBar* bar = Bar()) bar->OnNewline();
}
void CZukaAppCore::CycleDocuments(bool next) {
    if (COutlineFrameHost* frame = MainOutlineHost()) frame->CycleDocuments(next);
}
HWND CZukaAppCore::GetOutlineBarWindow() {
    COutlineBar* bar = Bar();
    return bar ? bar->GetSafeHwnd() : nullptr;
}
// The node's handle is passed out as a plain number, so callers need not know the tree's types; 0
// means there is no pane.
std::uintptr_t CZukaAppCore::FindOutlineDocumentNode(CChildFrame* frame) {
    COutlineBar* bar = Bar();
    return bar ? CTreeWnd::IdOf(bar->FindDocumentItem(frame)) : 0;
}

// Calls come in pairs and may be nested: each lock pushes one entry and each unlock pops the
// latest.
void CZukaAppCore::LockOutlineUpdates(bool locked) {
    // Each lock is given back to the tree it was taken on, so that a pane made or destroyed while
    // documents open is never left locked.
    static std::vector<HWND> held;
    COutlineBar* bar = Bar();
    const HWND tree = bar ? bar->m_tree.GetSafeHwnd() : nullptr;
    if (locked) {
        if (tree) bar->m_tree.SetRedraw(FALSE);
        // A null is pushed when there is no pane, to keep the pairs matched. If a pane is made
        // before the unlock, that unlock pops the null and does not switch on drawing that was
        // never switched off.
        held.push_back(tree);
        return;
    }
    // An unlock without a lock is ignored.
    if (held.empty()) return;
    const HWND lockedTree = held.back();
    held.pop_back();
    // Drawing is switched on again only on the very window it was switched off for; if the pane
    // was remade in between, the handles differ and the new tree is left alone.
    if (lockedTree && lockedTree == tree) bar->m_tree.SetRedraw(TRUE);
}

// FALSE means that no pane took the command. TRUE means only that it was sent, not that it changed
// something.
BOOL CZukaAppCore::OnOutlineCommand(UINT id) {
    COutlineBar* bar = Bar();
    if (!bar) return FALSE;
    bar->SendMessage(WM_COMMAND, id, 0);
    return TRUE;
}

void CZukaAppCore::OnUpdateOutlineCommand(CCmdUI* cmdUI) {
    COutlineBar* bar = Bar();
    // Without a pane the command stays disabled, whatever its number. With one, commands that need
    // a certain kind of selection are tested and the rest are enabled.
    bool enable = false;
    if (bar) {
        switch (cmdUI->m_nID) {
        case 33198: enable = bar->IsDocumentSelected(); break;
        case 33210:
        case 33218: enable = bar->IsDirectorySelected(); break;
        case 33117: enable = bar->m_tree.GetSelectedItem() != nullptr; break;
        default: enable = true; break;
        }
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
}
