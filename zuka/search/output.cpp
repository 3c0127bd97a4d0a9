// The Output window: made on demand as an ordinary document window and kept by the application, shown
// and toggled by the menu command, appended to directly on the user-interface thread and through the
// synchronous UM_APPENDOUTPUT from every other thread.
#include "zuka/search/output.h"

#include <cstring>

#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/ui/frames/frame.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_messages.h"

namespace {

CMDIFrameWnd* MdiFrame() { return dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd); }

CMDIChildWnd* ActiveChild() {
    CMDIFrameWnd* frame = MdiFrame();
    return frame && frame->GetSafeHwnd() ? frame->MDIGetActive() : nullptr;
}

CZukaView* ActiveZukaView() {
    CMDIChildWnd* child = ActiveChild();
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

}  // namespace

// ---- The application's side ---------------------------------------------------------------------

void CZukaAppCore::OnViewOutput() { ShowOutput(true); }

void CZukaAppCore::OnPreviousFile() { ShellServices().OpenPreviousFile(); }

void CZukaAppCore::ShowOutput(bool toggle) {
    if (CZukaView* output = GetOutputView()) {
        if (toggle && ActiveZukaView() == output) OnPreviousFile();
        else ActivateOutputWindow();
        return;
    }
    // A new document while the flag is set is the Output document, and its first view the Output view.
    // It is made here, never handed to another instance as the new-document command may: the texts
    // for it are this instance's.
    m_bCreatingOutput = true;
    CreateNewDocument();
    m_bCreatingOutput = false;
    if (CZukaView* output = GetOutputView()) m_outputWindow.store(output->GetSafeHwnd());
}

void CZukaAppCore::ActivateOutputWindow() {
    CZukaView* output = GetOutputView();
    CChildFrame* child = output ? output->GetChildFrame() : nullptr;
    CMDIFrameWnd* frame = MdiFrame();
    if (!child || !frame || !frame->m_hWndMDIClient) return;
    if (child->IsIconic()) child->ShowWindow(SW_RESTORE);
    ::SendMessage(frame->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->GetSafeHwnd()), 0);
}

void CZukaAppCore::EnsureOutputWindow() {
    if (GetOutputView()) return;
    CMDIChildWnd* before = ActiveChild();
    const HWND beforeWnd = before ? before->GetSafeHwnd() : nullptr;
    ShowOutput(false);
    // The new window became the active one; the one that was active stays so.
    CMDIFrameWnd* frame = MdiFrame();
    if (beforeWnd && IsWindow(beforeWnd) && frame && frame->m_hWndMDIClient)
        ::SendMessage(frame->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(beforeWnd), 0);
}

void CZukaAppCore::AppendOutput(const char* text, int length) {
    if (!text) return;
    if (!GetOutputView()) ShowOutput(false);
    if (CZukaView* output = GetOutputView()) output->AppendText(text, length);
}

void CZukaAppCore::AppendOutput(const std::string& text) {
    if (text.empty()) return;
    AppendOutput(text.data(), static_cast<int>(text.size()));
}

void CZukaAppCore::SendOutputLines(OutputLinesRecord& record) {
    const HWND output = m_outputWindow.load();
    if (!output) return;
    const WPARAM wParam = reinterpret_cast<WPARAM>(&record);
    if (!IsWindowOfThisThread(output)) {
        ::SendMessage(output, kViewMsgAppendOutputLines, wParam, 0);
        return;
    }
    CZukaView* view = GetOutputView();
    if (!view || view->GetSafeHwnd() != output) return;
    view->SetFocus();
    view->SendMessage(kViewMsgAppendOutputLines, wParam, 0);
}

void CZukaAppCore::SendOutputText(const char* text, int length) {
    if (!text || length < 0) return;
    const HWND output = m_outputWindow.load();
    if (!output) return;
    const WPARAM wParam = reinterpret_cast<WPARAM>(text);
    const LPARAM lParam = length;
    if (!IsWindowOfThisThread(output)) {
        // A worker: the send waits until the user-interface thread has copied the text; a window closed
        // meanwhile fails it and the text drops, as with no Output window.
        ::SendMessage(output, UM_APPENDOUTPUT, wParam, lParam);
        return;
    }
    CZukaView* view = GetOutputView();
    if (!view || view->GetSafeHwnd() != output) return;
    view->SetFocus();
    view->SendMessage(UM_APPENDOUTPUT, wParam, lParam);
}
