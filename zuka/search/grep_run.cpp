// The grep run: the header in the Output window, the modal progress dialog whose initialisation starts
// the worker, the worker itself, the open documents searched on the user-interface thread at the
// worker's request, and the summary; and the ex command "grep".
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "zkfind/zkfind.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/search/grep.h"
#include "zuka/search/grep_dialog.h"
#include "zuka/search/output.h"
#include "zuka/search/search.h"
#include "zuka/search/search_internal.h"
#include "zuka/settings/file_path.h"
#include "zuka/shell/ex_command.h"
#include "zuka/view/view.h"

namespace {

using search_internal::IsBlank;
using search_internal::IsLead;

// The worker of the one grep; joined by the run once the progress dialog has gone.
std::thread g_grepThread;

// The worker asks the dialog's thread to grep open document wParam: the result is its matching lines
// plus one, 0 when there is no such document.
constexpr UINT kMsgGrepDocument = WM_USER + 0x151;

bool IsGreppableDirectory(const std::string& dir) {
    std::string os;
    if (dir.empty() || !SjisToOs(dir, os)) return false;
    const int fd = ::open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void GrepThreadProc() {
    const int count = g_grepHasDir ? GrepDirectory(g_grepDir) : ZukaAppCore().GrepOpenDocuments();
    const bool cancelled = g_grepCancel.load();
    g_grepMatchCount = count;
    // Freed before the running flag drops: nothing may find the object while it goes.
    g_grepFind.reset();
    const HWND dialog = g_hGrepProgressDlg.load();
    g_grepRunning = false;
    // The post wakes the dialog's wait in its destruction; a dialog already gone drops it.
    ::PostMessage(dialog, cancelled ? WM_NULL : WM_CLOSE, 0, 0);
}

// The open document of that index (the Output window left out), searched once its background reading
// has ended; -1 when there is none.
int GrepDocumentAt(size_t index) {
    std::vector<CZukaDoc*> docs;
    for (CZukaDoc* doc : ZukaAppCore().Documents())
        if (doc != ZukaAppCore().m_pOutputDoc) docs.push_back(doc);
    if (index >= docs.size()) return -1;
    CZukaDoc* doc = docs[index];
    // The read must go on for the wait to end: this thread lets go of the lines it holds.
    if (doc->GetDelayState() != kDelayNone) CDelayedReadHold::Forget(doc);
    while (doc->GetDelayState() != kDelayNone) {
        ZukaAppCore().PumpMessage();
        const std::vector<CZukaDoc*> now = ZukaAppCore().Documents();
        if (std::find(now.begin(), now.end(), doc) == now.end()) return 0;  // closed meanwhile
    }
    return GrepDocumentLines(doc);
}

}  // namespace

// ---- The open documents ----------------------------------------------------------------------------

int GrepDocumentLines(CZukaDoc* doc) {
    if (!doc || !g_grepFind) return 0;
    std::string name = doc->GetPathName();
    if (name.empty()) {
        name = doc->GetTitle();
        if (name.size() >= 2 && name.compare(name.size() - 2, 2, " *") == 0) name.resize(name.size() - 2);
        name.insert(0, ":");
    }
    CZkFind& find = *g_grepFind;
    int count = 0;
    std::string line;
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) {
        std::string_view text = doc->m_lines.GetLineText(i);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        line.assign(text);
        if (!find.doSearch(line.data(), line.data() + line.size(), line.data())) continue;
        ReportGrepMatch(name.c_str(), i + 1, line.data(), line.data() + line.size());
        ++count;
    }
    return count;
}

int CZukaAppCore::GrepOpenDocuments() {
    int count = 0;
    for (WPARAM i = 0; !g_grepCancel.load(); ++i) {
        const LRESULT r = ::SendMessage(g_hGrepProgressDlg.load(), kMsgGrepDocument, i, 0);
        if (r <= 0) break;
        count += static_cast<int>(r - 1);
    }
    return count;
}

bool IsGrepWorkerJoinable() { return g_grepThread.joinable(); }

void ShowGrepProgress(const char* directory) {
    ::SendMessage(g_hGrepProgressDlg.load(), UM_SETGREPSTATUS, 0, reinterpret_cast<LPARAM>(directory));
}

