// Document templates: what makes a document, the child frame that shows it and the view inside that
// frame, from three factories. The multiple-document template opens each document in a child frame of
// the application's main frame (a CMDIFrameWnd) and keeps the list of its documents; a document is
// closed when its last frame is. Documents live in platform/base and have no command table of their
// own: a template may give each one a command target (CDocCmdTarget) that takes the document's place
// in the command routing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/document.h"
#include "platform/ui/commands/cmdtarget.h"

class CDocTemplate;
class CFrameWnd;
class CMenu;
class CView;

// The commands of one document: routing passes from its views to this object.
class CDocCmdTarget : public CCmdTarget {
public:
    explicit CDocCmdTarget(CDocument* document) : m_pDocument(document) {}
    CDocument* GetDocument() const { return m_pDocument; }

private:
    CDocument* m_pDocument;  // not owned; outlives this object
};

// What a frame being created needs to make its views: the document they show, the template, and
// the view factory.
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    std::function<CView*()> m_newView;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocTemplate {
public:
    // Each factory returns a new heap object: the document is deleted by its own OnCloseDocument
    // (m_bAutoDelete), frames and views delete themselves when their windows are destroyed.
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;
    using CommandsFactory = std::function<std::unique_ptr<CDocCmdTarget>(CDocument*)>;

    // `docString` is the template's string: "\n" separated fields, the second of which (the document
    // name) names new documents: "Zuka1", "Zuka2", ...
    CDocTemplate(const char* docString, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
    virtual ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    void SetCommandsFactory(CommandsFactory newCommands) { m_newCommands = std::move(newCommands); }
    // The menu bar the main frame shows while a document of this template is active (kept by the
    // caller); null leaves the main frame's menu as it is.
    void SetSharedMenu(CMenu* menu) { m_pSharedMenu = menu; }
    CMenu* GetSharedMenu() const { return m_pSharedMenu; }

    // A new document (null path: OnNewDocument with a fresh title) or the file at the path
    // (OnOpenDocument, then the path becomes the document's), in a new frame. Null when the document
    // refused; nothing is left behind then.
    virtual CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) = 0;

    // A new frame for the document, its views made; not yet shown. Null on failure.
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);

    // Asks the document to save when modified (FALSE: it refused), then closes every frame of it and
    // the document itself.
    BOOL CloseDocument(CDocument* doc);
    // Asks every document; FALSE as soon as one refuses to close.
    BOOL SaveAllModified();
    void CloseAllDocuments();

    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    // How many documents it has forgotten: an index of its documents built earlier is whole and in
    // place while this stays the same (documents are only ever added at the end).
    unsigned long GetRemovalCount() const { return m_removals; }
    bool HasDocument(const CDocument* doc) const;
    // The document's command target, or null when the template gives documents none.
    CDocCmdTarget* GetCommandTarget(const CDocument* doc) const;
    // The template that opened the document; null for one no template knows.
    static CDocTemplate* FromDocument(const CDocument* doc);

    // Numbers the frames of a document ("name:1", "name:2") when it has more than one, and has each
    // frame update its title.
    static void UpdateFrameCounts(CDocument* doc);
    // The frames showing the document, in the order of its views.
    static std::vector<CFrameWnd*> FramesOf(const CDocument* doc);

    // The document closes: forgets it (called when its views hear that it closes).
    void RemoveDocument(CDocument* doc);

    std::string GetDocName() const;

protected:
    void AddDocument(CDocument* doc);
    void SetDefaultTitle(CDocument* doc);

    std::string m_strDocStrings;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    CommandsFactory m_newCommands;
    std::vector<CDocument*> m_docs;
    unsigned long m_removals = 0;
    std::vector<std::pair<const CDocument*, std::unique_ptr<CDocCmdTarget>>> m_commands;
    unsigned m_nUntitledCount = 0;
    CMenu* m_pSharedMenu = nullptr;
};

class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) override;
};
