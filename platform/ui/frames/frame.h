// Frames. A CFrameWnd holds a view (or a splitter of views) filling its client area and knows its
// active view; the multiple-document main frame holds an MDI client (a Qt multiple-document area) in
// which each document window is a CMDIChildWnd. The MDI client takes the window system's WM_MDI*
// messages. Commands sent to the main frame go to the active document window's view first, then its
// document, the child frame, the main frame and the application. A frame that is not a document
// window lays its client window out with its control bars (a CDockSite) below its menu bar, and shows
// its messages in its status bar. Frames delete themselves when their windows are destroyed, so they
// are made with new.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bars/dockbar.h"
#include "platform/ui/window/wnd.h"

class CDocTemplate;
class CDocument;
class CMDIChildWnd;
class CView;
struct CCreateContext;

inline constexpr UINT WM_MDICREATE = 0x0220;
inline constexpr UINT WM_MDIDESTROY = 0x0221;
inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDIRESTORE = 0x0223;
inline constexpr UINT WM_MDINEXT = 0x0224;
inline constexpr UINT WM_MDIMAXIMIZE = 0x0225;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;

inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// The frame's title shows its active document's title too.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
// An extended style: the window stays above the windows without it (SetWindowPos with HWND_TOPMOST).
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// The window numbers of a frame's parts, as the class library numbers them.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
inline constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
inline constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;
inline constexpr UINT AFX_IDW_SIZE_BOX = 0xEA20;

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Makes the frame (a top-level window, or a document window of the MDI client for a child
    // frame) and, through OnCreateClient, its views from the context.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context);
    // The view of the context, as a child with the given number, attached to the context's document.
    CView* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST, CWnd* parent = nullptr);
    // OnInitialUpdate to every view of the frame, an active view when there is none, the title, and
    // the frame shown.
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    // Shows the frame and tells its active view.
    virtual void ActivateFrame(int cmdShow = SW_SHOW);

    CView* GetActiveView() const { return m_pViewActive; }
    // The views are told through OnActivateView; `notify` FALSE only records the view.
    virtual void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    // This frame, or for the main frame the active document window.
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // The frame's title from its document and window number (see m_nWindow).
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // The frame's own title, which the document title is put beside.
    void SetTitle(const char* title) { m_strTitle = title ? title : ""; }
    const std::string& GetTitle() const { return m_strTitle; }

    // Lays the pane (the window numbered AFX_IDW_PANE_FIRST, or the MDI client) over the client area
    // below the menu bar: around it the dock site's bars, or, in a frame without one, what
    // RepositionBars gives the bars.
    virtual void RecalcLayout(BOOL notify = TRUE);
    CWnd* GetPane() const { return m_pPane; }
    // The pane goes in the middle of the dock site, when the frame has one.
    void SetPane(CWnd* pane);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // The frame's control bars, through its dock site (see CDockSite); a document window has none,
    // and these do nothing there.
    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, const RECT* lpRect = nullptr);
    void FloatControlBar(CControlBar* pBar, POINT point, DWORD dwStyle = CBRS_ALIGN_TOP);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID) const;
    BOOL SaveBarState(const char* lpszProfileName) const;
    void LoadBarState(const char* lpszProfileName);
    // The bar that shows the frame's messages: its status bar (AFX_IDW_STATUS_BAR), the main frame's
    // for a document window; null when there is none.
    virtual CWnd* GetMessageBar() const;

    // Active view, frame, application (the application only for a frame that is not a document window).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The number of this frame among the frames of one document: 0 when it is the only one.
    int m_nWindow = 0;

