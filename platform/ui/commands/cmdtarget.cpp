// Command targets (cmdtarget.h): the look-up of a command in a class's table and its bases', the
// update-UI object that enables, checks and names an item, and a window's WM_COMMAND and menu-popup
// updates through them.
#include "platform/ui/commands/cmdtarget.h"

#include "platform/ui/commands/menu.h"
#include "platform/ui/window/wnd.h"

namespace {

// Commands of the window system's own menu (0xF000 and above) are never disabled for want of a handler.
constexpr UINT kFirstSystemCommand = 0xF000;

}  // namespace

const ui_cmd::CmdMap* CCmdTarget::GetThisMessageMap() {
    static constexpr ui_cmd::CmdMap kMap{nullptr, nullptr, 0};
    return &kMap;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    for (const ui_cmd::CmdMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (std::size_t i = 0; i < map->count; ++i) {
            const ui_cmd::CmdEntry& entry = map->entries[i];
            if (entry.code != nCode || nID < entry.first || nID > entry.last) continue;
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* cmdUI = static_cast<CCmdUI*>(pExtra);
                if (!cmdUI) return FALSE;
                cmdUI->m_bContinueRouting = FALSE;
                entry.update(this, cmdUI);
                return cmdUI->m_bContinueRouting ? FALSE : TRUE;
            }
            return entry.command(this, nID);
        }
    }
    return FALSE;
}

void CCmdUI::Enable(BOOL bOn) {
    if (m_pMenu) {
        if (m_pSubMenu) return;  // a popup's state follows its items, not its first command
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (!m_pMenu || m_pSubMenu) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetRadio(BOOL bOn) {
    if (!m_pMenu || m_pSubMenu) return;
    if (bOn) {
        m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
    } else {
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    }
}

void CCmdUI::SetText(const char* lpszText) {
    if (!m_pMenu || m_pSubMenu || !lpszText) return;
    // The item keeps its state, its picture and its command; only the text changes.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                                                         MFT_RADIOCHECK | MF_MENUBARBREAK |
                                                                         MF_MENUBREAK);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (!pTarget || m_nID == 0) return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nID = LOWORD(static_cast<DWORD_PTR>(wParam));
    int nCode = HIWORD(static_cast<DWORD_PTR>(wParam));
    if (lParam == 0) {
        // A menu item (code 0) or an accelerator (code 1): the command may have been disabled since
        // the menu was drawn or the key pressed, so its update-UI handlers are asked first.
        if (nID == 0) return FALSE;
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) return TRUE;
        nCode = CN_COMMAND;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

void CWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    (void)nIndex;
    if (bSysMenu || !pPopupMenu) return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = static_cast<UINT>(pPopupMenu->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0) continue;  // a separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup stands for its first command: its handler may fill or disable the popup.
            state.m_pSubMenu = pPopupMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu) continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            state.DoUpdate(this, state.m_nID < kFirstSystemCommand);
        }
        // A handler may have removed or added items: go on after the ones it put in this place.
        const UINT count = static_cast<UINT>(pPopupMenu->GetMenuItemCount());
        if (count < state.m_nIndexMax) {
            const UINT removed = state.m_nIndexMax - count;
            state.m_nIndex = state.m_nIndex >= removed ? state.m_nIndex - removed : 0;
            while (state.m_nIndex < count &&
                   pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID) {
                ++state.m_nIndex;
            }
        }
        state.m_nIndexMax = count;
    }
}

bool CWnd::OnCommandMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(wParam, lParam);
        *result = 0;
        return true;
    case WM_INITMENU:
        OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
        *result = 0;
        return true;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<DWORD_PTR>(lParam)),
                        HIWORD(static_cast<DWORD_PTR>(lParam)));
        *result = 0;
        return true;
    default: return false;
    }
}