// ---- The progress dialog ------------------------------------------------------------------------------

CGrepProgressDlg::CGrepProgressDlg(CWnd* parent) : CDialog(kGrepProgressTemplate, parent) {}

BOOL CGrepProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(kGrepProgressPattern, m_pattern.c_str());
    g_hGrepProgressDlg = m_hWnd;
    g_grepCancel = false;
    g_grepAborted = false;
    g_grepRunning = true;
    if (g_grepThread.joinable()) g_grepThread.join();
    g_grepThread = std::thread(GrepThreadProc);
    return TRUE;
}

void CGrepProgressDlg::Stop() { OnCancel(); }

// The worker's WM_CLOSE ends the dialog as a finished grep; every other way out is the user's stop.
void CGrepProgressDlg::OnClose() {
    m_closedByWorker = true;
    CDialog::OnClose();
}

void CGrepProgressDlg::OnCancel() {
    if (!m_closedByWorker) g_grepAborted = true;
    CDialog::OnCancel();
}

BOOL CGrepProgressDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        Stop();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CGrepProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kGrepProgressStop) {
        Stop();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CGrepProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UM_SETGREPSTATUS) {
        SetDlgItemText(kGrepProgressFolder, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    }
    if (message == kMsgGrepDocument) return GrepDocumentAt(static_cast<size_t>(wParam)) + 1;
    return CDialog::WindowProc(message, wParam, lParam);
}

void CGrepProgressDlg::OnDestroy() {
    g_grepCancel = true;
    g_grepCancel.notify_all();
    // The worker's sends (progress, Output text) are served meanwhile; its last post wakes the pump.
    while (g_grepRunning.load()) ZukaAppCore().PumpMessage();
    CDialog::OnDestroy();
}

// ---- The run ----------------------------------------------------------------------------------------

void CZukaAppCore::RunGrep(const std::string& pattern, const char* directory, const char* masks) {
    const DWORD find = m_pOptions->findOptions;
    const bool grouped = (find & kFindOptionGroupByFile) != 0;
    ShowOutput(false);
    if ((find & kFindOptionClearOutput) && GetOutputView()) GetOutputView()->ClearContents(false);
    BeginGrepOutput(grouped);
    g_grepMasks = masks ? masks : m_grepMasks;
    g_grepRecurse = (find & kFindOptionRecurse) != 0;
    g_grepPattern = pattern;
    g_grepHasDir = directory != nullptr;
    // The results name their files by this folder: absolute, so a jump from them finds the file
    // whatever folder is current then.
    g_grepDir = directory ? AbsolutePath(directory) : "";
    g_grepMatchCount = 0;
    g_grepCharCode = m_pOptions->grepCharCode;
    g_grepHideErrors = (find & kFindOptionHideErrors) != 0;
    g_grepSkipCallback = WriteGrepSkipped;
    ResetGrepWalk();

    if (directory && !IsGreppableDirectory(g_grepDir)) {
        AppendOutput(GrepDirectoryHeader(pattern, g_grepDir, g_grepRecurse, g_grepMasks, true) +
                     GrepNotDirectoryText(g_grepDir));
        g_grepFind.reset();
        return;
    }
    AppendOutput(directory ? GrepDirectoryHeader(pattern, g_grepDir, g_grepRecurse, g_grepMasks, grouped)
                           : GrepDocumentsHeader(pattern, grouped));

    const auto start = std::chrono::steady_clock::now();
    {
        CGrepProgressDlg dlg(m_pMainWnd);
        dlg.m_pattern = pattern;
        dlg.DoModal();
    }
    if (g_grepThread.joinable()) g_grepThread.join();
    g_grepFind.reset();  // a dialog that could not be made started no worker
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (g_grepAborted.load()) {
        const std::string text = GrepInterruptedText();
        SendOutputText(text.data(), static_cast<int>(text.size()));
    }
    const std::string summary = GrepSummaryText(g_grepMatchCount.load(), elapsed);
    SendOutputText(summary.data(), static_cast<int>(summary.size()));
    ShellServices().SetFrameStatusMessage("");
    if (CZukaView* view = GetOutputView()) view->SetFocus();
}

