// The outline pane: document nodes, selection and activation, keys and commands, the script messages.
#include "zuka/outline/outline_bar.h"
#include "zuka/outline/outline_host.h"

#include <algorithm>
#include <cstring>

#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/process.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/commands/menu.h"
#include "zkfind/zkfind.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr DWORD kOlJumpOnSelect = 0x40000000;
constexpr UINT kCmdNewline = 32929;
constexpr UINT kMenuClosed = 0x0400 + 0x1D0;  // the pane's own: the context menu has closed

// Messages of the pane (Shift-JIS).
constexpr const char kBadPattern[] = "\x8c\x9f\x8d\xf5\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";  // 検索パターンが不正です。
constexpr const char kWrapped[] = "\x95\xb6\x8f\x91\x82\xcc\x8d\xc5\x8c\xe3\x81\x45\x8d\xc5\x8f\x89\x82\xc9\x93\x9e\x92\x42\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";  // 文書の最後・最初に到達しました。
constexpr const char kNotFound[] = "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xcd\x94\xad\x8c\xa9\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";  // 検索文字列は発見できませんでした。
constexpr const char kNoFileManager[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";  // ファイルマネージャを起動できませんでした。

COutlineBar* g_bar = nullptr;

CMDIFrameWnd* MainFrame() { return dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd); }

HTREEITEM ItemOf(OutlineNode node) { return reinterpret_cast<HTREEITEM>(node); }
OutlineNode NodeOf(HTREEITEM item) { return reinterpret_cast<OutlineNode>(item); }

CChildFrame* FrameOfHandle(DWORD_PTR data) {
    if (!data) return nullptr;
    return dynamic_cast<CChildFrame*>(CWnd::FromHandle(reinterpret_cast<HWND>(data)));
}

CZukaView* ViewOfFrame(CChildFrame* frame) {
    return frame ? dynamic_cast<CZukaView*>(frame->GetActiveView()) : nullptr;
}

// The node images a document gets from its type and modified state.
void DocumentImages(CZukaDoc* doc, int& image, int& selected) {
    const bool modified = doc && doc->IsModified() && doc != ZukaAppCore().m_pOutputDoc;
    if (doc && doc->GetTypeProp()) {
        doc->GetTypeProp()->GetDocumentIcons(modified, image, selected);
        return;
    }
    image = modified ? 8 : 2;
    selected = modified ? 9 : 3;
}

}  // namespace

COutlineBar* TheOutlineBar() { return g_bar; }

// ---- The tree as the analysis sees it -----------------------------------------------------------------

OutlineNode CTreeWndOps::GetFirstChild(OutlineNode node) const { return NodeOf(m_tree.GetChildItem(ItemOf(node))); }
OutlineNode CTreeWndOps::GetNextSibling(OutlineNode node) const {
    return NodeOf(m_tree.GetNextSiblingItem(ItemOf(node)));
}
std::string CTreeWndOps::GetText(OutlineNode node) const { return m_tree.GetItemText(ItemOf(node)); }
void CTreeWndOps::SetText(OutlineNode node, std::string_view text) {
    m_tree.SetItemText(ItemOf(node), std::string(text));
}
void CTreeWndOps::SetData(OutlineNode node, std::uint32_t data) { m_tree.SetItemData(ItemOf(node), data); }
OutlineNode CTreeWndOps::InsertChild(OutlineNode parent, std::string_view text, int image, int selectedImage,
                                     std::uint32_t data) {
    return NodeOf(m_tree.AppendItem(ItemOf(parent), std::string(text), image, selectedImage, data));
}
void CTreeWndOps::DeleteChildren(OutlineNode node) { m_tree.DeleteChildren(ItemOf(node)); }
void CTreeWndOps::Expand(OutlineNode node) { m_tree.Expand(ItemOf(node), TVE_EXPAND); }
std::string_view CTreeWndOps::TextView(OutlineNode node, std::string& scratch) const {
    const std::string* own = m_tree.GetItemTextRef(ItemOf(node));
    if (own) return *own;
    scratch.clear();
    return scratch;
}
void CTreeWndOps::BeginFill(std::size_t count) {
    m_tree.SetRedraw(FALSE);
    m_tree.ReserveItems(count);
}
void CTreeWndOps::EndFill() { m_tree.SetRedraw(TRUE); }

// ---- COutlineTree --------------------------------------------------------------------------------------

int COutlineTree::GetNodeKind(HTREEITEM node) const {
    int image = -1, selected = -1;
    if (!GetItemImage(node, image, selected) || image < 0 || image > 15) return kNodeHeading;
    if (image <= 1) return kNodeDirectory;
    if (image <= 3 || image >= 8) return kNodeDocument;
    return kNodeHeading;
}

// ---- Document order ------------------------------------------------------------------------------------

