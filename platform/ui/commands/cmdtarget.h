// Command targets: objects that take command numbers (from menus, accelerators, toolbar buttons and
// WM_COMMAND) through a per-class static table of {command number or range, handler, update-UI
// handler}. A class's table names its base's, so a command not in it is looked up in the base's.
// Routing between objects (view -> document -> child frame -> main frame -> application) is done by
// overriding OnCmdMsg and passing the call on; the update-UI handlers decide through CCmdUI whether a
// menu item, button or accelerator is enabled, checked or relabelled, and a disabled command is not run.
//
//   class CMyView : public CWnd {
//       void OnFileSave();                      // ON_COMMAND: void (), void (UINT id) or BOOL (UINT id)
//       void OnUpdateFileSave(CCmdUI* pCmdUI);  // ON_UPDATE_COMMAND_UI
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyView, CWnd)
//       ON_COMMAND(57603, &CMyView::OnFileSave)
//       ON_UPDATE_COMMAND_UI(57603, &CMyView::OnUpdateFileSave)
//       ON_COMMAND_RANGE(33000, 33009, &CMyView::OnUserMenu)
//   END_MESSAGE_MAP()
//
// A handler returning BOOL (the "_EX" form of the class library) that returns FALSE lets routing go on
// to the next target, as if this one had none. DECLARE_MESSAGE_MAP leaves the class's members that
// follow it protected.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/base/types.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// The nCode of OnCmdMsg: running a command, or asking its update-UI handler (pExtra is the CCmdUI*).
// Positive codes are control notifications carried in the high word of WM_COMMAND's wParam.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// Filled by OnCmdMsg instead of calling the handler: asks only whether some target has one.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

namespace ui_cmd {

// One row of a command table. Rows for running and for updating are separate rows, as the class
// library writes them; a row serves every command number from first to last.
struct CmdEntry {
    UINT first;
    UINT last;
    int code;  // CN_COMMAND, CN_UPDATE_COMMAND_UI or a control notification code
    // For CN_COMMAND and notifications: FALSE when the handler declined and routing goes on.
    BOOL (*command)(CCmdTarget* target, UINT id);
    void (*update)(CCmdTarget* target, CCmdUI* cmdUI);
};

struct CmdMap {
    const CmdMap* (*base)();  // null for the root
    const CmdEntry* entries;
    std::size_t count;
};

template <class F>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
};

template <auto F>
BOOL CommandThunk(CCmdTarget* target, UINT id) {
    using C = typename MemberOf<decltype(F)>::Class;
    C* obj = static_cast<C*>(target);
    if constexpr (std::is_invocable_v<decltype(F), C*, UINT>) {
        if constexpr (std::is_same_v<std::invoke_result_t<decltype(F), C*, UINT>, void>) {
            (obj->*F)(id);
            return TRUE;
        } else {
            return (obj->*F)(id) ? TRUE : FALSE;
        }
    } else {
        (obj->*F)();
        return TRUE;
    }
}

template <auto F>
void UpdateThunk(CCmdTarget* target, CCmdUI* cmdUI) {
    using C = typename MemberOf<decltype(F)>::Class;
    (static_cast<C*>(target)->*F)(cmdUI);
}

template <auto F>
constexpr CmdEntry Command(UINT first, UINT last, int code = CN_COMMAND) {
    return CmdEntry{first, last, code, &CommandThunk<F>, nullptr};
}
template <auto F>
constexpr CmdEntry Update(UINT first, UINT last) {
    return CmdEntry{first, last, CN_UPDATE_COMMAND_UI, nullptr, &UpdateThunk<F>};
}

}  // namespace ui_cmd

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Looks the command up in this object's table and its bases': runs the handler (CN_COMMAND or a
    // notification) or the update-UI handler (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI*). With
    // handlerInfo, only says whether there is a handler and which object has it. TRUE when handled.
    // Routing targets override this and pass the call on to the next object in line.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The wait cursor of the user-interface thread (input.cpp), counted: it shows over every window
    // from the first Begin until the End that matches the last one; an End without a Begin does
    // nothing. Restore shows it again after something changed the pointer meanwhile.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    virtual const ui_cmd::CmdMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const ui_cmd::CmdMap* GetThisMessageMap();
};

