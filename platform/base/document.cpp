// The document base class (document.h): its path and title, the modified flag, the views attached as
// observers, the in-use marks that hold a close back while a document is being worked on, and the class
// library's save prompts, asked through the hooks.
#include "platform/base/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"

bool IsFileReadOnly(const std::string& sjisPath) {
    std::string os;
    struct stat st;
    if (!SjisToOs(sjisPath, os) || stat(os.c_str(), &st) != 0) return false;
    // One write bit of owner, group or others is enough to count as writable: mode 0444 gives
    // true, 0464 false.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

namespace {
std::vector<CDocument*> g_inUse;  // one entry per operation under way
void (*g_closeWindows)(CDocument*) = nullptr;
}  // namespace

// A null document makes a mark that does nothing, at either end.
CDocument::CInUse::CInUse(CDocument* doc) : m_doc(doc) {
    if (!m_doc) return;
    ++m_doc->m_useCount;
    g_inUse.push_back(m_doc);
}

CDocument::CInUse::~CInUse() {
    if (!m_doc) return;
    // Takes out one entry only; a document in nested operations is listed once for each, and its
    // entries are interchangeable.
    g_inUse.erase(std::find(g_inUse.begin(), g_inUse.end(), m_doc));
    // Only the outermost mark goes on. SaveModified, then DoSave inside it, counts 1, 2, 1, 0, and
    // the waiting closes go out at 0.
    if (--m_doc->m_useCount > 0) return;
    // Posted, never done here: the callers of the operation that ended may still use the document.
    const std::vector<HWND> windows = std::move(m_doc->m_closeWhenFree);
    m_doc->m_closeWhenFree.clear();
    for (HWND hwnd : windows) PostMessage(hwnd, WM_CLOSE, 0, 0);
    // The flag is reset before the hook runs, so a close deferred from then on is a new request.
    if (std::exchange(m_doc->m_bCloseOwnWindows, false) && g_closeWindows) g_closeWindows(m_doc);
}

bool CDocument::AnyInUse() { return !g_inUse.empty(); }

const std::vector<CDocument*>& CDocument::DocumentsInUse() { return g_inUse; }

// Repeated requests merge: a window is listed once however often it asks, and closes of the
// document itself share one flag.
bool CDocument::DeferCloseWhileInUse(HWND closeWith) {
    if (!IsInUse()) return false;
    if (!closeWith)
        m_bCloseOwnWindows = true;
    else if (std::find(m_closeWhenFree.begin(), m_closeWhenFree.end(), closeWith) == m_closeWhenFree.end())
        m_closeWhenFree.push_back(closeWith);
    return true;
}

bool CDocument::DeferCloseWhileAnyInUse(HWND closeWith) {
    // Each document in use posts its own WM_CLOSE when it comes free, so with two of them the
    // window is asked twice.
    for (CDocument* doc : g_inUse) doc->DeferCloseWhileInUse(closeWith);
    return !g_inUse.empty();
}

void CDocument::SetCloseWindowsHook(void (*hook)(CDocument*)) { g_closeWindows = hook; }

CDocument::~CDocument() {
    for (CViewObserver* view : m_views) view->m_pDocument = nullptr;
}

// With /home/u current, "./a.txt" becomes "/home/u/a.txt", titled "a.txt". When the folder cannot
// be had or converted, the name stays relative.
void CDocument::SetPathName(const char* pathName, BOOL) {
    m_strPathName = pathName ? pathName : "";
    // The full path, as the file stays the same one whatever folder becomes current later.
    if (!m_strPathName.empty() && m_strPathName[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        std::string folder;
        if (cwd && OsToSjis(cwd, folder)) {
            std::string_view name(m_strPathName);
            while (name.starts_with("./")) name.remove_prefix(2);
            // The root folder already ends in '/'; a second one would give "//a.txt".
            if (folder.empty() || folder.back() != '/') folder += '/';
            m_strPathName = folder + std::string(name);
        }
        std::free(cwd);
    }
    // '/' is never a trail byte of a Shift-JIS character, so the last one ends the folder part.
    size_t slash = m_strPathName.rfind('/');
    SetTitle(slash == std::string::npos ? m_strPathName.c_str() : m_strPathName.c_str() + slash + 1);
}

void CDocument::SetTitle(const char* title) {
    m_strTitle = title ? title : "";
    // Walks a copy, as a handler may attach or detach views. One detached meanwhile is still
    // called, so no handler may destroy another view of the list.
    for (CViewObserver* view : std::vector<CViewObserver*>(m_views)) view->OnTitleChanged();
}

void CDocument::SetModifiedFlag(BOOL modified) {
    // Compares truth values, since a BOOL may hold any number: going from TRUE to 2 is no change
    // and tells nobody.
    BOOL changed = (modified != FALSE) != (m_bModified != FALSE);
    m_bModified = modified ? TRUE : FALSE;
    if (changed)
        for (CViewObserver* view : std::vector<CViewObserver*>(m_views)) view->OnModifiedChanged();
}

void CDocument::AddView(CViewObserver* view) {
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    // A view has at most one document. The old one must let go first, because RemoveView nulls the
    // pointer set below.
    if (view->m_pDocument) view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CViewObserver* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CViewObserver* sender, LPARAM hint, void* hintObject) {
    for (CViewObserver* view : std::vector<CViewObserver*>(m_views))
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    // After DeleteContents, so that a flag set while emptying does not survive. The title stays as
    // it was.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char*) {
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char*) { return FALSE; }

void CDocument::OnCloseDocument() {
    std::vector<CViewObserver*> views = m_views;
    for (CViewObserver* view : views) {
        view->OnDocumentClosing();
        RemoveView(view);
    }
    DeleteContents();
    // Must come last; with m_bAutoDelete the caller may not touch the document afterwards.
    if (m_bAutoDelete) delete this;
}

std::string CDocument::GetPromptName() const { return m_strTitle.empty() ? SjisText("無題") : m_strTitle; }

// TRUE means the close may go on, also after "no", which leaves the flag set. With no message box
// hook the default button, yes, is taken; a document without a path then fails here, as its file
// prompt counts as cancelled.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CInUse use(this);
    std::string prompt = GetPromptName() + SjisText(" への変更を保存しますか?");
    switch (AfxMessageBox(prompt.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::DoFileSave() {
    // A read-only file goes to the prompt too, with its own path proposed.
    if (m_strPathName.empty() || IsFileReadOnly(m_strPathName)) return DoSave(nullptr);
    return DoSave(m_strPathName.c_str());
}

BOOL CDocument::DoSave(const char* pathName, BOOL replace) {
    CInUse use(this);
    std::string target = pathName ? pathName : "";
    if (target.empty()) {
        FileNamePrompt prompt;
        prompt.open = false;
        prompt.fileName = m_strPathName.empty() ? m_strTitle : m_strPathName;
        prompt.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        if (!PromptForFileName(nullptr, prompt) || prompt.fileName.empty()) return FALSE;
        target = prompt.fileName;
    }
    if (!OnSaveDocument(target.c_str())) return FALSE;
    // Only after a successful write, so a failed save keeps the old path and title. Without
    // `replace` the file written is just a copy.
    if (replace) SetPathName(target.c_str());
    return TRUE;
}