int CompareDocumentTitles(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Digit runs compare by value: leading zeros skipped, then by length, then digit by digit.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // A number sorts before any other character, so that "a9" and "a10" come before "a.txt".
        if (digit(a[i]) != digit(b[j])) return digit(a[i]) ? -1 : 1;
        auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
        const unsigned char ca = lower(a[i]), cb = lower(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // A title sorts after the longer titles that begin with it.
    if (i < a.size()) return -1;
    if (j < b.size()) return 1;
    return 0;
}

namespace {

// A document node's place in the order: whether its frame has a view, whether that view has a
// document, and the document's title.
struct DocumentOrderKey {
    int rank = 0;  // 0 no view, 1 a view without a document, 2 both
    std::string title;
};

DocumentOrderKey OrderKeyOf(LPARAM data) {
    DocumentOrderKey key;
    CZukaView* view = ViewOfFrame(FrameOfHandle(static_cast<DWORD_PTR>(data)));
    if (!view) return key;
    key.rank = 1;
    CZukaDoc* doc = view->GetDocument();
    if (!doc) return key;
    key.rank = 2;
    doc->GetPlainTitle(&key.title);
    return key;
}

int CompareOrderKeys(const DocumentOrderKey& a, const DocumentOrderKey& b) {
    // Frames without a view sort first and equal among themselves, so that the order is one; the
    // same for views without a document.
    if (a.rank == 0 || b.rank == 0) return (a.rank > 0 ? 1 : 0) - (b.rank > 0 ? 1 : 0);
    if (a.rank == 1 || b.rank == 1) return (a.rank > 1 ? 1 : 0) - (b.rank > 1 ? 1 : 0);
    return CompareDocumentTitles(a.title, b.title);
}

// The document node moved to its place among its siblings, which every node's own placement (when it
// is made and whenever its title is set) keeps in order: a few comparisons, not a sort of them all,
// which with many documents open made opening them grow as the square of their number.
void PlaceDocumentNode(CTreeWnd& tree, HTREEITEM node) { tree.PlaceChildCB(node, &CompareDocumentFrames, 0); }

}  // namespace

int CompareDocumentFrames(LPARAM a, LPARAM b, LPARAM /*context*/) {
    return CompareOrderKeys(OrderKeyOf(a), OrderKeyOf(b));
}

// ---- COutlineBar ---------------------------------------------------------------------------------------

COutlineBar::COutlineBar() : m_ops(new CTreeWndOps(m_tree)) {
    g_bar = this;
    OutlinePane() = this;
}

COutlineBar::~COutlineBar() {
    if (g_bar == this) g_bar = nullptr;
    if (OutlinePane() == this) OutlinePane() = nullptr;
    delete m_ops;
}

COutlineTreeOps& COutlineBar::Tree() { return *m_ops; }

int COutlineBar::OnCreate(CREATESTRUCT* cs) {
    if (CCJControlBar::OnCreate(cs) == -1) return -1;
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, this, kOutlineTreeId)) return -1;
    CBitmap strip;
    if (LoadOutlineImages(strip)) {
        m_images.Create(16, 16, ILC_MASK | ILC_COLOR24, 16, 7);
        m_images.Add(&strip, RGB(0, 0, 255));
        m_tree.SetImageList(&m_images);
    }
    m_nMenuID = kOutlineMenuResource;
    ApplyColors();
    LayoutContents();
    return 0;
}

void COutlineBar::OnDestroy() {
    if (OutlinePane() == this) OutlinePane() = nullptr;
}

void COutlineBar::LayoutContents() {
    if (!m_tree.GetSafeHwnd()) return;
    RECT rc{};
    GetClientRect(&rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (IsFloating()) m_tree.MoveWindow(5, 5, std::max(0, w - 10), std::max(0, h - 10));
    else if (IsHorz()) m_tree.MoveWindow(17, 3, std::max(0, w - 25), std::max(0, h - 17));
    else m_tree.MoveWindow(3, 17, std::max(0, w - 17), std::max(0, h - 30));
}

void COutlineBar::ApplyColors() {
    if (const CAppOptions* options = ZukaAppCore().m_pOptions) {
        m_tree.SetTextColor(options->olTextColor);
        m_tree.SetBkColor(options->olBgColor);
    }
}

// ---- Document nodes ------------------------------------------------------------------------------------

HTREEITEM COutlineBar::FindDocumentItem(CChildFrame* frame) const {
    if (!frame || !frame->GetSafeHwnd()) return nullptr;
    const auto it = m_documentItems.find(frame->GetSafeHwnd());
    // A node the tree lost with all its items (the bar made anew) is none.
    return it != m_documentItems.end() && m_tree.ItemExists(it->second) ? it->second : nullptr;
}

OutlineNode COutlineBar::FindDocumentNode(CChildFrame* frame) { return NodeOf(FindDocumentItem(frame)); }

HTREEITEM COutlineBar::FindDirectoryNode(const std::string& folder) const {
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root))
        if (m_tree.GetNodeKind(root) == kNodeDirectory && m_tree.GetItemText(root) == folder) return root;
    return nullptr;
}

OutlineNode COutlineBar::AddDocumentNode(CChildFrame* frame, const std::string& title, const std::string& path,
                                         bool specialIcon) {
    if (HTREEITEM existing = FindDocumentItem(frame)) return NodeOf(existing);
    if (!frame || !frame->GetSafeHwnd()) return 0;
    m_bUpdating = 1;
    HTREEITEM parent = TVI_ROOT;
    if (!path.empty()) {
        std::string folder;
        GetFolderPath(folder, path.c_str());
        parent = FindDirectoryNode(folder);
        if (!parent) parent = m_tree.InsertItem(folder, 1, 0);
    }
    HTREEITEM node = m_tree.InsertItem(title, specialIcon ? 10 : 2, specialIcon ? 11 : 3, parent);
    m_tree.SetItemData(node, reinterpret_cast<DWORD_PTR>(frame->GetSafeHwnd()));
    if (node) m_documentItems[frame->GetSafeHwnd()] = node;
    if (parent != TVI_ROOT) PlaceDocumentNode(m_tree, node);
    CWnd* focus = CWnd::GetFocus();
    m_tree.SelectItem(node);
    if (focus && focus != CWnd::GetFocus()) focus->SetFocus();
    m_bUpdating = 0;
    return NodeOf(node);
}

HTREEITEM COutlineBar::MoveBranch(HTREEITEM node, HTREEITEM newParent) {
    int image = 0, selected = 0;
    m_tree.GetItemImage(node, image, selected);
    // The whole text goes with the node.
    HTREEITEM copy = m_tree.InsertItem(m_tree.GetItemText(node), image, selected, newParent);
    m_tree.SetItemData(copy, m_tree.GetItemData(node));
    const bool expanded = m_tree.IsExpanded(node);
    for (HTREEITEM child = m_tree.GetChildItem(node); child; child = m_tree.GetNextSiblingItem(child))
        MoveBranch(child, copy);
    if (expanded) m_tree.Expand(copy, TVE_EXPAND);
    return copy;
}

