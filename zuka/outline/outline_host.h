// The main frame's host of the outline pane: the pane, made when the frame is created and docked at
// its left, and the icons of its caption buttons. The main frame derives from it beside its frame
// window class; the outline reaches it through the main window.
#pragma once

#include <memory>

#include "platform/base/types.h"

class CImageList;
class CMDIFrameWnd;
class COutlineBar;

class COutlineFrameHost {
public:
    COutlineFrameHost();
    virtual ~COutlineFrameHost();

    std::unique_ptr<COutlineBar> m_wndOutlineBar;
    std::unique_ptr<CImageList> m_outlineImages;
    // Makes the pane: FALSE when it cannot be made, which fails the frame's creation.
    BOOL CreateOutlineBar();
    void ShowOutlineBar();
    // Gives the keyboard focus back to the active view first when the pane has it.
    void HideOutlineBar();
    BOOL IsOutlineBarVisible() const;
    // 20 pixels a count, wider or narrower.
    void ResizeOutlineBar(bool widen, int count);
    // The next (or previous) document in the order of the pane's document nodes, wrapping round.
    void CycleDocuments(bool next);

private:
    // The frame window this host is part of.
    CMDIFrameWnd& HostFrame();
};

// The host of the application's main window; null when there is no main window or it hosts no pane.
COutlineFrameHost* MainOutlineHost();
