// The main frame's window procedure: the program's private messages addressed to the main window (the
// script library's requests from its thread, the delayed-read worker's notices, other instances'
// reload requests), the registered wheel message, the idle prompt and the timers; everything else goes
// to the class library.
//
// A script keeps document and view pointers across its run, and the document may have closed since.
// Such a pointer is only ever compared with the documents open now and their views; it is used only
// once it equals one of them, and a pointer that matches nothing makes the message do nothing, with
// result 0.
#include "zuka/app/main_frame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/inputtypes.h"
#include "zuka/app/app.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/view/view.h"
#include "zuka/view/view_messages.h"

namespace {

// Keys a script runs leave the ex-command and search histories as they are.
constexpr DWORD kViOptionKeysWithoutHistory = 0x80000;

constexpr const char* kDelayedReadDone =
    "\x92\x78\x89\x84\x83\x8a\x81\x5b\x83\x68\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* 遅延リードを終了しました。 */;

// A parameter that carries the sender's pointer.
template <class T, class V>
T* PointerOf(V value) {
    return reinterpret_cast<T*>(value);
}
LRESULT ResultOf(const void* pointer) { return reinterpret_cast<LRESULT>(pointer); }

// The documents open now, every document of the application's template, in their order.
const std::vector<CDocument*>* OpenDocuments() {
    return theApp.m_pDocTemplate ? &theApp.m_pDocTemplate->GetDocuments() : nullptr;
}

// Trailing CR and LF characters, any number of them in any order, are not part of a line's text.
std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace

CZukaDoc* CMainFrame::FindScriptDocument(WPARAM pointer) {
    if (!pointer) return nullptr;
    const std::vector<CDocument*>* docs = OpenDocuments();
    if (!docs) return nullptr;
    for (CDocument* open : *docs) {
        // The open document is live: its own pointer may be cast; the one handed in is only compared.
        auto* doc = dynamic_cast<CZukaDoc*>(open);
        if (doc && reinterpret_cast<WPARAM>(doc) == pointer) return doc;
    }
    return nullptr;
}

CZukaView* CMainFrame::FindScriptView(WPARAM pointer) {
    if (!pointer) return nullptr;
    const std::vector<CDocument*>* docs = OpenDocuments();
    if (!docs) return nullptr;
    for (CDocument* open : *docs)
        for (CViewObserver* observer : open->GetViews()) {
            auto* view = dynamic_cast<CZukaView*>(observer);
            if (view && reinterpret_cast<WPARAM>(view) == pointer) return view;
        }
    return nullptr;
}

CZukaView* CMainFrame::FindOutputView() {
    const CViewObserver* output = ZukaApp().outputView;
    const std::vector<CDocument*>* docs = OpenDocuments();
    if (!output || !docs) return nullptr;
    for (CDocument* open : *docs)
        for (CViewObserver* observer : open->GetViews())
            if (observer == output) return dynamic_cast<CZukaView*>(observer);
    return nullptr;
}

LRESULT CMainFrame::OnIdlePrompt(WPARAM wParam, LPARAM lParam) {
    if (wParam == AFX_IDS_HELPMODEMESSAGE) {
        theApp.m_state |= kAppStateOtherMessage;
        return CMDIFrameWnd::WindowProc(WM_SETMESSAGESTRING, wParam, lParam);
    }
    theApp.m_state &= ~kAppStateOtherMessage;
    // In order of preference: the command line being typed, the last status message, the folder.
    std::string text;
    if (theApp.m_state & kAppStateCmdLine) text = theApp.GetPendingKeyString();
    if (text.empty()) text = m_lastStatusText;
    // A print preview would keep the library's own prompt; the program has no preview yet.
    if (text.empty()) {
        char* cwd = getcwd(nullptr, 0);  // no fixed buffer: any length of folder
        std::string folder;
        if (!cwd || !OsToSjis(cwd, folder)) folder.clear();
        std::free(cwd);
        text = "[" + folder + "]";
    }
    const LRESULT last = m_nIDLastMessage;
    if (CWnd* bar = GetMessageBar()) AfxShowMessageString(bar, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The idle prompt is what shows: idle time does not ask for it again until something else showed.
    m_nIDLastMessage = m_nIDTracking = static_cast<UINT>(wParam);
    return last;
}

void CMainFrame::OnDelayedReadDone() {
    // The worker has appended everything: its documents take their last lines on this thread.
    bool finished = false;
    if (const std::vector<CDocument*>* docs = OpenDocuments())
        for (CDocument* open : std::vector<CDocument*>(*docs)) {
            // A finish's box may have closed one of the others.
            if (std::find(docs->begin(), docs->end(), open) == docs->end()) continue;
            if (auto* doc = dynamic_cast<CZukaDoc*>(open); doc && doc->GetDelayState() == kDelayFinishing) {
                doc->FinishDelayedRead();
                finished = true;
            }
        }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // A worker that was stopped says so too; its read did not end, and what stopped it has said why.
    if (finished) SetStatusMessage(kDelayedReadDone);
    // The start-up commands that waited for these documents run now, their reports after this one.
    CZukaView::RunStartupWorkAfterRead();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT handled = 0; HandleFrameCommandMessage(message, wParam, lParam, handled)) return handled;
    if (g_wheelMessage && message == g_wheelMessage) {
        // The wheel of an older mouse driver: the active view scrolls as with the wheel message.
        CZukaView* view = FindScriptView(reinterpret_cast<WPARAM>(ZukaViewApp().activeView));
        if (!view) return 0;
        WPARAM keys = 0;
        if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
        if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
        view->SendMessage(WM_MOUSEWHEEL, ((wParam << 16) & 0xFFFF0000u) + keys, 0);
        return 0;
    }
    switch (message) {
    case UM_RELOADAPPSETTINGS:
        // Another instance stored new options.
        theApp.m_settings.LoadSettings();
        theApp.m_pOptions->BuildKinsokuTables();
        theApp.ApplyScrollBarOption();
        if (m_wndOutlineBar) m_wndOutlineBar->ApplyColors();
        return 0;
    case UM_RELOADTYPESETTINGS:
        theApp.m_settingArray.ReloadAll();
        theApp.m_settingArray.NotifyChanged();
        theApp.ReapplyTypeSettings();
        return 0;
    case UM_OPENCONSOLE:
        theApp.ShowOutput(false);
        return 0;
    case UM_CLOSECONSOLE:
        if (CZukaDoc* output = FindScriptDocument(reinterpret_cast<WPARAM>(ZukaApp().outputDoc)))
            output->OnCloseDocument();
        return 0;
    case UM_CLEARCONSOLE:
        if (CZukaView* output = FindOutputView()) output->ClearContents(true);
        return 0;
    case UM_DELAYEDREADDONE:
        OnDelayedReadDone();
        return 0;
    case UM_HANDOVERFILES:
        OpenHandedOverFiles(static_cast<LONG_PTR>(wParam));
        return 0;
    case UM_QUERYFILEOPEN:
        return IsQueriedFileOpen();
    case UM_SCRIPTENDED:
        theApp.OnScriptEnded();
        return 0;
    case UM_OPENDOCUMENT: {
        const char* path = PointerOf<const char>(wParam);
        return ResultOf(path ? theApp.OpenDocumentFile(path) : theApp.OpenFilesByDialog());
    }
    case UM_CLOSEDOCUMENT:
        if (CZukaDoc* doc = FindScriptDocument(wParam)) doc->OnCloseDocument();
        return 0;
    case UM_SETSTATUSTEXT: {
        // The text is the frame's from now on, allocated with new[] by its sender.
        char* text = PointerOf<char>(wParam);
        ShowStatusText(text ? text : "");
        delete[] text;
        return 0;
    }
    case UM_EXECVIKEYS: {
        CZukaView* view = FindScriptView(wParam);
        const char* keys = PointerOf<const char>(lParam);
        if (!view || !keys) return 0;
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->MDIActivate();
        const bool record = !(theApp.m_pOptions->viOptions & kViOptionKeysWithoutHistory);
        theApp.ExecuteViKeys(view, keys, record);
        return 0;
    }
    case UM_GETVIEWLINE: {
        CZukaView* view = FindScriptView(wParam);
        auto* request = PointerOf<LineTextRequest>(lParam);
        if (!view || !request) return 0;
        int length = 0;
        const char* text = view->GetDisplayLineTextLen(request->line, length);
        if (text && length > 0)
            request->text.assign(text, static_cast<std::size_t>(length));
        else
            request->text.clear();
        return 0;
    }
    case UM_NEWDOCUMENT: {
        CZukaDoc* doc = theApp.CreateNewDocument();
        // Named by the script, but not a file the user opened: the recent-file list stays as it is.
        if (doc && wParam) doc->SetPathName(PointerOf<const char>(wParam), FALSE);
        return ResultOf(doc);
    }
    case UM_GETOPENDOCPATHS: {
        auto* list = PointerOf<MessageStringList>(wParam);
        if (!list) return 0;
        if (const std::vector<CDocument*>* docs = OpenDocuments())
            for (CDocument* doc : *docs)
                if (!doc->GetPathName().empty()) list->push_back(doc->GetPathName());
        return 0;
    }
    case UM_GETSETTINGS: {
        auto* list = PointerOf<MessageStringList>(wParam);
        if (!list) return 0;
        std::string dump;
        theApp.m_pOptions->DumpText(dump);
        // One entry a line; an empty line ends the list, and so does a last part without its line feed.
        std::string_view rest(dump);
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos && end > 0; end = rest.find('\n')) {
            list->emplace_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        return 0;
    }
    case UM_CLOSEUNUSEDDOCS:
        // The document just opened stays; the pointer is only compared.
        theApp.CloseUnusedDocuments(PointerOf<CZukaDoc>(wParam));
        return 0;
    case UM_GETDOCLINE: {
        CZukaDoc* doc = FindScriptDocument(wParam);
        auto* request = PointerOf<LineTextRequest>(lParam);
        if (!doc || !request) return 0;
        // A delayed read may be appending: the list is read under its lock.
        std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
        request->text.assign(WithoutLineEnd(doc->m_lines.GetLineText(request->line)));
        return 0;
    }
    case UM_ISBOXSELECTMODE:
        return (theApp.m_state & kAppStateBoxSelect) ? 1 : 0;
    case UM_GETLINECOUNT: {
        CZukaDoc* doc = FindScriptDocument(wParam);
        if (!doc) return 0;
        std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
        return doc->m_lines.GetLineCount();
    }
    case UM_GETDOCPATH: {
        CZukaDoc* doc = FindScriptDocument(wParam);
        if (auto* path = PointerOf<MessageString>(lParam); doc && path) *path = doc->GetPathName();
        return 0;
    }
    case UM_ISDOCUMENT:
        return FindScriptDocument(wParam) ? 1 : 0;
    case UM_GETDOCVIEW: {
        CZukaDoc* doc = FindScriptDocument(wParam);
        CEditorView* view = doc ? doc->GetFirstView() : nullptr;
        return view ? ResultOf(view->GetViewWindow()) : 0;
    }
    case UM_GETDOCTITLE: {
        // The title is copied into the sender's string while the sender waits: a pointer into the
        // document would be read on the script's thread after the title may have changed.
        CZukaDoc* doc = FindScriptDocument(wParam);
        auto* title = PointerOf<MessageString>(lParam);
        if (!doc || !title) return 0;
        *title = doc->GetTitle();
        return 1;
    }
    case UM_ISDOCMODIFIED: {
        CZukaDoc* doc = FindScriptDocument(wParam);
        return doc && doc->IsModified() ? 1 : 0;
    }
    case UM_TRAYNOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_SETMESSAGESTRING:
        if (wParam == AFX_IDS_IDLEMESSAGE || wParam == AFX_IDS_HELPMODEMESSAGE) return OnIdlePrompt(wParam, lParam);
        break;
    case WM_TIMER:
        if (OnFrameTimer(wParam)) return 0;
        break;
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}