void COutlineBar::UpdateDocumentNode(CChildFrame* frame, CZukaDoc* doc, const std::string& title,
                                     const std::string& path) {
    HTREEITEM node = FindDocumentItem(frame);
    if (!node) return;
    std::string label = title;
    if (label.size() > 2 && label.compare(label.size() - 2, 2, " *") == 0) label.resize(label.size() - 2);
    int image = 2, selected = 3;
    DocumentImages(doc, image, selected);
    if (m_tree.GetItemText(node) != label) m_tree.SetItemText(node, label);
    m_tree.SetItemData(node, reinterpret_cast<DWORD_PTR>(frame->GetSafeHwnd()));
    if (!path.empty()) {
        std::string folder;
        GetFolderPath(folder, path.c_str());
        HTREEITEM dir = FindDirectoryNode(folder);
        if (!dir) {
            dir = m_tree.InsertItem(folder, 1, 0);
            m_tree.SortChildrenByText(TVI_ROOT);
        }
        if (m_tree.GetParentItem(node) != dir) {
            m_bUpdating = 1;
            const bool wasSelected = m_tree.GetSelectedItem() == node;
            HTREEITEM oldParent = m_tree.GetParentItem(node);
            HTREEITEM moved = MoveBranch(node, dir);
            m_documentItems[frame->GetSafeHwnd()] = moved;
            CWnd* focus = CWnd::GetFocus();
            m_tree.DeleteItem(node);
            if (oldParent && !m_tree.ItemHasChildren(oldParent)) m_tree.DeleteItem(oldParent);
            if (wasSelected) m_tree.SelectItem(moved);
            if (focus && CWnd::GetFocus() != focus) focus->SetFocus();
            m_bUpdating = 0;
            node = moved;
        }
        m_tree.Expand(dir, TVE_EXPAND);
    }
    m_tree.SetItemImage(node, image, selected);
    // The order is kept whenever a title is set: the view that the order reads may have come only
    // after the node was made.
    {
        const int scroll = m_tree.GetHScroll();
        PlaceDocumentNode(m_tree, node);
        m_tree.SetHScroll(scroll);
    }
}

void COutlineBar::RemoveDocumentNode(CChildFrame* frame) {
    HTREEITEM node = FindDocumentItem(frame);
    if (frame && frame->GetSafeHwnd() == m_hActiveFrame) m_hActiveFrame = nullptr;
    if (frame) m_documentItems.erase(frame->GetSafeHwnd());
    if (!node) return;
    m_bUpdating = 1;
    HTREEITEM parent = m_tree.GetParentItem(node);
    m_tree.DeleteItem(node);
    if (parent && !m_tree.ItemHasChildren(parent)) m_tree.DeleteItem(parent);
    if (m_hLastSelected && !m_tree.ItemExists(m_hLastSelected)) m_hLastSelected = nullptr;
    m_bUpdating = 0;
}

void COutlineBar::SelectDocumentNode(CChildFrame* frame) {
    if (!frame) return;
    m_hActiveFrame = frame->GetSafeHwnd();
    if (HTREEITEM node = FindDocumentItem(frame)) {
        m_bUpdating = 1;
        m_tree.SelectItem(node);
        m_hLastSelected = node;
        m_bUpdating = 0;
    }
}

OutlineNode COutlineBar::GetSelectedNode() { return NodeOf(m_tree.GetSelectedItem()); }

HTREEITEM COutlineBar::DocumentItemOf(HTREEITEM node) const {
    while (node && m_tree.GetNodeKind(node) == kNodeHeading) node = m_tree.GetParentItem(node);
    return node && m_tree.GetNodeKind(node) == kNodeDocument ? node : nullptr;
}

OutlineNode COutlineBar::GetDocumentNodeOf(OutlineNode node) { return NodeOf(DocumentItemOf(ItemOf(node))); }

void COutlineBar::SelectNode(OutlineNode node) { m_tree.SelectItem(ItemOf(node)); }

CChildFrame* COutlineBar::FrameOfNode(HTREEITEM node) const {
    HTREEITEM doc = DocumentItemOf(node);
    return doc ? FrameOfHandle(m_tree.GetItemData(doc)) : nullptr;
}

CZukaView* COutlineBar::GetSelectedView() const { return ViewOfFrame(FrameOfNode(m_tree.GetSelectedItem())); }

BOOL COutlineBar::IsDocumentSelected() const {
    HTREEITEM s = m_tree.GetSelectedItem();
    return s && m_tree.GetNodeKind(s) == kNodeDocument;
}
BOOL COutlineBar::IsDirectorySelected() const {
    HTREEITEM s = m_tree.GetSelectedItem();
    return s && m_tree.GetNodeKind(s) == kNodeDirectory;
}
BOOL COutlineBar::SelectedDocumentHasHeadings() const {
    return IsDocumentSelected() && m_tree.ItemHasChildren(m_tree.GetSelectedItem());
}
void COutlineBar::GetSelectedDirectory(std::string& out) const {
    if (IsDirectorySelected()) out = m_tree.GetItemText(m_tree.GetSelectedItem());
}
void COutlineBar::GetSelectedText(std::string& out) const {
    HTREEITEM s = m_tree.GetSelectedItem();
    out = s ? m_tree.GetItemText(s) : std::string();
}

// ---- Headings and the caret ----------------------------------------------------------------------------

HTREEITEM COutlineBar::HeadingOfLine(HTREEITEM docNode, int line) const {
    HTREEITEM current = docNode;
    for (;;) {
        HTREEITEM child = m_tree.GetChildItem(current);
        if (!child || static_cast<int>(m_tree.GetItemData(child)) > line) return current;
        HTREEITEM last = child;
        for (HTREEITEM next = m_tree.GetNextSiblingItem(child);
             next && static_cast<int>(m_tree.GetItemData(next)) <= line; next = m_tree.GetNextSiblingItem(next))
            last = next;
        if (static_cast<int>(m_tree.GetItemData(last)) == line || !m_tree.ItemHasChildren(last)) return last;
        current = last;
    }
}

