// The document base class, without widgets: path, title, modified flag, the views attached to it as
// observers, and the class library's save prompts through the hooks (hooks.h). The system's document
// derives from it and overrides the file operations; the user interface attaches its views.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class CDocument;

// What a document tells the views attached to it.
class CViewObserver {
public:
    virtual ~CViewObserver() = default;
    // UpdateAllViews from another view (or from the document, with a null sender).
    virtual void OnUpdate(CViewObserver* sender, LPARAM hint, void* hintObject) {}
    virtual void OnTitleChanged() {}
    virtual void OnModifiedChanged() {}
    // The document is closing; the view is detached right after this returns.
    virtual void OnDocumentClosing() {}
    CDocument* GetDocument() const { return m_pDocument; }

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and takes the title from its last component.
    virtual void SetPathName(const char* pathName, BOOL addToMRU = TRUE);
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const char* title);
    BOOL IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE);

    void AddView(CViewObserver* view);
    void RemoveView(CViewObserver* view);
    const std::vector<CViewObserver*>& GetViews() const { return m_views; }
    void UpdateAllViews(CViewObserver* sender, LPARAM hint = 0, void* hintObject = nullptr);

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char* pathName);
    // Writes the document; the base writes nothing and fails.
    virtual BOOL OnSaveDocument(const char* pathName);
    // Tells the views, detaches them, empties the document and, with m_bAutoDelete, deletes it.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}

    // When modified: asks "<name> への変更を保存しますか?" (yes, no, cancel), the name from
    // GetPromptName; yes saves. FALSE when the user cancelled or the save failed, so the caller does not
    // close.
    virtual BOOL SaveModified();
    // The document's name in questions about it: its title, "無題" when it has none.
    virtual std::string GetPromptName() const;
    // Saves under the path, or asks for a name when there is none or the file is read-only.
    virtual BOOL DoFileSave();
    // Saves under the name given, or asks for one (a null name); with `replace` the document takes it.
    virtual BOOL DoSave(const char* pathName, BOOL replace = TRUE);

    BOOL m_bAutoDelete = TRUE;

    // ---- Operations under way -----------------------------------------------------------------
    // An operation on the document (its open, a reload, a save, a question about it) holds one of
    // these while it runs. A box or a prompt it shows runs a nested loop, and a message handled there
    // may ask to close the document or its windows: while one is held the document is neither closed
    // nor freed, and such a close is asked again once the last one has ended (WM_CLOSE posted to the
    // windows it named, or through the hook below to the document's own windows).
    class CInUse {
    public:
        explicit CInUse(CDocument* doc);
        ~CInUse();
        CInUse(const CInUse&) = delete;
        CInUse& operator=(const CInUse&) = delete;

    private:
        CDocument* m_doc;
    };
    bool IsInUse() const { return m_useCount > 0; }
    static bool AnyInUse();
    // The documents in use, once for each operation under way.
    static const std::vector<CDocument*>& DocumentsInUse();
    // False when the document is free: the caller closes now. True when it is in use: nothing is
    // closed now, and the close comes again once it is free, as WM_CLOSE to `closeWith` (the
    // document's own windows, through the hook, when null).
    bool DeferCloseWhileInUse(HWND closeWith = nullptr);
    // The same for every document in use; true when there was one.
    static bool DeferCloseWhileAnyInUse(HWND closeWith);
    // How the user interface closes a document's own windows (posts, never closes at once).
    static void SetCloseWindowsHook(void (*hook)(CDocument* doc));

protected:
    std::string m_strPathName;
    std::string m_strTitle;
    BOOL m_bModified = FALSE;
    std::vector<CViewObserver*> m_views;

private:
    int m_useCount = 0;
    bool m_bCloseOwnWindows = false;    // a close of the document itself waits
    std::vector<HWND> m_closeWhenFree;  // windows whose close waits
};

// Read-only by the file's permission bits (not access(), which says yes to root); false for a file
// that does not exist or a name that cannot be carried to the OS.
bool IsFileReadOnly(const std::string& sjisPath);
