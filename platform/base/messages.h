// The system's own window messages, from WM_APP upward, shared by the editor, the script library and
// other running instances. One row per message: its number, its name and what its parameters carry.
// A message whose parameters are both plain values may cross to another instance; one that passes a
// pointer never does, since the pointer means nothing in another process.
#pragma once

#include "platform/base/types.h"

// What a message parameter carries.
enum class MsgParam : BYTE {
    Zero,     // always 0
    Value,    // a number, a count, a mapping number (-1 included) or a window handle's value
    Pointer,  // an address in the sender's process
};

struct UserMessageDef {
    UINT number;
    const char* name;
    MsgParam wParam;
    MsgParam lParam;
};

inline constexpr UINT UM_RELOADAPPSETTINGS = 0x8001;      // frame, posted by other instances
inline constexpr UINT UM_RELOADTYPESETTINGS = 0x8002;     // frame, posted by other instances
inline constexpr UINT UM_OPENCONSOLE = 0x8003;            // frame
inline constexpr UINT UM_CLOSECONSOLE = 0x8004;           // frame
inline constexpr UINT UM_APPENDOUTPUT = 0x8005;           // console: w = const char* text, l = length or 0
inline constexpr UINT UM_SETGREPSTATUS = 0x8006;          // grep progress dialog: l = const char* text
inline constexpr UINT UM_DELAYEDREADDONE = 0x8007;        // frame, posted by the delayed-read worker
inline constexpr UINT UM_TRAYNOTIFY = 0x8008;             // frame: w = icon id, l = mouse message
inline constexpr UINT UM_HANDOVERFILES = 0x8009;          // frame of another instance: w = mapping number or -1
inline constexpr UINT UM_OPENDOCUMENT = 0x800A;           // frame: w = const char* path or 0
inline constexpr UINT UM_CLOSEDOCUMENT = 0x800B;          // frame: w = CZukaDoc*
inline constexpr UINT UM_SETSTATUSTEXT = 0x800C;          // frame: w = char* text, freed by the frame
inline constexpr UINT UM_INSERTTEXT = 0x800D;             // view: w = const char* text
inline constexpr UINT UM_EXECVIKEYS = 0x800E;             // view: w = keys; frame: w = CZukaView*, l = keys
inline constexpr UINT UM_GETVIEWLINE = 0x800F;            // frame: w = CZukaView*, l = LineTextRequest*
inline constexpr UINT UM_CLEARSELECTION = 0x8010;         // view
inline constexpr UINT UM_CONVERTSELECTION = 0x8011;       // view: w = conversion code 0-21
inline constexpr UINT UM_SELECTALL = 0x8012;              // view: w, l = text positions (ignored)
inline constexpr UINT UM_LAYOUTRETTOLOGICALRET = 0x8013;  // view
inline constexpr UINT UM_CUT = 0x8014;                    // view
inline constexpr UINT UM_COPY = 0x8015;                   // view
inline constexpr UINT UM_PASTE = 0x8016;                  // view
inline constexpr UINT UM_RUNTYPESCRIPT = 0x8017;          // view, posted: w = const char* script text
inline constexpr UINT UM_CURSORDOWN = 0x8018;             // view: w = count
inline constexpr UINT UM_CURSORLEFT = 0x8019;             // view: w = count
inline constexpr UINT UM_CURSORRIGHT = 0x801A;            // view: w = count
inline constexpr UINT UM_CURSORUP = 0x801B;               // view: w = count
inline constexpr UINT UM_CLEARCONSOLE = 0x801C;           // frame
inline constexpr UINT UM_GETOTHERPANE = 0x801D;           // view; result: the other pane or 0
inline constexpr UINT UM_GETMATCHINGBLOCKS = 0x801E;      // view; result: the comparison blocks
inline constexpr UINT UM_NEWDOCUMENT = 0x801F;            // frame: w = const char* path name or 0
inline constexpr UINT UM_GETOPENDOCPATHS = 0x8020;        // frame: w = CStringList*
inline constexpr UINT UM_GETSETTINGS = 0x8021;            // frame or view: w = CStringList*
inline constexpr UINT UM_LAYOUTTOLOGICALLINE = 0x8022;    // view: w = display line; result: logical line
inline constexpr UINT UM_LOGICALTOLAYOUTLINE = 0x8023;    // view: w = logical line; result: display line
inline constexpr UINT UM_CLOSEUNUSEDDOCS = 0x8024;        // frame, posted: w = CZukaDoc* just opened
inline constexpr UINT UM_GETDOCLINE = 0x8025;             // frame: w = CZukaDoc*, l = LineTextRequest*
// 0x8026 is not used.
inline constexpr UINT UM_ISBOXSELECTMODE = 0x8027;        // frame; result: 1 in box-select mode
inline constexpr UINT UM_GETDISPLAYLINECOUNT = 0x8028;    // view; result: display lines
inline constexpr UINT UM_GETLINECOUNT = 0x8029;           // frame: w = CZukaDoc*; view: its document
inline constexpr UINT UM_GETCURSORLINE = 0x802A;          // view; result: cursor display line
inline constexpr UINT UM_GETCURSOROFFSET = 0x802B;        // view; result: cursor byte offset
inline constexpr UINT UM_GETLINESTRING = 0x802C;          // view: w = display line, l = CString*
inline constexpr UINT UM_OFFSETTOCOLUMN = 0x802D;         // view: w = display line, l = byte offset
inline constexpr UINT UM_COLUMNTOOFFSET = 0x802E;         // view: w = display line, l = column
inline constexpr UINT UM_READCONSOLELINE = 0x802F;        // console: w = CString*; polled every 100 ms
inline constexpr UINT UM_GETDOCPATH = 0x8030;             // frame: w = CZukaDoc*, l = CString*; view
inline constexpr UINT UM_ISDOCUMENT = 0x8031;             // frame: w = pointer kept by a script
inline constexpr UINT UM_GETDOCVIEW = 0x8032;             // frame: w = CZukaDoc*; result: view handle
inline constexpr UINT UM_GETDOCTITLE = 0x8033;            // frame: w = CZukaDoc*; result: title text
inline constexpr UINT UM_ISDOCMODIFIED = 0x8034;          // frame: w = CZukaDoc*
inline constexpr UINT UM_GETOUTLINEBARWND = 0x8035;       // view; result: outline pane handle or 0
inline constexpr UINT UM_HASSELECTION = 0x8036;           // view
inline constexpr UINT UM_GETSELECTION = 0x8037;           // view: w = SelectionRange*
inline constexpr UINT UM_ISLAYOUTMODE = 0x8038;           // view
inline constexpr UINT UM_ISBOXSELECTED = 0x8039;          // view
inline constexpr UINT UM_OUTLINEKEYS = 0x803A;            // outline: w = const char* keys
inline constexpr UINT UM_GETOUTLINETREE = 0x803B;         // outline; result: the tree's window handle or 0
inline constexpr UINT UM_GETOUTLINENODE = 0x803C;         // view; result: the tree item of its document
inline constexpr UINT UM_GETOUTLINEITEMKIND = 0x803D;     // outline: w = tree item
inline constexpr UINT UM_STOPDRAW = 0x803E;               // view
inline constexpr UINT UM_STARTDRAW = 0x803F;              // view
inline constexpr UINT UM_ACTIVATEVIEW = 0x8040;           // view
inline constexpr UINT UM_QUERYFILEOPEN = 0x8041;          // frame of another instance; result 1 or 0
inline constexpr UINT UM_SCRIPTENDED = 0x8042;            // frame, posted by the script thread as its last act
// A closed document's views keep their windows until the frame's deferred destroy; a script's handle
// of one must already count as gone.
inline constexpr UINT UM_ISVIEW = 0x8043;                 // view; result 1 while it shows a document
// The window system's own, kept clear of the numbers above: a top-level window asked by another
// instance to show, restore or raise itself. w = request (platform/ui/input/placement.cpp), l = its value.
inline constexpr UINT UM_PLACEWINDOW = 0xBF00;

