// The window-list dialog (template 199 "ウィンドウ一覧"): the document windows by their titles in a flat
// tree; 表示 (or a double click) brings the selected one to the front and closes the dialog, 文書を閉じる
// closes its document and keeps the dialog. Each item carries its document window's handle, looked up
// among the live windows before use, so that two windows of one title are told apart.
#pragma once

#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CZukaView;
class CMDIFrameWnd;

inline constexpr UINT kWindowListDialogTemplate = 199;
inline constexpr int kWindowListTree = 1290;
inline constexpr int kWindowListCloseButton = 3;

extern const DlgTemplate g_windowListDialogTemplate;

class CWindowListDlg : public CDialog {
public:
    explicit CWindowListDlg(CMDIFrameWnd* frame);

    BOOL OnInitDialog() override;
    // 表示: the selected item's window activated; the dialog closes either way.
    void OnOK() override;

    // One view per document window, as CZukaApp::CollectViews gives them.
    std::vector<CZukaView*> m_views;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void CollectViews();
    void FillList();
    // The live view whose document window has the item's handle; null when it is gone.
    CZukaView* ViewOfItem(HTREEITEM item);
    void OnCloseDocument();
    CTreeCtrl* Tree() const;
    CMDIFrameWnd* m_frame;
};