// ---- The ex command ---------------------------------------------------------------------------------

size_t ParseQuotedArgument(const char* text, std::string* word) {
    for (size_t i = 1; text[i]; ++i) {
        if (IsLead(static_cast<unsigned char>(text[i])) && text[i + 1]) {
            ++i;
            continue;
        }
        if (text[i] == '\\' && text[i + 1]) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            word->assign(text, i + 1);
            return i + 1;
        }
    }
    size_t n = 0;
    while (text[n] && !IsBlank(text[n])) ++n;
    word->assign(text, n);
    return n;
}

GrepExArguments SplitGrepExArguments(const char* arguments) {
    GrepExArguments a;
    const char* p = arguments;
    while (IsBlank(*p)) ++p;
    if (!std::strpbrk(p, " \t")) {
        a.pattern = p;
    } else {
        size_t n = 0;
        if (*p == '"') {
            n = ParseQuotedArgument(p, &a.pattern);
        } else {
            while (p[n] && !IsBlank(p[n])) ++n;
            a.pattern.assign(p, n);
        }
        p += n;
        a.blankAfterPattern = IsBlank(*p);
        while (IsBlank(*p)) ++p;
        const char* dirEnd = p;
        while (*dirEnd && !IsBlank(*dirEnd)) ++dirEnd;
        a.directory.assign(p, dirEnd);
        p = dirEnd;
        while (IsBlank(*p)) ++p;
        a.masks = p;
    }
    std::string& pat = a.pattern;
    if (pat.size() > 2 && pat.front() == '"' && pat.back() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < pat.size(); ++i) {
            if (IsLead(static_cast<unsigned char>(pat[i])) && i + 2 < pat.size()) {
                inner += pat[i];
                inner += pat[++i];
                continue;
            }
            if (pat[i] == '\\' && pat[i + 1] == '"' && i + 2 < pat.size()) continue;
            inner += pat[i];
        }
        pat = inner;
    }
    return a;
}

void CZukaView::SetPatternFromSelection() {
    if (!HasSelection() || m_bBoxSelection || m_selStartLine != m_selEndLine) return;
    std::string text;
    GetSelectedText(text);
    if (!text.empty()) ZukaAppCore().m_vi.m_lastSearchPattern = text;
}

void CZukaView::ExGrep(const char* arguments) {
    const char* p = arguments ? arguments : "";
    while (IsBlank(*p)) ++p;
    if (!*p) {
        SetPatternFromSelection();
        ZukaAppCore().RunGrepDialog(nullptr, false);
        return;
    }
    CAppOptions& options = *ZukaAppCore().m_pOptions;
    GrepExArguments a = SplitGrepExArguments(p);
    std::string dir = a.directory.empty() ? options.grepDir : a.directory;
    if (a.blankAfterPattern) ExpandDirAlias(dir, ZukaAppCore().m_settings);
    if (!dir.empty() && dir != ".") {
        if (ChangeDirectorySjis(dir)) {
            const std::string now = CurrentDirectorySjis();
            if (!now.empty()) dir = now;
        }
    } else {
        dir = ".";
    }
    const std::string masks = a.masks.empty() ? options.grepExt : a.masks;
    int flags = FIND_REGEX;
    if (ZukaAppCore().IsIgnoreCase(a.pattern.c_str())) flags |= FIND_IGNORE_CASE;
    if (!SetUpGrepSearch(a.pattern.c_str(), flags, WriteGrepMatch, ShowGrepProgress)) {
        AfxMessageBox(g_patternErrorText.empty() ? kMsgBadPattern : g_patternErrorText.c_str(),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ZukaAppCore().RunGrep(a.pattern, dir.c_str(), masks.c_str());
    ZukaAppCore().m_vi.m_lastSearchPattern = a.pattern;
    ZukaAppCore().m_settings.findHistory.Add(a.pattern);
}

ExExit ExGrepCommand(ExCommandArgs& args) {
    args.view->ExGrep(args.argument);
    return ExSuccess(args.view);
}
