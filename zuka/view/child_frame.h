// The document window and its splitter. A CChildFrame's client area is a CChildSplitterWnd of at most
// two panes stacked as rows, each a CZukaView of the same document; the splitter owns the window's
// layout table, so both panes share one set of wrapped rows, and remembers which pane is the main one.
// The frame composes the window title and keeps the outline pane's list of documents in step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/splitter.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/layout/layout.h"

class CZukaDoc;
class CZukaView;

// The splitter's styles: a vertical bar, and the horizontal one with the option for it.
inline constexpr DWORD kSplitterStyle = 0x50200001;
inline constexpr DWORD kSplitterStyleHScroll = 0x50300001;
inline constexpr DWORD kChildFrameStyle = 0x50cf0000;
inline constexpr DWORD kAppOptionHScrollBar = 0x100000;   // appOptions: document windows scroll sideways
inline constexpr DWORD kAppOptionPathInTitle = 0x4;
inline constexpr DWORD kAppOptionCodeInTitle = 0x10;

class CChildSplitterWnd : public CSplitterWnd {
public:
    // The main pane: m_pMainPane when set, else pane (0, 0).
    CZukaView* GetMainPane() const;
    BOOL SplitRow(int cyBefore) override;
    CView* CreatePane(int row) override;

    CZukaView* m_pMainPane = nullptr;
    CLayoutList m_layout;

protected:
    void StopTracking(BOOL accept) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
};

class CChildFrame : public CMDIChildWnd {
public:
    CChildFrame();
    ~CChildFrame() override;

    BOOL DestroyWindow() override;
    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // The title the frame would show for its document (without the main frame's part).
    std::string ComposeTitle() const;

    CZukaDoc* GetZukaDocument() const;

    CChildSplitterWnd m_wndSplitter;
    std::uint32_t m_outlineChangeCount = 0xFFFFFFFF;
    // The outline settings of the type that the last analysis followed (see OutlineRulesOf).
    std::string m_outlineRules;
    // When the window was made or last activated, in the order of all document windows: the larger,
    // the nearer the top of the window order.
    std::uint64_t m_activationOrder = 0;

    // The rectangle for the next child frame, set by the ex commands while they open a window at a
    // given place; null otherwise.
    static const RECT*& NextFrameRect();

    void OnCloseOutline();
    void OnUpdateCloseOutline(CCmdUI* cmdUI);

protected:
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnClose() override;
    BOOL OnNcActivate(BOOL active) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) override;
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;
    DECLARE_MESSAGE_MAP()

private:
    CDocTemplate* m_pTemplate = nullptr;
};
