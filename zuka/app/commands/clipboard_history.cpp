// The clipboard history: the frame in the clipboard-viewer chain keeps the last texts put on the
// clipboard by any program, and command 33225 puts a chosen one back.
#include "zuka/app/commands/clipboard_history.h"

#include <algorithm>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/commands/cmdtarget.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/settings/app_options.h"

namespace {

constexpr DWORD kEditOptionClipHistory = 0x20;

constexpr const char* kClipboardCannotOpen =
    "\x83N\x83\x8a\x83\x62\x83v\x83{\x81[\x83h\x82\xcc\x83I\x81[\x83v\x83\x93\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd" /* クリップボードのオープンに失敗しました */;
constexpr const char* kCannotEmpty =
    "\x83N\x83\x8a\x83\x62\x83v\x83{\x81[\x83h\x82\xcc\x93\xe0\x97\x65\x82\xf0\x8f\xc1\x8b\x8e\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1" /* クリップボードの内容を消去できません */;
constexpr const char* kCannotSet =
    "\x83N\x83\x8a\x83\x62\x83v\x83{\x81[\x83h\x82\xc9\x83\x66\x81[\x83^\x82\xf0\x83Z\x83\x62\x83g\x8fo\x97\x88\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42" /* クリップボードにデータをセット出来ませんでした。 */;

bool HistoryOn() { return theApp.m_pOptions && (theApp.m_pOptions->editOptions & kEditOptionClipHistory); }

// lParam of a WM_DRAWCLIPBOARD the frame posts to itself: the clipboard was still open when the change
// was told (the program's own copy sets the data before it closes), so it is read once it is closed.
constexpr LPARAM kClipboardReadLater = 1;

}  // namespace

// ---- The dialog --------------------------------------------------------------------------------------

CClipboardHistoryDlg::CClipboardHistoryDlg(CWnd* parent) : CDialog(g_clipboardHistoryDialogTemplate, parent) {}

BOOL CClipboardHistoryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kClipboardHistoryList)); list && m_pHistory) {
        for (const std::string& text : *m_pHistory) list->AddString(text.c_str());
        list->SetCurSel(0);
    }
    return TRUE;
}

void CClipboardHistoryDlg::OnOK() {
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kClipboardHistoryList))) {
        m_chosenIndex = list->GetCurSel();
        if (m_chosenIndex >= 0) list->GetText(m_chosenIndex, m_chosenText);
    }
    CDialog::OnOK();
}

// ---- The frame's side --------------------------------------------------------------------------------

void CMainFrame::JoinClipboardChain() {
    if (m_bInClipChain || !HistoryOn() || !m_hWnd) return;
    m_hNextClipViewer = SetClipboardViewer(m_hWnd);
    m_bInClipChain = true;
}

void CMainFrame::LeaveClipboardChain() {
    if (!m_bInClipChain) return;
    ChangeClipboardChain(m_hWnd, m_hNextClipViewer);
    m_hNextClipViewer = nullptr;
    m_bInClipChain = false;
}

void CMainFrame::AddClipboardToHistory() {
    if (!HistoryOn()) return;
    if (!OpenClipboard(m_hWnd)) {
        // Open for a writer that has not finished: read it when the writer has closed it.
        PostMessage(WM_DRAWCLIPBOARD, 0, kClipboardReadLater);
        return;
    }
    // A text its writer asked clipboard histories to leave alone (a copy from a deciphered document).
    static const UINT ignore = RegisterClipboardFormat("ClipboardViewerIgnore");
    if (IsClipboardFormatAvailable(ignore)) {
        CloseClipboard();
        return;
    }
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const auto* bytes = static_cast<const char*>(GlobalLock(block));
        // The text up to its NUL; an empty text is no entry.
        std::string text = bytes ? std::string(bytes, strnlen(bytes, GlobalSize(block))) : std::string();
        GlobalUnlock(block);
        if (!text.empty()) {
            m_clipHistory.remove(text);
            m_clipHistory.push_front(std::move(text));
            if (m_clipHistory.size() > kClipHistoryMax) m_clipHistory.pop_back();
        }
    }
    CloseClipboard();
}

LRESULT CMainFrame::OnClipboardChainMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWCLIPBOARD) {
        if (lParam == kClipboardReadLater) {
            // Our own retry: the chain was told when the change came.
            if (OpenClipboard(m_hWnd)) {
                CloseClipboard();
                AddClipboardToHistory();
            }
            return 0;
        }
        AddClipboardToHistory();
        if (m_hNextClipViewer) ::SendMessage(m_hNextClipViewer, message, wParam, lParam);
        return 0;
    }
    // WM_CHANGECBCHAIN: the window after us leaves, and the one after it follows us now; any other
    // leaving window is further down, where the next one passes the news on.
    const HWND leaving = reinterpret_cast<HWND>(wParam);
    if (leaving == m_hNextClipViewer)
        m_hNextClipViewer = reinterpret_cast<HWND>(lParam);
    else if (m_hNextClipViewer)
        ::SendMessage(m_hNextClipViewer, message, wParam, lParam);
    return 0;
}

void CMainFrame::OnClipboardHistory() {
    if (m_clipHistory.empty()) return;
    CClipboardHistoryDlg dialog(this);
    dialog.m_pHistory = &m_clipHistory;
    if (dialog.DoModal() != IDOK || dialog.m_chosenIndex <= 0) return;
    // The first entry is what the clipboard holds already.
    auto chosen = m_clipHistory.begin();
    std::advance(chosen, std::min<std::size_t>(static_cast<std::size_t>(dialog.m_chosenIndex), m_clipHistory.size() - 1));
    const std::string text = *chosen;
    m_clipHistory.erase(chosen);
    m_clipHistory.push_front(text);
    if (!OpenClipboard(m_hWnd)) {
        AfxMessageBox(kClipboardCannotOpen, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!EmptyClipboard()) {
        CloseClipboard();
        AfxMessageBox(kCannotEmpty, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
    if (void* bytes = block ? GlobalLock(block) : nullptr) {
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    const bool set = block && SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    if (!set) AfxMessageBox(kCannotSet, MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::OnUpdateClipboardHistory(CCmdUI* cmdUI) { cmdUI->Enable(HistoryOn() ? TRUE : FALSE); }
