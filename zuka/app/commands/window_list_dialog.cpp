// The window-list dialog (window_list_dialog.h): the document windows listed by title, and the buttons
// that bring one to the front or close its document.
#include "zuka/app/commands/window_list_dialog.h"

#include "platform/base/hooks.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

constexpr const char* kAskSave =
    "\x95\xb6\x8f\x91\x82\xcd\x8f\x43\x90\xb3\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n\x95\xdb\x91\xb6"
    "\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H" /* 文書は修正されています。\n保存しますか？ */;

HWND FrameHandleOf(CZukaView* view) {
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    return frame ? frame->GetSafeHwnd() : nullptr;
}

}  // namespace

CWindowListDlg::CWindowListDlg(CMDIFrameWnd* frame) : CDialog(g_windowListDialogTemplate, frame), m_frame(frame) {}

CTreeCtrl* CWindowListDlg::Tree() const { return static_cast<CTreeCtrl*>(GetDlgItem(kWindowListTree)); }

void CWindowListDlg::CollectViews() {
    m_views.clear();
    theApp.CollectViews(m_views);
}

void CWindowListDlg::FillList() {
    CollectViews();
    CTreeCtrl* tree = Tree();
    if (!tree) return;
    for (CZukaView* view : m_views) {
        CFrameWnd* frame = view->GetParentFrame();
        if (!frame) continue;
        HTREEITEM item = tree->InsertItem(frame->GetWindowText().c_str(), TVI_ROOT, TVI_LAST);
        if (item) tree->SetItemData(item, HandleToULong(frame->GetSafeHwnd()));
    }
}

BOOL CWindowListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillList();
    if (CTreeCtrl* tree = Tree(); tree && tree->GetRootItem()) tree->SelectItem(tree->GetRootItem());
    return TRUE;
}

CZukaView* CWindowListDlg::ViewOfItem(HTREEITEM item) {
    CTreeCtrl* tree = Tree();
    if (!tree || !item) return nullptr;
    const HWND handle = ULongToHandle(static_cast<DWORD>(tree->GetItemData(item)));
    // The windows now: one may have closed since the list was made.
    CollectViews();
    for (CZukaView* view : m_views)
        if (::IsWindow(handle) && FrameHandleOf(view) == handle) return view;
    return nullptr;
}

void CWindowListDlg::OnOK() {
    CTreeCtrl* tree = Tree();
    if (CZukaView* view = tree ? ViewOfItem(tree->GetSelectedItem()) : nullptr)
        if (m_frame) m_frame->MDIActivate(view->GetParentFrame());
    CDialog::OnOK();
}

BOOL CWindowListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kWindowListCloseButton && HIWORD(wParam) == BN_CLICKED) {
        OnCloseDocument();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CWindowListDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (static_cast<int>(wParam) == kWindowListTree && header && header->code == NM_DBLCLK) {
        OnOK();
        if (result) *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CWindowListDlg::OnCloseDocument() {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree ? tree->GetSelectedItem() : nullptr;
    if (!item) return;
    // The item to select afterwards: the next, else the previous one.
    HTREEITEM remembered = tree->GetNextSiblingItem(item);
    if (!remembered)
        for (HTREEITEM at = tree->GetRootItem(); at && at != item; at = tree->GetNextSiblingItem(at)) remembered = at;
    CZukaView* view = ViewOfItem(item);
    if (!view) return;
    CZukaDoc* doc = view->GetDocument();
    if (doc && doc->IsModified()) {
        const int answer = AfxMessageBox(kAskSave, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        // A save that fails keeps the document, modified, and the list as it was.
        if (answer == IDYES && !doc->DoFileSave()) return;
        // No: the window goes without a second question.
        if (answer == IDNO) doc->SetModifiedFlag(FALSE);
    }
    tree->DeleteItem(item);
    // The document's last window closes the document with it; another window of it only goes itself.
    CDocTemplate* tmpl = doc ? CDocTemplate::FromDocument(doc) : nullptr;
    if (tmpl && CDocTemplate::FramesOf(doc).size() <= 1)
        tmpl->CloseDocument(doc);
    else if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()))
        child->MDIDestroy();
    CollectViews();
    if (remembered) tree->SelectItem(remembered);
    tree->SetFocus();
}
