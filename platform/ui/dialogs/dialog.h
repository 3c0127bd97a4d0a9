// Dialogs built from templates and driven through control numbers. A template is a table of controls
// in the order they appear; the dialog builds Qt widgets from it with an automatic layout (one row per
// control, consecutive push buttons share a row, a spin sits beside its buddy, controls of a group box
// inside that box; content too tall for the screen may be set denser and in columns, see
// FlowIntoColumns). Each control is a child window with its own handle, so GetDlgItem gives a CWnd the
// caller may enable, hide or focus, and the control classes below give the typed operations.
// Notifications reach the dialog as WM_COMMAND and WM_NOTIFY. Text crossing these calls is Shift-JIS.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/window/wnd.h"

class CDC;
class CFont;
struct HDC__;
class QBoxLayout;
class QSize;
class QWidget;
namespace ui_internal {
struct DialogControl;
}

// ---- Templates ---------------------------------------------------------------------------------------
enum class CtlKind {
    Static,     // a label
    Edit,       // CTL_MULTILINE, CTL_READONLY, CTL_NUMBER
    Button,     // a push button; CTL_DEFAULT makes it the one Enter presses
    Check,      // a check box
    Radio,      // a radio button; CTL_GROUP starts a new group
    GroupBox,   // a box; controls whose `group` is its number sit inside it
    Combo,      // CTL_DROPDOWN (editable) or CTL_DROPDOWNLIST
    List,       // CTL_MULTISEL for several selected items
    Tree,       // a tree control
    Report,     // a list control in report view
    Spin,       // an up-down control; CTL_AUTOBUDDY pairs it with the control before it
    Slider,     // a track bar
    OwnerDraw,  // a push button the dialog paints on WM_DRAWITEM
};

inline constexpr DWORD CTL_MULTILINE = 0x0001;
inline constexpr DWORD CTL_READONLY = 0x0002;
inline constexpr DWORD CTL_NUMBER = 0x0004;
inline constexpr DWORD CTL_DEFAULT = 0x0008;
inline constexpr DWORD CTL_GROUP = 0x0010;
inline constexpr DWORD CTL_DROPDOWN = 0x0020;
inline constexpr DWORD CTL_DROPDOWNLIST = 0x0040;
inline constexpr DWORD CTL_MULTISEL = 0x0080;
inline constexpr DWORD CTL_AUTOBUDDY = 0x0100;
inline constexpr DWORD CTL_DISABLED = 0x0200;
inline constexpr DWORD CTL_HIDDEN = 0x0400;
// Laid out right of the control before it, on that control's row (of the dialog or of its group box),
// where the automatic layout would start a new row: a row of choices that belong together.
inline constexpr DWORD CTL_SAMEROW = 0x0800;
// Not the window system's: the text is a file name (a folder, masks), read with each character that
// does not cross Shift-JIS both ways in the escaped form of names (platform/base/osboundary.h).
inline constexpr DWORD CTL_NAME = 0x1000;

struct DlgControl {
    int id;             // the control number (-1 or 0 for a label nobody addresses)
    CtlKind kind;
    const char* label;  // Shift-JIS; may be null
    int group;          // the number of the group box it sits in; 0 for none
    DWORD options;
    // A width and a height of its own in dialog units (as the template's), for a place-holder that the
    // dialog fills with a window of its own once it is made, or a list that should show so many rows:
    // a dialog measured from its template then knows that room. 0 leaves it to the control's kind.
    int cx = 0;
    int cy = 0;
};

struct DlgTemplate {
    UINT id;
    const char* caption;  // Shift-JIS
    std::span<const DlgControl> controls;
    // The size of the dialog (of a property page: of the page) in dialog units of the dialog's font, a
    // quarter of its average character width across and an eighth of its height down. 0 leaves the size
    // to the layout; with a size the controls are laid out inside it and what does not fit scrolls.
    int cx = 0;
    int cy = 0;
};

// Templates by number, for dialog classes that name theirs as the class library's do. Registering a
// number again replaces the table; the table itself must outlive every dialog built from it.
void RegisterDialogTemplate(const DlgTemplate& tmpl);
const DlgTemplate* FindDialogTemplate(UINT id);

// ---- Messages and notifications ----------------------------------------------------------------------
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr int IDHELP = 9;

inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-451);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};

struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFE));

