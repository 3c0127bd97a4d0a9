// Document templates (doctemplate.h): the list of templates, a document's frames made from the
// factories and counted for their titles, the close of a document with its last frame, and the
// multiple-document template's open of a file.
#include "platform/ui/frames/doctemplate.h"

#include <algorithm>
#include <string>

#include "platform/base/osboundary.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/window/winapp.h"

namespace {

// Every live template, so that a document finds the template that opened it. Never destroyed: a
// template the application object owns goes when static objects go, in whatever order (an exit that
// never returned through the program's end, after a crash), and takes itself off this list then.
std::vector<CDocTemplate*>& docTemplates() {
    static auto* const all = new std::vector<CDocTemplate*>;
    return *all;
}

// A close of a document in use, asked again once it is free: each of its windows is closed as its own
// close box closes it (the last one takes the document, after asking to save).
void closeWindowsOf(CDocument* doc) {
    for (CFrameWnd* frame : CDocTemplate::FramesOf(doc))
        if (HWND hwnd = frame->GetSafeHwnd()) PostMessage(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace

CDocTemplate::CDocTemplate(const char* docString, DocumentFactory newDocument, FrameFactory newFrame,
                           ViewFactory newView)
    : m_strDocStrings(docString ? docString : ""), m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)), m_newView(std::move(newView)) {
    docTemplates().push_back(this);
    CDocument::SetCloseWindowsHook(closeWindowsOf);
}

CDocTemplate::~CDocTemplate() {
    CloseAllDocuments();
    auto& all = docTemplates();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::string CDocTemplate::GetDocName() const {
    // The fields are separated by '\n', which is never part of a Shift-JIS character.
    const size_t first = m_strDocStrings.find('\n');
    if (first == std::string::npos) return {};
    const size_t second = m_strDocStrings.find('\n', first + 1);
    return m_strDocStrings.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void CDocTemplate::AddDocument(CDocument* doc) {
    m_docs.push_back(doc);
    if (m_newCommands) m_commands.emplace_back(doc, m_newCommands(doc));
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    const auto gone = std::remove(m_docs.begin(), m_docs.end(), doc);
    if (gone != m_docs.end()) ++m_removals;
    m_docs.erase(gone, m_docs.end());
    m_commands.erase(std::remove_if(m_commands.begin(), m_commands.end(),
                                    [doc](const auto& entry) { return entry.first == doc; }),
                     m_commands.end());
}

bool CDocTemplate::HasDocument(const CDocument* doc) const {
    return std::find(m_docs.begin(), m_docs.end(), doc) != m_docs.end();
}

CDocCmdTarget* CDocTemplate::GetCommandTarget(const CDocument* doc) const {
    for (const auto& [d, target] : m_commands)
        if (d == doc) return target.get();
    return nullptr;
}

CDocTemplate* CDocTemplate::FromDocument(const CDocument* doc) {
    if (!doc) return nullptr;
    for (CDocTemplate* t : docTemplates())
        if (t->HasDocument(doc)) return t;
    return nullptr;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    const std::string name = GetDocName();
    // Without a document name new documents are "無題" ("untitled"), numbered the same way.
    std::string title = name.empty() ? std::string("\x96\xb3\x91\xe8") /* 無題 */ : name;
    title += std::to_string(++m_nUntitledCount);
    doc->SetTitle(title.c_str());
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    if (!m_newFrame) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = this;
    context.m_newView = m_newView;
    context.m_pCurrentFrame = other;
    CFrameWnd* frame = m_newFrame();
    if (!frame) return nullptr;
    CWnd* parent = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (!frame->LoadFrame(0, WS_CHILD | WS_OVERLAPPEDWINDOW, parent, &context)) {
        // A frame whose window never came is still ours to delete; one that was made deleted itself.
        if (!frame->GetSafeHwnd()) delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
    frame->InitialUpdateFrame(doc, makeVisible);
}

std::vector<CFrameWnd*> CDocTemplate::FramesOf(const CDocument* doc) {
    std::vector<CFrameWnd*> frames;
    if (!doc) return frames;
    for (CViewObserver* observer : doc->GetViews()) {
        auto* view = dynamic_cast<CView*>(observer);
        CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }
    return frames;
}

void CDocTemplate::UpdateFrameCounts(CDocument* doc) {
    std::vector<CFrameWnd*> frames = FramesOf(doc);
    int number = frames.size() > 1 ? 1 : 0;
    for (CFrameWnd* frame : frames) {
        frame->m_nWindow = number ? number++ : 0;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocTemplate::CloseDocument(CDocument* doc) {
    if (!HasDocument(doc)) return FALSE;
    // An operation on it is under way further up (this runs in its box's loop): later.
    if (doc->DeferCloseWhileInUse()) return FALSE;
    if (!doc->SaveModified()) return FALSE;
    // The question's own loop may have closed it, or started an operation on it.
    if (!HasDocument(doc) || doc->DeferCloseWhileInUse()) return FALSE;
    // The frames go first: their views detach themselves, so the document closes with none left.
    for (CFrameWnd* frame : FramesOf(doc)) frame->DestroyWindow();
    RemoveDocument(doc);
    doc->OnCloseDocument();
    return TRUE;
}

BOOL CDocTemplate::SaveAllModified() {
    // One question's loop may close another document of the list.
    for (CDocument* doc : std::vector<CDocument*>(m_docs))
        if (HasDocument(doc) && !doc->SaveModified()) return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments() {
    for (CDocument* doc : std::vector<CDocument*>(m_docs)) {
        if (!HasDocument(doc) || doc->DeferCloseWhileInUse()) continue;
        for (CFrameWnd* frame : FramesOf(doc)) frame->DestroyWindow();
        RemoveDocument(doc);
        doc->OnCloseDocument();
    }
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* pathName, BOOL makeVisible) {
    if (!m_newDocument) return nullptr;
    CDocument* doc = m_newDocument();
    if (!doc) return nullptr;
    AddDocument(doc);
    // The views exist before the document reads its file, as they hear what it does.
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    auto fail = [&]() -> CDocument* {
        if (frame) frame->DestroyWindow();
        RemoveDocument(doc);
        doc->OnCloseDocument();
        return nullptr;
    };
    if (!frame) return fail();
    if (!pathName) {
        SetDefaultTitle(doc);
        BOOL created;
        {
            CDocument::CInUse use(doc);
            created = doc->OnNewDocument();
        }
        if (!created) return fail();
    } else {
        // Absolute now: opening may change the current folder before the name is set.
        const std::string path = AbsolutePath(pathName);
        BOOL opened;
        {
            // Until it is named it looks like an untouched empty document; its boxes' loops must not
            // close it, nor anything else take it.
            CDocument::CInUse use(doc);
            opened = doc->OnOpenDocument(path.c_str());
            if (opened) doc->SetPathName(path.c_str());
        }
        if (!opened) return fail();
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