HTREEITEM COutlineBar::SyncSelection(CZukaView* view, bool fold) {
    if (!view) return nullptr;
    HTREEITEM doc = FindDocumentItem(view->GetChildFrame());
    if (!doc) return nullptr;
    int line = view->GetCursorLine();
    if (view->IsLayoutMode()) line = view->LayoutToLogicalLine(line);
    HTREEITEM node = HeadingOfLine(doc, line);
    m_bUpdating = 1;
    m_tree.SelectItem(node);
    m_hLastSelected = node;
    if (fold) {
        for (HTREEITEM n = node; n && n != doc; n = m_tree.GetParentItem(n)) {
            HTREEITEM parent = m_tree.GetParentItem(n);
            for (HTREEITEM s = m_tree.GetChildItem(parent); s; s = m_tree.GetNextSiblingItem(s))
                if (s != n) m_tree.Expand(s, TVE_COLLAPSE);
        }
    }
    m_bUpdating = 0;
    return node;
}

void COutlineBar::NoteLineInserted(CZukaView* view, int line) {
    if (!view) return;
    HTREEITEM doc = FindDocumentItem(view->GetChildFrame());
    if (!doc) return;
    std::vector<HTREEITEM> stack{doc};
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        for (HTREEITEM c = m_tree.GetChildItem(n); c; c = m_tree.GetNextSiblingItem(c)) {
            if (static_cast<int>(m_tree.GetItemData(c)) > line) m_tree.SetItemData(c, m_tree.GetItemData(c) + 1);
            stack.push_back(c);
        }
    }
}

// ---- Selection, activation, focus ----------------------------------------------------------------------

void COutlineBar::OnSelChanged(HTREEITEM node) {
    if (m_bUpdating || node == m_hLastSelected || !node) {
        if (!m_bUpdating && node) m_hLastSelected = node;
        return;
    }
    CChildFrame* frame = FrameOfNode(node);
    if (frame && frame->GetSafeHwnd() != m_hActiveFrame) {
        if (CChildFrame* old = FrameOfHandle(reinterpret_cast<DWORD_PTR>(m_hActiveFrame)))
            if (CZukaView* oldView = ViewOfFrame(old))
                if (oldView->GetDocument()) ZukaViewApp().recentPaths[1] = oldView->GetDocument()->GetPathName();
        m_hActiveFrame = frame->GetSafeHwnd();
        if (CMDIFrameWnd* main = MainFrame()) main->MDIActivate(frame);
        m_bSelfFocus = 1;
        m_bUpdating = 1;
        m_tree.SetFocus();
        m_bUpdating = 0;
        m_bSelfFocus = 0;
        if (CZukaView* view = ViewOfFrame(frame)) ZukaViewApp().activeDoc = view->GetDocument();
    }
    if (m_tree.GetNodeKind(node) == kNodeHeading) {
        CZukaView* view = ViewOfFrame(frame);
        CTypeProp* type = view && view->GetDocument() ? view->GetDocument()->GetTypeProp() : nullptr;
        if (view && type && (type->olOption & kOlJumpOnSelect))
            view->GotoLine(static_cast<int>(m_tree.GetItemData(node)), 0, 0, false);
    }
    m_hLastSelected = node;
    const std::string text = m_tree.GetItemText(node);
    if (!text.empty()) ZukaAppCore().SetStatusText(text);
    // A document reached through the pane is checked for changes on disk, as one reached by cycling
    // the windows is.
    ZukaAppCore().CheckModifiedDocuments();
}

void COutlineBar::OnTreeFocus() {
    if (m_bMenuOpen) return;
    HTREEITEM doc = DocumentItemOf(m_tree.GetSelectedItem());
    CZukaView* view = GetSelectedView();
    if (doc && view && m_tree.IsExpanded(doc) && m_tree.ItemHasChildren(doc) && !m_bUpdating) {
        if (view->GetChildFrame() && view->GetDocument() && !IsOutlineUpToDate(*view)) view->AnalyzeOutline();
        SyncSelection(view, false);
    }
    // The text's input method is closed while the pane has the focus; the view opens it again when it
    // gets the focus back.
    if (view && view->m_hIMC) {
        view->InvalidateCursor();
        if (ImmGetOpenStatus(view->m_hIMC)) {
            view->m_bReopenIme = 1;
            ImmSetOpenStatus(view->m_hIMC, FALSE);
        }
    }
    ZukaViewApp().lastFocusWindow = this;
    const std::string text = m_tree.GetItemText(m_tree.GetSelectedItem());
    if (!text.empty()) ZukaAppCore().SetStatusText(text);
}

void COutlineBar::OnSetFocus(CWnd*) { m_tree.SetFocus(); }

void COutlineBar::FocusSelectedView() {
    if (CZukaView* view = GetSelectedView()) {
        if (CMDIFrameWnd* main = MainFrame()) main->MDIActivate(view->GetChildFrame());
        view->SetFocus();
    }
}

void COutlineBar::JumpToSelected() {
    HTREEITEM node = m_tree.GetSelectedItem();
    CChildFrame* frame = FrameOfNode(node);
    CZukaView* view = ViewOfFrame(frame);
    if (!view) return;
    if (frame->IsIconic()) frame->MDIRestore();
    if (m_tree.GetNodeKind(node) == kNodeHeading)
        view->GotoLine(static_cast<int>(m_tree.GetItemData(node)), 0, 0, false);
    m_hActiveFrame = frame->GetSafeHwnd();
    if (CMDIFrameWnd* main = MainFrame()) main->MDIActivate(frame);
    view->SetFocus();
}

void COutlineBar::OnTreeDoubleClick() {
    HTREEITEM node = m_tree.GetSelectedItem();
    if (!node) return;
    switch (m_tree.GetNodeKind(node)) {
    case kNodeDirectory: {
        const std::string folder = m_tree.GetItemText(node);
        ZukaAppCore().SetCurrentFolder(folder);
        ZukaAppCore().SetStatusText("[" + folder + "]");
        break;
    }
    case kNodeDocument: FocusSelectedView(); break;
    default: JumpToSelected(); break;
    }
}

// ---- Folding -------------------------------------------------------------------------------------------