struct NMTREEVIEW {
    NMHDR hdr;
    HTREEITEM itemOld;
    HTREEITEM itemNew;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
};
inline constexpr UINT LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002;
inline constexpr int LVNI_ALL = 0x0000, LVNI_SELECTED = 0x0002;
inline constexpr UINT TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003;

inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
inline constexpr UINT ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010;
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC__* hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

inline constexpr int CB_ERR = -1, LB_ERR = -1;
inline constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1;

// ---- Controls ----------------------------------------------------------------------------------------
// The window of one control of a dialog. The typed classes below add the operations of their kind;
// a call on a control of another kind does nothing and returns the kind's failure value.
class CDlgCtrl : public CWnd {
public:
    CDlgCtrl() = default;
    explicit CDlgCtrl(ui_internal::DialogControl* control) : m_control(control) {}
    ~CDlgCtrl() override;
    // Takes over the control of that number in the dialog (the class library's subclassing): GetDlgItem
    // then returns this object, and an owner-drawn button's WM_DRAWITEM reaches DrawItem. The object
    // acts on the dialog's control window and must not outlive the dialog's window.
    BOOL SubclassDlgItem(UINT id, CWnd* dialog);
    // The control's own painting when it is owner-drawn.
    virtual void DrawItem(DRAWITEMSTRUCT* dis) {}
    int GetDlgCtrlID() const;
    CtlKind GetKind() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // On the control's window, also from an object that took it over with SubclassDlgItem.
    BOOL ShowWindow(int command);
    CWnd* SetFocus();
    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // The Qt widget inside the control window that takes input (for tests that click it).
    QWidget* GetInputWidget() const;
    // The control's text in the font (its face name mapped to an installed font as drawing maps it);
    // null gives the dialog's font back. The font need not outlive the call.
    void SetFont(CFont* font, BOOL redraw = TRUE);

    ui_internal::DialogControl* m_control = nullptr;  // owned by the dialog

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CStatic : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
};

class CEdit : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    void LimitText(int chars);
    void SetSel(int start, int end);
    // The selection (or, without one, the caret) replaced by the text, as EM_REPLACESEL does; control
    // characters (a line feed, an escape) are kept.
    void ReplaceSel(const char* text);
};

class CButton : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    int GetCheck() const;
    void SetCheck(int check);
};

class CComboBox : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, std::string& text) const;
    int FindStringExact(int start, const char* text) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
};

class CListBox : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, std::string& text) const;
    int FindStringExact(int start, const char* text) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // Multi-selection lists.
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);  // index -1: every item
    int GetSelCount() const;
    int GetSelItems(int max, int* items) const;
};

class CTreeCtrl : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    std::string GetItemText(HTREEITEM item) const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL IsExpanded(HTREEITEM item) const;
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
};

class CListCtrl : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    int InsertColumn(int col, const char* heading, int format = 0, int width = -1);
    int InsertItem(int item, const char* text);
    BOOL SetItemText(int item, int subItem, const char* text);
    std::string GetItemText(int item, int subItem) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // The next item after `start` (-1: from the first) with the state asked for.
    int GetNextItem(int start, int flags) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemData(int item, DWORD_PTR data);
};

class CSpinButtonCtrl : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
};

class CSliderCtrl : public CDlgCtrl {
public:
    using CDlgCtrl::CDlgCtrl;
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
};

// ---- The dialog --------------------------------------------------------------------------------------
class CDataExchange;

class CDialog : public CWnd {
public:
    // The template by number (RegisterDialogTemplate) or given directly; it must outlive the dialog.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const DlgTemplate& tmpl, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog in a nested loop that keeps serving the thread's queue (posts, and sends from
    // workers and other instances) until EndDialog; its result, or -1 when it could not be made.
    virtual INT_PTR DoModal();
    // A modeless dialog, shown.
    BOOL Create(CWnd* parent = nullptr);
    void EndDialog(INT_PTR result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Save TRUE: controls to members, validating; FALSE: members to controls. FALSE when a check failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx) {}

