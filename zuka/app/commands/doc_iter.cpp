// Questions about the open documents and changes applied to all of them: lookups by path and title,
// untouched documents closed, one view per document window, settings re-applied, changes on disk,
// save-all, and the printer's page settings. Every walk takes the template's documents in order.
#include <sys/stat.h>

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/base/osboundary.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/print/print.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kViOptionCancelOnReload = 0x1 | 0x8;

// The form two paths are compared in: links and "." and ".." resolved for what exists, the absolute
// lexical form for a file not there yet; empty when the name cannot be carried to the system.
std::string ComparableForm(const std::string& sjis) {
    std::string os;
    if (sjis.empty() || !SjisToOs(sjis, os)) return {};
    std::error_code ec;
    const fs::path given(os);
    fs::path result;
    if (fs::exists(given, ec)) {
        result = fs::weakly_canonical(given, ec);
    } else {
        ec.clear();
        result = fs::absolute(given, ec).lexically_normal();
    }
    if (ec || result.empty()) return {};
    return result.string();
}

// The device and file number of what the name leads to (links followed); none when nothing is there.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator!=(const FileIdentity& other) const { return device != other.device || inode != other.inode; }
};

std::optional<FileIdentity> IdentityOf(const std::string& sjis) {
    std::string os;
    struct stat st {};
    if (!SjisToOs(sjis, os) || ::stat(os.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// Within one batch of opens the open documents are kept by the file each one's name leads to, so that
// each open looks at the documents of its own file, not at every one (a thousand files given at once
// were each compared with all opened before them). The batch takes a moment, in which the files stay
// what they were; the documents it adds join as they come, and a document closed meanwhile makes the
// index start again.
struct FileKey {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

FileKey KeyOf(const std::optional<FileIdentity>& file) {
    return file ? FileKey{true, file->device, file->inode} : FileKey{};
}

struct IndexedDocument {
    CZukaDoc* doc;
    std::string path;  // its name when it joined
};

struct BatchIndex {
    unsigned batch = 0;
    unsigned long removals = 0;  // the template's count when the index began
    std::size_t taken = 0;       // the template's documents looked at, from its first
    std::vector<CZukaDoc*> unnamed;
    std::map<FileKey, std::vector<IndexedDocument>> byFile;

    void Reset(unsigned newBatch, unsigned long newRemovals) {
        batch = newBatch;
        removals = newRemovals;
        taken = 0;
        unnamed.clear();
        byFile.clear();
    }
    void Take(CZukaDoc* doc) {
        const std::string& path = doc->GetPathName();
        if (path.empty()) unnamed.push_back(doc);
        else byFile[KeyOf(IdentityOf(path))].push_back({doc, path});
    }
    void Update(const CDocTemplate& tmpl, unsigned currentBatch) {
        const std::vector<CDocument*>& docs = tmpl.GetDocuments();
        if (batch != currentBatch || removals != tmpl.GetRemovalCount() || taken > docs.size())
            Reset(currentBatch, tmpl.GetRemovalCount());
        for (; taken < docs.size(); ++taken)
            if (auto* doc = dynamic_cast<CZukaDoc*>(docs[taken])) Take(doc);
        // One that had no name yet when it joined (still being opened) may have one now.
        for (CZukaDoc* doc : std::exchange(unnamed, {})) Take(doc);
    }
};

}  // namespace

std::vector<CZukaDoc*> CZukaApp::Documents() const {
    std::vector<CZukaDoc*> docs;
    if (!m_pDocTemplate) return docs;
    for (CDocument* doc : m_pDocTemplate->GetDocuments())
        if (auto* zuka = dynamic_cast<CZukaDoc*>(doc)) docs.push_back(zuka);
    return docs;
}

bool CZukaApp::IsUntouchedDocument(const CZukaDoc* doc) {
    // One being opened is not named yet, nor modified: it is not an untouched one.
    return doc && !doc->IsModified() && doc->GetPathName().empty() && doc != ZukaApp().outputDoc && !doc->IsInUse();
}

CZukaDoc* CZukaApp::FindDocument(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string wanted = ComparableForm(path);
    if (wanted.empty()) return nullptr;
    // One look at each document's file rules out most at once: two names of one existing file are one
    // file, and an existing file is never named as one not there. Only the rest have their links
    // resolved, which costs a look at every folder of the name.
    const std::optional<FileIdentity> wantedFile = IdentityOf(path);
    if (m_openBatches > 0 && m_pDocTemplate) {
        static BatchIndex index;
        index.Update(*m_pDocTemplate, m_openBatch);
        static const std::vector<IndexedDocument> kNone;
        const auto found = index.byFile.find(KeyOf(wantedFile));
        bool renamed = false;
        for (const IndexedDocument& entry : found == index.byFile.end() ? kNone : found->second) {
            renamed = renamed || entry.doc->GetPathName() != entry.path;
            if (!renamed && ComparableForm(entry.path) == wanted) return entry.doc;
        }
        // A document renamed under the batch may have joined under another file: all are looked at.
        if (!renamed) return nullptr;
        index.Reset(0, 0);
    }
    for (CZukaDoc* doc : Documents()) {
        if (doc->GetPathName().empty()) continue;
        const std::optional<FileIdentity> file = IdentityOf(doc->GetPathName());
        if (file.has_value() != wantedFile.has_value() || (file && *file != *wantedFile)) continue;
        if (ComparableForm(doc->GetPathName()) == wanted) return doc;
    }
    return nullptr;
}

BOOL CZukaApp::IsDocumentOpen(const char* path) { return FindDocument(path) ? TRUE : FALSE; }

BOOL CZukaApp::HasNoDocuments(BOOL ignoreOutput) {
    for (CZukaDoc* doc : Documents())
        if (!ignoreOutput || doc != ZukaApp().outputDoc) return FALSE;
    return TRUE;
}

BOOL CZukaApp::AreAllDocumentsUntouched() {
    for (CZukaDoc* doc : Documents())
        if (!IsUntouchedDocument(doc)) return FALSE;
    return TRUE;
}

BOOL CZukaApp::HasSeveralDocuments() { return Documents().size() > 1 ? TRUE : FALSE; }

void CZukaApp::CloseUnusedDocuments(CZukaDoc* keep) {
    // Collected first: closing changes the list being walked.
    std::vector<CZukaDoc*> unused;
    for (CZukaDoc* doc : Documents())
        if (doc != keep && IsUntouchedDocument(doc)) unused.push_back(doc);
    for (CZukaDoc* doc : unused)
        if (m_pDocTemplate->HasDocument(doc)) m_pDocTemplate->CloseDocument(doc);
}

BOOL CZukaApp::IsTypeInUse(const char* name) {
    if (!name) return FALSE;
    for (CZukaDoc* doc : Documents())
        if (const CTypeProp* type = doc->GetTypeProp(); type && type->GetName() == name) return TRUE;
    return FALSE;
}

void CZukaApp::CollectViews(std::vector<CZukaView*>& list) {
    for (CZukaDoc* doc : Documents()) {
        for (CViewObserver* observer : doc->GetViews()) {
            auto* view = dynamic_cast<CZukaView*>(observer);
            CChildSplitterWnd* splitter = view ? view->GetSplitter() : nullptr;
            if (splitter && splitter->GetPane(0, 0) == view) list.push_back(view);
        }
    }
}

void CZukaApp::ReapplyTypeSettings() {
    for (CZukaDoc* doc : Documents()) {
        if (!doc->GetPathName().empty()) doc->SelectTypeByExtension(doc->GetPathName().c_str());
        std::string name = doc->m_typeName;
        if (m_settingArray.GetTypeProp(name, false)) doc->m_typeName = name;
        ++doc->m_generation;
        for (CViewObserver* observer : doc->GetViews()) {
            if (auto* view = dynamic_cast<CZukaView*>(observer)) {
                if (!view->GetLayout()) continue;
                view->m_layoutGeneration = 0xFFFFFFFF;
                view->RecalcMetrics();
                view->ApplyTypeSettings(&doc->m_lines, view->GetLayout());
            } else if (auto* editor = dynamic_cast<CEditorView*>(observer)) {
                editor->RedrawNow();
            }
        }
    }
}

void CZukaApp::RedrawOtherFramesAll(CZukaView* view) {
    for (CZukaDoc* doc : Documents()) doc->RedrawOtherFrames(view);
}

void CZukaApp::ApplyScrollBarOption() {
    const bool flatBar = m_pOptions && (m_pOptions->appOptions & kAppOptionHScrollBar);
    const DWORD style = WS_VSCROLL | (flatBar ? WS_HSCROLL : 0);
    for (CZukaDoc* doc : Documents()) {
        for (CViewObserver* observer : doc->GetViews()) {
            auto* view = dynamic_cast<CZukaView*>(observer);
            auto* frame = view ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
            if (!frame) continue;
            frame->m_wndSplitter.SetScrollStyle(style);
            frame->m_wndSplitter.RecalcLayout();
        }
    }
}

void CZukaApp::CheckModifiedDocuments() {
    for (CZukaDoc* doc : Documents()) {
        if (!doc->CheckModifiedOnDisk()) continue;
        const CTypeProp* type = doc->GetTypeProp();
        if (type && (type->option & kTypeOptLayout)) {
            const bool cancel = (m_pOptions->viOptions & kViOptionCancelOnReload) == kViOptionCancelOnReload &&
                                !(m_state & kAppStateViCommand);
            for (CViewObserver* observer : doc->GetViews()) {
                auto* view = dynamic_cast<CZukaView*>(observer);
                if (!view) continue;
                if (cancel) view->ClearSelection();
                view->RebuildLayout();
            }
        }
        doc->m_undo.TruncateAt(0);
        ++doc->m_generation;
        doc->UpdateAllViews(nullptr);
    }
}

// ---- Save all ---------------------------------------------------------------------------------------

BOOL CZukaApp::OnFileSaveAll() {
    BOOL all = TRUE;
    // Every document is tried, also after one failed.
    for (CZukaDoc* doc : Documents()) {
        if (!m_pDocTemplate->HasDocument(doc)) continue;
        if (!m_bInteractiveSave && (doc->GetPathName().empty() || doc->m_bDeciphered)) continue;
        if (!doc->DoFileSave()) all = FALSE;
    }
    return all;
}

BOOL CZukaApp::SaveNamedDocuments() {
    BOOL all = TRUE;
    for (CZukaDoc* doc : Documents()) {
        if (!m_pDocTemplate->HasDocument(doc) || doc->GetPathName().empty()) continue;
        if (!doc->DoFileSave()) all = FALSE;
    }
    return all;
}

void CZukaApp::OnUpdateFileSaveAll(CCmdUI* cmdUI) { cmdUI->Enable(HasNoDocuments(TRUE) ? FALSE : TRUE); }

void CZukaApp::OnFileSaveAllExit() {
    if (OnFileSaveAll()) OnAppExit();
}

// ---- The printer's page settings ------------------------------------------------------------------

void CZukaApp::FitLineLengthToWindow(CZukaView* view) {
    if (view) view->FitLineLengthToWindow();
}

void CZukaApp::LoadPrinterDefaults() {
    ::LoadPrinterDefaults();
    m_bPrinterDefaults = 1;
}

void CZukaApp::SetPrintOrientation(int orientation) {
    if (!m_bPrinterDefaults || !AppPrinterSettings().known) LoadPrinterDefaults();
    AppPrinterSettings().orientation = orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

BOOL CZukaApp::IsLandscape() {
    if (!m_bPrinterDefaults || !AppPrinterSettings().known) LoadPrinterDefaults();
    return AppPrinterSettings().orientation == DMORIENT_LANDSCAPE ? TRUE : FALSE;
}

BOOL CZukaApp::GetPaperSize(int& width, int& length) {
    if (!m_bPrinterDefaults || !AppPrinterSettings().known) LoadPrinterDefaults();
    const PrinterSettings& settings = AppPrinterSettings();
    // A printer that does not say its paper size prints on A4.
    width = settings.paperWidth > 0 ? settings.paperWidth : 2100;
    length = settings.paperLength > 0 ? settings.paperLength : 2970;
    if (IsLandscape()) std::swap(width, length);
    return TRUE;
}