protected:
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_SETMESSAGESTRING: the message (wParam a message-string number, or 0 and lParam the text) in
    // the message bar. The result is the number of the message shown before.
    virtual LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    // WM_IDLEUPDATECMDUI, while the program is idle: the prompt the frame tracks (the idle prompt,
    // once a command's prompt is over) and the bars' items through the update-UI handlers.
    virtual void OnIdleUpdateCmdUI(BOOL bDisableIfNoHndler);
    // In a frame without a dock site (a document window), control bars take their share of the
    // client rectangle here; the base gives them nothing.
    virtual void RepositionBars(RECT* client) {}
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    // A document window closes its document when it is the document's last frame, after asking to
    // save; the main frame closes every document first.
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    // Dropped files: the frame comes to the front and each file opens through the application's
    // OpenDocumentFile, in the order of the list.
    void OnDropFiles(HDROP drop) override;
    virtual bool IsDocumentWindow() const { return false; }

    CView* m_pViewActive = nullptr;  // a child of this frame
    CWnd* m_pPane = nullptr;         // the client-filling child
    CDocTemplate* m_pDocTemplate = nullptr;
    std::string m_strTitle;
    // The message the frame should show (at first the idle prompt) and the one it shows; idle time
    // makes them the same.
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;

private:
    friend class CView;
    CCreateContext* m_pCreatingContext = nullptr;  // during LoadFrame only
    std::unique_ptr<CDockSite> m_pDockSite;         // from OnCreate on; none in a document window
};

class CMDIFrameWnd : public CFrameWnd {
public:
    // The active document window; `maximized` receives whether it is maximised.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    void MDIPrev() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    CWnd* GetMDIClient() const { return CWnd::FromHandle(m_hWndMDIClient); }

    // While one lives, the document windows of the frame are not activated one by one as they open or
    // are asked to be (each activation tells two windows and moves the keyboard): the last window
    // asked for becomes the active one, once, when the outermost hold ends. Holds nest.
    class CActivationHold {
    public:
        explicit CActivationHold(CMDIFrameWnd* frame);
        ~CActivationHold();
        CActivationHold(const CActivationHold&) = delete;
        CActivationHold& operator=(const CActivationHold&) = delete;

    private:
        HWND m_hWndClient = nullptr;
    };

    CDocument* GetActiveDocument() override;
    CFrameWnd* GetActiveFrame() override;
    // The active document window's routing first, then the main frame's own.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The main frame's title: the active document's title and " - " before the frame's own title.
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // The menu bar shown while no document window is active (kept by the caller). When documents open
    // and close, the frame swaps between it and the active document's template menu.
    void SetDefaultMenu(CMenu* menu);

    // The window commands of a multiple-document frame: a new window on the active document, the
    // arrangements of the document windows, and the list of them at the foot of the Window menu (the
    // popup holding one of the arrangement commands), whose entries activate their window. Past nine
    // windows the list ends with an entry for all of them (OnMoreWindows).
    static constexpr UINT ID_WINDOW_NEW = 57648, ID_WINDOW_ARRANGE = 57649, ID_WINDOW_CASCADE = 57650,
                          ID_WINDOW_TILE_HORZ = 57651, ID_WINDOW_TILE_VERT = 57652;
    static constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
    static constexpr UINT kMaxListedChildren = 9;
    static constexpr UINT kMoreWindowsId = AFX_IDM_FIRST_MDICHILD + kMaxListedChildren;
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) override;
    // The document windows in the order they were opened.
    std::vector<CMDIChildWnd*> MDIChildren() const;

    HWND m_hWndMDIClient = nullptr;

protected:
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    void OnClose() override;
    // "その他のウィンドウ(&M)..." of the Window menu: the frame's list of every window. The base has none.
    virtual void OnMoreWindows() {}

private:
    friend class CMDIChildWnd;
    friend class MDIClientWnd;
    // The MDI client activated `child` (null: none is active any more).
    void ChildActivated(CMDIChildWnd* child);
    CMDIChildWnd* m_pActiveChild = nullptr;
    CMenu* m_pMenuDefault = nullptr;
};

class CMDIChildWnd : public CFrameWnd {
public:
    // A document window inside the main frame's MDI client.
    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();

    // The window text with its number: "name:2".
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void SetActiveView(CView* view, BOOL notify = TRUE) override;
    // Shows the document window in the MDI client and activates it.
    void ActivateFrame(int cmdShow = SW_SHOW) override;
    CWnd* GetMessageBar() const override;

protected:
    // Sent as WM_MDIACTIVATE by the MDI client to the child losing and the child gaining activation;
    // tells the active view.
    virtual void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    bool IsDocumentWindow() const override { return true; }

private:
    friend class MDIClientWnd;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    bool m_bActive = false;
};