void COutlineBar::Fold(HTREEITEM node, bool all) {
    if (!node) return;
    if (all)
        for (HTREEITEM c = m_tree.GetChildItem(node); c; c = m_tree.GetNextSiblingItem(c)) Fold(c, true);
    m_tree.Expand(node, TVE_COLLAPSE);
}

void COutlineBar::Unfold(HTREEITEM node, int depth) {
    if (!node) return;
    m_tree.Expand(node, TVE_EXPAND);
    for (HTREEITEM c = m_tree.GetChildItem(node); c; c = m_tree.GetNextSiblingItem(c)) {
        if (depth == 1) Fold(c, true);
        else Unfold(c, depth < 0 ? -1 : depth - 1);
    }
}

// ---- Counts and keys -----------------------------------------------------------------------------------

int COutlineBar::TakeCount() {
    const int n = m_nCount;
    m_nCount = 1;
    m_bCountGiven = 0;
    return n;
}

void COutlineBar::CursorKey(UINT vk, int count) {
    for (int i = 0; i < count; ++i) m_tree.SendMessage(WM_KEYDOWN, vk, 0);
}

void COutlineBar::OnChar(UINT nChar, UINT, UINT) { HandleKey(static_cast<char>(nChar)); }

void COutlineBar::HandleKey(char key) {
    if (ZukaAppCore().GetCmdLinePrompt() != 0) {
        if (DocumentItemOf(m_tree.GetSelectedItem())) ZukaAppCore().CmdLineInsertChar(key);
        else ZukaAppCore().Beep();
        return;
    }
    if (key >= '1' && key <= '9' && !m_bCountGiven) {
        m_nCount = key - '0';
        m_bCountGiven = 1;
        return;
    }
    if (key >= '0' && key <= '9' && m_bCountGiven) {
        m_nCount = std::min(m_nCount * 10 + (key - '0'), 100000);
        return;
    }
    const bool counted = m_bCountGiven != 0;
    const int count = TakeCount();
    HTREEITEM sel = m_tree.GetSelectedItem();
    switch (key) {
    case 'a':
        AnalyzeSelected();
        if (CZukaView* view = GetSelectedView()) SyncSelection(view, false);
        break;
    case 'A': UnanalyzeSelected(); break;
    case 'c': Fold(sel, false); if (sel) m_tree.SelectItem(sel); break;
    case 'C': Fold(sel, true); break;
    case 'e': Unfold(sel, counted ? count : 1); break;
    case 'E': Unfold(sel, -1); break;
    case 'd':
    case 'x': DeleteSection(); break;
    case 'g': JumpToSelected(); break;
    case 'G':
        if (COutlineFrameHost* main = MainOutlineHost()) main->HideOutlineBar();
        JumpToSelected();
        break;
    case 'h': CursorKey(VK_LEFT, count); break;
    case 'j': CursorKey(VK_DOWN, count); break;
    case 'k': CursorKey(VK_UP, count); break;
    case 'l':
    case ' ':
        if (sel && m_tree.GetNodeKind(sel) == kNodeDocument && !m_tree.ItemHasChildren(sel)) AnalyzeSelected();
        else CursorKey(VK_RIGHT, count);
        break;
    case 'H': if (HTREEITEM root = m_tree.GetRootItem()) m_tree.SelectItem(root); break;
    case 'n': SearchTree(m_searchBackward); break;
    case 'N': SearchTree(!m_searchBackward); break;
    case 'p': PutSection(true); break;
    case 'P': PutSection(false); break;
    case 'q': FocusSelectedView(); break;
    case 'Q': if (COutlineFrameHost* main = MainOutlineHost()) main->HideOutlineBar(); break;
    case 'r': RenumberHeadings(); break;
    case 'u': UndoInView(false); break;
    case 'U': UndoInView(true); break;
    case 'v': SelectSection(); break;
    case 'w': if (COutlineFrameHost* main = MainOutlineHost()) main->ResizeOutlineBar(true, count); break;
    case 'W': if (COutlineFrameHost* main = MainOutlineHost()) main->ResizeOutlineBar(false, count); break;
    case 'y': YankSection(); break;
    case '0': m_tree.SetHScroll(0); break;
    case '$': m_tree.SetHScroll(0xFFFF); break;
    case '/':
    case '?':
        ZukaAppCore().BeginCmdLine(key == '/' ? "/" : "?");
        ZukaAppCore().m_cmdLineEdited = true;
        break;
    case ':':
        if (!GetSelectedView()) {
            ZukaAppCore().Beep();
            break;
        }
        ZukaAppCore().m_viPendingOperator[0] = ':';
        ZukaAppCore().BeginCmdLine(":");
        ZukaAppCore().m_cmdLineEdited = true;
        break;
    default: break;
    }
}

void COutlineBar::OnNewline() {
    const char prompt = ZukaAppCore().GetCmdLinePrompt();
    if (!prompt) {
        CursorKey(VK_DOWN, TakeCount());
        return;
    }
    std::string line;
    ZukaAppCore().GetCmdLine(line);
    if (prompt == '/' || prompt == '?') {
        ZukaAppCore().ClearCmdLine();
        const std::string pattern = line.substr(1);
        if (!pattern.empty()) ZukaAppCore().m_settings.findHistory.Add(pattern);
        CZkFind find;
        int flags = FIND_REGEX;
        if (ZukaAppCore().m_pOptions && (ZukaAppCore().m_pOptions->findOptions & 0x10)) flags |= FIND_IGNORE_CASE;
        if (!find.setup(pattern.c_str(), flags)) {
            ZukaAppCore().SetStatusText(kBadPattern);
            return;
        }
        m_lastPattern = pattern;
        m_searchBackward = prompt == '?';
        SearchTree(m_searchBackward);
        return;
    }
    if (line == ":np") {
        ZukaAppCore().ClearCmdLine();
        ZukaAppCore().m_viPendingOperator[0] = 0;
        if (CZukaView* view = GetSelectedView()) InvalidateRect(view->GetSafeHwnd(), nullptr, FALSE);
        return;
    }
    if (CZukaView* view = GetSelectedView()) {
        view->SetFocus();
        ViewServices().ViProcessKey(view, 13, 1, false, false);
    }
}