    // Controls by number; null for a number the template does not have.
    CDlgCtrl* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* text);
    UINT GetDlgItemText(int id, std::string& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    int GetCheckedRadioButton(int first, int last) const;
    void GotoDlgCtrl(CWnd* ctrl);
    // The number of the control that has the focus; 0 for none.
    int GetFocusedControlId() const;
    // Enter presses the focused push button or else the default one (IDOK), Escape presses IDCANCEL; a
    // multi-line edit that may be changed keeps Enter. Alt and a letter is the mnemonic of the control
    // whose label underlines that letter (see GoToMnemonic), and never typed. Keys typed into a control
    // come here as the queued WM_KEYDOWN and WM_CHAR (WM_SYSCHAR with Alt) messages addressed to the
    // control, before the control has them; TRUE eats the key.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    const DlgTemplate* GetTemplate() const { return m_template; }
    // Dialog units to pixels in the dialog's font, as the template's size is converted.
    void MapDialogRect(RECT* rect) const;
    CWnd* m_pParentWnd = nullptr;  // not owned

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_COMMAND: TRUE when handled. The base maps IDOK and IDCANCEL to OnOK and OnCancel.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: TRUE when handled, with the result in *result.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override { return FALSE; }
    // WM_DRAWITEM for an owner-drawn button.
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* dis) {}
    void OnClose() override;
    // Builds the widgets of the dialog's content; a property sheet builds its own.
    virtual BOOL BuildContent();
    // The template's controls in rows of the layout given.
    BOOL BuildControls(QBoxLayout* layout);
    // Makes the window, its content and sends WM_INITDIALOG; a child dialog (a page) sits in `parent`.
    BOOL CreateWindowOnly(CWnd* parent, bool asChild);
    // A top-level dialog sized to its content but no larger than its owner's screen leaves room for,
    // centred on the owner and moved to lie inside the screen's available area; when the content does
    // not fit, it scrolls while the row of OK and Cancel stays in view.
    void FitToScreen();
    // The content above the OK/Cancel row put into a scroll area; false when the dialog has no such
    // layout.
    bool MakeScrollable();
    // Where the rows of one layout, the dialog's (box 0) or a group box's, start each column (the
    // first at 0).
    struct Columns {
        int box;
        std::vector<int> firsts;
    };
    // The rows above the OK/Cancel row set side by side in as few columns as keep each no taller than
    // `height`, each column's rows from its top, split where the tallest column is lowest: content too
    // tall for the screen stays in view whole. A group box taller than that sets its own rows in
    // columns first. Gives what it did, in the order it did it; nothing when the rows already fit or
    // the dialog has no such layout.
    std::vector<Columns> FlowIntoColumns(int height);
    // The same columns for a dialog of the same template, as FlowIntoColumns gave them.
    void SetInColumns(const std::vector<Columns>& columns);
    // The number of items of the top layout above the row of OK and Cancel (all of them without one).
    int RowsAboveButtons() const;
    // The room the owner's screen leaves a top-level dialog: its available area less the frame the
    // window manager adds.
    QSize ScreenRoom() const;
    // The size the content would like; a property sheet also wants its row of tabs whole.
    virtual QSize PreferredSize() const;
    // A dialog shown inside this one whose controls' mnemonics count as this one's: a sheet's page.
    virtual CDialog* InnerDialog() const { return nullptr; }
    // The mnemonic character, as the dialog manager takes it: from the control after the focused one
    // round to it, the first shown and enabled control whose label underlines it (the '&' before it);
    // a push button is pressed, a check box or a radio button focused and clicked, a label's or a group
    // box's mnemonic moves the focus to the next control that takes it, and any other control gets the
    // focus. FALSE when no control has it.
    bool GoToMnemonic(BYTE character);
    // The size hints of the content as its layouts stand now, controls and pages put in since the last
    // layout pass included, rather than after the posted layout requests are served.
    void RefreshLayout();
    // The template's size in pixels; invalid when the template gives none.
    QSize TemplateSize() const;

    const DlgTemplate* m_template = nullptr;
    bool m_modal = false;
    bool m_child = false;
    // Rows built denser, for content that would be too tall: a label and the one-line field after it
    // (an edit, a drop-down box, a slider, an owner-drawn button) share a row, and so do a check box or
    // radio button whose label ends in a colon and the edit or drop-down box after it; a list or a tree
    // keeps its label above it. Set before the window is made.
    bool m_denseRows = false;

private:
    friend class CPropertySheet;
    friend struct ui_internal::DialogControl;
    std::vector<std::unique_ptr<ui_internal::DialogControl>> m_controls;
    INT_PTR m_result = 0;
    bool m_ended = false;
    void* m_loop = nullptr;  // the QEventLoop of DoModal while it runs
    QWidget* m_scroll = nullptr;  // the scroll area of the content, once it needed one
};