// Shows the wait cursor while it lives, for work that keeps the user-interface thread busy. Wait
// cursors nest: the pointer comes back when the last one goes.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

// What one menu item, toolbar button or status-bar pane looks like to an update-UI handler. The
// handler calls Enable, SetCheck, SetRadio or SetText; nothing called leaves the item as it is. A
// handler that calls ContinueRouting lets the next target in line decide too.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate (shown as checked in menus).
    virtual void SetCheck(int nCheck = 1);
    // A round mark instead of a tick; FALSE clears the mark.
    virtual void SetRadio(BOOL bOn = TRUE);
    // The item's new text (Shift-JIS, "&" before the access key, "\t" before a key text).
    virtual void SetText(const char* lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks the target's update-UI handler about the item. Without one, the item is disabled when
    // bDisableIfNoHndler is set and the target has no command handler either. TRUE when a handler
    // decided (and did not ask routing to continue).
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;     // the item's position in m_pMenu
    UINT m_nIndexMax = 0;  // the number of items in m_pMenu; a handler that inserts items raises it

    // The menu the item belongs to (null for others); m_pSubMenu is the popup the item opens, when
    // the item is a popup (its first command then stands for it).
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CMenu* m_pParentMenu = nullptr;
    // The toolbar, status bar or other control the item belongs to (null for a menu). Bars derive
    // from CCmdUI and override Enable and the rest for their buttons and panes.
    CWnd* m_pOther = nullptr;

    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};

// The CCmdUI of a check made before a command runs: records what the update-UI handler said without
// changing any item.
class CTestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    void SetRadio(BOOL bOn = TRUE) override { m_nCheck = bOn ? 1 : 0; }
    void SetText(const char* lpszText) override { m_strText = lpszText ? lpszText : ""; }

    BOOL m_bEnabled = TRUE;
    int m_nCheck = -1;  // -1: not set
    std::string m_strText;
};

// In the class declaration.
#define DECLARE_MESSAGE_MAP()                                                \
protected:                                                                   \
    const ::ui_cmd::CmdMap* GetMessageMap() const override {                 \
        return GetThisMessageMap();                                          \
    }                                                                        \
    static const ::ui_cmd::CmdMap* GetThisMessageMap();

// In the source file, at namespace scope.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                               \
    const ::ui_cmd::CmdMap* theClass::GetThisMessageMap() {                  \
        using ThisClass = theClass;                                          \
        using TheBaseClass = baseClass;                                      \
        static constexpr ::ui_cmd::CmdEntry kEntries[] = {
#define ON_COMMAND(id, memberFn) ::ui_cmd::Command<memberFn>((id), (id)),
#define ON_COMMAND_EX(id, memberFn) ::ui_cmd::Command<memberFn>((id), (id)),
#define ON_COMMAND_RANGE(first, last, memberFn) ::ui_cmd::Command<memberFn>((first), (last)),
#define ON_UPDATE_COMMAND_UI(id, memberFn) ::ui_cmd::Update<memberFn>((id), (id)),
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, memberFn) ::ui_cmd::Update<memberFn>((first), (last)),
// A control's notification (the high word of WM_COMMAND's wParam) from the control numbered id.
#define ON_CONTROL(code, id, memberFn) ::ui_cmd::Command<memberFn>((id), (id), (code)),
#define END_MESSAGE_MAP()                                                    \
    ::ui_cmd::CmdEntry{0, 0, 0, nullptr, nullptr}                            \
    }                                                                        \
    ;                                                                        \
    static constexpr ::ui_cmd::CmdMap kMap{&TheBaseClass::GetThisMessageMap, kEntries, \
                                           sizeof(kEntries) / sizeof(kEntries[0]) - 1}; \
    (void)sizeof(ThisClass*);                                                \
    return &kMap;                                                            \
    }
