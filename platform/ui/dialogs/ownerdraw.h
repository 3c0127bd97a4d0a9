// Lists and combo boxes whose items their owner paints, as the window system's owner-drawn styles give.
#pragma once

#include "platform/base/types.h"

class CDlgCtrl;

// From now on each item of the dialog's list or drop-down list box (and the chosen one in the closed
// box) is painted by WM_DRAWITEM (ODT_LISTBOX or ODT_COMBOBOX, itemID its index, rcItem from 0, 0), which
// reaches the DrawItem of an object that took the control over, else the dialog's OnDrawItem. Items are at
// least itemHeight pixels high. False for a control of another kind.
BOOL SetOwnerDrawItems(CDlgCtrl* control, int itemHeight);

inline constexpr UINT ODT_LISTBOX = 2, ODT_COMBOBOX = 3;