void COutlineBar::SearchTree(bool backward) {
    if (m_lastPattern.empty()) return;
    CZkFind find;
    int flags = FIND_REGEX;
    if (ZukaAppCore().m_pOptions && (ZukaAppCore().m_pOptions->findOptions & 0x10)) flags |= FIND_IGNORE_CASE;
    if (!find.setup(m_lastPattern.c_str(), flags)) {
        ZukaAppCore().SetStatusText(kBadPattern);
        return;
    }
    ZukaAppCore().SetStatusText("");
    // Every node in tree order (each node before its children).
    std::vector<HTREEITEM> order;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM r = m_tree.GetRootItem(); r; r = m_tree.GetNextSiblingItem(r)) stack.insert(stack.begin(), r);
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        order.push_back(n);
        std::vector<HTREEITEM> children;
        for (HTREEITEM c = m_tree.GetChildItem(n); c; c = m_tree.GetNextSiblingItem(c)) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (order.empty()) return;
    const HTREEITEM start = m_tree.GetSelectedItem();
    auto at = std::find(order.begin(), order.end(), start);
    const int n = static_cast<int>(order.size());
    const int from = at == order.end() ? (backward ? n : -1) : static_cast<int>(at - order.begin());
    bool wrapped = false;
    for (int step = 1; step <= n; ++step) {
        int i = backward ? from - step : from + step;
        if (i < 0 || i >= n) {
            wrapped = true;
            i = (i + n * 2) % n;
        }
        if (order[i] == start) break;
        const std::string text = m_tree.GetItemText(order[i]);
        if (find.doSearch(text.c_str(), static_cast<int>(text.size()), 0)) {
            if (wrapped) ZukaAppCore().SetStatusText(kWrapped);
            m_tree.SelectItem(order[i]);
            if (wrapped) ZukaAppCore().SetStatusText(kWrapped);
            return;
        }
    }
    ZukaAppCore().SetStatusText(kNotFound);
}

void COutlineBar::SelectBranch(bool next) {
    HTREEITEM sel = m_tree.GetSelectedItem();
    if (!sel) return;
    HTREEITEM base = m_tree.GetParentItem(sel) ? m_tree.GetParentItem(sel) : sel;
    HTREEITEM target = next ? m_tree.GetNextSiblingItem(base) : m_tree.GetPrevSiblingItem(base);
    if (target) m_tree.SelectItem(target);
}

void COutlineBar::SelectFirstOrLastSibling(bool last) {
    HTREEITEM sel = m_tree.GetSelectedItem();
    if (!sel || sel == m_tree.GetRootItem()) return;
    HTREEITEM parent = m_tree.GetParentItem(sel);
    HTREEITEM n = m_tree.GetChildItem(parent ? parent : TVI_ROOT);
    if (last)
        while (HTREEITEM s = m_tree.GetNextSiblingItem(n)) n = s;
    if (n) m_tree.SelectItem(n);
}

void COutlineBar::MoveByVisible(int rows) {
    const std::vector<HTREEITEM> items = m_tree.VisibleItems();
    auto it = std::find(items.begin(), items.end(), m_tree.GetSelectedItem());
    if (it == items.end() || rows == 0) return;
    int at = static_cast<int>(it - items.begin()) + rows;
    at = std::max(0, std::min(at, static_cast<int>(items.size()) - 1));
    m_tree.SelectItem(items[at]);
}

// ---- Analysis and documents by folder -------------------------------------------------------------------

void COutlineBar::AnalyzeSelected() {
    if (CZukaView* view = GetSelectedView()) view->AnalyzeOutline();
}

void COutlineBar::UnanalyzeSelected() {
    HTREEITEM doc = DocumentItemOf(m_tree.GetSelectedItem());
    CChildFrame* frame = FrameOfNode(doc);
    if (!doc) return;
    m_bUpdating = 1;
    m_tree.DeleteChildren(doc);
    m_tree.SelectItem(doc);
    m_bUpdating = 0;
    if (frame) frame->m_outlineChangeCount = 0xFFFFFFFF;
    m_bAnalysed = 0;
}

namespace {
// The frames of the selected node: its document's, or every document's of a folder.
std::vector<CChildFrame*> SelectedFrames(const COutlineBar& bar) {
    std::vector<CChildFrame*> frames;
    const CTreeWnd& tree = bar.m_tree;
    HTREEITEM sel = tree.GetSelectedItem();
    if (!sel) return frames;
    if (bar.m_tree.GetNodeKind(sel) == kNodeDirectory) {
        for (HTREEITEM d = tree.GetChildItem(sel); d; d = tree.GetNextSiblingItem(d))
            if (CChildFrame* f = bar.FrameOfNode(d)) frames.push_back(f);
    } else if (CChildFrame* f = bar.FrameOfNode(sel)) {
        frames.push_back(f);
    }
    return frames;
}
std::vector<HWND> HandlesOf(const std::vector<CChildFrame*>& frames) {
    std::vector<HWND> out;
    for (CChildFrame* f : frames) out.push_back(f->GetSafeHwnd());
    return out;
}
}  // namespace

void COutlineBar::CloseSelected() {
    // The frames are looked up again before each close: closing one may close others.
    for (HWND h : HandlesOf(SelectedFrames(*this)))
        if (CChildFrame* f = FrameOfHandle(reinterpret_cast<DWORD_PTR>(h))) f->SendMessage(WM_CLOSE);
}

void COutlineBar::SaveSelected() {
    for (CChildFrame* f : SelectedFrames(*this))
        if (CZukaView* view = ViewOfFrame(f))
            if (CZukaDoc* doc = view->GetDocument(); doc && doc->IsModified()) doc->DoFileSave();
}

