// Command tables of the view's commands whose handlers live above the view (vi, search): the view
// offers a command its own map has no row for to the application, which tries these tables in turn.
// Each table is a command target bound, for the one call, to the view the command acts on.
#pragma once

#include "platform/ui/commands/cmdtarget.h"

class CZukaView;

class CViewCommandTarget : public CCmdTarget {
public:
    // Runs the command (or its update-UI handler) for the view; FALSE when the table has no row.
    BOOL RouteFor(CZukaView* view, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
        CZukaView* outer = m_view;
        m_view = view;
        BOOL handled = OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        m_view = outer;
        return handled;
    }

protected:
    CZukaView* m_view = nullptr;
};

// The tables of vi and search, in the order they are asked (the application's own comes after them).
CViewCommandTarget& ViViewCommands();      // zuka/vi/vi_commands.cpp
CViewCommandTarget& SearchViewCommands();  // zuka/search/search_commands.cpp
