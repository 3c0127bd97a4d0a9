// Toolbars: a row of buttons that are command numbers, with images cut from one bitmap strip, and
// separators. A click runs the button's command (WM_COMMAND to the owner frame); the owner's update-UI
// handlers enable and check the buttons while the program is idle. With CCS_ADJUSTABLE the user may
// move a button by dragging it with Shift held, or remove it by dragging it off the bar; the owner is
// asked first (TBN_QUERYDELETE, TBN_QUERYINSERT) and told after (TBN_TOOLBARCHANGE). There is no
// customise dialog: TB_CUSTOMIZE does nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/bars/dockbar.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

// Image lists: images of one size cut from bitmap strips, a mask colour drawn as transparent.
inline constexpr UINT ILC_MASK = 0x0001, ILC_COLOR24 = 0x0018;
inline constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // The strip's images, left to right, each cx wide; pixels of the mask colour become transparent.
    // The index of the first image added; -1 when the list or the bitmap is not usable.
    int Add(CBitmap* pbmStrip, COLORREF crMask);
    int GetImageCount() const;
    SIZE GetImageSize() const { return SIZE{m_cx, m_cy}; }
    // Draws the image with its top-left corner at the point. ILD_ style; `disabled` greys it.
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle, bool disabled = false) const;
    BOOL DeleteImageList();

    struct Images;

private:
    std::unique_ptr<Images> m_images;
    int m_cx = 0, m_cy = 0;
};

// Buttons.
inline constexpr BYTE TBSTATE_CHECKED = 0x01, TBSTATE_PRESSED = 0x02, TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08, TBSTATE_INDETERMINATE = 0x10;
inline constexpr BYTE TBSTYLE_BUTTON = 0x00, TBSTYLE_SEP = 0x01, TBSTYLE_CHECK = 0x02;
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100, TBSTYLE_FLAT = 0x0800, CCS_ADJUSTABLE = 0x0020;
// GetButtonStyle's form: the button style in the low word, the state in the high word with the
// enabled bit turned into a disabled bit.
inline constexpr UINT TBBS_BUTTON = TBSTYLE_BUTTON, TBBS_SEPARATOR = TBSTYLE_SEP, TBBS_CHECKBOX = TBSTYLE_CHECK;
inline constexpr UINT TBBS_CHECKED = TBSTATE_CHECKED << 16, TBBS_PRESSED = TBSTATE_PRESSED << 16;
inline constexpr UINT TBBS_DISABLED = TBSTATE_ENABLED << 16, TBBS_INDETERMINATE = TBSTATE_INDETERMINATE << 16;

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};

// Toolbar messages (wParam, lParam as the common control takes them).
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;   // id, enable
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;    // id, check
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_ADDBUTTONS = WM_USER + 20;    // count, TBBUTTON*
inline constexpr UINT TB_INSERTBUTTON = WM_USER + 21;  // index, TBBUTTON*
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;  // index
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;     // index, TBBUTTON*
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_CUSTOMIZE = WM_USER + 27;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;   // index, RECT*
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_SETIMAGELIST = WM_USER + 48;  // 0, CImageList*; result: the previous list

// Notifications to the owner (WM_NOTIFY, lParam an NMTOOLBAR).
inline constexpr UINT TBN_BEGINDRAG = static_cast<UINT>(-701);
inline constexpr UINT TBN_ENDDRAG = static_cast<UINT>(-702);
inline constexpr UINT TBN_QUERYINSERT = static_cast<UINT>(-706);
inline constexpr UINT TBN_QUERYDELETE = static_cast<UINT>(-707);
inline constexpr UINT TBN_TOOLBARCHANGE = static_cast<UINT>(-708);

struct NMTOOLBAR {
    NMHDR hdr;
    int iItem;
    TBBUTTON tbButton;
    int cchText;
    char* pszText;
    RECT rcButton;
};

class CToolBar : public CControlBar {
public:
    CToolBar();
    ~CToolBar() override;

    // `dwStyle`: window styles and bar styles (CBRS_*); `dwCtrlStyle`: the control's own styles
    // (TBSTYLE_FLAT, CCS_ADJUSTABLE).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR,
                DWORD dwCtrlStyle = TBSTYLE_FLAT);
    DWORD GetCtrlStyle() const { return m_dwCtrlStyle; }
    void SetCtrlStyle(DWORD dwStyle) { m_dwCtrlStyle = dwStyle; }

    // The button size (image size plus 7 × 7 at least) and the image size of the strip.
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    // The images of the buttons: the strip cut at the image size; RGB(192, 192, 192) is transparent.
    BOOL SetBitmap(CBitmap* pStrip);
    // One button per number, images counted in order past the separators (ID_SEPARATOR = 0).
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    CImageList* GetImageList() { return &m_images; }

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, RECT* lpRect) const;
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    // The tooltip of the button: the command's text after "\n"; empty for a separator.
    std::string GetButtonTip(int nIndex) const;
    // The button under the client point; -1 for none (or a separator).
    int HitTest(POINT pt) const;

    SIZE CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    SIZE CalcDynamicLayout(int nLength, DWORD dwMode) override;
    void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnCaptureChanged(CWnd* pWnd) override;
    void OnBarPlaced() override;

private:
    void Changed(bool relayout);
    LRESULT Notify(UINT code, int item);
    void Paint();
    bool Vertical() const;
    void ShowPrompt(int index);
    int InsertIndexAt(POINT pt) const;

    std::vector<TBBUTTON> m_buttons;
    CImageList m_images;
    CImageList* m_pImages = &m_images;  // TB_SETIMAGELIST may name another; not owned then
    SIZE m_sizeButton{23, 22};
    SIZE m_sizeImage{16, 15};
    DWORD m_dwCtrlStyle = TBSTYLE_FLAT;
    int m_pressed = -1;    // the button held down by a click
    int m_dragging = -1;   // the button being moved by a Shift drag
    int m_prompted = -2;   // the button whose prompt the status bar shows (-1: the idle prompt)
    class TipFilter;
    std::unique_ptr<TipFilter> m_tipFilter;
};