void COutlineBar::SaveAndCloseSelected() {
    for (HWND h : HandlesOf(SelectedFrames(*this))) {
        CChildFrame* f = FrameOfHandle(reinterpret_cast<DWORD_PTR>(h));
        CZukaView* view = ViewOfFrame(f);
        if (!view) continue;
        if (CZukaDoc* doc = view->GetDocument(); doc && doc->IsModified() && !doc->DoFileSave()) continue;
        f->SendMessage(WM_CLOSE);
    }
}

void COutlineBar::OpenInSelectedDirectory() {
    std::string folder;
    GetSelectedDirectory(folder);
    if (folder.empty()) {
        if (CZukaView* view = GetSelectedView(); view && view->GetDocument())
            GetFolderPath(folder, view->GetDocument()->GetPathName().c_str());
    }
    if (!folder.empty()) ZukaAppCore().SetCurrentFolder(folder);
    if (CMDIFrameWnd* main = MainFrame()) main->SendMessage(WM_COMMAND, 33004, 0);
}

namespace {
void PutTextOnClipboard(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    SetClipboardData(CF_TEXT, GlobalFromBytes(text.c_str(), text.size() + 1));
    CloseClipboard();
}
}  // namespace

void COutlineBar::CopyFileNames() {
    std::string text;
    for (CChildFrame* f : SelectedFrames(*this))
        if (CZukaView* view = ViewOfFrame(f); view && view->GetDocument()) {
            std::string name;
            GetFileNamePart(name, view->GetDocument()->GetPathName().c_str());
            if (name.empty()) view->GetDocument()->GetPlainTitle(&name);
            text += name + "\r\n";
        }
    if (!text.empty()) PutTextOnClipboard(m_hWnd, text);
}

void COutlineBar::CopyFullPaths() {
    std::string text;
    for (CChildFrame* f : SelectedFrames(*this))
        if (CZukaView* view = ViewOfFrame(f); view && view->GetDocument() && !view->GetDocument()->GetPathName().empty())
            text += view->GetDocument()->GetPathName() + "\r\n";
    if (!text.empty()) PutTextOnClipboard(m_hWnd, text);
}

void COutlineBar::ExploreSelectedDirectory() {
    std::string folder;
    GetSelectedDirectory(folder);
    if (folder.empty()) return;
    // The folder is one element of the argument vector; no shell reads it.
    std::string error;
    HANDLE process = StartProcess({"xdg-open", folder}, {}, &error);
    if (!process) ZukaAppCore().SetStatusText(kNoFileManager);
    else CloseHandle(process);
}

// ---- Width ---------------------------------------------------------------------------------------------

void COutlineBar::ChangeWidth(bool widen, int count) {
    const int change = 20 * count * (widen ? 1 : -1);
    if (IsFloating()) {
        if (m_sizeFloat.cx + change > 0) m_sizeFloat.cx += change;
    } else if (IsHorz()) {
        if (m_sizeHorz.cy + change > 0) m_sizeHorz.cy += change;
    } else {
        if (m_sizeVert.cx + change > 0) m_sizeVert.cx += change;
    }
    if (CMDIFrameWnd* main = MainFrame()) main->RecalcLayout();
}

// ---- Context menu --------------------------------------------------------------------------------------

void COutlineBar::ShowContextMenu(POINT screen) {
    CMenu menu;
    if (!LoadOutlineMenu(menu)) return;
    CMenu* popup = &menu;
    // The choice comes back to the pane, which carries out every item of the menu itself. The focus
    // that the closing menu gives back to the tree must not move the selection away from the node
    // the chosen command acts on; the mark is cleared after the posted choice has been handled.
    m_bMenuOpen = 1;
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    PostMessage(kMenuClosed, 0, 0);
}

void COutlineBar::OnContextMenu(CWnd*, POINT point) {
    if (point.x == -1 && point.y == -1) {
        POINT p{5, 5};
        ClientToScreen(&p);
        ShowContextMenu(p);
        return;
    }
    POINT tree = point;
    m_tree.ScreenToClient(&tree);
    HTREEITEM node = m_tree.HitTest(tree);
    m_tree.SelectItem(node);
    ShowContextMenu(point);
}

void COutlineBar::OnRButtonDown(UINT, POINT point) {
    ZukaViewApp().lastFocusWindow = this;
    POINT p = point;
    ClientToScreen(&p);
    m_ptRightClick = p;
}

// ---- Notifications, commands, messages -----------------------------------------------------------------

BOOL COutlineBar::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != kOutlineTreeId) return FALSE;
    *result = 0;
    switch (hdr->code) {
    case TVN_SELCHANGED:
        if (!(ZukaAppCore().m_state & kAppStateRealExit)) OnSelChanged(reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew);
        return TRUE;
    case NM_DBLCLK:
        OnTreeDoubleClick();
        *result = 1;
        return TRUE;
    case NM_RCLICK: {
        POINT p{};
        GetCursorPos(&p);
        ZukaViewApp().lastFocusWindow = this;
        ShowContextMenu(p);
        return TRUE;
    }
    case NM_SETFOCUS: OnTreeFocus(); return TRUE;
    case TVN_BEGINDRAG: m_tree.BeginDrag(reinterpret_cast<NMTVDRAG*>(lParam)->item); return TRUE;
    default: return FALSE;
    }
}

void COutlineBar::OnButton(UINT id) {
    if (id == kBarButtonHide) {
        CZukaView* view = GetSelectedView();
        if (COutlineFrameHost* main = MainOutlineHost()) main->HideOutlineBar();
        if (view) view->SetFocus();
        return;
    }
    if (id == kBarButtonToggle) {
        CCJControlBar::OnButton(id);
        return;
    }
    OnCommand(id, 0);
}

