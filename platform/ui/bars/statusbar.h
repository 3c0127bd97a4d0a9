// The status bar: a row of panes, each named by an indicator number. Pane 0 (indicator 0, the
// separator) is the message pane that stretches over the room the others leave; it shows the texts of
// WM_SETTEXT, which is how the frame's message strings (WM_SETMESSAGESTRING) and the idle prompt reach
// it. The other panes are as wide as their indicator's text in the bar's font and are updated through
// the owner's update-UI handlers while the program is idle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/bars/dockbar.h"
#include "platform/ui/paint/dc.h"

inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_SETFONT = 0x0030;  // wParam: the CFont* to use (null: the default), lParam: redraw
inline constexpr UINT WM_GETFONT = 0x0031;  // result: the CFont* in use
// To a frame: show a message in its status bar. wParam: a message-string number (0 for none),
// lParam: the text (Shift-JIS) when wParam is 0.
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;

inline constexpr UINT ID_SEPARATOR = 0;
// The idle prompt and the help-mode prompt.
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
inline constexpr UINT AFX_IDS_HELPMODEMESSAGE = 0xE002;

// Pane styles.
inline constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_OWNERDRAW = 0x1000, SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;

// The texts that number a pane's width and a command's prompt ("prompt\ntooltip"), which the class
// library keeps as string resources: the program installs where they come from. Without a source, or
// for a number it does not know, the text is empty; the idle prompt defaults to "レディ".
using MessageStringSource = std::function<bool(UINT id, std::string& text)>;
void AfxSetMessageStringSource(MessageStringSource source);
// FALSE when no text is known for the number.
BOOL AfxLoadString(UINT id, std::string& text);
// The part of a command's text before "\n": what the status bar shows for it.
std::string AfxGetMessageString(UINT id);

class CStatusBar : public CControlBar {
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per number. A number whose width text is missing gives an empty pane and FALSE.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // The pane of the indicator; -1 when none has it.
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    // The pane's rectangle in the bar's client area; empty for a pane that does not exist.
    void GetItemRect(int nIndex, RECT* lpRect) const;

    BOOL SetPaneText(int nIndex, const char* lpszNewText, BOOL bUpdate = TRUE);
    std::string GetPaneText(int nIndex) const;
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    CFont* GetFont() const;

    SIZE CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Draws the panes and their texts: the base of a derived bar's own painting.
    virtual void DoPaint(CDC* pDC);

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int cxWidth = 0;  // the text's room, without the borders
        std::string text;
    };
    int TextWidth(const std::string& text) const;
    int TextHeight() const;
    void InvalidatePane(int nIndex);

    std::vector<Pane> m_panes;
    mutable CFont m_defaultFont;  // made on first use
    CFont* m_pFont = nullptr;  // set through WM_SETFONT; not owned
};

// What the frame's base does with WM_SETMESSAGESTRING: the text of the number (or the text given)
// goes to the bar as WM_SETTEXT. The bar's answer.
LRESULT AfxShowMessageString(CWnd* pMessageBar, WPARAM wParam, LPARAM lParam);
