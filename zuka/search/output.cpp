// The Output window: made on demand as an ordinary document window and kept by the application, shown
// and toggled by the menu command, appended to directly on the user-interface thread, and from every
// other thread through a queue the window takes a batch at a time.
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

// The text other threads gave the Output window that it has not taken yet.
OutputTextQueue g_outputQueue;
// Beyond this much gathered text the sender waits until the window has taken it, so that a sender
// faster than the window never gathers more than a batch.
constexpr std::size_t kOutputQueueBound = 1 << 20;

// A thread's text for the Output window `output`, gathered; the window is told once a batch.
void QueueOutputText(HWND output, const char* text, int length) {
    bool post = false;
    std::size_t gathered = 0;
    {
        const std::lock_guard<std::mutex> hold(g_outputQueue.lock);
        // Text gathered for a window that has gone meanwhile drops with it.
        if (g_outputQueue.postedTo && g_outputQueue.postedTo != output) {
            g_outputQueue.text.clear();
            g_outputQueue.postedTo = nullptr;
        }
        g_outputQueue.text.append(text, static_cast<std::size_t>(length));
        post = !g_outputQueue.postedTo;
        if (post) g_outputQueue.postedTo = output;
        gathered = g_outputQueue.text.size();
    }
    if (post && !::PostMessage(output, kViewMsgTakeOutputText, reinterpret_cast<WPARAM>(&g_outputQueue), 0)) {
        const std::lock_guard<std::mutex> hold(g_outputQueue.lock);
        g_outputQueue.text.clear();
        g_outputQueue.postedTo = nullptr;
        return;
    }
    if (gathered >= kOutputQueueBound)
        ::SendMessage(output, kViewMsgTakeOutputText, reinterpret_cast<WPARAM>(&g_outputQueue), 1);
}

// On the user-interface thread, before it appends a text of its own: what other threads gave first.
void TakeQueuedOutput(CZukaView* output) {
    {
        const std::lock_guard<std::mutex> hold(g_outputQueue.lock);
        if (g_outputQueue.text.empty()) return;
    }
    output->SendMessage(kViewMsgTakeOutputText, reinterpret_cast<WPARAM>(&g_outputQueue), 1);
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
    if (CZukaView* output = GetOutputView()) {
        TakeQueuedOutput(output);
        // Appended now, painted when the loop next runs: texts appended one after another are shown
        // in one paint.
        output->SendMessage(UM_APPENDOUTPUT, reinterpret_cast<WPARAM>(text), length);
    }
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
        // A worker: the text is gathered for the window, which takes it a batch at a time; a window
        // closed meanwhile drops it, as with no Output window.
        QueueOutputText(output, text, length > 0 ? length : static_cast<int>(std::strlen(text)));
        return;
    }
    CZukaView* view = GetOutputView();
    if (!view || view->GetSafeHwnd() != output) return;
    view->SetFocus();
    TakeQueuedOutput(view);
    view->SendMessage(UM_APPENDOUTPUT, wParam, lParam);
}