namespace um_detail {
using P = MsgParam;
}

inline constexpr UserMessageDef kUserMessages[] = {
    {UM_RELOADAPPSETTINGS, "UM_RELOADAPPSETTINGS", um_detail::P::Zero, um_detail::P::Zero},
    {UM_RELOADTYPESETTINGS, "UM_RELOADTYPESETTINGS", um_detail::P::Zero, um_detail::P::Zero},
    {UM_OPENCONSOLE, "UM_OPENCONSOLE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_CLOSECONSOLE, "UM_CLOSECONSOLE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_APPENDOUTPUT, "UM_APPENDOUTPUT", um_detail::P::Pointer, um_detail::P::Value},
    {UM_SETGREPSTATUS, "UM_SETGREPSTATUS", um_detail::P::Zero, um_detail::P::Pointer},
    {UM_DELAYEDREADDONE, "UM_DELAYEDREADDONE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_TRAYNOTIFY, "UM_TRAYNOTIFY", um_detail::P::Value, um_detail::P::Value},
    {UM_HANDOVERFILES, "UM_HANDOVERFILES", um_detail::P::Value, um_detail::P::Zero},
    {UM_OPENDOCUMENT, "UM_OPENDOCUMENT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_CLOSEDOCUMENT, "UM_CLOSEDOCUMENT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_SETSTATUSTEXT, "UM_SETSTATUSTEXT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_INSERTTEXT, "UM_INSERTTEXT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_EXECVIKEYS, "UM_EXECVIKEYS", um_detail::P::Pointer, um_detail::P::Pointer},
    {UM_GETVIEWLINE, "UM_GETVIEWLINE", um_detail::P::Pointer, um_detail::P::Pointer},
    {UM_CLEARSELECTION, "UM_CLEARSELECTION", um_detail::P::Zero, um_detail::P::Zero},
    {UM_CONVERTSELECTION, "UM_CONVERTSELECTION", um_detail::P::Value, um_detail::P::Zero},
    {UM_SELECTALL, "UM_SELECTALL", um_detail::P::Pointer, um_detail::P::Pointer},
    {UM_LAYOUTRETTOLOGICALRET, "UM_LAYOUTRETTOLOGICALRET", um_detail::P::Zero, um_detail::P::Zero},
    {UM_CUT, "UM_CUT", um_detail::P::Zero, um_detail::P::Zero},
    {UM_COPY, "UM_COPY", um_detail::P::Zero, um_detail::P::Zero},
    {UM_PASTE, "UM_PASTE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_RUNTYPESCRIPT, "UM_RUNTYPESCRIPT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_CURSORDOWN, "UM_CURSORDOWN", um_detail::P::Value, um_detail::P::Zero},
    {UM_CURSORLEFT, "UM_CURSORLEFT", um_detail::P::Value, um_detail::P::Zero},
    {UM_CURSORRIGHT, "UM_CURSORRIGHT", um_detail::P::Value, um_detail::P::Zero},
    {UM_CURSORUP, "UM_CURSORUP", um_detail::P::Value, um_detail::P::Zero},
    {UM_CLEARCONSOLE, "UM_CLEARCONSOLE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETOTHERPANE, "UM_GETOTHERPANE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETMATCHINGBLOCKS, "UM_GETMATCHINGBLOCKS", um_detail::P::Zero, um_detail::P::Zero},
    {UM_NEWDOCUMENT, "UM_NEWDOCUMENT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETOPENDOCPATHS, "UM_GETOPENDOCPATHS", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETSETTINGS, "UM_GETSETTINGS", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_LAYOUTTOLOGICALLINE, "UM_LAYOUTTOLOGICALLINE", um_detail::P::Value, um_detail::P::Zero},
    {UM_LOGICALTOLAYOUTLINE, "UM_LOGICALTOLAYOUTLINE", um_detail::P::Value, um_detail::P::Zero},
    {UM_CLOSEUNUSEDDOCS, "UM_CLOSEUNUSEDDOCS", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETDOCLINE, "UM_GETDOCLINE", um_detail::P::Pointer, um_detail::P::Pointer},
    {UM_ISBOXSELECTMODE, "UM_ISBOXSELECTMODE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETDISPLAYLINECOUNT, "UM_GETDISPLAYLINECOUNT", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETLINECOUNT, "UM_GETLINECOUNT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETCURSORLINE, "UM_GETCURSORLINE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETCURSOROFFSET, "UM_GETCURSOROFFSET", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETLINESTRING, "UM_GETLINESTRING", um_detail::P::Value, um_detail::P::Pointer},
    {UM_OFFSETTOCOLUMN, "UM_OFFSETTOCOLUMN", um_detail::P::Value, um_detail::P::Value},
    {UM_COLUMNTOOFFSET, "UM_COLUMNTOOFFSET", um_detail::P::Value, um_detail::P::Value},
    {UM_READCONSOLELINE, "UM_READCONSOLELINE", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETDOCPATH, "UM_GETDOCPATH", um_detail::P::Pointer, um_detail::P::Pointer},
    {UM_ISDOCUMENT, "UM_ISDOCUMENT", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETDOCVIEW, "UM_GETDOCVIEW", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETDOCTITLE, "UM_GETDOCTITLE", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_ISDOCMODIFIED, "UM_ISDOCMODIFIED", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETOUTLINEBARWND, "UM_GETOUTLINEBARWND", um_detail::P::Zero, um_detail::P::Zero},
    {UM_HASSELECTION, "UM_HASSELECTION", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETSELECTION, "UM_GETSELECTION", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_ISLAYOUTMODE, "UM_ISLAYOUTMODE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_ISBOXSELECTED, "UM_ISBOXSELECTED", um_detail::P::Zero, um_detail::P::Zero},
    {UM_OUTLINEKEYS, "UM_OUTLINEKEYS", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_GETOUTLINETREE, "UM_GETOUTLINETREE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETOUTLINENODE, "UM_GETOUTLINENODE", um_detail::P::Zero, um_detail::P::Zero},
    {UM_GETOUTLINEITEMKIND, "UM_GETOUTLINEITEMKIND", um_detail::P::Pointer, um_detail::P::Zero},
    {UM_STOPDRAW, "UM_STOPDRAW", um_detail::P::Zero, um_detail::P::Zero},
    {UM_STARTDRAW, "UM_STARTDRAW", um_detail::P::Zero, um_detail::P::Zero},
    {UM_ACTIVATEVIEW, "UM_ACTIVATEVIEW", um_detail::P::Zero, um_detail::P::Zero},
    {UM_QUERYFILEOPEN, "UM_QUERYFILEOPEN", um_detail::P::Zero, um_detail::P::Zero},
    {UM_SCRIPTENDED, "UM_SCRIPTENDED", um_detail::P::Zero, um_detail::P::Zero},
    {UM_ISVIEW, "UM_ISVIEW", um_detail::P::Zero, um_detail::P::Zero},
    {UM_PLACEWINDOW, "UM_PLACEWINDOW", um_detail::P::Value, um_detail::P::Value},
};

// The tree queries a script sends to the outline pane's tree window (UM_GETOUTLINETREE). Items are
// the pane's 32-bit ids, never addresses; an id the pane does not know answers 0 (and an empty text).
inline constexpr UINT TVM_GETNEXTITEM = 0x110A;  // w = relation (TVGN_*), l = item; result: the item or 0
inline constexpr UINT TVM_GETITEMA = 0x110C;     // l = TVITEM* of the sender; result 1 when the item is known
inline constexpr WPARAM TVGN_ROOT = 0;
inline constexpr WPARAM TVGN_NEXT = 1;
inline constexpr WPARAM TVGN_PREVIOUS = 2;
inline constexpr WPARAM TVGN_PARENT = 3;
inline constexpr WPARAM TVGN_CHILD = 4;
inline constexpr UINT TVIF_TEXT = 0x0001;
// TVM_GETITEMA: with TVIF_TEXT the pane copies the item's text, cut to cchTextMax - 1 bytes and
// ended by a zero, into the sender's buffer.
struct TVITEM {
    UINT mask = 0;
    unsigned hItem = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
};

// The row of a UM_ message, or null for a number the table does not hold.
const UserMessageDef* FindUserMessage(UINT number);

// True when the message may be sent or posted to another instance: a UM_ message whose parameters are
// both plain values, or one of the standard messages the instances exchange (WM_NULL, WM_CLOSE,
// WM_COMMAND).
bool CrossesInstances(UINT number);