BOOL COutlineBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    if ((id == kBarButtonHide || id == kBarButtonToggle) && lParam == 0 && GetButton(id)) {
        OnButton(id);
        return TRUE;
    }
    const char prompt = ZukaAppCore().GetCmdLinePrompt();
    const bool searchLine = prompt == '/' || prompt == '?' || prompt == ':';
    HTREEITEM sel = m_tree.GetSelectedItem();
    switch (id) {
    case 32863: ZukaAppCore().ClearCmdLine(); ZukaAppCore().SetStatusText(""); return TRUE;
    case 32904:
        if (prompt) ZukaAppCore().CmdLineBackspace();
        return TRUE;
    case 32905:
        if (searchLine) ZukaAppCore().CmdLineDelete();
        else DeleteSection();
        return TRUE;
    case 32910: if (searchLine) ZukaAppCore().CmdLineCursorLeft(); else CursorKey(VK_LEFT, TakeCount()); return TRUE;
    case 32911: if (searchLine) ZukaAppCore().CmdLineCursorRight(); else CursorKey(VK_RIGHT, TakeCount()); return TRUE;
    case 32912:
    case 32913: {
        const bool down = id == 32913;
        if (prompt == '/' || prompt == '?') down ? ZukaAppCore().CmdLineFindHistoryNewer() : ZukaAppCore().CmdLineFindHistoryOlder();
        else if (prompt == ':') down ? ZukaAppCore().CmdLineExHistoryNewer() : ZukaAppCore().CmdLineExHistoryOlder();
        else if (GetKeyState(VK_CONTROL) < 0) SelectBranch(down);
        else CursorKey(down ? VK_DOWN : VK_UP, TakeCount());
        return TRUE;
    }
    case 32933: SelectPrevBranch(); return TRUE;
    case 32934: SelectNextBranch(); return TRUE;
    case 32916:
    case 32920:
        if (searchLine) id == 32916 ? ZukaAppCore().CmdLineCursorHome() : ZukaAppCore().CmdLineCursorEnd();
        SelectFirstOrLastSibling(id == 32920);
        return TRUE;
    case 32918: if (HTREEITEM root = m_tree.GetRootItem()) m_tree.SelectItem(root); return TRUE;
    case 32922: return TRUE;
    case 32924: MoveByVisible(static_cast<int>(m_tree.GetVisibleCount()) - 1); return TRUE;
    case 32925: MoveByVisible(-(static_cast<int>(m_tree.GetVisibleCount()) - 1)); return TRUE;
    case 33016:
    case 33017:
        if (m_tree.GetVisibleCount() > 1)
            MoveByVisible((id == 33016 ? 1 : -1) * static_cast<int>(m_tree.GetVisibleCount() / 2));
        return TRUE;
    case kCmdNewline: OnNewline(); return TRUE;
    case 33072:
    case 33073:
        if (CZukaView* view = GetSelectedView()) InvalidateRect(view->GetSafeHwnd(), nullptr, FALSE);
        return TRUE;
    case 33115: AnalyzeSelected(); return TRUE;
    case 33198: AnalyzeSelected(); Unfold(m_tree.GetSelectedItem(), 1); return TRUE;
    case 33116: Unfold(sel, -1); return TRUE;
    case 33117: Fold(sel, false); if (sel) m_tree.SelectItem(sel); return TRUE;
    case 33147: if (COutlineFrameHost* main = MainOutlineHost()) main->HideOutlineBar(); return TRUE;
    case 33186:
        // The selected document's type sheet at its outline page.
        if (CZukaView* view = GetSelectedView()) ViewServices().EditTypeProperties(view->GetDocument(), view, 6, 0);
        return TRUE;
    case 33187: RenumberHeadings(); return TRUE;
    case 33209: FocusSelectedView(); return TRUE;
    case 33250: UnanalyzeSelected(); return TRUE;
    case 57643: UndoInView(false); return TRUE;
    case 57644: UndoInView(true); return TRUE;
    case 33202: CloseSelected(); return TRUE;
    case 33203: SaveSelected(); return TRUE;
    case 33204: OpenInSelectedDirectory(); return TRUE;
    case 33205: SaveAndCloseSelected(); return TRUE;
    case 33210: if (IsDirectorySelected()) ViewServices().RunGrepDialog(GetSelectedView()); return TRUE;
    case 33216: CopyFileNames(); return TRUE;
    case 33217: CopyFullPaths(); return TRUE;
    case 33218: ExploreSelectedDirectory(); return TRUE;
    default: return CCJControlBar::OnCommand(wParam, lParam);
    }
}

BOOL COutlineBar::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->hwnd != m_tree.GetSafeHwnd()) return CCJControlBar::PreTranslateMessage(pMsg);
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        ViewServices().CycleDocuments(GetKeyState(VK_SHIFT) >= 0);
        return TRUE;
    }
    if (pMsg->message == WM_CHAR) {
        HandleKey(static_cast<char>(pMsg->wParam));
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        OnNewline();
        return TRUE;
    }
    return CCJControlBar::PreTranslateMessage(pMsg);
}

LRESULT COutlineBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_OUTLINEKEYS: {
        const char* keys = reinterpret_cast<const char*>(wParam);
        if (!keys) return 0;
        // The string is copied first: a key may run a command that lets the sender go on.
        const std::string copy(keys);
        for (char c : copy) HandleKey(c);
        return 0;
    }
    case kMenuClosed: m_bMenuOpen = 0; return 0;
    case UM_GETOUTLINETREE: return reinterpret_cast<LRESULT>(m_tree.GetSafeHwnd());
    case UM_GETOUTLINEITEMKIND: {
        HTREEITEM node = m_tree.FromId(static_cast<std::uint32_t>(wParam));
        return node ? m_tree.GetNodeKind(node) : 0;
    }
    case WM_IME_NOTIFY:
        // The composition of a search typed in the pane goes back to the input method's own place.
        if (wParam == IMN_SETOPENSTATUS) {
            if (HIMC himc = ImmGetContext(GetSafeHwnd())) {
                if (ImmGetOpenStatus(himc)) {
                    COMPOSITIONFORM form{};
                    form.dwStyle = CFS_DEFAULT;
                    ImmSetCompositionWindow(himc, &form);
                }
                ImmReleaseContext(GetSafeHwnd(), himc);
            }
        }
        return CCJControlBar::WindowProc(message, wParam, lParam);
    default: return CCJControlBar::WindowProc(message, wParam, lParam);
    }
}
